#include "e2e/programTest.h"

namespace e2e {
namespace {

const std::string carList =
    "\nIndex\tCar Name\n-----\t--------\n\n0\tFalcon\n1\tBrick\n2\tComet GT\n";
const std::string trackList =
    "\nIndex\tTrack Name\n-----\t--------\n\n0\tHarbour\n1\tCanyon Run\n2\tOld Town\n3\tGlacier\n";

TEST_F(ProgramTest, ListHelpAndVersionPrintTheirTexts) {
    const auto result = runLines("lc\nlt\nh\nv\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, session(prompt + "\n" + carList + prompt + "\n" + trackList + prompt +
                                  "\n" + helpText + prompt + "\n1.0.0 Feb 21 2017\n" + prompt));
}

TEST_F(ProgramTest, LongFormsRunTheSameCommands) {
    const auto result = runLines("--list-cars\n--list-tracks\n--help\n--version\n");
    EXPECT_EQ(result.out, session(prompt + "\n" + carList + prompt + "\n" + trackList + prompt +
                                  "\n" + helpText + prompt + "\n1.0.0 Feb 21 2017\n" + prompt));
}

TEST_F(ProgramTest, WordsNamingNoCommandPrintTheCommandList) {
    for (const char* word : {"frobnicate", "LC", "lc5", "\"lc \""}) {
        const auto result = runLines(std::string(word) + "\n");
        EXPECT_EQ(result.out, session(prompt + "\n" + helpText + prompt)) << word;
    }
}

TEST_F(ProgramTest, SpacesAroundTheWordAndTokensAfterItDoNotMatter) {
    const auto result = runLines(" lc\nlc \nlc extra words\n");
    EXPECT_EQ(result.out, session(prompt + "\n" + carList + prompt + "\n" + carList + prompt +
                                  "\n" + carList + prompt));
}

TEST_F(ProgramTest, EmptyLinesPrintNothingButThePrompt) {
    const auto result = runLines("\n   \n\r\nv\n");
    EXPECT_EQ(result.out,
              session(prompt + prompt + prompt + prompt + "\n1.0.0 Feb 21 2017\n" + prompt));
}

TEST_F(ProgramTest, EndOfInputEndsWithStatus0) {
    const auto result = runLines("v");  // a last line without its line feed still runs
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, session(prompt + "\n1.0.0 Feb 21 2017\n" + prompt));
}

TEST_F(ProgramTest, AFailedCommandPrintsItsReportAndThePromptGoesOn) {
    const auto result = runLines("e 0x1001\nv\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(maskLineNumbers(result.out),
              session(prompt + "\n" +
                      report("Zlibs are aligned to the nearest halfword, 4097 is not",
                             "src/ksr/zlibChain.cpp", "") +
                      prompt + "\n1.0.0 Feb 21 2017\n" + prompt));
}

TEST_F(ProgramTest, CommandWordAloneReportsAMissingArgument) {
    for (const char* word : {"e", "ecb", "etb"}) {
        const auto result = runLines(std::string(word) + "\n");
        const std::string expectedStart = session(prompt + "\nMissing argument(s)\nsrc/shell/");
        EXPECT_EQ(result.out.substr(0, expectedStart.size()), expectedStart) << word;
        EXPECT_TRUE(result.out.ends_with("\n\n\n" + prompt)) << result.out;
    }
}

TEST_F(ProgramTest, AConversionErrorNamesTheCharacter) {
    const auto result = runLines("ecb x\n");
    const std::string expectedStart =
        session(prompt + "\nUnexpected 'x' when converting from type string to type int\n");
    EXPECT_EQ(result.out.substr(0, expectedStart.size()), expectedStart);
}

}  // namespace
}  // namespace e2e
