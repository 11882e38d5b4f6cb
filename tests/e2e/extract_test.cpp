/*
 * Drives the extract commands e, ecb and etb through the program and checks what each prints and
 * which files land in the sandbox's output folder. The tests use the default test ROM or one built
 * here. e inflates a zlib chain at an offset given in hex or decimal. ecb and etb take a car or
 * track index and write its blocks, each file named by the index and its ROM offset. Each failure
 * row pairs a bad command line with the report it must print, and also requires the output folder
 * to stay empty.
 */
#include <filesystem>

#include <fmt/format.h>

#include "e2e/programTest.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Names are sorted because directory iteration order is unspecified, so comparisons against fixed
// lists do not depend on the file system.
std::vector<std::string> outputFiles(const Sandbox& sandbox) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(sandbox.dir / "output")) {
        names.push_back(entry.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// 0x1000 and 4096 name the same offset, so the second run rewrites the first run's file. Only
// Data_00001000 remains, its name being the offset in eight hex digits.
TEST_F(ProgramTest, ExtractsAChainByHexOrDecimalOffset) {
    const auto result = runLines("e 0x1000\ne 4096\n");
    const std::string line = "Data from 4096 extracted to " + sandbox.outputDirectory() + "\n";
    EXPECT_EQ(result.out, session(prompt + "\n" + line + prompt + "\n" + line + prompt));
    EXPECT_EQ(outputFiles(sandbox), std::vector<std::string>{"Data_00001000"});
    EXPECT_EQ(readBytes(sandbox.dir / "output" / "Data_00001000"), block(5000, 9));
}

struct FailureRow {
    std::string name;
    std::string line;
    std::string report;
};

void PrintTo(const FailureRow& row, std::ostream* out) {
    *out << row.name;
}

// The odd offset 0x1001 is reported in decimal as 4097. 0x80000000 is 2147483648, one past the
// largest int, so conversion overflows before any extract starts.
std::vector<FailureRow> extractFailureRows() {
    const std::string conversion = "src/platform/text.cpp";
    return {
        {"an odd offset", "e 0x1001",
         report("Zlibs are aligned to the nearest halfword, 4097 is not", "src/ksr/zlibChain.cpp",
                "")},
        {"a prefix without digits", "e 0x",
         report("Unexpected end of input when converting from type string to type int", conversion,
                "")},
        {"a letter that is no hex digit", "e 0xZZ",
         report("Unexpected 'Z' when converting from type string to type int", conversion, "")},
        {"an offset past the int range", "e 0x80000000",
         report("Overflow when converting from type string to type int", conversion, "")},
    };
}

class ExtractFailure : public ProgramTest, public testing::WithParamInterface<FailureRow> {};

TEST_P(ExtractFailure, WritesNothing) {
    const FailureRow& row = GetParam();
    const auto result = runLines(row.line + "\n");
    EXPECT_EQ(maskLineNumbers(result.out), session(prompt + "\n" + row.report + prompt))
        << row.line;
    // A failure, whether in conversion or in the alignment check, leaves the output folder with no
    // file at all.
    EXPECT_TRUE(outputFiles(sandbox).empty()) << row.line;
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, ExtractFailure, testing::ValuesIn(extractFailureRows()),
                         RowName());

// Parsing stops at the upper-case X, so the offset is 0 and not 0x1000, and the failed inflate
// writes no file.
TEST_F(ProgramTest, UpperCaseXReadsAsDecimalZero) {
    // Offset 0 holds the ROM header, whose third word (a stream length of 0) is no stream.
    const auto result = runLines("e 0X1000\n");
    EXPECT_EQ(maskLineNumbers(result.out),
              session(prompt + "\n" + report("buffer error", "src/ksr/zlib.cpp", "") + prompt));
    EXPECT_TRUE(outputFiles(sandbox).empty());
}

TEST_F(ProgramTest, ExtractsACarsBlocks) {
    const auto builder = testRomBuilder();
    const auto entry = builder.carEntry(1);
    // A car entry holds the model offset at 0x14, the texture offset at 0x1C and three paint set
    // offsets 8 bytes apart from 0x24. Set 2 is therefore read at 0x34.
    const auto model = fixture::getU32(builder.image, entry + 0x14);
    const auto textures = fixture::getU32(builder.image, entry + 0x1C);
    std::string lines;
    for (int s = 0; s < 3; ++s) {
        // Each paint set offset is printed in lowercase hex followed by not zlib. Only the model
        // and texture blocks become files.
        lines +=
            fmt::format("{:x} not zlib\n", fixture::getU32(builder.image, entry + 0x24 + 8 * s));
    }
    lines += "Car 1 data extracted to " + sandbox.outputDirectory() + "\n";
    const auto result = sandbox.run({sandbox.writeRom(builder.build())}, "ecb 1\n");
    EXPECT_EQ(result.out, session(prompt + "\n" + lines + prompt));
    EXPECT_EQ(outputFiles(sandbox),
              (std::vector<std::string>{fmt::format("Car_01_{:08x}", model),
                                        fmt::format("Car_01_{:08x}", textures)}));
    EXPECT_EQ(readBytes(sandbox.dir / "output" / fmt::format("Car_01_{:08x}", model)),
              block(20000, 3));
    EXPECT_EQ(readBytes(sandbox.dir / "output" / fmt::format("Car_01_{:08x}", textures)),
              block(3040, 4));
}

TEST_F(ProgramTest, ExtractsATrackAndIgnoresTheVariation) {
    const auto builder = testRomBuilder();
    // The file name comes from the offset at 0x14 of track entry 3. The variation argument 7
    // changes neither the name nor the bytes written.
    const auto data = fixture::getU32(builder.image, builder.trackEntry(3) + 0x14);
    const auto result = sandbox.run({sandbox.writeRom(builder.build())}, "etb 3 7\n");
    EXPECT_EQ(result.out, session(prompt + "\nTrack 3 data extracted to " +
                                  sandbox.outputDirectory() + "\n" + prompt));
    const std::string file = fmt::format("Track_03_{:08x}", data);
    EXPECT_EQ(outputFiles(sandbox), std::vector<std::string>{file});
    EXPECT_EQ(readBytes(sandbox.dir / "output" / file), block(1000 + 10, 10));
}

struct IndexRow {
    std::string name;
    std::string line;
    std::string message;
};

void PrintTo(const IndexRow& row, std::ostream* out) {
    *out << row.name;
}

// The tables hold cars 0 to 34 and tracks 0 to 3. An index outside them is reported from
// binaryExtract.cpp before any file is written.
class IndexOutsideTheTables : public ProgramTest, public testing::WithParamInterface<IndexRow> {};

TEST_P(IndexOutsideTheTables, FailsBeforeWriting) {
    const IndexRow& row = GetParam();
    const auto result = runLines(row.line + "\n");
    EXPECT_EQ(
        maskLineNumbers(result.out),
        session(prompt + "\n" + report(row.message, "src/ksr/binaryExtract.cpp", "") + prompt));
    EXPECT_TRUE(outputFiles(sandbox).empty());
}

INSTANTIATE_TEST_SUITE_P(
    ProgramTest, IndexOutsideTheTables,
    testing::Values(IndexRow{"a car past the last", "ecb 35", "Car index 35 is outside 0 to 34"},
                    IndexRow{"a negative car", "ecb -1", "Car index -1 is outside 0 to 34"},
                    IndexRow{"a track past the last", "etb 4", "Track index 4 is outside 0 to 3"}),
    RowName());

}  // namespace
}  // namespace e2e
