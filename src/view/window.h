// The window and input layer over SDL2.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include <spdlog/logger.h>

#include "view/input.h"

namespace platform {

// Owns SDL2: its subsystems, the event pump, the per-key pressed flags, the last mouse motion
// and the quit flag. Errors are ksr::Error carrying SDL's message.
class Sdl : public InputState {
public:
    Sdl(std::shared_ptr<spdlog::logger> logger, SDL_version minimum);
    ~Sdl() override;
    Sdl(const Sdl&) = delete;
    Sdl& operator=(const Sdl&) = delete;

    // Starts an SDL2 subsystem. For video, fails when SDL2 finds no display and would fall back
    // to a headless driver that was not asked for by name.
    void startSubsystem(std::uint32_t flag);
    // Handles every pending event.
    void pumpEvents();
    // Feeds one event to the key flags, mouse motion and quit flag.
    void handleEvent(const SDL_Event& event);
    bool quitRequested() const { return quit_; }
    // Relative mouse mode: the pointer is hidden and held, and only its motion is reported.
    void setRelativeMouseMode(bool on);

    bool keyHeld(std::int32_t keycode) const override;
    bool takeKey(std::int32_t keycode) override;
    glm::ivec2 mouseMotion() const override { return motion_; }

    spdlog::logger& logger() { return *logger_; }

private:
    void requireDisplay();

    std::shared_ptr<spdlog::logger> logger_;
    std::unordered_map<std::int32_t, bool> pressed_;  // by scancode
    glm::ivec2 motion_{0, 0};
    bool quit_ = false;
};

// A window with its OpenGL context (made current) when created with SDL_WINDOW_OPENGL.
class Window {
public:
    Window(Sdl& sdl, int x, int y, int width, int height, std::uint32_t flags);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    void setTitle(const std::string& title);
    void show();
    void hide();
    void swap();
    SDL_Window* handle() { return window_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

}  // namespace platform
