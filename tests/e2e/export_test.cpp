// The command eco through the program: the car folder of a game-style car, its report line, the
// reused folder and the failures that write nothing.
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>

#include "e2e/programTest.h"
#include "support/exportRomCar.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The palette and the texels in texture order of a 4-bit PNG as the export writes it: one PLTE
// and one IDAT chunk, rows of filter type None, the image flipped.
struct Picture {
    fixture::Bytes palette;  // red, green, blue per entry
    // Packed texels, two per byte, top row first once the flip is undone, so they compare byte for
    // byte with the game car's texture.
    fixture::Bytes texels;
};

// Walks the chunks after the 8-byte PNG signature. Each chunk is a 4-byte length, a 4-byte type,
// the data and a 4-byte CRC, hence the step of length + 12. Chunks other than PLTE and IDAT are
// passed over.
Picture pictureOf(const fixture::Bytes& file) {
    Picture picture;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = fixture::getU32(file, at);
        const std::string type(file.begin() + at + 4, file.begin() + at + 8);
        const fixture::Bytes data(file.begin() + at + 8, file.begin() + at + 8 + length);
        if (type == "PLTE") picture.palette = data;
        if (type == "IDAT") {
            // The inflated image is taken as 38 rows of 41 bytes: one filter byte, then 40 bytes
            // of 4-bit texels, which is 80 texels per row. A stream inflating to more than this
            // buffer makes uncompress fail the expectation.
            fixture::Bytes rows(38 * 41);
            uLongf size = rows.size();
            EXPECT_EQ(uncompress(rows.data(), &size, data.data(), data.size()), Z_OK);
            // Rows are copied last to first, each without its leading filter byte, which undoes
            // the flip. With r = 37, bytes 37*41+1 up to 37*41+40 come first.
            for (std::size_t r = 38; r-- > 0;) {
                picture.texels.insert(picture.texels.end(), rows.begin() + r * 41 + 1,
                                      rows.begin() + r * 41 + 41);
            }
        }
        at += length + 12;
    }
    return picture;
}

class ExportCommand : public ProgramTest {
protected:
    // Car 0 a raw-block car of the test ROM style, car 1 the exported game-style car.
    std::string writeExportRom() {
        fixture::RomBuilder builder;
        builder.setImageName("KESTRUNE E2E");
        builder.addCar(fixture::romCar(fixture::typicalGameCar(), "Typical"));
        builder.addCar(fixture::romCar(fixture::exportedGameCar(), "Exported"));
        return sandbox.writeRom(builder.build());
    }
    // Hides ProgramTest::runLines, so every run loads this two-car ROM, written to the sandbox
    // afresh for that run.
    Result runLines(const std::string& input) { return sandbox.run({writeExportRom()}, input); }
    // The trailing slash matters, because done() and the file paths below append to it directly.
    std::string carFolder() const { return sandbox.outputDirectory() + "car01/"; }
    std::string done() const { return "Car 1 extracted to .obj file in " + carFolder() + "\n"; }
};

TEST_F(ExportCommand, WritesTheCarFolderAndReportsIt) {
    const auto result = runLines("eco 1\n");
    EXPECT_EQ(result.out, session(prompt + "\n" + done() + prompt));

    // The expected set is three fixed files plus one picture per exported picture in each of the
    // three paint sets. With two pictures that makes 3 + 6 = 9 names, and any extra file in the
    // folder fails the set comparison.
    std::set<std::string> files, expected = {"car.obj", "car.mtl", "carSettings.txt"};
    for (int s = 0; s < 3; ++s) {
        for (const auto& [name, picture] : fixture::exportedPictures) {
            expected.insert("set" + std::to_string(s) + "_" + name + ".png");
        }
    }
    for (const auto& entry : fs::directory_iterator(carFolder())) {
        files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, expected);
    EXPECT_EQ(readText(carFolder() + "car.obj"), fixture::exportedObj());
    EXPECT_EQ(readText(carFolder() + "car.mtl"), fixture::exportedMtl);

    const fixture::GameCar game = fixture::exportedGameCar();
    const std::string settings = readText(carFolder() + "carSettings.txt");
    // carSettings.txt must hold 40 newline-ended lines. Row 10 is checked for its tab-separated
    // index, unit and value, with the value formatted by fixture::g.
    EXPECT_EQ(std::count(settings.begin(), settings.end(), '\n'), 40);
    EXPECT_NE(settings.find("10,\tkilograms,\t" + fixture::g(game.settings[10]) + "\n"),
              std::string::npos);

    for (int s = 0; s < 3; ++s) {
        for (const auto& [name, picture] : fixture::exportedPictures) {
            const std::string file = "set" + std::to_string(s) + "_" + name + ".png";
            // Each picture names a texture index and a palette index within the paint set.
            const auto [texture, palette] = picture;
            const Picture read = pictureOf(readBytes(carFolder() + file));
            EXPECT_EQ(read.texels, game.textures[texture]) << file;
            fixture::Bytes colours;
            for (int c = 0; c < 16; ++c) {
                // A palette is 16 consecutive entries, so palette p starts at entry 16 * p. Each
                // 16-bit entry holds 5-bit red, green and blue at bits 11, 6 and 1, widened by a
                // shift of 3. For example, 0xFFFE gives 248, 248, 248.
                const std::uint16_t v = game.paletteSets[s][16 * palette + c];
                colours.insert(colours.end(), {static_cast<std::uint8_t>((v >> 11 & 31) << 3),
                                               static_cast<std::uint8_t>((v >> 6 & 31) << 3),
                                               static_cast<std::uint8_t>((v >> 1 & 31) << 3)});
            }
            EXPECT_EQ(read.palette, colours) << file;
        }
    }
}

