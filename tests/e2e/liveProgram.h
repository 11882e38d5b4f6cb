// The program running while a test talks to it: console lines sent one at a time, standard
// output watched as it grows, and its window seen through the X server (grabbed, closed) with
// keys pressed through xdotool, as a user at a desktop would.
#pragma once

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;

// Polls done() until it holds; false when the timeout passes first. Every wait of the window
// tests goes through it: they wait for a condition, never for a fixed time. A timeout only
// catches a hang, so a sanitized build, about three times slower, stretches it that much
// (CARVOK_TEST_SLOWDOWN).
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 120s);

class LiveProgram {
public:
    // Starts program with args in cwd; standard output goes to a file in cwd.
    LiveProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                const std::filesystem::path& cwd);
    // Ends a program still running (closes its input, then kills it).
    ~LiveProgram();
    LiveProgram(const LiveProgram&) = delete;
    LiveProgram& operator=(const LiveProgram&) = delete;

    void sendLine(const std::string& line);
    void closeInput();
    std::string output() const;
    // Waits until standard output holds text `count` times.
    bool waitForOutput(const std::string& text, int count = 1,
                       std::chrono::milliseconds timeout = 120s) const;
    // Exit status, or nothing when it has not ended within the timeout.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 120s);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    std::filesystem::path outputPath_;
    std::optional<int> status_;
};

using Rgb = std::array<int, 3>;

// The window of that title that a process made, on the X display of $DISPLAY.
class XWindow {
public:
    XWindow(const std::string& title, pid_t owner);
    ~XWindow();
    XWindow(const XWindow&) = delete;
    XWindow& operator=(const XWindow&) = delete;

    // Waits until the window exists and is (or is not) shown.
    bool waitUntilShown(bool shown, std::chrono::milliseconds timeout = 120s);
    // Its pixels, row by row from the top.
    std::vector<Rgb> grab(int& width, int& height);
    // What a window manager sends when the user closes the window.
    void requestClose();

private:
    bool shown();
    void* display_ = nullptr;
    unsigned long window_ = 0;
    std::string title_;
    pid_t owner_;
};

// Presses a key (an X keysym name) through xdotool and holds it until done() holds or the
// timeout passes, so that a frame sees it however slow the frames are; false on the timeout.
bool holdKeyUntil(const std::string& keysym, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = 120s);

}  // namespace e2e
