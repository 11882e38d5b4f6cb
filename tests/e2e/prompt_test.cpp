#include <signal.h>

#include "e2e/liveProgram.h"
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
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(maskLineNumbers(result.out),
              session(prompt + "\n" +
                      report("Zlibs are aligned to the nearest halfword, 4097 is not",
                             "src/ksr/zlibChain.cpp", "") +
                      prompt + "\n1.0.0 Feb 21 2017\n" + prompt));
}

// At the end of input: 0 when every command worked, 1 when any failed, so that piped commands
// can be followed by what depends on them. A word that names no command is a failed command;
// lines with no word are none.
TEST_F(ProgramTest, ExitStatusSaysWhetherEveryCommandWorked) {
    struct Case {
        std::string input;
        int status;
    };
    const Case cases[] = {
        {"", 0},           {"\n   \n", 0},           {"v\nlc\nlt\nh\n", 0},
        {"e 0x1001\n", 1}, {"e 0x1001\nv\nlc\n", 1}, {"v\nlc\ne 0x1001\n", 1},
        {"ecb\n", 1},      {"ecb 99\n", 1},          {"frobnicate\nv\n", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(runLines(c.input).status, c.status) << c.input;
    }
}

// Ctrl-C while the program waits for a line ends it with status 130, printing nothing more.
TEST_F(ProgramTest, CtrlCWhileWaitingForALineEndsWithStatus130) {
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::vector<std::string> lines;  // sent first
        std::string printed;             // all the program printed
        int prompts;                     // the prompts in it; 0 at the question for the ROM
    };
    const std::string rom = "rom.z64";  // in the sandbox of each case
    const Case cases[] = {
        {"at the prompt", {rom}, {}, session(prompt), 1},
        {"at the prompt after a failed command",
         {rom},
         {"e 0x1001"},
         session(prompt + "\n" +
                 report("Zlibs are aligned to the nearest halfword, 4097 is not",
                        "src/ksr/zlibChain.cpp", "") +
                 prompt),
         2},
        {"at the prompt after a command that worked",
         {rom},
         {"v"},
         session(prompt + "\n1.0.0 Feb 21 2017\n" + prompt),
         2},
        {"at the question for the ROM path", {}, {}, banner + askLines, 0},
    };
    for (const Case& c : cases) {
        Sandbox fresh;  // each run's output file of its own
        fresh.writeRom(testRom(), rom);
        LiveProgram program(fresh.program, c.args, fresh.dir);
        for (const auto& line : c.lines)
            program.sendLine(line);
        const bool waiting = c.prompts == 0 ? program.waitForOutput(askLines)
                                            : program.waitForOutput(prompt, c.prompts);
        ASSERT_TRUE(waiting) << c.name << "\n" << program.output();
        ::kill(program.pid(), SIGINT);
        EXPECT_EQ(program.waitForExit(), 130) << c.name;
        EXPECT_EQ(maskLineNumbers(program.output()), c.printed) << c.name;
    }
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
