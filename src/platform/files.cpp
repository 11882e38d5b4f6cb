#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_set>

#include <fmt/format.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fileFail(std::string_view what, const std::string& path, int error) {
    ksr::fail(fmt::format("{} {}: {}", what, path, std::strerror(error)));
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

constexpr mode_t newFileMode = 0666;  // less the umask, as for any new file

int createExclusively(int dir, const char* name) {
    return openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, newFileMode);
}

// A file open for writing. A regular file that was already there is written over in place and
// afterwards cut to the new length (oldSize is what it held before); -1 for anything else.
struct WriteTarget {
    int fd = -1;
    off_t oldSize = -1;
};

// An open file as it is written: a regular one over in place, a device through.
WriteTarget writtenOver(int fd) {
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) return {fd, info.st_size};
    return {fd};
}

// Opens name, in the folder dir (an open directory or AT_FDCWD), for writing. A regular file of
// one name already there is written over in place, never cut to nothing first: a file emptied
// and refilled, or removed and created again once its blocks are on disk, makes the file system
// flush it on close or free and allocate its blocks again, which costs a re-export several times
// a first one. A file with other names, or a read-only one, is removed and made anew, so the
// other names keep their bytes. A symbolic link or a device is written through. Unless the caller
// saw the name in a listing of the folder, the file is first created exclusively, which is one
// call for a new file and fails at once when something is there. fd -1 with errno on failure.
WriteTarget openForWriting(int dir, const char* name, bool maybeThere) {
    if (!maybeThere) {
        const int fd = createExclusively(dir, name);
        if (fd >= 0 || errno != EEXIST) return {fd};
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = openat(dir, name, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat info {};
            if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return {fd};
            // A read-only file is made anew, not written over, even by one who could open it.
            const bool readOnly = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
            if (info.st_nlink == 1 && !readOnly) return {fd, info.st_size};
            ::close(fd);
        } else if (errno == ELOOP) {
            return writtenOver(openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, newFileMode));
        } else if (errno != ENOENT && errno != EACCES && errno != EPERM) {
            return {fd};
        }
        // Made anew: removed if there (a folder that does not let it go ends the attempts), then
        // created exclusively, once more if another writer put a file back meanwhile.
        if (unlinkat(dir, name, 0) != 0 && errno != ENOENT) break;
        const int created = createExclusively(dir, name);
        if (created >= 0 || errno != EEXIST) return {created};
    }
    return writtenOver(openat(dir, name, O_WRONLY | O_CREAT | O_CLOEXEC, newFileMode));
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

// Writes name in the folder dir as openForWriting opens it; path names it in messages. A write
// that fails part way (a full disk) removes what it wrote: no file is left cut short.
void writeAll(int dir, const char* name, const std::string& path, const void* data,
              std::size_t size, bool maybeThere = false) {
    const WriteTarget target = openForWriting(dir, name, maybeThere);
    if (target.fd < 0) fileFail("Cannot open file for writing", path, errno);
    int error = writeWhole(target.fd, data, size);
    const auto length = static_cast<off_t>(size);
    if (error == 0 && target.oldSize > length && ::ftruncate(target.fd, length) != 0) error = errno;
    if (::close(target.fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlinkat(dir, name, 0);
        fileFail("Cannot write file", path, error);
    }
}

// A name of the program's own for a temporary beside name: name followed by ".part-" and six
// random letters or digits, a form no other file is given. False when no randomness came.
bool temporaryName(const std::string& name, std::string& temporary) {
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint8_t random[6];
    if (getrandom(random, sizeof random, 0) != sizeof random) return false;
    temporary = name + ".part-";
    for (std::uint8_t r : random)
        temporary += letters[r % (sizeof letters - 1)];
    return true;
}

// Creates a file of its own beside name in the folder dir (an open directory or AT_FDCWD),
// exclusively under a name no other writer has. -1 with errno on failure.
int createTemporary(int dir, const std::string& name, std::string& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!temporaryName(name, temporary)) return -1;
        const int fd = createExclusively(dir, temporary.c_str());
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes name in the folder dir whole through a temporary beside it, renamed over name only
// once written (and, when durable, on disk): whatever stops the program part way, a kill or a
// failure, leaves the earlier file or none, never a part of the new one, and only a kill the
// program cannot catch leaves the temporary. Messages name path.
void replaceWhole(int dir, const std::string& name, const std::string& path, const void* data,
                  std::size_t size, bool durable) {
    std::string temporary;
    const int fd = createTemporary(dir, name, temporary);
    if (fd < 0) fileFail("Cannot open file for writing", path, errno);
    int error = writeWhole(fd, data, size);
    if (error == 0 && durable && fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlinkat(dir, temporary.c_str(), 0);
        fileFail("Cannot write file", path, error);
    }
    if (renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        error = errno;
        unlinkat(dir, temporary.c_str(), 0);
        fileFail("Cannot replace file", path, error);
    }
}

// The file a whole write replaces at path: path itself, or the file a symbolic link leads to;
// nothing when path names something else (a directory, a device, a FIFO, a dangling link),
// which is then written as writeAll writes it.
std::optional<std::string> replacedFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return path;
        return std::nullopt;
    }
    if (S_ISREG(info.st_mode)) return path;
    if (!S_ISLNK(info.st_mode) || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    std::unique_ptr<char, decltype(&std::free)> target(realpath(path.c_str(), nullptr), &std::free);
    if (!target) return std::nullopt;
    return std::string(target.get());
}

