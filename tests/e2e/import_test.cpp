// The command ico end to end: export, import into a rebuilt ROM, load that ROM and export again.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "e2e/programTest.h"
#include "support/importableCar.h"
#include "support/indexedPng.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string usage = "ico {path/to/file.obj} {Car number to replace}";
const std::string rebuilt = "Kestrune (U) [Carvoked].z64";

fixture::Bytes romWithCars() {
    fixture::RomBuilder builder;
    builder.setImageName("KESTRUNE E2E");
    builder.addCar(fixture::romCar(fixture::importableGameCar(), "Falcon"));
    fixture::GameCar other = fixture::importableGameCar();
    for (std::size_t i = 0; i < other.settings.size(); ++i)
        other.settings[i] = static_cast<float>(i) * 2.5f + 1000.0f;
    builder.addCar(fixture::romCar(other, "Brick"));
    return builder.build();
}

// The lines of car.obj grouped by object line; the lines before the first object under "".
std::map<std::string, std::string> objectsOf(const fs::path& obj) {
    std::map<std::string, std::string> groups;
    std::istringstream in(readText(obj));
    std::string line, open;
    while (std::getline(in, line)) {
        if (line.rfind("o ", 0) == 0) open = line;
        groups[open] += line + "\n";
    }
    return groups;
}

TEST_F(ProgramTest, ExportImportExportKeepsTheCar) {
    const auto first =
        sandbox.run({sandbox.writeRom(romWithCars())}, "eco 0\nico output/car00/car.obj 0\n");
    ASSERT_EQ(first.out.find("Warning"), std::string::npos) << first.out;
    ASSERT_NE(first.out.find("Palette 0 from texture: output/car00/set0_tex00_pal00.png\n"),
              std::string::npos)
        << first.out;
    ASSERT_TRUE(fs::exists(sandbox.dir / rebuilt)) << first.out;
    fs::rename(sandbox.dir / "output" / "car00", sandbox.dir / "first");

    const auto second = sandbox.run({(sandbox.dir / rebuilt).string()}, "eco 0\n");
    ASSERT_NE(second.out.find("Car 0 extracted to .obj file in"), std::string::npos) << second.out;
    const fs::path again = sandbox.dir / "output" / "car00";

    // The rebuilt car's folder holds the same settings text, library and pictures.
    auto before = filesOf(sandbox.dir / "first"), after = filesOf(again);
    EXPECT_EQ(before.erase("car.obj"), 1u);
    EXPECT_EQ(after.erase("car.obj"), 1u);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
        EXPECT_TRUE(after.count(name) && after[name] == bytes) << name;
    }

    // Origins and every group of models 0 and 1 come back line for line; meshes 2 to 9 carry no
    // polygons through an import, so the second export has no groups for them.
    const auto objectsBefore = objectsOf(sandbox.dir / "first" / "car.obj");
    const auto objectsAfter = objectsOf(again / "car.obj");
    int compared = 0;
    for (const auto& [object, lines] : objectsBefore) {
        const bool kept = object.empty() || object.rfind("o 00-", 0) == 0 ||
                          object.rfind("o 01-", 0) == 0 ||
                          object.find("origins") != std::string::npos;
        if (!kept) {
            EXPECT_EQ(objectsAfter.count(object), 0u) << object;
            continue;
        }
        ASSERT_EQ(objectsAfter.count(object), 1u) << object;
        EXPECT_EQ(objectsAfter.at(object), lines) << object;
        ++compared;
    }
    EXPECT_EQ(compared, 1 + 2 + 30 + 1);
}

