// Ctrl-C, SIGTERM and SIGHUP through the program: at the prompt it ends at once, during an
// import once the import is done, each with 128 + the signal whatever failed before; no later
// command runs and no temporary file is left.
#include <signal.h>

#include <filesystem>

#include "e2e/liveProgram.h"
#include "e2e/programTest.h"
#include "support/importableCar.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string rebuilt = "Kestrune (U) [Carvoked].z64";
const std::string failedLine = "e 0x1001";
const std::string failedReport =
    report("Zlibs are aligned to the nearest halfword, 4097 is not", "src/ksr/zlibChain.cpp", "");

fixture::Bytes romWithCar() {
    fixture::RomBuilder builder;
    builder.setImageName("KESTRUNE E2E");
    builder.addCar(fixture::romCar(fixture::importableGameCar(), "Falcon"));
    return builder.build();
}

// Names in the folder that only the program's temporaries have.
std::vector<std::string> temporariesIn(const fs::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".part-") != std::string::npos) found.push_back(name);
    }
    return found;
}

struct SignalRow {
    std::string name;
    int signal;
    bool afterAFailure;  // a failed command runs first
};

void PrintTo(const SignalRow& row, std::ostream* out) {
    *out << row.name;
}

const SignalRow signalRows[] = {
    {"Sigint", SIGINT, false},
    {"Sigterm", SIGTERM, false},
    {"Sighup", SIGHUP, false},
    {"SigintAfterAFailure", SIGINT, true},
    {"SigtermAfterAFailure", SIGTERM, true},
    {"SighupAfterAFailure", SIGHUP, true},
};

class SignalTest : public ProgramTest, public testing::WithParamInterface<SignalRow> {};

TEST_P(SignalTest, AtThePromptEndsAtOnceWith128PlusTheSignal) {
    const SignalRow& row = GetParam();
    const std::string rom = sandbox.writeRom(romWithCar());
    LiveProgram program(sandbox.program, {rom}, sandbox.dir);
    if (row.afterAFailure) program.sendLine(failedLine);
    const int prompts = row.afterAFailure ? 2 : 1;
    ASSERT_TRUE(program.waitForOutput(prompt, prompts)) << program.output();
    ::kill(program.pid(), row.signal);
    EXPECT_EQ(program.waitForExit(), 128 + row.signal);
    const std::string printed = row.afterAFailure ? prompt + "\n" + failedReport + prompt : prompt;
    EXPECT_EQ(maskLineNumbers(program.output()), session(printed));
}

// The signal comes as the rebuilt ROM is put on disk (strace delivers it at that fsync): the
// import finishes, its ROM whole and no temporary beside it, and the line after it never runs.
TEST_P(SignalTest, DuringAnImportEndsOnceItIsDoneWith128PlusTheSignal) {
    const SignalRow& row = GetParam();
    if (!straceAvailable()) GTEST_SKIP() << "needs strace";
    const std::string rom = sandbox.writeRom(romWithCar());
    const std::string import = "ico output/car00/car.obj 0\n";
    ASSERT_EQ(sandbox.run({rom}, "eco 0\n" + import).status, 0);
    const fixture::Bytes whole = readBytes(sandbox.dir / rebuilt);
    fs::remove(sandbox.dir / rebuilt);

    const std::string inject = "inject=fsync:signal=" + std::to_string(row.signal) + ":when=1";
    LiveProgram program("/usr/bin/env",
                        {"strace", "-o", "/dev/null", "-e", "trace=fsync", "-e", inject,
                         sandbox.program.string(), rom},
                        sandbox.dir);
    if (row.afterAFailure) program.sendLine(failedLine);
    program.sendLine(import.substr(0, import.size() - 1));
    program.sendLine("v");
    program.closeInput();
    EXPECT_EQ(program.waitForExit(), 128 + row.signal) << program.output();

    const std::string out = program.output();
    EXPECT_EQ(out.find("1.0.0"), std::string::npos) << out;
    EXPECT_FALSE(out.ends_with(prompt)) << out;
    EXPECT_EQ(readBytes(sandbox.dir / rebuilt), whole);
    EXPECT_EQ(temporariesIn(sandbox.dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rows, SignalTest, testing::ValuesIn(signalRows),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace e2e