void writeWholeFile(const std::string& path, const void* data, std::size_t size) {
    if (const std::optional<std::string> file = replacedFile(path)) {
        replaceWhole(AT_FDCWD, *file, path, data, size, false);
    } else {
        writeAll(AT_FDCWD, path.c_str(), path, data, size);
    }
}

// The rest of a file opened for reading, of the size it had when it was opened: what it holds
// now, up to maxBytes in all. Buffer is ksr::Bytes or std::string, read into without a copy.
template <typename Buffer>
Buffer readAll(const Descriptor& file, const std::string& path, std::uint64_t maxBytes) {
    Buffer bytes(file.size, typename Buffer::value_type{});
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

}  // namespace

ksr::Bytes readFile(const std::string& path, std::uint64_t maxBytes) {
    Descriptor file;
    openRegular(file, path, maxBytes);
    return readAll<ksr::Bytes>(file, path, maxBytes);
}

std::optional<ksr::Bytes> readFileIfPresent(const std::string& path, std::uint64_t maxBytes) {
    // Opened first, as readFile's open never waits: a FIFO is refused once it is open.
    Descriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (file.fd < 0) {
        const int error = errno;
        // Nothing there, or a path that leads to nothing (a dangling link, a file as a folder);
        // something that does not open as a file (a socket) says what it is.
        struct stat info {};
        if (error == ENOENT || error == ENOTDIR || ::stat(path.c_str(), &info) != 0) {
            return std::nullopt;
        }
        requireRegular(path, info, maxBytes);
        fileFail("Cannot open file", path, error);
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) fileFail("Cannot read file", path, errno);
    requireRegular(path, info, maxBytes);
    file.size = static_cast<std::size_t>(info.st_size);
    return readAll<ksr::Bytes>(file, path, maxBytes);
}

std::string readText(const std::string& path, std::uint64_t maxBytes) {
    Descriptor file;
    openRegular(file, path, maxBytes);
    std::string text = readAll<std::string>(file, path, maxBytes);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return text;
}

void writeFile(const std::string& path, ksr::ByteView bytes) {
    writeWholeFile(path, bytes.data(), bytes.size());
}

void writeFile(const std::string& path, std::string_view text) {
    writeWholeFile(path, text.data(), text.size());
}

namespace {

// The folder of writeFiles, opened and looked at once: each file is reached from it by its
// name, instead of each path being walked and looked at anew. A folder that does not open
// leaves the paths, whose writes then fail naming the file.
struct OpenFolder {
    Descriptor dir;
    std::unordered_set<std::string> listed;

    explicit OpenFolder(const std::string& folder)
        : dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)} {
        if (dir.fd < 0) return;
        if (DIR* listing = fdopendir(dup(dir.fd))) {
            while (const dirent* entry = readdir(listing)) {
                listed.insert(entry->d_name);
            }
            closedir(listing);
        }
    }
    int at() const { return dir.fd >= 0 ? dir.fd : AT_FDCWD; }
};

