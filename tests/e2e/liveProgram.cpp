/*
 * Runs the program under test as a child process fed through a pipe, with standard output sent to
 * a file that is reread on each poll, and finds, grabs and closes its window through Xlib. Every
 * wait goes through waitFor, which polls a condition every 50 ms until a timeout scaled by
 * CARVOK_TEST_SLOWDOWN. LiveProgram keeps the exit status once the child is reaped, so tests and
 * the destructor can both call waitForExit. XWindow remembers its window once found, so grab and
 * requestClose rely on an earlier waitUntilShown having found it.
 */
#include "e2e/liveProgram.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace fs = std::filesystem;

LiveProgram::LiveProgram(const fs::path& program, const std::vector<std::string>& args,
                         const fs::path& cwd)
    : outputPath_(cwd / ".live-stdout") {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> words = {program.string()};
    words.insert(words.end(), args.begin(), args.end());
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // The output file is opened before the chdir, so a relative cwd resolves against the
        // test's own directory, the same place outputPath_ names for the parent's output().
        int out = ::open(outputPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Exit 126 here, or 127 after a failed execv, marks a failure before the program ran;
        // standard error is left as the test's own.
        if (::chdir(cwd.c_str()) != 0 || out < 0) _exit(126);
        ::dup2(pipeFds[0], 0);
        ::dup2(out, 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::close(out);
        ::execv(argv[0], argv.data());
        _exit(127);
    }
    ::close(pipeFds[0]);
    // The parent keeps only the write end, so closing it in closeInput gives the program end of
    // input.
    input_ = pipeFds[1];
}

LiveProgram::~LiveProgram() {
    // Closing input first lets a program that reads commands until end of input leave by itself
    // within the scaled 5 s wait; only otherwise is it killed, then reaped so no zombie remains.
    closeInput();
    if (!waitForExit(5s)) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void LiveProgram::sendLine(const std::string& line) {
    std::string text = line + "\n";
    // One write for the whole line; a short write throws rather than resending the rest.
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write to the program");
    }
}

void LiveProgram::closeInput() {
    // Setting input_ to -1 makes later calls, such as the destructor's after a test's own, do
    // nothing.
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    // The deadline is computed once, and done() is always tried before it is checked, so a
    // condition already true succeeds even with a zero timeout.
    const auto end = std::chrono::steady_clock::now() + timeout * CARVOK_TEST_SLOWDOWN;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string LiveProgram::output() const {
    std::ifstream in(outputPath_, std::ios::binary);
    std::ostringstream text;
    // Rereads the whole file on each call, so every poll sees everything written so far.
    text << in.rdbuf();
    return text.str();
}

bool LiveProgram::waitForOutput(const std::string& text, int count,
                                std::chrono::milliseconds timeout) const {
    return waitFor(
        [&] {
            auto out = output();
            int found = 0;
            // Matches may overlap, since each search restarts one character past the last hit:
            // "aa" is found twice in "aaa".
            for (auto at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
                ++found;
            return found >= count;
        },
        timeout);
}

std::optional<int> LiveProgram::waitForExit(std::chrono::milliseconds timeout) {
    waitFor(
        [&] {
            int status = 0;
            // Once status_ is set the child has been reaped, so waitpid is not called again; until
            // then any WNOHANG result other than pid_ keeps the wait going.
            if (status_ || ::waitpid(pid_, &status, WNOHANG) != pid_) return status_.has_value();
            // A killed child is reported as 128 plus the signal, so SIGKILL gives 137, the value
            // the tests compare with 128 + SIGKILL.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        },
        timeout);
    // Returned whether or not the wait timed out; empty only while the child is still unreaped.
    return status_;
}

namespace {

Display* asDisplay(void* display) {
    return static_cast<Display*>(display);
}

// The process that made a window, from the _NET_WM_PID property that SDL sets.
long ownerOf(Display* display, Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Asks for one 32-bit item; Xlib returns format-32 data as an array of long, hence the cast
    // below, and pid stays -1 when the property is absent or of another shape.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        if (count == 1 && format == 32) pid = *reinterpret_cast<long*>(data);
        XFree(data);
    }
    return pid;
}

Window findTitled(Display* display, Window window, const std::string& title, pid_t owner) {
    char* name = nullptr;
    // Depth-first from window: a node matches only when both its name and its owner agree, the
    // search stops at the first match, and 0 means none was found or the tree query failed.
    if (XFetchName(display, window, &name) != 0 && name != nullptr) {
        bool same = title == name;
        XFree(name);
        if (same && ownerOf(display, window) == owner) return window;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = findTitled(display, children[i], title, owner);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

XWindow::XWindow(const std::string& title, pid_t owner) : title_(title), owner_(owner) {
    // A null name makes Xlib use $DISPLAY.
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) throw std::runtime_error("cannot open the X display");
}

XWindow::~XWindow() {
    XCloseDisplay(asDisplay(display_));
}

bool XWindow::shown() {
    auto* display = asDisplay(display_);
    // Searched only until found, then kept in window_ for every later call.
    if (window_ == 0) window_ = findTitled(display, DefaultRootWindow(display), title_, owner_);
    if (window_ == 0) return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window_, &attributes) == 0) return false;
    // IsViewable needs the window and all its ancestors mapped, so an unmapped window counts as
    // not shown.
    return attributes.map_state == IsViewable;
}

bool XWindow::waitUntilShown(bool wanted, std::chrono::milliseconds timeout) {
    // The window_ check means waiting for not shown succeeds only after the window has been found,
    // never merely because it does not exist yet.
    return waitFor([&] { return shown() == wanted && window_ != 0; }, timeout);
}

std::vector<Rgb> XWindow::grab(int& width, int& height) {
    auto* display = asDisplay(display_);
    XWindowAttributes attributes{};
    // Uses the window found by an earlier waitUntilShown; width and height take its current size
    // before the image is read.
    XGetWindowAttributes(display, window_, &attributes);
    width = attributes.width;
    height = attributes.height;
    XImage* image = XGetImage(display, window_, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (image == nullptr) throw std::runtime_error("cannot grab the window");
    std::vector<Rgb> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto pixel = XGetPixel(image, x, y);
            // Red comes from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, the layout of
            // a 24-bit TrueColor visual, where each channel lands in 0 to 255.
            pixels.push_back({static_cast<int>((pixel & image->red_mask) >> 16),
                              static_cast<int>((pixel & image->green_mask) >> 8),
                              static_cast<int>(pixel & image->blue_mask)});
        }
    }
    XDestroyImage(image);
    return pixels;
}

void XWindow::requestClose() {
    auto* display = asDisplay(display_);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW, sent straight to the window; XFlush pushes
    // it out before returning.
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window_, False, NoEventMask, &event);
    XFlush(display);
}

namespace {

void xdotool(const std::string& arguments) {
    const std::string command = "xdotool " + arguments;
    // Runs through the shell, so arguments are split as a shell would; any non-zero status throws.
    if (std::system(command.c_str()) != 0) throw std::runtime_error("xdotool failed: " + command);
}

}  // namespace

bool holdKeyUntil(const std::string& keysym, const std::function<bool()>& done,
                  std::chrono::milliseconds timeout) {
    // The key stays down for the whole wait and is released whether done() held or the timeout
    // passed.
    xdotool("keydown " + keysym);
    const bool reached = waitFor(done, timeout);
    xdotool("keyup " + keysym);
    return reached;
}

}  // namespace e2e
