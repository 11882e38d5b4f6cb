/*
 * Runs the program's command prompt end to end. Each test sends console lines to a sandboxed run
 * on the test ROM through runLines, or through a LiveProgram it signals. It then compares the
 * whole standard output with a string built from banner, loadedNtsc, prompt and the command texts.
 * Parameterised suites cover words that name no command, the exit status at the end of input,
 * Ctrl-C while waiting, and commands given without their argument. Each row struct has a name that
 * PrintTo and RowName turn into the test's name. Error reports pass through maskLineNumbers, so
 * the line of the failing check does not matter.
 */
#include <signal.h>

#include "e2e/liveProgram.h"
#include "e2e/programTest.h"

namespace e2e {
namespace {

// What lc prints for the three cars of the test ROM, one "index, tab, name" row each. In every
// expected output it follows the line feed printed after the prompt.
const std::string carList =
    "\nIndex\tCar Name\n-----\t--------\n\n0\tFalcon\n1\tBrick\n2\tComet GT\n";
const std::string trackList =
    "\nIndex\tTrack Name\n-----\t--------\n\n0\tHarbour\n1\tCanyon Run\n2\tOld Town\n3\tGlacier\n";

// Four commands in one run each print a line feed after the prompt and then their text. A last
// prompt follows the final command, because the program asks again before it sees the end of
// input. Status 0 because no command failed.
TEST_F(ProgramTest, ListHelpAndVersionPrintTheirTexts) {
    const auto result = runLines("lc\nlt\nh\nv\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, session(prompt + "\n" + carList + prompt + "\n" + trackList + prompt +
                                  "\n" + helpText + prompt + "\n1.0.0 Feb 21 2017\n" + prompt));
}

// The expected string is the same as in the short-form test, so the long forms must print exactly
// what lc, lt, h and v print.
TEST_F(ProgramTest, LongFormsRunTheSameCommands) {
    const auto result = runLines("--list-cars\n--list-tracks\n--help\n--version\n");
    EXPECT_EQ(result.out, session(prompt + "\n" + carList + prompt + "\n" + trackList + prompt +
                                  "\n" + helpText + prompt + "\n1.0.0 Feb 21 2017\n" + prompt));
}

struct WordRow {
    std::string name;
    std::string word;
};

// Gives gtest the row's name alone when it prints a parameter in a failure message.
void PrintTo(const WordRow& row, std::ostream* out) {
    *out << row.name;
}

class WordsNamingNoCommand : public ProgramTest, public testing::WithParamInterface<WordRow> {};

// A first word that matches no command prints the help text between prompts. The rows show that
// matching is case-sensitive ("LC"), needs the whole word ("lc5"), and treats a quoted token that
// ends in a space as another word.
TEST_P(WordsNamingNoCommand, PrintTheCommandList) {
    const WordRow& row = GetParam();
    const auto result = runLines(row.word + "\n");
    EXPECT_EQ(result.out, session(prompt + "\n" + helpText + prompt)) << row.word;
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, WordsNamingNoCommand,
                         testing::Values(WordRow{"an unknown word", "frobnicate"},
                                         WordRow{"a command in capitals", "LC"},
                                         WordRow{"a command with a digit after it", "lc5"},
                                         WordRow{"a quoted command", "\"lc \""}),
                         RowName());

// A space before or after the word is dropped, and tokens after lc are ignored, so all three lines
// print the same car list.
TEST_F(ProgramTest, SpacesAroundTheWordAndTokensAfterItDoNotMatter) {
    const auto result = runLines(" lc\nlc \nlc extra words\n");
    EXPECT_EQ(result.out, session(prompt + "\n" + carList + prompt + "\n" + carList + prompt +
                                  "\n" + carList + prompt));
}

// An empty line, a line of spaces and a lone carriage return print no line feed and no text, only
// the next prompt, so four prompts come before the version.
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

// 0x1001 is 4097, an odd offset, which the zlib chain check refuses. The report goes to standard
// output between prompts, v still runs afterwards, and the run ends with status 1 because one
// command failed. The empty usage leaves a blank line at the end of the report.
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
struct StatusRow {
    std::string name;
    std::string input;
    int status;
};

void PrintTo(const StatusRow& row, std::ostream* out) {
    *out << row.name;
}

class ExitStatus : public ProgramTest, public testing::WithParamInterface<StatusRow> {};

TEST_P(ExitStatus, SaysWhetherEveryCommandWorked) {
    const StatusRow& row = GetParam();
    EXPECT_EQ(runLines(row.input).status, row.status) << row.input;
}

// Where the failure sits in the input does not matter. A missing argument, an index outside the
// table and an unknown word each count as a failure, while blank lines alone give 0.
INSTANTIATE_TEST_SUITE_P(
    ProgramTest, ExitStatus,
    testing::Values(StatusRow{"no input", "", 0}, StatusRow{"blank lines only", "\n   \n", 0},
                    StatusRow{"commands that work", "v\nlc\nlt\nh\n", 0},
                    StatusRow{"a failed command", "e 0x1001\n", 1},
                    StatusRow{"a failed command first", "e 0x1001\nv\nlc\n", 1},
                    StatusRow{"a failed command last", "v\nlc\ne 0x1001\n", 1},
                    StatusRow{"a missing argument", "ecb\n", 1},
                    StatusRow{"an index outside the table", "ecb 99\n", 1},
                    StatusRow{"a word naming no command", "frobnicate\nv\n", 1}),
    RowName());

// Ctrl-C while the program waits for a line ends it with status 130, printing nothing more.
struct InterruptRow {
    std::string name;
    // Program arguments; when empty, the program asks for the ROM path on standard input instead.
    std::vector<std::string> args;
    std::vector<std::string> lines;  // sent first
    std::string printed;             // all the program printed
    int prompts;                     // the prompts in it; 0 at the question for the ROM
};

void PrintTo(const InterruptRow& row, std::ostream* out) {
    *out << row.name;
}

// A path relative to sandbox.dir, the directory LiveProgram starts the program in, so args can
// name the ROM as it is.
const std::string interruptedRom = "rom.z64";  // in the sandbox of each row

// What a run prints when the test ROM loaded and its commands printed `printed`.
std::string loadedThen(const std::string& printed) {
    return banner + loadedNtsc + printed;
}

// The failed-command row waits for 2 prompts: one before "e 0x1001" and one after its report. The
// last row passes no argument and waits for the ROM question instead.
std::vector<InterruptRow> interruptRows() {
    const std::string rom = interruptedRom;
    return {
        {"at the prompt", {rom}, {}, loadedThen(prompt), 1},
        {"at the prompt after a failed command",
         {rom},
         {"e 0x1001"},
         loadedThen(prompt + "\n" +
                    report("Zlibs are aligned to the nearest halfword, 4097 is not",
                           "src/ksr/zlibChain.cpp", "") +
                    prompt),
         2},
        {"at the prompt after a command that worked",
         {rom},
         {"v"},
         loadedThen(prompt + "\n1.0.0 Feb 21 2017\n" + prompt),
         2},
        {"at the question for the ROM path", {}, {}, banner + askLines, 0},
    };
}

class CtrlCWhileWaitingForALine : public ProgramTest,
                                  public testing::WithParamInterface<InterruptRow> {};

// The signal goes only after the expected output has appeared, so it lands while the program waits
// for a line. 130 is 128 + SIGINT (2). The output compared after exit is the output from before
// the signal, with line numbers masked, so the program may print nothing more.
TEST_P(CtrlCWhileWaitingForALine, EndsWithStatus130) {
    const InterruptRow& row = GetParam();
    sandbox.writeRom(testRom(), interruptedRom);
    LiveProgram program(sandbox.program, row.args, sandbox.dir);
    for (const auto& line : row.lines)
        program.sendLine(line);
    // A prompt count of 0 means the output ends with the question for a ROM path rather than with
    // a prompt.
    const bool waiting = row.prompts == 0 ? program.waitForOutput(askLines)
                                          : program.waitForOutput(prompt, row.prompts);
    ASSERT_TRUE(waiting) << row.name << "\n" << program.output();
    ::kill(program.pid(), SIGINT);
    EXPECT_EQ(program.waitForExit(), 130) << row.name;
    EXPECT_EQ(maskLineNumbers(program.output()), row.printed) << row.name;
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, CtrlCWhileWaitingForALine, testing::ValuesIn(interruptRows()),
                         RowName());

struct CommandRow {
    std::string name;
    std::string word;
};

void PrintTo(const CommandRow& row, std::ostream* out) {
    *out << row.name;
}

class CommandWordAlone : public ProgramTest, public testing::WithParamInterface<CommandRow> {};

// Only the start and the end are compared, because the file name under src/shell/ and its line
// vary. The start pins the message and that the check lives in src/shell/. The end, three line
// feeds before the prompt, is what report() builds with an empty usage.
TEST_P(CommandWordAlone, ReportsAMissingArgument) {
    const CommandRow& row = GetParam();
    const auto result = runLines(row.word + "\n");
    const std::string expectedStart = session(prompt + "\nMissing argument(s)\nsrc/shell/");
    EXPECT_EQ(result.out.substr(0, expectedStart.size()), expectedStart) << row.word;
    EXPECT_TRUE(result.out.ends_with("\n\n\n" + prompt)) << result.out;
}

INSTANTIATE_TEST_SUITE_P(ProgramTest, CommandWordAlone,
                         testing::Values(CommandRow{"extract", "e"},
                                         CommandRow{"extract car binary", "ecb"},
                                         CommandRow{"extract track", "etb"}),
                         RowName());

// A token that is not a number fails with a message naming its first offending character; only the
// start of the output is checked.
TEST_F(ProgramTest, AConversionErrorNamesTheCharacter) {
    const auto result = runLines("ecb x\n");
    const std::string expectedStart =
        session(prompt + "\nUnexpected 'x' when converting from type string to type int\n");
    EXPECT_EQ(result.out.substr(0, expectedStart.size()), expectedStart);
}

}  // namespace
}  // namespace e2e
