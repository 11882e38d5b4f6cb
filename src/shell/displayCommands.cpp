// The commands dc and dt, the switch between prompt and display mode, and the display frame.
#include <chrono>
#include <cstdio>
#include <thread>

#include "ksr/car.h"
#include "ksr/track.h"
#include "platform/files.h"
#include "shell/shell.h"
#include "view/camera.h"
#include "view/timekeeper.h"
#include "view/window.h"

namespace app {

namespace {

// The target frame rate, handed to TimeKeeper each time display mode starts.
constexpr std::int32_t framesPerSecond = 60;

}  // namespace

void displayCarCommand(Shell& shell, const Tokens& tokens) {
    // Exactly one argument, the car index, is allowed; extra tokens fail as well.
    ksr::check(tokens.size() == 2, "Wrong arg number");
    displayCar(shell, decimalArgument(tokens, 1));
}

void displayTrackCommand(Shell& shell, const Tokens& tokens) {
    ksr::check(tokens.size() == 3, "Wrong arg number");
    auto index = decimalArgument(tokens, 1);
    auto variation = decimalArgument(tokens, 2);
    displayTrack(shell, index, variation);
}

void displayCar(Shell& shell, std::int32_t index) {
    // The new drawable is built before the assignment, so a failed load leaves the previous one in
    // place. A successful load replaces the previous drawable and destroys it.
    shell.currentDrawable = std::make_unique<ksr::Car>(shell.loadedRom->getCar(index));
    // Drawing is set up before display mode starts, so a failure here leaves the shell in prompt
    // mode.
    shell.currentDrawable->setupDrawing(*shell.gl);
    setDisplayMode(shell, true);
    std::printf("\nDisplaying car #%d\n", index);
    std::puts("Press Escape to return to command window");
    std::puts(
        "W A S D and mouse to move camera.\n1 & 2 to cycle through visible parts.\n3 & 4 to "
        "change current palette.\np to switch wireframe mode.");
    std::fflush(stdout);
}

void displayTrack(Shell& shell, std::int32_t index, std::int32_t variation) {
    // The track's debug files go into the working directory, the program's own.
    const auto save = [](const std::string& name, ksr::ByteView bytes) {
        platform::writeFile(name, bytes);
    };
    shell.currentDrawable =
        std::make_unique<ksr::Track>(shell.loadedRom->getTrack(index, variation, save));
    shell.currentDrawable->setupDrawing(*shell.gl);
    setDisplayMode(shell, true);
    std::printf("\nDisplaying track #%d variation %d\n", index, variation);
    std::puts("Press Escape to return to command window");
    std::fflush(stdout);
}

void setDisplayMode(Shell& shell, bool on) {
    if (on) {
        shell.sdl2->setRelativeMouseMode(true);
        shell.window->show();
        shell.displaying = true;
        // TimeKeeper is restarted on every entry to display mode; leaving does not touch it.
        TimeKeeper::start(framesPerSecond);
    } else {
        shell.window->hide();
        shell.sdl2->setRelativeMouseMode(false);
        shell.displaying = false;
    }
}

void toggleWireframe(Shell& shell, platform::InputState& input) {
    // Flips between fill and line only when takeKey reports p. The new mode is kept in the shell
    // and applied to GL.
    if (!input.takeKey(SDLK_p)) return;
    shell.polygonMode =
        shell.polygonMode == platform::polygonFill ? platform::polygonLine : platform::polygonFill;
    platform::Gl::setPolygonMode(shell.polygonMode);
}

std::vector<char> collectDisplayKeys(platform::InputState& input) {
    std::vector<char> keys;
    // Keys are checked in the order 1 to 4 and handed to the drawable in that order, each at most
    // once per frame.
    for (char key : {'1', '2', '3', '4'}) {
        if (input.takeKey(static_cast<std::int32_t>(key))) keys.push_back(key);
    }
    return keys;
}

void runDisplayFrame(Shell& shell) {
    TimeKeeper::startFrame();
    shell.sdl2->pumpEvents();
    // Escape is checked before anything is drawn, and the frame returns without clearing, drawing,
    // swapping or sleeping.
    if (shell.sdl2->keyHeld(SDLK_ESCAPE)) {
        setDisplayMode(shell, false);
        return;
    }
    platform::Gl::clearFrame();
    // The camera moves by the delta TimeKeeper measured for this frame.
    shell.camera->update(*shell.sdl2, TimeKeeper::getDelta());
    toggleWireframe(shell, *shell.sdl2);
    auto keys = collectDisplayKeys(*shell.sdl2);
    shell.currentDrawable->draw(*shell.camera, keys);
    shell.window->swap();
    // Sleeps for the microseconds TimeKeeper gives as left in the frame.
    std::this_thread::sleep_for(std::chrono::microseconds(TimeKeeper::getSleepTime()));
}

}  // namespace app
