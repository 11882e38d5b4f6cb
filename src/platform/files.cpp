#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include <fmt/format.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fileFail(std::string_view what, const std::string& path, int error) {
    ksr::fail(fmt::format("{} {}: {}", what, path, std::strerror(error)));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open(const std::string& path, const char* mode, std::string_view what) {
    File file(std::fopen(path.c_str(), mode));
    if (!file) fileFail(what, path, errno);
    return file;
}

// A write that fails part way (a full disk) removes what it wrote: no file is left cut short.
void writeAll(const std::string& path, const char* mode, const void* data, std::size_t size) {
    File file = open(path, mode, "Cannot open file for writing");
    int error = 0;
    if (size != 0 && std::fwrite(data, 1, size, file.get()) != size) error = errno;
    if (std::fclose(file.release()) != 0 && error == 0) error = errno;
    if (error != 0) {
        std::remove(path.c_str());
        fileFail("Cannot write file", path, error);
    }
}

// The whole of a file opened for reading; path names it in messages.
ksr::Bytes readOpened(const File& file, const std::string& path) {
    struct stat info {};
    const bool known = fstat(fileno(file.get()), &info) == 0;
    if (known && S_ISDIR(info.st_mode)) fileFail("Cannot read file", path, EISDIR);
    // One read into a buffer of the file's size; the loop then takes whatever a file that is
    // not a plain one (or one that grew meanwhile) still holds.
    ksr::Bytes bytes;
    if (known && S_ISREG(info.st_mode) && info.st_size > 0) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file.get()));
    }
    std::uint8_t buffer[1 << 16];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    if (std::ferror(file.get())) fileFail("Cannot read file", path, errno);
    return bytes;
}

}  // namespace

ksr::Bytes readFile(const std::string& path) {
    return readOpened(open(path, "rb", "Cannot open file"), path);
}

std::optional<ksr::Bytes> readFileIfPresent(const std::string& path) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        const int error = errno;
        // Nothing there, or a path that leads to nothing (a dangling link, a file as a folder).
        if (error == ENOENT || error == ENOTDIR || !exists(path)) return std::nullopt;
        fileFail("Cannot open file", path, error);
    }
    return readOpened(file, path);
}

std::vector<std::string> readLines(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) fileFail("Cannot read file", path, EISDIR);
    std::ifstream in(path, std::ios::binary);
    if (!in) fileFail("Cannot open file", path, errno);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
    }
    if (in.bad()) fileFail("Cannot read file", path, errno);
    return lines;
}

void writeFile(const std::string& path, ksr::ByteView bytes) {
    writeAll(path, "wb", bytes.data(), bytes.size());
}

void writeFile(const std::string& path, std::string_view text) {
    writeAll(path, "wb", text.data(), text.size());
}

void writeFileAtomically(const std::string& path, ksr::ByteView bytes) {
    const std::string temporary = path + ".part";
    try {
        File file = open(temporary, "wb", "Cannot open file for writing");
        if (!bytes.empty() &&
            std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) {
            fileFail("Cannot write file", temporary, errno);
        }
        if (std::fflush(file.get()) != 0 || fsync(fileno(file.get())) != 0) {
            fileFail("Cannot write file", temporary, errno);
        }
        if (std::fclose(file.release()) != 0) fileFail("Cannot write file", temporary, errno);
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        int error = errno;
        std::remove(temporary.c_str());
        fileFail("Cannot replace file", path, error);
    }
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool isDirectory(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

void createDirectory(const std::string& path) {
    std::error_code ec;
    if (!fs::create_directory(path, ec) && ec) {
        ksr::fail(fmt::format("Cannot create directory {}: {}", path, ec.message()));
    }
    if (!fs::is_directory(path, ec)) {
        ksr::fail(fmt::format("Cannot create directory {}: a file of that name exists", path));
    }
}

std::string programDirectory() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) ksr::fail(fmt::format("Cannot find the program's own path: {}", ec.message()));
    return exe.parent_path().string();
}

std::string currentDirectory() {
    std::error_code ec;
    auto dir = fs::current_path(ec);
    if (ec) ksr::fail(fmt::format("Cannot get the working directory: {}", ec.message()));
    return dir.string();
}

void setCurrentDirectory(const std::string& path) {
    std::error_code ec;
    fs::current_path(path, ec);
    if (ec)
        ksr::fail(fmt::format("Cannot change the working directory to {}: {}", path, ec.message()));
}

std::string directoryOf(const std::string& path) {
    auto cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return ".";
    if (cut == 0) return path.substr(0, 1);
    return path.substr(0, cut);
}

bool isAbsolute(const std::string& path) {
    auto slash = [](char c) { return c == '/' || c == '\\'; };
    if (!path.empty() && path[0] == '/') return true;
    if (path.size() < 3) return false;
    if (path[1] == ':' && slash(path[2])) return true;
    return slash(path[0]) && slash(path[1]) && !slash(path[2]);
}

}  // namespace platform
