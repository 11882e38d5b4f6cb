// An export killed at each of its writes, over the folder of an earlier export of another car:
// the folder then imports as the whole new export, or the import fails naming car.obj. The kill
// comes from strace, at the write it is told, before that write happens.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "e2e/liveProgram.h"
#include "e2e/programTest.h"
#include "support/importableCar.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The writes of `eco 1` on this ROM: its 111 files, then the report line with the next prompt.
constexpr int exportWrites = 112;

fixture::Bytes romWithTwoCars() {
    fixture::RomBuilder builder;
    builder.setImageName("KESTRUNE E2E");
    builder.addCar(fixture::romCar(fixture::importableGameCar(), "Falcon"));
    // Other settings and colours, so that every file but the library differs between the two.
    fixture::GameCar other = fixture::importableGameCar();
    for (std::size_t i = 0; i < other.settings.size(); ++i)
        other.settings[i] = static_cast<float>(i) * 2.5f + 1000.0f;
    for (auto& set : other.paletteSets) {
        for (std::uint16_t& colour : set)
            colour ^= 0x0842;
    }
    builder.addCar(fixture::romCar(other, "Brick"));
    return builder.build();
}

bool straceAvailable() {
    return std::system("command -v strace >/dev/null") == 0;
}

// The program's run under strace, writes traced; the kill at write `killAt` when not 0. Only the
// program's main thread is traced, the one that writes files and standard output.
std::optional<int> runTraced(const Sandbox& sandbox, const std::string& rom,
                             const std::string& lines, int killAt, const std::string& trace) {
    std::vector<std::string> args = {"strace", "-o", trace, "-e", "trace=write"};
    if (killAt > 0) {
        args.insert(args.end(), {"-e", "inject=write:signal=KILL:when=" + std::to_string(killAt)});
    }
    args.insert(args.end(), {sandbox.program.string(), rom});
    LiveProgram program("/usr/bin/env", args, sandbox.dir);
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        program.sendLine(line);
    program.closeInput();
    return program.waitForExit(60s);
}

// The writes a traced run made, in order, as strace prints them.
std::vector<std::string> writesIn(const fs::path& trace) {
    std::vector<std::string> writes;
    std::istringstream in(readText(trace));
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("write(")) writes.push_back(line);
    }
    return writes;
}

class InterruptedExport : public ProgramTest, public testing::WithParamInterface<int> {};

TEST_P(InterruptedExport, ImportsTheNewCarWholeOrFailsNamingCarObj) {
    if (!straceAvailable()) GTEST_SKIP() << "needs strace";
    const int write = GetParam();
    const std::string rom = sandbox.writeRom(romWithTwoCars());
    const fs::path output = sandbox.dir / "output", folder = output / "car01";

    // Both cars exported whole: car 1's folder is what a finished export leaves. The writes up
    // to the first prompt are the program's start-up, the same in every run; each prompt ends a
    // write to standard output.
    const fs::path trace = sandbox.dir / "trace";
    ASSERT_EQ(runTraced(sandbox, rom, "eco 0\neco 1\n", 0, trace.string()), 0);
    const std::vector<std::string> writes = writesIn(trace);
    std::vector<std::size_t> printed;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (writes[i].starts_with("write(1,")) printed.push_back(i);
    }
    // The banner, then the prompts that follow the start-up and each export.
    ASSERT_EQ(printed.size(), 4u) << readText(trace);
    ASSERT_EQ(printed[3] - printed[2], std::size_t{exportWrites}) << readText(trace);
    const int startup = static_cast<int>(printed[1]) + 1;
    const std::map<std::string, std::string> whole = filesOf(folder);

    // Car 0's export in its place, with a file of the user's that no export writes.
    fs::remove_all(folder);
    fs::copy(output / "car00", folder);
    std::ofstream(folder / "notes.txt") << "mine";
    ASSERT_NE(filesOf(folder)["carSettings.txt"], whole.at("carSettings.txt"));

    EXPECT_EQ(runTraced(sandbox, rom, "eco 1\n", startup + write, "/dev/null"), 128 + SIGKILL);

    const bool hasObj = fs::exists(folder / "car.obj");
    if (hasObj) {
        std::map<std::string, std::string> left = filesOf(folder);
        for (const auto& [name, bytes] : whole) {
            EXPECT_TRUE(left.count(name) && left[name] == bytes) << name;
        }
    }
    EXPECT_EQ(readText(folder / "notes.txt"), "mine");
    const Result import = sandbox.run({rom}, "ico output/car01/car.obj 0\n");
    if (hasObj) {
        EXPECT_EQ(import.status, 0) << import.out;
        EXPECT_EQ(import.out.find("\nsrc/"), std::string::npos) << import.out;
    } else {
        EXPECT_EQ(import.status, 1) << import.out;
        EXPECT_NE(import.out.find("\nCannot open file output/car01/car.obj: No such file or "
                                  "directory\n"),
                  std::string::npos)
            << import.out;
    }
}

INSTANTIATE_TEST_SUITE_P(EachWrite, InterruptedExport, testing::Range(1, exportWrites + 1),
                         [](const auto& row) {
                             return "KilledAtWrite" + std::to_string(row.param);
                         });

}  // namespace
}  // namespace e2e
