// Runs the built program end to end: under a name in a fresh temporary directory (so that its
// output/ directory and working directory belong to the test), given arguments and standard
// input, with its standard output and exit status captured.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/romBuilder.h"

namespace e2e {

struct Result {
    std::string out;  // standard output, exactly as written
    std::string err;  // standard error (the logger's lines)
    int status;       // exit status; 124 when the run was stopped after the time limit
};

class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    // Writes a ROM image into the sandbox (or below it) and returns its absolute path.
    std::string writeRom(const fixture::Bytes& image, const std::string& name = "rom.z64");
    // Runs the program there with args and input on standard input, in cwd (the sandbox when
    // empty). Runs from several threads go side by side.
    Result run(const std::vector<std::string>& args, const std::string& input,
               const std::filesystem::path& cwd = {}) const;

    std::filesystem::path dir;
    std::filesystem::path program;
    // The program's output directory, as it prints it.
    std::string outputDirectory() const { return dir.string() + "/output/"; }
};

// True when a display is there for the program's window.
bool displayAvailable();
fixture::Bytes readBytes(const std::filesystem::path& path);
std::string readText(const std::filesystem::path& path);
// Every file of a folder by name, with its bytes.
std::map<std::string, std::string> filesOf(const std::filesystem::path& folder);

}  // namespace e2e
