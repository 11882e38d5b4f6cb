/*
 * Tests for `platform::readFile` and `platform::readLines`, checking that they refuse anything
 * that is not a regular file within the size limit. The refusal message must name the path, and
 * valid contents must come back exactly. Each special case in `specialFiles` is made in a
 * temporary folder and run through both readers. `errorWithin` runs every read in a forked child,
 * so a read that blocks (a FIFO with no writer) shows up as "still waiting" after the deadline
 * instead of hanging the suite.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "support/tempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// One MiB. `ExactlyAtTheLimit` shows that a file of exactly this length is accepted.
constexpr std::uint64_t limit = 1 << 20;

// The message of the ksr::Error that run throws, "no error" without one, "a crash" when the run
// ends otherwise. The run happens in a child process, so that a read that waits for ever (on a
// FIFO without a writer) is seen as "still waiting" once the deadline passes instead of hanging
// the test.
std::string errorWithin(const std::function<void()>& run, std::chrono::seconds deadline = 20s) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    // The child sends its message back through the pipe. `_exit` ends it without running the
    // parent's atexit handlers or flushing copied stdio buffers.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        std::string message = "no error";
        try {
            run();
        } catch (const ksr::Error& e) {
            message = e.what();
        }
        const ssize_t written = ::write(fds[1], message.data(), message.size());
        // A short write gives exit status 1, which the parent reports as "a crash" rather than as
        // a wrong message.
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string message;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd wait{fds[0], POLLIN, 0};
        // The poll waits only for the time left before the shared deadline. No data in time means
        // the child is killed and the result is "still waiting".
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0) {
            ::kill(child, SIGKILL);
            message = "still waiting";
            break;
        }
        char buffer[512];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        // End of file (0) ends the loop once the child has closed its write end by exiting.
        if (n <= 0) break;
        message.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A killed child never exits with status 0, so "still waiting" skips the crash check. Any
    // other signal or nonzero exit counts as "a crash".
    if (message != "still waiting" && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
        return "a crash";
    }
    return message;
}

struct SpecialFile {
    const char* name;
    std::function<void(const std::string& path)> make;  // makes the thing at path
    std::string message;                                // with <path> for the path
};

// Lets googletest print a row by its name instead of dumping its bytes.
void PrintTo(const SpecialFile& row, std::ostream* out) {
    *out << row.name;
}

void sizedFile(const std::string& path, std::uint64_t size) {
    // One byte is written so the file exists, then `resize_file` extends it without writing data,
    // so even 3 MiB costs no disk.
    std::ofstream(path, std::ios::binary).put('x');
    fs::resize_file(path, size);  // sparse: nothing is written
}

const SpecialFile specialFiles[] = {
    {"Fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0644); },
     "<path> is a FIFO, not a regular file"},
    {"Directory", [](const std::string& p) { fs::create_directory(p); },
     "<path> is a directory, not a regular file"},
    {"LinkToDevZero", [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
     "<path> is a character device, not a regular file"},
    {"LinkToFifo",
     [](const std::string& p) {
         ::mkfifo((p + ".fifo").c_str(), 0644);
         // The link is followed, so the reported type is the target's. The message still names the
         // link's own path.
         fs::create_symlink(p + ".fifo", p);
     },
     "<path> is a FIFO, not a regular file"},
    {"Socket",
     [](const std::string& p) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // Copying at most size − 1 bytes into the zeroed address keeps the path null-terminated.
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         // Binding creates the socket file at the path. Closing the socket leaves that file behind
         // for the read to meet.
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         ::close(s);
     },
     "<path> is a socket, not a regular file"},
    {"OneByteOverTheLimit", [](const std::string& p) { sizedFile(p, limit + 1); },
     "<path> is 1048577 bytes long, over the limit of 1048576 bytes (1 MiB)"},
    {"LinkToALargeFile",
     [](const std::string& p) {
         // The size check also follows the link: the 3 MiB target is reported under the link's
         // path.
         sizedFile(p + ".big", 3 * limit);
         fs::create_symlink(p + ".big", p);
     },
     "<path> is 3145728 bytes long, over the limit of 1048576 bytes (1 MiB)"},
    {"Missing", [](const std::string&) {}, "Cannot open file <path>: No such file or directory"},
    {"DanglingLink", [](const std::string& p) { fs::create_symlink(p + ".gone", p); },
     "Cannot open file <path>: No such file or directory"},
    {"ExactlyAtTheLimit", [](const std::string& p) { sizedFile(p, limit); }, "no error"},
};

class SpecialFiles : public testing::TestWithParam<SpecialFile> {
protected:
    fixture::TempFolder folder;
};

// Replaces only the first "<path>", whose length is 6. Each message holds at most one.
std::string withPath(std::string message, const std::string& path) {
    if (const auto at = message.find("<path>"); at != std::string::npos) {
        message.replace(at, 6, path);
    }
    return message;
}

TEST_P(SpecialFiles, ReadFileRefusesAtOnceNamingThePath) {
    const std::string path = folder.path("the file");
    GetParam().make(path);
    EXPECT_EQ(errorWithin([&] { platform::readFile(path, limit); }),
              withPath(GetParam().message, path));
}

TEST_P(SpecialFiles, ReadLinesRefusesTheSame) {
    const std::string path = folder.path("the file");
    GetParam().make(path);
    EXPECT_EQ(errorWithin([&] { platform::readLines(path, limit); }),
              withPath(GetParam().message, path));
}

// Test names come from the row names, which googletest requires to be letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SpecialFiles, testing::ValuesIn(specialFiles),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ReadFile, ReadsDevicesNamedDirectlyNoMoreThanThroughALink) {
    // Naming a device directly is refused just as it is through a link.
    EXPECT_EQ(errorWithin([] { platform::readFile("/dev/zero", limit); }),
              "/dev/zero is a character device, not a regular file");
    EXPECT_EQ(errorWithin([] { platform::readLines("/dev/null", limit); }),
              "/dev/null is a character device, not a regular file");
}

TEST(ReadFile, GivesTheWholeFile) {
    fixture::TempFolder folder;
    // 70000 bytes of (i × 7) mod 256 include nul bytes and every byte value, so no byte may be
    // lost or translated.
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    folder.writeText("data", bytes);
    const ksr::Bytes read = platform::readFile(folder.path("data"), limit);
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
    folder.writeText("empty", "");
    EXPECT_TRUE(platform::readFile(folder.path("empty"), limit).empty());
}

// Lines split as std::getline splits them, a "\r" before the "\n" dropped.
TEST(ReadLines, SplitsAtLineFeedsAndDropsACarriageReturnBeforeThem) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A final "\n" ends the last line without adding an empty one, but "\n\n" yields one empty
    // line. A "\r" is dropped only before a line feed or at the end of the file; "a\rb" keeps its
    // "\r".
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r", {"a"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\r\nc\n\n", {"a\rb", "c", ""}},
        {std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
    };
    fixture::TempFolder folder;
    for (const auto& c : cases) {
        folder.writeText("text", c.text);
        EXPECT_EQ(platform::readLines(folder.path("text"), limit), c.lines) << c.text;
    }
}

}  // namespace
