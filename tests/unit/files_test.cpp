// The file layer against what a path can hold: nothing, a file, a link, a device, a folder.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/fileSizeLimit.h"
#include "support/tempFolder.h"

namespace {

namespace fs = std::filesystem;
using ksr::Bytes;

template <typename F>
std::string errorOf(F f) {
    try {
        f();
    } catch (const ksr::Error& e) {
        return e.what();
    }
    return "no error";
}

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
        {"folder", std::nullopt, "Cannot read file " + folder.path("folder") + ": Is a directory"},
    };
    for (const Case& c : cases) {
        std::optional<Bytes> read;
        EXPECT_EQ(errorOf([&] { read = platform::readFileIfPresent(folder.path(c.name)); }),
                  c.message.empty() ? "no error" : c.message)
            << c.name;
        EXPECT_EQ(read, c.read) << c.name;
        if (c.read) {
            EXPECT_EQ(platform::readFile(folder.path(c.name)), *c.read) << c.name;
        }
    }
}

// What writing "new" finds at the path decides what it does: a regular file there is replaced by
// a file made anew, whatever its mode or other names; a link or a device is written through.
TEST(FileWriter, MakesARegularFileAnewAndWritesThroughLinksAndDevices) {
    // Each file alone, and each through the one step that writes a folder's files.
    for (const bool oneStep : {false, true}) {
        fixture::TempFolder folder;
        struct Case {
            std::string name;
            void (*prepare)(const fixture::TempFolder&);
            std::string target;  // the file that ends up holding the bytes ("" for a device)
            bool anew;           // a new file at the path, not the one there before
            std::string message;
        };
        const Case cases[] = {
            {"nothing", [](const fixture::TempFolder&) {}, "nothing", true, ""},
            {"longer",
             [](const fixture::TempFolder& f) {
                 writeBytes(f.path("longer"), "old and longer text");
             },
             "longer", true, ""},
            {"read-only",
             [](const fixture::TempFolder& f) {
                 writeBytes(f.path("read-only"), "old");
                 fs::permissions(f.path("read-only"), fs::perms::owner_read);
             },
             "read-only", true, ""},
            {"linked",
             [](const fixture::TempFolder& f) {
                 writeBytes(f.path("other name"), "old");
                 fs::create_hard_link(f.path("other name"), f.path("linked"));
             },
             "linked", true, ""},
            {"symlink",
             [](const fixture::TempFolder& f) {
                 writeBytes(f.path("symlink target"), "old and longer text");
                 fs::create_symlink(f.path("symlink target"), f.path("symlink"));
             },
             "symlink target", false, ""},
            {"dangling",
             [](const fixture::TempFolder& f) {
                 fs::create_symlink(f.path("dangling target"), f.path("dangling"));
             },
             "dangling target", false, ""},
            {"device",
             [](const fixture::TempFolder& f) {
                 if (mknod(f.path("device").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                     fs::create_symlink("/dev/null", f.path("device"));
                 }
             },
             "", false, ""},
            {"folder", [](const fixture::TempFolder& f) { fs::create_directory(f.path("folder")); },
             "", false,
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
            if (c.anew) {
                EXPECT_TRUE(S_ISREG(after.st_mode)) << c.name;
                EXPECT_EQ(after.st_mode & 07777, newFileMode()) << c.name;
            } else {
                // The link or device is still what the path names.
                EXPECT_EQ(after.st_ino, before.st_ino) << c.name;
                EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
            }
            if (held >= 0) {
                char bytes[64] = {};
                const ssize_t got = pread(held, bytes, sizeof bytes, 0);
                EXPECT_EQ(std::string(bytes, got > 0 ? static_cast<std::size_t>(got) : 0),
                          c.anew ? heldBefore : "new")
                    << c.name;
                close(held);
            }
            if (!c.target.empty()) {
                EXPECT_EQ(readText(folder.path(c.target)), "new") << c.name;
            }
        }
        EXPECT_EQ(readText(folder.path("other name")), "old");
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
            const fixture::FileSizeLimit limit(c.sizeLimit);
            error = errorOf([&] { platform::writeFileAtomically(path, next); });
        }
        std::string expected = c.message.empty() ? "no error" : c.message;
        if (const auto at = expected.find("<rom>"); at != std::string::npos)
            expected.replace(at, 5, path);
        EXPECT_EQ(error, expected) << c.name;
        if (c.message.empty()) {
            EXPECT_EQ(platform::readFile(path), next) << c.name;
            EXPECT_EQ(namesIn(folder.prefix()), std::vector<std::string>{"rom.z64"}) << c.name;
            EXPECT_EQ(statOf(path).st_mode & 07777, newFileMode()) << c.name;
        } else {
            if (hadFile) {
                EXPECT_EQ(platform::readFile(path), earlier) << c.name;
            }
            EXPECT_EQ(namesIn(folder.prefix()), namesBefore) << c.name;
        }
    }
}

}  // namespace
