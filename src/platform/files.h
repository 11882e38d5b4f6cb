// The file system as the program uses it. Every failure is a ksr::Error naming the path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"

namespace platform {

// Reads a whole file as raw bytes. The path must name a regular file (symbolic links followed)
// of at most maxBytes; otherwise it fails, before reading, naming the path and what it is
// ("... is a FIFO, not a regular file") or its size. A FIFO or device is never waited on.
ksr::Bytes readFile(const std::string& path, std::uint64_t maxBytes);
// readFile, or nothing when no file is there: the open that fails finds that out, so a file
// that is there is looked up once. Other failures are those of readFile.
std::optional<ksr::Bytes> readFileIfPresent(const std::string& path, std::uint64_t maxBytes);
// Reads a text file whole, to be taken line by line (platform::Lines). A UTF-8 byte-order mark
// at its start, which some editors write, is left out. The path is checked as readFile checks it.
std::string readText(const std::string& path, std::uint64_t maxBytes);

// Writes a whole file as raw bytes, so that it is whole or absent whatever ends the program:
// to a temporary file beside it ("NAME.part-" and six letters or digits), renamed over it once
// written. A regular file there is replaced, the others it was (hard links) keep their bytes; a
// symbolic link to a file has its target replaced. Anything else at the path (a device, a
// dangling link) is written through, a directory fails. Only a kill the program cannot catch
// leaves the temporary behind; a failed write removes it and leaves the earlier file.
void writeFile(const std::string& path, ksr::ByteView bytes);
void writeFile(const std::string& path, std::string_view text);
// One file for writeFiles: its name in the folder and its bytes.
struct FileInFolder {
    std::string_view name;
    ksr::ByteView bytes;
};
// Writes files into folder (which ends with a separator) one after the other; the folder is
// looked at once for what is there, not each path. A regular file already there is written
// over in place and cut to the new length, never emptied first; one with other names, or a
// read-only one, is removed and a new one created exclusively. A symbolic link or a device is
// written through. A write that fails part way removes the file rather than leave it cut short.
void writeFiles(const std::string& folder, const std::vector<FileInFolder>& files);
// writeFiles for a folder whose file `last` tells that the others are whole: last is taken out
// of the folder first (moved to a temporary of writeFile's naming, whose blocks then take its
// new bytes, or removed) and put in place after the others, whole, by a rename. Whatever stops
// the writing part way (a kill, a failure) leaves the folder without last, so a folder that has
// it holds every file of this write whole. Fails before writing when last cannot be taken out.
void writeFilesCompletedBy(const std::string& folder, const std::vector<FileInFolder>& files,
                           const FileInFolder& last);
// writeFile's temporary and rename, with the file put on disk before the rename: a failed
// write never leaves a truncated file nor destroys the earlier one, and of writers at once the
// last rename wins whole, each failing only for what it could not do itself. Messages name path.
void writeFileAtomically(const std::string& path, ksr::ByteView bytes);

bool exists(const std::string& path);
bool isDirectory(const std::string& path);
// Creates one directory level.
void createDirectory(const std::string& path);

// Directory of the running program's file, without a trailing separator.
std::string programDirectory();
std::string currentDirectory();
void setCurrentDirectory(const std::string& path);

// Text before the last '/' or '\' (the root keeps its separator), "." when there is none.
std::string directoryOf(const std::string& path);
// Drive form (X:/ or X:\) or network form (//x or \\x) or, on this platform, a leading '/'.
bool isAbsolute(const std::string& path);

}  // namespace platform
