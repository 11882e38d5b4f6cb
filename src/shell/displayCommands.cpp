// The commands dc and dt, the switch between prompt and display mode, and the display frame.
#include <SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "ksr/car.h"
#include "ksr/track.h"
#include "shell/shell.h"
#include "view/camera.h"
#include "view/timekeeper.h"
#include "view/window.h"

namespace app {

namespace {

constexpr std::int32_t framesPerSecond = 60;

}  // namespace

void displayCarCommand(const Tokens& tokens) {
    ksr::check(tokens.size() == 2, "Wrong arg number");
    displayCar(decimalArgument(tokens, 1));
}

void displayTrackCommand(const Tokens& tokens) {
    ksr::check(tokens.size() == 3, "Wrong arg number");
    auto index = decimalArgument(tokens, 1);
    auto variation = decimalArgument(tokens, 2);
    displayTrack(index, variation);
}

void displayCar(std::int32_t index) {
    currentDrawable = std::make_unique<ksr::Car>(loadedRom->getCar(index));
    currentDrawable->setupDrawing(*gl);
    setDisplayMode(true);
    std::printf("\nDisplaying car #%d\n", index);
    std::puts("Press Escape to return to command window");
    std::puts(
        "W A S D and mouse to move camera.\n1 & 2 to cycle through visible parts.\n3 & 4 to "
        "change current palette.\np to switch wireframe mode.");
    std::fflush(stdout);
}

void displayTrack(std::int32_t index, std::int32_t variation) {
    currentDrawable = std::make_unique<ksr::Track>(loadedRom->getTrack(index, variation));
    currentDrawable->setupDrawing(*gl);
    setDisplayMode(true);
    std::printf("\nDisplaying track #%d variation %d\n", index, variation);
    std::puts("Press Escape to return to command window");
    std::fflush(stdout);
}

void setDisplayMode(bool on) {
    if (on) {
        SDL_SetRelativeMouseMode(SDL_TRUE);
        window->show();
        displaying = true;
        TimeKeeper::start(framesPerSecond);
    } else {
        window->hide();
        SDL_SetRelativeMouseMode(SDL_FALSE);
        displaying = false;
    }
}

void toggleWireframe(platform::InputState& input) {
    if (!input.takeKey(SDLK_p)) return;
    polygonMode = polygonMode == GL_FILL ? GL_LINE : GL_FILL;
    glPolygonMode(GL_FRONT_AND_BACK, polygonMode);
    if (polygonMode == GL_LINE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
    }
}

std::vector<char> collectDisplayKeys(platform::InputState& input) {
    std::vector<char> keys;
    for (char key : {'1', '2', '3', '4'}) {
        if (input.takeKey(static_cast<std::int32_t>(key))) keys.push_back(key);
    }
    return keys;
}

void runDisplayFrame() {
    TimeKeeper::startFrame();
    sdl2->pumpEvents();
    if (sdl2->keyHeld(SDLK_ESCAPE)) {
        setDisplayMode(false);
        return;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    camera->update(*sdl2, TimeKeeper::getDelta());
    toggleWireframe(*sdl2);
    auto keys = collectDisplayKeys(*sdl2);
    currentDrawable->draw(*camera, keys);
    window->swap();
    std::this_thread::sleep_for(std::chrono::microseconds(TimeKeeper::getSleepTime()));
}

}  // namespace app