void writeInto(const OpenFolder& open, const std::string& folder, const FileInFolder& file) {
    const std::string name(file.name), path = folder + name;
    if (open.dir.fd < 0) {
        writeAll(AT_FDCWD, path.c_str(), path, file.bytes.data(), file.bytes.size());
    } else {
        writeAll(open.dir.fd, name.c_str(), path, file.bytes.data(), file.bytes.size(),
                 open.listed.contains(name));
    }
}

}  // namespace

void writeFiles(const std::string& folder, const std::vector<FileInFolder>& files) {
    const OpenFolder open(folder);
    for (const FileInFolder& file : files)
        writeInto(open, folder, file);
}

namespace {

// The last file of writeFilesCompletedBy while the others are written: the file that was there,
// moved to a temporary name and open to be written over, or nothing. The temporary goes with it
// unless it was put in place.
struct TakenOver {
    int dir = AT_FDCWD;
    WriteTarget target;
    std::string temporary;
    ~TakenOver() {
        if (target.fd >= 0) ::close(target.fd);
        if (!temporary.empty()) unlinkat(dir, temporary.c_str(), 0);
    }
};

// Takes name out of the folder dir at once. A file that could be written over in place (a
// regular one of one name, not read-only) is moved to a temporary name and opened there, so
// that its blocks take the new bytes and none are freed and allocated again; anything else
// there is removed.
void takeOver(TakenOver& taken, const std::string& name, const std::string& path) {
    struct stat info {};
    if (fstatat(taken.dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        fileFail("Cannot remove file", path, errno);
    }
    const bool writable = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    if (S_ISREG(info.st_mode) && info.st_nlink == 1 && writable) {
        std::string temporary;
        for (int attempt = 0; attempt < 100 && temporaryName(name, temporary); ++attempt) {
            if (renameat2(taken.dir, name.c_str(), taken.dir, temporary.c_str(),
                          RENAME_NOREPLACE) == 0) {
                taken.temporary = temporary;
                const int fd =
                    openat(taken.dir, temporary.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
                if (fd < 0) fileFail("Cannot open file for writing", path, errno);
                taken.target = writtenOver(fd);
                return;
            }
            if (errno != EEXIST) break;
        }
    }
    if (unlinkat(taken.dir, name.c_str(), 0) != 0 && errno != ENOENT) {
        fileFail("Cannot remove file", path, errno);
    }
}

// Writes the taken-over file and renames it to name.
void putInPlace(TakenOver& taken, const std::string& name, const std::string& path,
                ksr::ByteView bytes) {
    int error = writeWhole(taken.target.fd, bytes.data(), bytes.size());
    const auto length = static_cast<off_t>(bytes.size());
    if (error == 0 && taken.target.oldSize > length && ::ftruncate(taken.target.fd, length) != 0)
        error = errno;
    if (::close(taken.target.fd) != 0 && error == 0) error = errno;
    taken.target.fd = -1;
    if (error != 0) fileFail("Cannot write file", path, error);
    if (renameat(taken.dir, taken.temporary.c_str(), taken.dir, name.c_str()) != 0) {
        fileFail("Cannot replace file", path, errno);
    }
    taken.temporary.clear();
}

}  // namespace

void writeFilesCompletedBy(const std::string& folder, const std::vector<FileInFolder>& files,
                           const FileInFolder& last) {
    const OpenFolder open(folder);
    const std::string name(last.name), path = folder + name;
    const std::string& at = open.dir.fd >= 0 ? name : path;
    TakenOver taken;
    taken.dir = open.at();
    takeOver(taken, at, path);
    for (const FileInFolder& file : files)
        writeInto(open, folder, file);
    if (taken.target.fd >= 0) {
        putInPlace(taken, at, path, last.bytes);
    } else {
        replaceWhole(open.at(), at, path, last.bytes.data(), last.bytes.size(), false);
    }
}

void writeFileAtomically(const std::string& path, ksr::ByteView bytes) {
    // The messages name path: the temporary's name means nothing to the user.
    replaceWhole(AT_FDCWD, path, path, bytes.data(), bytes.size(), true);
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
