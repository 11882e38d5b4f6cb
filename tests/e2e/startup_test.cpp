/*
 * Checks how the program starts. The tests cover the byte-order line for three ROM byte orders,
 * the PAL region, extra arguments, and reading a quoted path typed at the question. They also
 * cover every way startup ends with status 1: no path, an unreadable or short ROM, or no display.
 * Other tests check where a relative ROM path and the output directory are resolved, the generated
 * sample ROM, and the hidden window. Most tests run the program through sandbox.run to the end of
 * its input and compare the whole output; the window test drives a LiveProgram and finds the
 * window by title and owner pid.
 */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "e2e/liveProgram.h"
#include "e2e/programTest.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The printed ROM name keeps its trailing spaces, 20 characters in all, and the comparison is
// exact.
const std::string loadedLines = "Loaded ROM: KESTRUNE E2E        \nVersion detected as NTSC\n";

struct ByteOrderRow {
    std::string name;
    // Turns a big-endian image into the row's byte order; orderLine is what the program prints
    // when it finds that order.
    fixture::Bytes (*order)(const fixture::Bytes& image);  // from big endian
    std::string orderLine;
};

void PrintTo(const ByteOrderRow& row, std::ostream* out) {
    *out << row.name;
}

// The identity conversion for the big-endian row, since the test ROM is already built big endian.
fixture::Bytes asItIs(const fixture::Bytes& image) {
    return image;
}

const ByteOrderRow byteOrderRows[] = {
    {"big endian", asItIs, "ROM byte order: Big Endian\n"},
    {"byte swapped", fixture::byteSwapped,
     "ROM byte order: Byte Swapped, switched to Big Endian\n"},
    {"little endian", fixture::littleEndian,
     "ROM byte order: Little Endian, switched to Big Endian\n"},
};

class StartsFromTheByteOrder : public ProgramTest,
                               public testing::WithParamInterface<ByteOrderRow> {};

// Whatever the order on disk, lc prints the same car list. That can only happen if the image was
// switched to big endian before its tables were read.
TEST_P(StartsFromTheByteOrder, OfTheRom) {
    const ByteOrderRow& row = GetParam();
    const auto result = sandbox.run({sandbox.writeRom(row.order(testRom()))}, "lc\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, banner + row.orderLine + loadedLines + prompt +
                              "\n\nIndex\tCar Name\n-----\t--------\n\n0\tFalcon\n1\tBrick\n"
                              "2\tComet GT\n" +
                              prompt);
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, StartsFromTheByteOrder, testing::ValuesIn(byteOrderRows),
                         RowName());

// The PAL build differs only in its version line. Empty input leaves one prompt and then status 0
// at the end of input.
TEST_F(ProgramTest, ReportsAPalImage) {
    const auto result =
        sandbox.run({sandbox.writeRom(testRomBuilder(fixture::Region::PAL).build())}, "");
    EXPECT_EQ(result.out, banner +
                              "ROM byte order: Big Endian\nLoaded ROM: KESTRUNE E2E        \n"
                              "Version detected as PAL\n" +
                              prompt);
}

// Arguments after the first are ignored, and the output is the same as with the ROM path alone.
TEST_F(ProgramTest, OnlyTheFirstArgumentIsUsed) {
    const auto result = sandbox.run({sandbox.writeRom(testRom()), "ignored", "also"}, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, session(prompt));
}

// The line typed at the question: the ROM's path with what comes before and after it.
struct TypedPathRow {
    std::string name;
    std::string before;
    std::string after;
};

void PrintTo(const TypedPathRow& row, std::ostream* out) {
    *out << row.name;
}

class AsksForTheRomPath : public ProgramTest, public testing::WithParamInterface<TypedPathRow> {};

// The ROM sits under a folder with a space in its name. With no argument the program asks for the
// path, reads this line, strips the wrapping characters and does not echo the path. In the last
// row an opening quote removes the final character even though it is "X", and in the
// carriage-return row the "\r" goes before the closing quote is dropped.
TEST_P(AsksForTheRomPath, AndStripsQuotes) {
    const std::string rom = sandbox.writeRom(testRom(), "my roms/game.z64");
    const std::string line = GetParam().before + rom + GetParam().after;
    const auto result = sandbox.run({}, line + "v\n");
    EXPECT_EQ(result.status, 0) << line;
    EXPECT_EQ(result.out,
              banner + askLines + loadedNtsc + prompt + "\n1.0.0 Feb 21 2017\n" + prompt)
        << line;
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTest, AsksForTheRomPath,
    testing::Values(TypedPathRow{"bare", "", "\n"}, TypedPathRow{"in double quotes", "\"", "\"\n"},
                    TypedPathRow{"in single quotes with a carriage return", "'", "'\r\n"},
                    // The last character goes whatever it is.
                    TypedPathRow{"with any last character after an opening quote", "\"", "X\n"}),
    RowName());

struct NoPathRow {
    std::string name;
    std::string input;
    std::string message;
};

void PrintTo(const NoPathRow& row, std::ostream* out) {
    *out << row.name;
}

class NoRomPath : public ProgramTest, public testing::WithParamInterface<NoPathRow> {};

// The end of input before any line gets its own message. An empty line, a lone double quote, or
// two single quotes all leave an empty path once the quotes are stripped.
TEST_P(NoRomPath, EndsWithStatus1) {
    const NoPathRow& row = GetParam();
    const auto result = sandbox.run({}, row.input);
    EXPECT_EQ(result.status, 1) << row.input;
    EXPECT_EQ(result.out, banner + askLines + row.message) << row.input;
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTest, NoRomPath,
    testing::Values(NoPathRow{"no input", "", "No ROM path given: standard input ended\n"},
                    NoPathRow{"an empty line", "\n", "No ROM path given\n"},
                    NoPathRow{"a lone double quote", "\"\n", "No ROM path given\n"},
                    NoPathRow{"two single quotes", "''\n", "No ROM path given\n"}),
    RowName());

