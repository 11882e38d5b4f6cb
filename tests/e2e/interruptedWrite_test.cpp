// A command that writes files one by one (e, ecb, etb), killed at the rename that would put one
// of them in place: every file it writes is the earlier one or the new one, whole. The kill
// comes from strace, before the rename happens, so that file's new bytes are all written by then.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "e2e/liveProgram.h"
#include "e2e/programTest.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct KillRow {
    std::string name;
    std::string line;  // the command
    int rename;        // the command's rename that is killed, from 1
};

void PrintTo(const KillRow& row, std::ostream* out) {
    *out << row.name;
}

const KillRow killRows[] = {
    {"AChainAtItsRename", "e 0x1000", 1},
    {"ACarsModelBlockAtItsRename", "ecb 1", 1},
    {"ACarsTextureBlockAtItsRename", "ecb 1", 2},
    {"ATrackAtItsRename", "etb 3 0", 1},
};

// Longer than any new file, so that a file written over in place would keep a tail of it.
const std::string earlier(300000, 'o');

class InterruptedWrite : public ProgramTest, public testing::WithParamInterface<KillRow> {};

TEST_P(InterruptedWrite, LeavesEachFileEarlierOrNewAndWhole) {
    if (!straceAvailable()) GTEST_SKIP() << "needs strace";
    const KillRow& row = GetParam();
    const std::string rom = sandbox.writeRom(testRom());
    const fs::path output = sandbox.dir / "output";
    ASSERT_EQ(sandbox.run({rom}, row.line + "\n").status, 0);
    const std::map<std::string, std::string> fresh = filesOf(output);
    ASSERT_GE(fresh.size(), std::size_t(row.rename));
    for (const auto& [name, bytes] : fresh)
        std::ofstream(output / name, std::ios::binary) << earlier;

    LiveProgram program("/usr/bin/env",
                        {"strace", "-o", "/dev/null", "-e", "trace=renameat", "-e",
                         "inject=renameat:signal=KILL:when=" + std::to_string(row.rename),
                         sandbox.program.string(), rom},
                        sandbox.dir);
    program.sendLine(row.line);
    program.closeInput();
    EXPECT_EQ(program.waitForExit(), 128 + SIGKILL) << program.output();

    // The files come in name order, which for each command is the order it writes them in.
    std::map<std::string, std::string> left = filesOf(output);
    int index = 0;
    for (const auto& [name, bytes] : fresh) {
        ++index;
        EXPECT_EQ(left[name], index < row.rename ? bytes : earlier) << name;
        left.erase(name);
    }
    // What the kill leaves behind: the temporary of the file it stopped, written whole.
    ASSERT_EQ(left.size(), 1u);
    const auto& [temporary, bytes] = *left.begin();
    const std::string killed = std::next(fresh.begin(), row.rename - 1)->first;
    EXPECT_TRUE(temporary.starts_with(killed + ".part-")) << temporary;
    EXPECT_EQ(bytes, fresh.at(killed));
}

INSTANTIATE_TEST_SUITE_P(Rows, InterruptedWrite, testing::ValuesIn(killRows),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace e2e
