// The file layer against what a path can hold: nothing, a file, a link, a device, a folder.
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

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

}  // namespace
