// An export killed at each of its writes, over the folder of an earlier export of another car:
// the folder then imports as the whole new export, or the import fails naming car.obj. The kill
// comes from strace, at the call it is told, before that call happens.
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

// What `eco 1` does on this ROM, seen through a trace of the folder's files and standard output
// only (a sanitized build writes to pipes of its own at any moment): the banner and the prompt,
// the 110 files written in place, car.obj renamed aside and written under that temporary name,
// renamed back last, then the report line with the next prompt.
constexpr int inPlaceWrites = 110;
constexpr int startupWrites = 2;
// The kills, by row: at each write in place, at the rename that puts car.obj back, at the report.
constexpr int atCarObjRename = inPlaceWrites + 1, atReport = inPlaceWrites + 2;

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

// The strace words that trace the writes and renames of the folder's files and of standard output,
// and kill the program at the row's one.
std::vector<std::string> traceWords(const Sandbox& sandbox, const fs::path& folder,
                                    const std::map<std::string, std::string>& files, int row) {
    const fs::path dir = fs::canonical(folder);
    std::vector<std::string> words = {"strace",
                                      "-e",
                                      "trace=write,renameat,renameat2",
                                      "-P",
                                      (fs::canonical(sandbox.dir) / ".live-stdout").string(),
                                      "-P",
                                      dir.string()};
    for (const auto& [name, bytes] : files) {
        if (name != "car.obj") words.insert(words.end(), {"-P", (dir / name).string()});
    }
    const std::string kill =
        row == atCarObjRename
            ? "inject=renameat:signal=KILL:when=1"
            : "inject=write:signal=KILL:when=" +
                  std::to_string(startupWrites + (row == atReport ? inPlaceWrites + 1 : row));
    words.insert(words.end(), {"-e", kill});
    return words;
}

// The syscalls a trace shows, in order.
std::vector<std::string> callsIn(const std::string& trace) {
    std::vector<std::string> calls;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("write(") || line.starts_with("rename")) calls.push_back(line);
    }
    return calls;
}

// Whether the trace of a killed run ends at the row's call, after exactly the calls before it.
void expectKilledAtRow(const fs::path& trace, int row) {
    const std::string shown = readText(trace);
    const std::vector<std::string> calls = callsIn(shown);
    ASSERT_FALSE(calls.empty());
    const std::string& killed = calls.back();
    int printed = 0, written = 0;
    for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        if (calls[i].starts_with("write(1,"))
            ++printed;
        else if (calls[i].starts_with("write("))
            ++written;
    }
    EXPECT_TRUE(killed.ends_with("= ?")) << shown;
    EXPECT_EQ(printed, startupWrites) << shown;
    if (row == atCarObjRename) {
        EXPECT_TRUE(killed.starts_with("renameat(")) << shown;
        EXPECT_EQ(written, inPlaceWrites) << shown;
    } else if (row == atReport) {
        EXPECT_TRUE(killed.starts_with("write(1,")) << shown;
        EXPECT_EQ(written, inPlaceWrites) << shown;
    } else {
        EXPECT_TRUE(killed.starts_with("write(") && !killed.starts_with("write(1,")) << shown;
        EXPECT_EQ(written, row - 1) << shown;
    }
}

class InterruptedExport : public ProgramTest, public testing::WithParamInterface<int> {};

TEST_P(InterruptedExport, ImportsTheNewCarWholeOrFailsNamingCarObj) {
    if (!straceAvailable()) GTEST_SKIP() << "needs strace";
    const int row = GetParam();
    const std::string rom = sandbox.writeRom(romWithTwoCars());
    const fs::path output = sandbox.dir / "output", folder = output / "car01";

    // Both cars exported whole: car 1's folder is what a finished export leaves.
    ASSERT_EQ(sandbox.run({rom}, "eco 0\neco 1\n").status, 0);
    const std::map<std::string, std::string> whole = filesOf(folder);
    ASSERT_EQ(whole.size(), std::size_t{inPlaceWrites + 1});

    // Car 0's export in its place, with a file of the user's that no export writes.
    fs::remove_all(folder);
    fs::copy(output / "car00", folder);
    std::ofstream(folder / "notes.txt") << "mine";
    ASSERT_NE(filesOf(folder)["carSettings.txt"], whole.at("carSettings.txt"));

    const fs::path trace = sandbox.dir / "trace";
    std::vector<std::string> args = traceWords(sandbox, folder, whole, row);
    args.insert(args.end(), {"-o", trace.string(), sandbox.program.string(), rom});
    LiveProgram program("/usr/bin/env", args, sandbox.dir);
    program.sendLine("eco 1");
    program.closeInput();
    EXPECT_EQ(program.waitForExit(300s), 128 + SIGKILL);
    expectKilledAtRow(trace, row);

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

INSTANTIATE_TEST_SUITE_P(EachWrite, InterruptedExport, testing::Range(1, atReport + 1),
                         [](const auto& row) -> std::string {
                             if (row.param == atCarObjRename) return "KilledAtCarObjsRename";
                             if (row.param == atReport) return "KilledAtTheReport";
                             return "KilledAtWrite" + std::to_string(row.param);
                         });

}  // namespace
}  // namespace e2e