TEST_F(ExportCommand, ASecondExportReplacesTheFilesAndKeepsOthers) {
    // A leftover folder holds a foreign file and a stale car.obj. Both exports must overwrite
    // car.obj in place and leave notes.txt as it was.
    fs::create_directories(carFolder());
    std::ofstream(carFolder() + "notes.txt") << "mine";
    std::ofstream(carFolder() + "car.obj") << "an older export";
    // The number ends at the first character that is not a digit.
    const auto result = runLines("eco 1\neco 1x\n");
    EXPECT_EQ(result.out, session(prompt + "\n" + done() + prompt + "\n" + done() + prompt));
    EXPECT_EQ(readText(carFolder() + "notes.txt"), "mine");
    EXPECT_EQ(readText(carFolder() + "car.obj"), fixture::exportedObj());
}

// One invalid eco line, the report it must print, and the name that identifies the test instance.
struct FailureRow {
    std::string name;
    std::string line;
    std::string report;
};

// Lets GoogleTest print a row by its name in failure messages instead of as raw bytes.
void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

// Valid car indices run from 0 to 34. Both out-of-range ends and the parse failure are reported
// from the source file that raises them, with no usage text.
std::vector<FailureRow> exportFailureRows() {
    const std::string command = "src/shell/exportCommands.cpp";
    return {
        {"no car index", "eco", report("Missing argument(s)", "src/shell/commandLine.cpp", "")},
        {"a car past the last", "eco 35", report("Car index 35 is outside 0 to 34", command, "")},
        {"a negative car", "eco -1", report("Car index -1 is outside 0 to 34", command, "")},
        {"a letter for the index", "eco x",
         report("Unexpected 'x' when converting from type string to type int",
                "src/platform/text.cpp", "")},
    };
}

// Derives from ExportCommand so that each row runs against the two-car export ROM.
class ExportFailure : public ExportCommand, public testing::WithParamInterface<FailureRow> {};

TEST_P(ExportFailure, WritesNothing) {
    const FailureRow& row = GetParam();
    const auto result = runLines(row.line + "\n");
    EXPECT_EQ(maskLineNumbers(result.out), session(prompt + "\n" + row.report + prompt))
        << row.line;
    // Nothing may be written under output, not even an empty car folder.
    EXPECT_TRUE(fs::is_empty(sandbox.dir / "output")) << row.line;
}

INSTANTIATE_TEST_SUITE_P(ExportCommand, ExportFailure, testing::ValuesIn(exportFailureRows()),
                         RowName());

// Builds the sample ROM with the MAKE_SAMPLE_ROM program and exports all 35 cars in one session.
// Folder names pad the index to two digits, so car 7 goes to car07/.
TEST_F(ProgramTest, EveryCarOfTheSampleRomExports) {
    const fs::path rom = sandbox.dir / "sample.z64";
    const std::string command = std::string("'") + MAKE_SAMPLE_ROM + "' '" + rom.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string lines, printed;
    for (int index = 0; index < 35; ++index) {
        lines += "eco " + std::to_string(index) + "\n";
        printed += prompt + "\nCar " + std::to_string(index) + " extracted to .obj file in " +
                   sandbox.outputDirectory() + fmt::format("car{:02}/", index) + "\n";
    }
    const auto result = sandbox.run({rom.string()}, lines);
    EXPECT_EQ(result.out, banner +
                              "ROM byte order: Big Endian\nLoaded ROM: KESTRUNE SAMPLE     \n"
                              "Version detected as NTSC\n" +
                              printed + prompt);
    for (int index = 0; index < 35; ++index) {
        const std::string folder = sandbox.outputDirectory() + fmt::format("car{:02}/", index);
        EXPECT_TRUE(fs::exists(folder + "car.obj")) << folder;
        EXPECT_TRUE(fs::exists(folder + "carSettings.txt")) << folder;
        // Every picture the material library names is there, in each paint set.
        std::istringstream mtl(readText(folder + "car.mtl"));
        int materials = 0;
        for (std::string line; std::getline(mtl, line);) {
            if (!line.starts_with("map_Kd ")) continue;
            ++materials;
            const std::string name = line.substr(7);
            for (char set : {'0', '1', '2'}) {
                std::string picture = name;
                // Index 3 of a picture name such as set0_tex05_pal01.png is the paint set digit.
                // The same picture is therefore also checked as set1_tex05_pal01.png and
                // set2_tex05_pal01.png.
                picture[3] = set;
                EXPECT_TRUE(fs::exists(folder + picture)) << folder + picture;
            }
        }
        // A library with no map_Kd line would pass the loop above without checking anything, so at
        // least one picture is required.
        EXPECT_GT(materials, 0) << folder;
    }
}

}  // namespace
}  // namespace e2e
