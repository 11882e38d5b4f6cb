#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unordered_set>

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

constexpr mode_t newFileMode = 0666;  // less the umask, as for any new file

// Opens name, in the folder dir (an open directory or AT_FDCWD), for writing as a new file: a
// regular file already there is removed and a new one created exclusively, so the old one's
// blocks are dropped instead of rewritten in place, which would make the file system flush
// them on close. Anything else there (a symbolic link, a device) is written through, and so is
// a file that cannot be removed (in a folder that does not let it go) or that another writer
// puts back each time. A caller that has just seen a regular file there says so, and it is
// removed without looking again. -1 with errno on failure.
int openAnew(int dir, const char* name, bool regularThere) {
    constexpr int create = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    if (regularThere && unlinkat(dir, name, 0) == 0) {
        const int fd = openat(dir, name, create, newFileMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = openat(dir, name, create, newFileMode);
        if (fd >= 0 || errno != EEXIST) return fd;
        struct stat info {};
        if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
        if (!S_ISREG(info.st_mode) || unlinkat(dir, name, 0) != 0) break;
    }
    return openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, newFileMode);
}

// Writes all of data to fd; 0, or the errno of the write that failed.
int writeWhole(int fd, const void* data, std::size_t size) {
    const auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, at, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

// Writes name in the folder dir as openAnew opens it; path names it in messages. A write that
// fails part way (a full disk) removes what it wrote: no file is left cut short.
void writeAll(int dir, const char* name, const std::string& path, const void* data,
              std::size_t size, bool regularThere = false) {
    const int fd = openAnew(dir, name, regularThere);
    if (fd < 0) fileFail("Cannot open file for writing", path, errno);
    int error = writeWhole(fd, data, size);
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlinkat(dir, name, 0);
        fileFail("Cannot write file", path, error);
    }
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Creates a file of its own beside path, exclusively under a name no other writer has:
// path followed by ".part-" and six random letters or digits. -1 with errno on failure.
int createTemporary(const std::string& path, std::string& temporary) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint8_t random[6];
        if (getrandom(random, sizeof random, 0) != sizeof random) return -1;
        temporary = path + ".part-";
        for (std::uint8_t r : random)
            temporary += letters[r % (sizeof letters - 1)];
        const int fd =
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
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
    writeAll(AT_FDCWD, path.c_str(), path, bytes.data(), bytes.size());
}

void writeFile(const std::string& path, std::string_view text) {
    writeAll(AT_FDCWD, path.c_str(), path, text.data(), text.size());
}

void writeFiles(const std::string& folder, const std::vector<FileInFolder>& files) {
    // The folder is opened and looked at once, and each file is reached from it by its name,
    // instead of each path being walked and looked at anew. A folder that does not open leaves
    // the paths, whose writes then fail naming the file.
    const Descriptor dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    std::unordered_set<std::string> regular;
    if (dir.fd >= 0) {
        if (DIR* listing = fdopendir(dup(dir.fd))) {
            while (const dirent* entry = readdir(listing)) {
                if (entry->d_type == DT_REG) regular.insert(entry->d_name);
            }
            closedir(listing);
        }
    }
    for (const FileInFolder& file : files) {
        const std::string name(file.name), path = folder + name;
        if (dir.fd < 0) {
            writeAll(AT_FDCWD, path.c_str(), path, file.bytes.data(), file.bytes.size());
        } else {
            writeAll(dir.fd, name.c_str(), path, file.bytes.data(), file.bytes.size(),
                     regular.contains(name));
        }
    }
}

void writeFileAtomically(const std::string& path, ksr::ByteView bytes) {
    // The messages name path: the temporary's name means nothing to the user.
    std::string temporary;
    const int fd = createTemporary(path, temporary);
    if (fd < 0) fileFail("Cannot open file for writing", path, errno);
    int error = writeWhole(fd, bytes.data(), bytes.size());
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        fileFail("Cannot write file", path, error);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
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
