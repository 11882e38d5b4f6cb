/*
 * Runs the built program end to end for tests and reads back what it wrote. Each Sandbox owns a
 * fresh mkdtemp directory that holds a hard link to, or a copy of, the built program. run forks a
 * child, which changes directory, points its three standard streams at per-run files in the
 * sandbox and executes the program under timeout. The parent waits, reads the two output files
 * back into a Result and then deletes all three files. The free functions read files, folders and
 * the environment for the tests.
 */
#include "support/runProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary mode, so bytes arrive untranslated.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Only called in the forked child. Any failure exits with 126, so the parent sees that status
// instead of the program's. The original descriptor is closed once it has been duplicated onto fd.
void redirect(const fs::path& path, int fd, int flags) {
    int file = ::open(path.c_str(), flags, 0644);
    if (file < 0 || ::dup2(file, fd) < 0) _exit(126);
    ::close(file);
}

}  // namespace

Sandbox::Sandbox() {
    std::string pattern = (fs::temp_directory_path() / "carvok_e2e_XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, which is why the pattern is a writable std::string.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    program = dir / "carvok";
    // A second name for the built program is enough: it finds its folder by the name it was
    // started by. A copy only where the two folders lie on different file systems.
    std::error_code linked;
    fs::create_hard_link(CARVOK_BINARY, program, linked);
    if (linked) fs::copy_file(CARVOK_BINARY, program);
}

Sandbox::~Sandbox() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(dir, ec);
}

std::string Sandbox::writeRom(const fixture::Bytes& image, const std::string& name) {
    const fs::path path = dir / name;
    // Creates parent folders, so names such as "a/b.z64" work.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    return path.string();
}

Result Sandbox::run(const std::vector<std::string>& args, const std::string& input,
                    const fs::path& cwd) const {
    // Names of this run's own, so that runs of one sandbox can go side by side.
    static std::atomic<int> runs{0};
    // The counter is static, so it is shared by every Sandbox in the process. Each call gets a
    // distinct suffix, even when runs go side by side.
    const std::string run = std::to_string(runs++);
    const fs::path in = dir / (".stdin" + run), out = dir / (".stdout" + run),
                   err = dir / (".stderr" + run);
    std::ofstream(in, std::ios::binary) << input;
    // timeout takes seconds, so the limit is 300 times CARVOK_TEST_SLOWDOWN seconds.
    const std::string limit = std::to_string(300 * CARVOK_TEST_SLOWDOWN);
    std::vector<std::string> command = {"timeout", limit, program.string()};
    command.insert(command.end(), args.begin(), args.end());
    // argv points into command's strings and is built before fork, so the child needs no
    // allocation to start the program. execvp finds timeout on PATH.
    std::vector<char*> argv;
    for (auto& word : command)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        if (::chdir((cwd.empty() ? dir : cwd).c_str()) != 0) _exit(126);
        redirect(in, 0, O_RDONLY);
        redirect(out, 1, O_WRONLY | O_CREAT | O_TRUNC);
        redirect(err, 2, O_WRONLY | O_CREAT | O_TRUNC);
        ::execvp("timeout", argv.data());
        // Reached only when execvp fails.
        _exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A run ended by a signal, with no normal exit, reports -1.
    Result result{slurp(out), slurp(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    fs::remove(in);
    fs::remove(out);
    fs::remove(err);
    return result;
}

bool displayAvailable() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    // An empty variable counts as unset.
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

std::string readText(const fs::path& path) {
    return slurp(path);
}

std::map<std::string, std::string> filesOf(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename()] = readText(entry.path());
    return files;
}

fixture::Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // istreambuf_iterator reads every byte, whitespace included.
    return fixture::Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace e2e
