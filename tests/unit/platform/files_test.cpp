#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/text.h"
#include "support/errorOf.h"
#include "support/fileSizeLimit.h"
#include "support/tempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint64_t limit = 1 << 20;

// The message of the ksr::Error that run throws, "no error" without one, "a crash" when the run
// ends otherwise. The run happens in a child process, so that a read that waits for ever (on a
// FIFO without a writer) is seen as "still waiting" once the deadline passes instead of hanging
// the test.
std::string errorWithin(const std::function<void()>& run, std::chrono::seconds deadline = 20s) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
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
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string message;
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        pollfd wait{fds[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) == 0) {
            ::kill(child, SIGKILL);
            message = "still waiting";
            break;
        }
        char buffer[512];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        message.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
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

void PrintTo(const SpecialFile& row, std::ostream* out) {
    *out << row.name;
}

void sizedFile(const std::string& path, std::uint64_t size) {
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
         fs::create_symlink(p + ".fifo", p);
     },
     "<path> is a FIFO, not a regular file"},
    {"Socket",
     [](const std::string& p) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
         const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         ::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
         ::close(s);
     },
     "<path> is a socket, not a regular file"},
    {"OneByteOverTheLimit", [](const std::string& p) { sizedFile(p, limit + 1); },
     "<path> is 1048577 bytes long, over the limit of 1048576 bytes (1 MiB)"},
    {"LinkToALargeFile",
     [](const std::string& p) {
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

// What is not a file is not there; everything else readFile refuses is refused the same.
TEST_P(SpecialFiles, ReadFileIfPresentFindsNothingOrRefusesTheSame) {
    const std::string path = folder.path("the file");
    GetParam().make(path);
    const std::string name = GetParam().name;
    const bool absent = name == "Missing" || name == "DanglingLink";
    EXPECT_EQ(errorWithin([&] {
                  if (platform::readFileIfPresent(path, limit).has_value() == absent) {
                      ksr::fail(absent ? "read" : "nothing");
                  }
              }),
              absent ? "no error" : withPath(GetParam().message, path));
}

TEST_P(SpecialFiles, ReadTextRefusesTheSame) {
    const std::string path = folder.path("the file");
    GetParam().make(path);
    EXPECT_EQ(errorWithin([&] { platform::readText(path, limit); }),
              withPath(GetParam().message, path));
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFiles, testing::ValuesIn(specialFiles),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ReadFile, ReadsDevicesNamedDirectlyNoMoreThanThroughALink) {
    EXPECT_EQ(errorWithin([] { platform::readFile("/dev/zero", limit); }),
              "/dev/zero is a character device, not a regular file");
    EXPECT_EQ(errorWithin([] { platform::readText("/dev/null", limit); }),
              "/dev/null is a character device, not a regular file");
}

TEST(ReadFile, GivesTheWholeFile) {
    fixture::TempFolder folder;
    std::string bytes(70000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    folder.writeText("data", bytes);
    const ksr::Bytes read = platform::readFile(folder.path("data"), limit);
    EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
    folder.writeText("empty", "");
    EXPECT_TRUE(platform::readFile(folder.path("empty"), limit).empty());
}

// Lines split as std::getline splits them, a "\r" before the "\n" dropped, and a byte-order mark
// at the start of the file left out.
struct LinesCase {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
};

void PrintTo(const LinesCase& row, std::ostream* out) {
    *out << row.name;
}

const LinesCase linesCases[] = {
    {"Empty", "", {}},
    {"OneLineEnd", "\n", {""}},
    {"NoLineEnd", "a", {"a"}},
    {"LineFeed", "a\n", {"a"}},
    {"CarriageReturnLineFeed", "a\r\n", {"a"}},
    {"CarriageReturnAtTheEnd", "a\r", {"a"}},
    {"EmptyLineBetween", "a\n\nb", {"a", "", "b"}},
    {"CarriageReturnInside", "a\rb\r\nc\n\n", {"a\rb", "c", ""}},
    {"NulByte", std::string("nul\0byte\n", 9), {std::string("nul\0byte", 8)}},
    {"ByteOrderMark",
     "\xEF\xBB\xBF"
     "a\nb\n",
     {"a", "b"}},
    {"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}},
    {"ByteOrderMarkBeforeALineEnd", "\xEF\xBB\xBF\r\n", {""}},
    {"ByteOrderMarkOnlyAtTheStart",
     "a\n\xEF\xBB\xBF"
     "b",
     {"a",
      "\xEF\xBB\xBF"
      "b"}},
    {"TwoByteOrderMarks",
     "\xEF\xBB\xBF\xEF\xBB\xBF"
     "a",
     {"\xEF\xBB\xBF"
      "a"}},
    {"PartOfAByteOrderMark",
     "\xEF\xBB"
     "a",
     {"\xEF\xBB"
      "a"}},
};

class ReadText : public testing::TestWithParam<LinesCase> {};

TEST_P(ReadText, GivesTheLinesOfTheFile) {
    fixture::TempFolder folder;
    folder.writeText("text", GetParam().text);
    const std::string text = platform::readText(folder.path("text"), limit);
    std::vector<std::string> lines;
    platform::Lines reader{text};
    for (std::string_view line; reader.read(line);) {
        lines.emplace_back(line);
        EXPECT_EQ(reader.number, lines.size());
    }
    EXPECT_EQ(lines, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadText, testing::ValuesIn(linesCases),
                         [](const auto& row) { return std::string(row.param.name); });

using fixture::errorOf;
using ksr::Bytes;

void writeBytes(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct stat statOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info;
}

// The mode a new file gets: 0666 less the umask.
mode_t newFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Every name in the folder, sorted.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileIfPresent, NothingWhereThePathLeadsToNoFile) {
    fixture::TempFolder folder;
    writeBytes(folder.path("plain"), "abc");
    writeBytes(folder.path("empty"), "");
    fs::create_symlink(folder.path("plain"), folder.path("link"));
    fs::create_symlink(folder.path("gone"), folder.path("dangling"));
    fs::create_directory(folder.path("folder"));
    struct Case {
        std::string name;
        std::optional<Bytes> read;
        std::string message;  // when it fails
    };
    const Case cases[] = {
        {"plain", Bytes{'a', 'b', 'c'}, ""},
        {"empty", Bytes{}, ""},
        {"link", Bytes{'a', 'b', 'c'}, ""},
        {"missing", std::nullopt, ""},
        {"dangling", std::nullopt, ""},
        {"plain/below", std::nullopt, ""},  // a file where a folder should be
        {"gone/below", std::nullopt, ""},
        {"folder", std::nullopt, folder.path("folder") + " is a directory, not a regular file"},
    };
    for (const Case& c : cases) {
        std::optional<Bytes> read;
        EXPECT_EQ(errorOf([&] { read = platform::readFileIfPresent(folder.path(c.name), limit); }),
                  c.message.empty() ? "no error" : c.message)
            << c.name;
        EXPECT_EQ(read, c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(platform::readFile(folder.path(c.name), limit), *c.read) << c.name;
        }
    }
}

// What writing "new" finds at the path decides what it does. A folder's files: a regular file
// there is written over in place and cut to length, unless it has other names or is read-only,
// when a file is made anew; a link or a device is written through. A file alone is whole or
// absent after a kill, so a regular file, or one a link leads to, is always made anew.
TEST(FileWriter, RewritesAFileInPlaceOrAnewAndWritesThroughLinksAndDevices) {
    // Each file alone, and each through the one step that writes a folder's files.
    for (const bool oneStep : {false, true}) {
        fixture::TempFolder folder;
        struct Case {
            std::string name;
            void (*prepare)(const fixture::TempFolder&);
            std::string target;  // the file that ends up holding the bytes ("" for a device)
            bool anew;           // a new file at the path, not the one there before
            bool anewAlone;      // the same, for a file written alone
            bool replacedAlone;  // the file the path led to replaced, for a file written alone
            std::string message;
        };
        const Case cases[] = {
            {"nothing", [](const fixture::TempFolder&) {}, "nothing", true, true, true, ""},
            {"longer",
             [](const fixture::TempFolder& f) {
                 writeBytes(f.path("longer"), "old and longer text");
             },
             "longer", false, true, true, ""},
            {"shorter", [](const fixture::TempFolder& f) { writeBytes(f.path("shorter"), "ol"); },
             "shorter", false, true, true, ""},
            {"read-only",
             [](const fixture::TempFolder& f) {
                 writeBytes(f.path("read-only"), "old");
                 fs::permissions(f.path("read-only"), fs::perms::owner_read);
             },
             "read-only", true, true, true, ""},
            {"linked",
             [](const fixture::TempFolder& f) {
                 writeBytes(f.path("other name"), "old");
                 fs::create_hard_link(f.path("other name"), f.path("linked"));
             },
             "linked", true, true, true, ""},
            {"symlink",
             [](const fixture::TempFolder& f) {
                 writeBytes(f.path("symlink target"), "old and longer text");
                 fs::create_symlink(f.path("symlink target"), f.path("symlink"));
             },
             "symlink target", false, false, true, ""},
            {"dangling",
             [](const fixture::TempFolder& f) {
                 fs::create_symlink(f.path("dangling target"), f.path("dangling"));
             },
             "dangling target", false, false, false, ""},
            {"device",
             [](const fixture::TempFolder& f) {
                 if (mknod(f.path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                     fs::create_symlink("/dev/null", f.path("device"));
                 }
             },
             "", false, false, false, ""},
            {"folder", [](const fixture::TempFolder& f) { fs::create_directory(f.path("folder")); },
             "", false, false, false,
             "Cannot open file for writing " + folder.path("folder") + ": Is a directory"},
        };
        for (const Case& c : cases) {
            c.prepare(folder);
            const std::string path = folder.path(c.name);
            std::error_code none;
            const bool existed = fs::exists(fs::symlink_status(path, none));
            struct stat before {};
            if (existed) before = statOf(path);
            // The file the path led to before, held open: a file made anew leaves it as it was.
            const int held = fs::is_regular_file(path, none) ? ::open(path.c_str(), O_RDONLY) : -1;
            const std::string heldBefore = held >= 0 ? readText(path) : "";
            const ksr::Bytes newBytes{'n', 'e', 'w'};
            EXPECT_EQ(errorOf([&] {
                          if (oneStep) {
                              platform::writeFiles(folder.prefix(), {{c.name, newBytes}});
                          } else {
                              platform::writeFile(path, newBytes);
                          }
                      }),
                      c.message.empty() ? "no error" : c.message)
                << c.name << (oneStep ? ", one step" : "");
            const struct stat after = statOf(path);
            const bool anew = oneStep ? c.anew : c.anewAlone;
            if (anew) {
                EXPECT_TRUE(S_ISREG(after.st_mode)) << c.name;
                EXPECT_EQ(after.st_mode & 07777, newFileMode()) << c.name;
            } else {
                // The file written over, the link or the device is still what the path names.
                EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
                EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
            }
            if (held >= 0) {
                char bytes[64] = {};
                const ssize_t got = pread(held, bytes, sizeof bytes, 0);
                EXPECT_EQ(std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0),
                          (oneStep ? c.anew : c.replacedAlone) ? heldBefore : "new")
                    << c.name;
                close(held);
            }
            if (!c.target.empty()) {
                EXPECT_EQ(readText(folder.path(c.target)), "new") << c.name;
            }
        }
        EXPECT_EQ(readText(folder.path("other name")), "old");
        for (const std::string& name : namesIn(folder.prefix()))
            EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
    }
}

// The atomic writer leaves the file whole or the earlier one as it was, and never a temporary.
TEST(AtomicFileWriter, LeavesTheNewFileOrTheOldOneAndNothingElse) {
    const Bytes earlier(5000, 1), next(9000, 2);
    struct Case {
        std::string name;
        void (*prepare)(const fixture::TempFolder&);
        rlim_t sizeLimit;     // RLIM_INFINITY: no limit
        std::string message;  // "": the write succeeds
    };
    const Case cases[] = {
        {"a new file", [](const fixture::TempFolder&) {}, RLIM_INFINITY, ""},
        {"over an earlier one",
         [](const fixture::TempFolder& f) { writeBytes(f.path("rom.z64"), std::string(5000, 1)); },
         RLIM_INFINITY, ""},
        {"a write that fails part way",
         [](const fixture::TempFolder& f) { writeBytes(f.path("rom.z64"), std::string(5000, 1)); },
         6000, "Cannot write file <rom>: File too large"},
        {"a folder in the way",
         [](const fixture::TempFolder& f) {
             fs::create_directories(f.path("rom.z64") + "/in the way");
         },
         RLIM_INFINITY, "Cannot replace file <rom>: Is a directory"},
    };
    for (const Case& c : cases) {
        fixture::TempFolder folder;
        c.prepare(folder);
        const std::string path = folder.path("rom.z64");
        const std::vector<std::string> namesBefore = namesIn(folder.prefix());
        const bool hadFile = fs::is_regular_file(path);
        std::string error;
        {
            const fixture::FileSizeLimit sizeLimit(c.sizeLimit);
            error = errorOf([&] { platform::writeFileAtomically(path, next); });
        }
        std::string expected = c.message.empty() ? "no error" : c.message;
        if (const auto at = expected.find("<rom>"); at != std::string::npos)
            expected.replace(at, 5, path);
        EXPECT_EQ(error, expected) << c.name;
        if (c.message.empty()) {
            EXPECT_EQ(platform::readFile(path, limit), next) << c.name;
            EXPECT_EQ(namesIn(folder.prefix()), std::vector<std::string>{"rom.z64"}) << c.name;
            EXPECT_EQ(statOf(path).st_mode & 07777, newFileMode()) << c.name;
        } else {
            if (hadFile) {
                EXPECT_EQ(platform::readFile(path, limit), earlier) << c.name;
            }
            EXPECT_EQ(namesIn(folder.prefix()), namesBefore) << c.name;
        }
    }
}

}  // namespace

namespace {

// A folder written with one file last, as an export writes car.obj: "a.txt" and "b.txt", then
// "last". What the folder holds before, a size limit the writes meet, and what they leave.
struct CompletedFolder {
    const char* name;
    void (*prepare)(const fixture::TempFolder&);
    rlim_t sizeLimit;       // RLIM_INFINITY: no limit
    char big;               // the file of 9000 bytes, over the limit: 'b' or 'l' (last); 0: none
    std::string message;    // with <folder> for the folder; "": the write succeeds
    std::string lastBytes;  // what "last" holds afterwards; "" when it is not there
    std::string aBytes;     // what "a.txt" holds afterwards
};

void PrintTo(const CompletedFolder& row, std::ostream* out) {
    *out << row.name;
}

void earlierFolder(const fixture::TempFolder& f) {
    f.writeText("a.txt", "old a, longer than the new one");
    f.writeText("b.txt", "old b");
    f.writeText("last", "old last, longer than the new one");
    f.writeText("notes", "mine");
}

const CompletedFolder completedFolders[] = {
    {"NewFolder", [](const fixture::TempFolder&) {}, RLIM_INFINITY, 0, "", "new last", "new a"},
    {"OverAnEarlierWrite", earlierFolder, RLIM_INFINITY, 0, "", "new last", "new a"},
    // The other name keeps its bytes: the file it shares is not the one written over.
    {"TheLastHasOtherNames",
     [](const fixture::TempFolder& f) {
         earlierFolder(f);
         fs::rename(f.path("last"), f.path("notes"));
         f.writeText("notes", "mine");
         fs::create_hard_link(f.path("notes"), f.path("last"));
     },
     RLIM_INFINITY, 0, "", "new last", "new a"},
    {"AFileFailsPartWay", earlierFolder, 6000, 'b',
     "Cannot write file <folder>b.txt: File too large", "", "new a"},
    {"TheLastFailsPartWay",
     [](const fixture::TempFolder& f) {
         earlierFolder(f);
         f.writeText("b.txt", "small");
     },
     6000, 'l', "Cannot write file <folder>last: File too large", "", "new a"},
    {"TheLastCannotBeRemoved",
     [](const fixture::TempFolder& f) {
         earlierFolder(f);
         fs::remove(f.path("last"));
         fs::create_directories(f.path("last") + "/in the way");
     },
     RLIM_INFINITY, 0, "Cannot remove file <folder>last: Is a directory", "",
     "old a, longer than the new one"},
};

class FolderWriter : public testing::TestWithParam<CompletedFolder> {};

// Whatever stops the write, the folder has its last file only when every file is whole, and no
// temporary is left; files the write does not name are left alone.
TEST_P(FolderWriter, HasTheLastFileOnlyWhenEveryFileIsWhole) {
    const CompletedFolder& c = GetParam();
    fixture::TempFolder folder;
    c.prepare(folder);
    const std::string a = "new a", b = c.big == 'b' ? std::string(9000, 'b') : "new b",
                      last = c.big == 'l' ? std::string(9000, 'l') : "new last";
    const auto bytesOf = [](const std::string& text) {
        return ksr::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    std::string error;
    {
        const fixture::FileSizeLimit sizeLimit(c.sizeLimit);
        error = errorOf([&] {
            platform::writeFilesCompletedBy(folder.prefix(),
                                            {{"a.txt", bytesOf(a)}, {"b.txt", bytesOf(b)}},
                                            {"last", bytesOf(last)});
        });
    }
    std::string expected = c.message.empty() ? "no error" : c.message;
    if (const auto at = expected.find("<folder>"); at != std::string::npos)
        expected.replace(at, 8, folder.prefix());
    EXPECT_EQ(error, expected);
    if (c.lastBytes.empty()) {
        EXPECT_FALSE(fs::is_regular_file(folder.path("last")));
    } else {
        EXPECT_EQ(readText(folder.path("last")), c.lastBytes);
        EXPECT_EQ(readText(folder.path("b.txt")), b);
    }
    EXPECT_EQ(readText(folder.path("a.txt")), c.aBytes);
    if (fs::exists(folder.path("notes"))) {
        EXPECT_EQ(readText(folder.path("notes")), "mine");
    }
    for (const std::string& name : namesIn(folder.prefix()))
        EXPECT_EQ(name.find(".part-"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderWriter, testing::ValuesIn(completedFolders),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
