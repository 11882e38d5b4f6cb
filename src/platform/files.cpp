#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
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

// What a path names when it is not a regular file, as a message says it.
std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return fmt::format("of file type 0{:o}", mode & S_IFMT);
}

[[noreturn]] void failTooLarge(const std::string& path, std::uint64_t size,
                               std::uint64_t maxBytes) {
    ksr::fail(fmt::format("{} is {} bytes long, over the limit of {} bytes ({} MiB)", path, size,
                          maxBytes, maxBytes >> 20));
}

void requireRegular(const std::string& path, const struct stat& info, std::uint64_t maxBytes) {
    if (!S_ISREG(info.st_mode)) {
        ksr::fail(fmt::format("{} is {}, not a regular file", path, kindOf(info.st_mode)));
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    if (size > maxBytes) failTooLarge(path, size, maxBytes);
}

// An open file for reading, closed when it goes.
struct Descriptor {
    int fd = -1;
    std::size_t size = 0;  // when it was opened
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The path is looked at before it is opened, so a FIFO is never opened at all; the open does not
// wait either, and what was opened is looked at again in case the path changed in between.
void openRegular(Descriptor& file, const std::string& path, std::uint64_t maxBytes) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) fileFail("Cannot open file", path, errno);
    requireRegular(path, info, maxBytes);
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) fileFail("Cannot open file", path, errno);
    if (::fstat(file.fd, &info) != 0) fileFail("Cannot read file", path, errno);
    requireRegular(path, info, maxBytes);
    file.size = static_cast<std::size_t>(info.st_size);
}

// Up to size bytes into data; 0 at the end of the file.
std::size_t readSome(const Descriptor& file, const std::string& path, void* data,
                     std::size_t size) {
    while (true) {
        const ssize_t n = ::read(file.fd, data, size);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) fileFail("Cannot read file", path, errno);
    }
}

}  // namespace

ksr::Bytes readFile(const std::string& path, std::uint64_t maxBytes) {
    Descriptor file;
    openRegular(file, path, maxBytes);
    ksr::Bytes bytes(file.size);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t n = readSome(file, path, bytes.data() + got, bytes.size() - got);
        if (n == 0) break;
        got += n;
    }
    bytes.resize(got);
    // A file that grew since it was looked at: what it holds now, up to the same limit.
    std::uint8_t buffer[1 << 16];
    while (const std::size_t n = readSome(file, path, buffer, sizeof buffer)) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > maxBytes) failTooLarge(path, bytes.size(), maxBytes);
    }
    return bytes;
}

std::vector<std::string> readLines(const std::string& path, std::uint64_t maxBytes) {
    const ksr::Bytes bytes = readFile(path, maxBytes);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.emplace_back(line);
        start = end + 1;
    }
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