// The loaded ROM stays as it was; only an import run on the rebuilt ROM itself, loaded from
// beside the program, replaces the file it loaded, as every import replaces the rebuilt ROM.
TEST_F(ProgramTest, AnImportReplacesTheLoadedRomOnlyWhenThatIsTheRebuiltOne) {
    const fixture::Bytes original = romWithCars();
    const std::string rom = sandbox.writeRom(original);
    ASSERT_EQ(sandbox.run({rom}, "eco 0\nico output/car00/car.obj 0\n").status, 0);
    EXPECT_EQ(readBytes(rom), original);
    const fixture::Bytes first = readBytes(sandbox.dir / rebuilt);
    ASSERT_FALSE(first.empty());

    const auto again =
        sandbox.run({(sandbox.dir / rebuilt).string()}, "ico output/car00/car.obj 1\n");
    EXPECT_EQ(again.status, 0) << again.out;
    const fixture::Bytes second = readBytes(sandbox.dir / rebuilt);
    EXPECT_NE(second, first);
    EXPECT_EQ(readBytes(rom), original);
}

// Blender's default path mode names every picture by its absolute path when car.obj is saved
// elsewhere: the import reads the same pictures and builds the same ROM.
TEST_F(ProgramTest, AbsolutePictureNamesGiveTheSameRom) {
    const auto rom = sandbox.writeRom(romWithCars());
    const auto untouched = sandbox.run({rom}, "eco 0\nico output/car00/car.obj 0\n");
    ASSERT_EQ(untouched.out.find("Warning"), std::string::npos) << untouched.out;
    const fixture::Bytes expected = readBytes(sandbox.dir / rebuilt);
    ASSERT_FALSE(expected.empty()) << untouched.out;
    fs::remove(sandbox.dir / rebuilt);

    const fs::path folder = sandbox.dir / "output" / "car00";
    std::istringstream mtl(readText(folder / "car.mtl"));
    std::string absolute, line;
    int pictures = 0;
    while (std::getline(mtl, line)) {
        if (line.rfind("map_Kd ", 0) == 0) {
            line = "map_Kd " + (folder / line.substr(7)).string();
            ++pictures;
        }
        absolute += line + "\n";
    }
    ASSERT_GT(pictures, 20);
    std::ofstream(folder / "car.mtl", std::ios::binary) << absolute;

    const auto result = sandbox.run({rom}, "ico output/car00/car.obj 0\n");
    EXPECT_EQ(result.out.find("Warning"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(
                  "Palette 0 from texture: " + (folder / "set0_tex00_pal00.png").string() + "\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(readBytes(sandbox.dir / rebuilt), expected);
}

// An editor that re-saves one picture with its palette reordered (the same image to the eye), or
// a picture recoloured whose palette a later picture overrides: the import warns naming it and
// goes on as before.
TEST_F(ProgramTest, PicturesThatDisagreeWithTheirPaletteAreNamed) {
    const auto rom = sandbox.writeRom(romWithCars());
    ASSERT_EQ(sandbox.run({rom}, "eco 0\n").status, 0);
    const fs::path folder = sandbox.dir / "output" / "car00";
    const fixture::GameCar car = fixture::importableGameCar();
    auto palette = [&car](int p, int shift) {
        std::vector<fixture::Rgb> colours;
        for (int c = 0; c < 16; ++c)
            colours.push_back(fixture::rgbOf(car.paletteSets[0][16 * p + c] + shift));
        return colours;
    };
    auto save = [](const fs::path& path, const fixture::Bytes& png) {
        fixture::writeBytes(path.string(), png);
    };
    save(folder / "set0_tex01_pal00.png",
         fixture::reversedPalettePng(car.textures[1], palette(0, 0)));
    save(folder / "set0_tex03_pal01.png", fixture::texturePng(car.textures[3], palette(1, 2)));

    const auto result = sandbox.run({rom}, "ico output/car00/car.obj 0\n");
    const std::string out = result.out;
    const std::string dir = "output/car00/";
    std::string warnings;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("Warning", 0) == 0) warnings += line + "\n";
    }
    EXPECT_EQ(warnings, "Warning: Paint set 0 palette 0 is kept from " + dir +
                            "set0_tex25_pal00.png; " + dir +
                            "set0_tex01_pal00.png will show other colours in the game\n"
                            "Warning: Paint set 0 palette 1 is kept from " +
                            dir + "set0_tex24_pal01.png; " + dir +
                            "set0_tex03_pal01.png will show other colours in the game\n")
        << out;
    EXPECT_TRUE(out.ends_with("Palette 2 from texture: " + dir + "set0_tex29_pal02.png\n" +
                              warnings + prompt))
        << out;
    EXPECT_TRUE(fs::exists(sandbox.dir / rebuilt)) << out;
}

struct FailureRow {
    std::string name;
    std::string line;
    std::string report;
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

std::vector<FailureRow> importFailureRows() {
    const std::string command = "src/shell/importCommands.cpp";
    return {
        {"no car number", "ico output/car01/car.obj",
         report("Missing argument(s)", command, usage)},
        {"a letter for the number", "ico output/car01/car.obj x",
         report("Unexpected 'x' when converting from type string to type int",
                "src/platform/text.cpp", usage)},
        {"a car past the last", "ico output/car01/car.obj 35",
         report("Car number 35 is outside 0 to 34", command, usage)},
        {"a missing obj file", "ico output/none/car.obj 1",
         report("Cannot open file output/none/car.obj: No such file or directory",
                "src/platform/files.cpp", usage)},
    };
}

class ImportFailure : public ProgramTest, public testing::WithParamInterface<FailureRow> {};

TEST_P(ImportFailure, LeavesNoRom) {
    const FailureRow& row = GetParam();
    const auto result = sandbox.run({sandbox.writeRom(romWithCars())}, "eco 1\n" + row.line + "\n");
    const std::string out = maskLineNumbers(result.out);
    EXPECT_TRUE(out.ends_with(row.report + prompt)) << row.line << "\n" << out;
    EXPECT_FALSE(fs::exists(sandbox.dir / rebuilt)) << row.line;
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, ImportFailure, testing::ValuesIn(importFailureRows()),
                         RowName());

// e works in the output directory and gives the working directory back, also when it fails, so
// the relative path of a later ico still finds the car folder. "{}" in a row stands for the
// offset of the car's model chain, known only once its ROM is built: the rows are made when the
// test program starts, before every test, so they build no ROM.
struct ExtractRow {
    std::string name;
    std::string line;
    std::string printed;  // what e reports
};

void PrintTo(const ExtractRow& row, std::ostream* out) {
    *out << row.name;
}

const ExtractRow extractRows[] = {
    {"a failed check", "e 0x1001", "Zlibs are aligned to the nearest halfword, 4097 is not\n"},
    {"a failed inflate", "e 4096", "\nbuffer error\n"},  // the header holds no stream
    {"a chain extracted", "e {}", "Data from {} extracted to "},
};

class ExtractBeforeAnImport : public ProgramTest, public testing::WithParamInterface<ExtractRow> {};

TEST_P(ExtractBeforeAnImport, GivesTheWorkingDirectoryBack) {
    fixture::RomBuilder builder;
    builder.setImageName("KESTRUNE E2E");
    builder.addCar(fixture::romCar(fixture::importableGameCar(), "Falcon"));
    const auto model = fixture::getU32(builder.image, builder.carEntry(0) + 0x14);
    const std::string rom = sandbox.writeRom(builder.build());
    const std::string line = fmt::format(fmt::runtime(GetParam().line), model);
    const std::string printed = fmt::format(fmt::runtime(GetParam().printed), model);
    const auto result = sandbox.run({rom}, "eco 0\n" + line + "\nico output/car00/car.obj 0\n");
    EXPECT_NE(result.out.find(printed), std::string::npos) << line << result.out;
    EXPECT_EQ(result.out.find("Cannot open file"), std::string::npos) << line << result.out;
    EXPECT_TRUE(fs::exists(sandbox.dir / rebuilt)) << line;
    EXPECT_FALSE(fs::exists(sandbox.dir / "output" / rebuilt)) << line;
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, ExtractBeforeAnImport, testing::ValuesIn(extractRows),
                         RowName());

TEST_F(ProgramTest, ImportedCarIsInTheRomInMemoryAndAQuotedPathWorks) {
    const auto rom = sandbox.writeRom(romWithCars());
    const auto result = sandbox.run(
        {rom}, "eco 1\nico \"" + sandbox.outputDirectory() + "car01/car.obj\" 0\neco 0\n");
    ASSERT_TRUE(fs::exists(sandbox.dir / rebuilt)) << result.out;
    // Car 0 of the image in memory is now the import of car 1.
    const fs::path output = sandbox.dir / "output";
    EXPECT_EQ(readText(output / "car00" / "carSettings.txt"),
              readText(output / "car01" / "carSettings.txt"));
    EXPECT_NE(readText(output / "car00" / "carSettings.txt").find("1002.5"), std::string::npos);
}

// The names at the top of the sandbox, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The first line of printed that differs from expected, and the lines after it.
std::string firstDifference(const std::string& printed, const std::string& expected) {
    const auto [at, _] =
        std::mismatch(printed.begin(), printed.end(), expected.begin(), expected.end());
    const std::size_t line = printed.rfind('\n', static_cast<std::size_t>(at - printed.begin()));
    return printed.substr(line == std::string::npos ? 0 : line + 1, 300);
}

// Two instances at once in one program folder, each importing its own car three times over:
// each prints what it prints alone, reporting no failure, and the rebuilt ROM is always the one
// or the other whole, with no temporary file left beside it. Twenty rounds in all, spread over
// tests of a few rounds each so that each has its own time limit and they run side by side.
constexpr int roundsPerTest = 2;
class TwoImportsAtOnce : public ProgramTest, public testing::WithParamInterface<int> {};

TEST_P(TwoImportsAtOnce, EachLeaveTheirRomWhole) {
    const std::string rom = sandbox.writeRom(romWithCars());
    ASSERT_EQ(sandbox.run({rom}, "eco 0\neco 1\n").status, 0);
    std::string imports[2];
    for (int i = 0; i < 3; ++i) {
        imports[0] += "ico output/car00/car.obj 0\n";
        imports[1] += "ico output/car01/car.obj 0\n";
    }
    std::string alone[2];
    fixture::Bytes romOf[2];
    for (int k = 0; k < 2; ++k) {
        const Result result = sandbox.run({rom}, imports[k]);
        ASSERT_EQ(result.status, 0);
        ASSERT_EQ(result.out.find("\nsrc/"), std::string::npos) << result.out;
        alone[k] = result.out;
        romOf[k] = readBytes(sandbox.dir / rebuilt);
    }
    ASSERT_NE(romOf[0], romOf[1]);
    const std::vector<std::string> names = namesIn(sandbox.dir);
    const int first = GetParam() * roundsPerTest;
    for (int round = first; round < first + roundsPerTest; ++round) {
        Result results[2];
        std::thread second([&] { results[1] = sandbox.run({rom}, imports[1]); });
        results[0] = sandbox.run({rom}, imports[0]);
        second.join();
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(results[k].status, 0) << "round " << round << ", instance " << k;
            EXPECT_TRUE(results[k].out == alone[k])
                << "round " << round << ", instance " << k << " printed\n"
                << firstDifference(results[k].out, alone[k]);
        }
        const fixture::Bytes onDisk = readBytes(sandbox.dir / rebuilt);
        EXPECT_TRUE(onDisk == romOf[0] || onDisk == romOf[1]) << "round " << round;
        EXPECT_EQ(namesIn(sandbox.dir), names) << "round " << round;
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, TwoImportsAtOnce, testing::Range(0, 20 / roundsPerTest),
                         [](const testing::TestParamInfo<int>& batch) {
                             const int first = batch.param * roundsPerTest;
                             return "Rounds" + std::to_string(first) + "To" +
                                    std::to_string(first + roundsPerTest - 1);
                         });

}  // namespace
}  // namespace e2e