// Each case stops before the first prompt. A missing file reports the system's error text. An
// empty file fails the 64-byte header check. 0x1000 bytes of 0x80 pass the header and are taken as
// big endian, but are far shorter than the car table named in the message.
TEST_F(ProgramTest, UnreadableOrShortRomEndsWithStatus1) {
    const std::string missing = (sandbox.dir / "missing.z64").string();
    auto result = sandbox.run({missing}, "lc\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              banner + "Error: Cannot open file " + missing + ": No such file or directory\n");

    result = sandbox.run({sandbox.writeRom(fixture::Bytes{})}, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              banner + "Error: ROM image of 0 bytes is too short for its 64-byte header\n");

    result = sandbox.run({sandbox.writeRom(fixture::Bytes(0x1000, 0x80))}, "");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, banner +
                              "ROM byte order: Big Endian\nError: ROM image of 4096 bytes is too "
                              "short for its car table at 0x83620 (4480 bytes)\n");
}

// The ROM exists only under elsewhere/, and the run starts there with the bare name, so the path
// is resolved from the working directory and not from the program's folder.
TEST_F(ProgramTest, RelativeRomPathIsResolvedWhereTheProgramStarted) {
    sandbox.writeRom(testRom(), "elsewhere/rom.z64");
    const auto result = sandbox.run({"rom.z64"}, "", sandbox.dir / "elsewhere");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, session(prompt));
}

// Started from elsewhere, the program still creates output beside itself in sandbox.dir; the
// ASSERT ensures the run is what created it.
TEST_F(ProgramTest, CreatesTheOutputDirectoryBesideTheProgram) {
    const fs::path elsewhere = sandbox.dir / "elsewhere";
    fs::create_directories(elsewhere);
    ASSERT_FALSE(fs::exists(sandbox.dir / "output"));
    const auto result = sandbox.run({sandbox.writeRom(testRom())}, "", elsewhere);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(fs::is_directory(sandbox.dir / "output"));
    EXPECT_FALSE(fs::exists(elsewhere / "output"));
}

// A run with no commands leaves a file inside an existing output directory byte for byte.
TEST_F(ProgramTest, LeavesAnExistingOutputDirectoryAsItIs) {
    fs::create_directories(sandbox.dir / "output");
    std::ofstream(sandbox.dir / "output" / "keep.txt") << "kept";
    const auto result = runLines("");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(readBytes(sandbox.dir / "output" / "keep.txt"), (fixture::Bytes{'k', 'e', 'p', 't'}));
}

TEST_F(ProgramTest, LoadsTheGeneratedSampleRom) {
    const fs::path rom = sandbox.dir / "sample.z64";
    // Both paths are wrapped in single quotes so std::system's shell passes them as single words.
    const std::string command = std::string("'") + MAKE_SAMPLE_ROM + "' '" + rom.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto result = sandbox.run({rom.string()}, "lc\nlt\n");
    EXPECT_EQ(result.status, 0);
    const std::string start = banner +
                              "ROM byte order: Big Endian\nLoaded ROM: KESTRUNE SAMPLE     \n"
                              "Version detected as NTSC\n" +
                              prompt + "\n\nIndex\tCar Name\n";
    // Only the header lines, the start of the car list and the last prompt are compared, since the
    // sample ROM's names are not fixed here.
    EXPECT_EQ(result.out.substr(0, start.size()), start);
    EXPECT_TRUE(result.out.ends_with(prompt));
}

// Unsets the three variables for the run only, then restores the ones that were set, so later
// tests keep their display. Expected: status 1 and a single "Error: " line after the loaded lines,
// so '\n' first appears again as the last character.
TEST_F(ProgramTest, NoDisplayEndsWithStatus1) {
    // Take the display away from the run only, then give it back.
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
        unsetenv(name);
    }
    const auto result = runLines("v\n");
    for (const auto& [name, value] : saved)
        setenv(name.c_str(), value.c_str(), 1);
    EXPECT_EQ(result.status, 1);
    const std::string start = session("Error: ");
    EXPECT_EQ(result.out.substr(0, start.size()), start);
    EXPECT_EQ(result.out.find('\n', start.size()), result.out.size() - 1) << "one line";
}

// The program hides its window before it reads its first command, and it stays hidden while the
// prompt runs. Only this program's own window counts (the owner's pid is on the window).
TEST_F(ProgramTest, WindowIsTitledAndStaysHiddenAtThePrompt) {
    // waitUntilShown(false) waits for the window to be hidden. After one more prompt the 0ms call
    // checks at once, without waiting. Closing input ends the prompt loop with status 0.
    LiveProgram program(sandbox.program, {sandbox.writeRom(testRom())}, sandbox.dir);
    ASSERT_TRUE(program.waitForOutput(prompt)) << program.output();
    XWindow window("Kestrune Carvok", program.pid());
    EXPECT_TRUE(window.waitUntilShown(false)) << "no hidden window titled Kestrune Carvok";
    program.sendLine("");
    ASSERT_TRUE(program.waitForOutput(prompt, 2)) << program.output();
    EXPECT_TRUE(window.waitUntilShown(false, 0ms)) << "shown at the prompt";
    program.closeInput();
    EXPECT_EQ(program.waitForExit(), 0);
}

}  // namespace
}  // namespace e2e
