/*
 * Wraps SDL2 setup and input. Sdl checks the linked SDL version, initialises SDL with no
 * subsystems and starts subsystems on request. It rejects a display-less video driver unless that
 * driver was asked for by name. It turns polled events into a quit flag, per-scancode pressed
 * flags and the last mouse motion. Window creates the SDL window and, with SDL_WINDOW_OPENGL, a
 * context made current on the calling thread; it destroys them in the opposite order.
 */
#include "view/window.h"

#include <string_view>

#include <fmt/format.h>

#include "base/error.h"

namespace platform {

namespace {

[[noreturn]] void sdlFail(const std::string& what) {
    ksr::fail(fmt::format("{}: {}", what, SDL_GetError()));
}

std::string subsystemName(std::uint32_t flag) {
    switch (flag) {
        case SDL_INIT_VIDEO:
            return "video";
        case SDL_INIT_EVENTS:
            return "events";
        default:
            return fmt::format("0x{:x}", flag);
    }
}

// SDL_VERSIONNUM packs major, minor and patch into one integer so versions compare with <.
int versionNumber(const SDL_version& v) {
    return SDL_VERSIONNUM(v.major, v.minor, v.patch);
}

}  // namespace

Sdl::Sdl(std::shared_ptr<spdlog::logger> logger, SDL_version minimum) : logger_(std::move(logger)) {
    SDL_version linked;
    SDL_GetVersion(&linked);
    if (versionNumber(linked) < versionNumber(minimum)) {
        ksr::fail(fmt::format("SDL2 {}.{}.{} is older than the lowest accepted version {}.{}.{}",
                              linked.major, linked.minor, linked.patch, minimum.major,
                              minimum.minor, minimum.patch));
    }
    // Starts SDL with no subsystem; video and events come later through startSubsystem, and
    // SDL_Quit in the destructor shuts them all.
    if (SDL_Init(0) != 0) sdlFail("Cannot initialise SDL2");
    logger_->debug("SDL2 {}.{}.{}", linked.major, linked.minor, linked.patch);
}

Sdl::~Sdl() {
    SDL_Quit();
}

void Sdl::startSubsystem(std::uint32_t flag) {
    if (SDL_InitSubSystem(flag) != 0) {
        sdlFail(fmt::format("Cannot start the SDL2 {} subsystem", subsystemName(flag)));
    }
    if (flag == SDL_INIT_VIDEO) requireDisplay();
}

void Sdl::requireDisplay() {
    // Without a display SDL2 falls back to a driver that draws nowhere and delivers no key
    // presses, so a shown car could never be left with Escape. Only a driver asked for by
    // name is taken as meant.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool headless = driver != nullptr && (std::string_view(driver) == "offscreen" ||
                                                std::string_view(driver) == "dummy");
    // Example: with SDL_VIDEODRIVER=dummy the dummy driver is accepted, while a dummy or offscreen
    // driver picked by SDL itself fails. The video subsystem is shut first so the failure leaves
    // it stopped.
    if (headless && (asked == nullptr || std::string_view(asked) != driver)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ksr::fail("No display found: the viewer window needs a display (X11 or Wayland)");
    }
    logger_->debug("SDL2 video driver {}", driver != nullptr ? driver : "none");
}

void Sdl::pumpEvents() {
    SDL_Event event;
    // Drains every queued event each call, so the flags reflect all input since the previous pump.
    while (SDL_PollEvent(&event) != 0)
        handleEvent(event);
}

void Sdl::setRelativeMouseMode(bool on) {
    SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void Sdl::handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_KEYDOWN:
            // A held key repeats its key-down; only the first one counts as a press.
            if (event.key.repeat == 0) pressed_[event.key.keysym.scancode] = true;
            break;
        case SDL_KEYUP:
            pressed_[event.key.keysym.scancode] = false;
            break;
        case SDL_MOUSEMOTION:
            // Motion is replaced, not summed: several motion events in one pump leave only the
            // last one's offsets.
            motion_ = {event.motion.xrel, event.motion.yrel};
            break;
        default:
            break;
    }
}

bool Sdl::keyHeld(std::int32_t keycode) const {
    // Flags are kept per scancode, so the keycode is translated first; a key never seen counts as
    // not held.
    auto found = pressed_.find(SDL_GetScancodeFromKey(keycode));
    return found != pressed_.end() && found->second;
}

bool Sdl::takeKey(std::int32_t keycode) {
    auto found = pressed_.find(SDL_GetScancodeFromKey(keycode));
    if (found == pressed_.end() || !found->second) return false;
    // Clearing the flag also makes keyHeld report false for this key until its next fresh
    // key-down, since both read the same entry.
    found->second = false;
    return true;
}

Window::Window(Sdl&, int x, int y, int width, int height, std::uint32_t flags) {
    window_ = SDL_CreateWindow("", x, y, width, height, flags);
    if (window_ == nullptr) sdlFail("Cannot create the window");
    if ((flags & SDL_WINDOW_OPENGL) != 0) {
        context_ = SDL_GL_CreateContext(window_);
        if (context_ == nullptr) {
            // The error text is taken before the cleanup calls, which may set SDL's error
            // themselves. The window is destroyed here because the destructor does not run when
            // the constructor throws.
            std::string message =
                fmt::format("Cannot create the OpenGL context: {}", SDL_GetError());
            SDL_DestroyWindow(window_);
            ksr::fail(message);
        }
        if (SDL_GL_MakeCurrent(window_, context_) != 0) {
            std::string message =
                fmt::format("Cannot make the OpenGL context current: {}", SDL_GetError());
            SDL_GL_DeleteContext(context_);
            SDL_DestroyWindow(window_);
            ksr::fail(message);
        }
    }
}

Window::~Window() {
    // The context is deleted before the window it was made for.
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
}

void Window::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str());
}
void Window::show() {
    SDL_ShowWindow(window_);
}
void Window::hide() {
    SDL_HideWindow(window_);
}
void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

}  // namespace platform
