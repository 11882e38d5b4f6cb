// The display frame with the real window and input layers: key presses as SDL events, the keys
// a frame hands to the car, the wireframe switch, Escape and the frame pacing.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <chrono>

#include <spdlog/sinks/null_sink.h>

#include "base/error.h"
#include "ksr/car.h"
#include "shell/shell.h"
#include "support/errorOf.h"
#include "view/camera.h"
#include "view/carFixture.h"
#include "view/carRenderer.h"
#include "view/gl.h"
#include "view/window.h"

namespace {

using namespace viewtest;

// 28 model-table entries; entry 0 a quad, the others empty.
FixtureCar frameCar() {
    FixtureCar car;
    // A single texture whose value repeats every 4 columns; all 31 slots use it.
    car.textures = {texture([](int x, int) { return x % 4; })};
    car.slotTexture.assign(31, 0);
    car.entries.assign(28, {});
    car.entries[0] = {car.quad(-200, -200, 200, 200, 0, 0, 80, 38)};
    // Fills 16 colours in each of 8 palettes, which is why key 4 steps through palettes 0 to 7.
    for (int p = 0; p < 8; ++p) {
        for (int k = 0; k < 16; ++k)
            car.setColour(p, k, white);
    }
    return car;
}

class DisplayFrame : public testing::Test {
protected:
    // Skips without an X display. It then opens SDL video and events, asks for a 3.3 core context,
    // makes a hidden 320×180 window and loads GL. Depth test, culling and blending are switched
    // on, since the wireframe test checks that culling is switched off and back on.
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
        logger = std::make_shared<spdlog::logger>("test",
                                                  std::make_shared<spdlog::sinks::null_sink_mt>());
        sdl = std::make_unique<platform::Sdl>(logger, SDL_version{2, 0, 0});
        sdl->startSubsystem(SDL_INIT_VIDEO);
        sdl->startSubsystem(SDL_INIT_EVENTS);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = std::make_unique<platform::Window>(*sdl, 0, 0, 320, 180, SDL_WINDOW_OPENGL);
        window->hide();
        gl = std::make_unique<platform::Gl>(logger);
        gl->reload();
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        // The shell holds plain pointers to the fixture's objects. The car is drawn from frameCar
        // with palette set 0 and set up on this GL before any frame runs.
        shell.sdl2 = sdl.get();
        shell.window = window.get();
        shell.gl = gl.get();
        shell.camera = &camera;
        shell.polygonMode = GL_FILL;
        shell.displaying = false;
        auto fixture = frameCar();
        shell.currentDrawable =
            std::make_unique<ksr::Car>(makeCar(buildBlocks(fixture), fixture.paintSet0));
        shell.currentDrawable->setupDrawing(*shell.gl);
    }
    // Releases the car, then the window, then SDL, the reverse of the order they were made in.
    void TearDown() override {
        shell.currentDrawable.reset();
        window.reset();
        sdl.reset();
    }

    ksr::CarRenderer& renderer() {
        // Both casts rely on currentDrawable being the Car made in SetUp, with a CarRenderer as
        // its renderer.
        auto& car = static_cast<ksr::Car&>(*shell.currentDrawable);
        return static_cast<ksr::CarRenderer&>(*car.renderer);
    }
    void key(Uint32 type, SDL_Keycode code, Uint8 repeat = 0) {
        sdl->handleEvent(keyEvent(type, code, repeat));
    }
    // Fills in the scancode that matches the keycode as well. repeat 1 marks the events SDL sends
    // while a key is held.
    static SDL_Event keyEvent(Uint32 type, SDL_Keycode code, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = code;
        event.key.keysym.scancode = SDL_GetScancodeFromKey(code);
        event.key.repeat = repeat;
        return event;
    }
    // The keys and draw of a frame, without its events, clear, swap and sleep.
    std::vector<char> frameKeys() {
        app::toggleWireframe(shell, *sdl);
        auto keys = app::collectDisplayKeys(*sdl);
        shell.currentDrawable->draw(camera, keys);
        return keys;
    }

    std::shared_ptr<spdlog::logger> logger;
    std::unique_ptr<platform::Sdl> sdl;
    std::unique_ptr<platform::Window> window;
    std::unique_ptr<platform::Gl> gl;
    Camera camera{0.7853982f, 16.0f / 9.0f, 100.0f, 50000.0f};
    app::Shell shell;
};

// The key is held across 20 frames with repeat events, yet it is handed to the car only once. That
// one press of 1 moves from all parts (-1) to the last entry, 27.
TEST_F(DisplayFrame, KeyHeldForManyFramesCountsOnce) {
    key(SDL_KEYDOWN, SDLK_1);
    std::vector<char> seen;
    for (int frame = 0; frame < 20; ++frame) {
        for (char k : frameKeys())
            seen.push_back(k);
        key(SDL_KEYDOWN, SDLK_1, 1);  // the key repeats while held
    }
    EXPECT_EQ(seen, std::vector<char>{'1'});
    EXPECT_EQ(renderer().currentModel(), 27);
}

// Three keys pressed before one frame come back sorted, not in press order. The model and the
// palette -1 print as the 32-bit hex FFFFFFFF.
TEST_F(DisplayFrame, KeysPressedBeforeOneFrameRunInOrderOneTwo) {
    key(SDL_KEYDOWN, SDLK_2);
    key(SDL_KEYDOWN, SDLK_4);
    key(SDL_KEYDOWN, SDLK_1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(frameKeys(), (std::vector<char>{'1', '2', '4'}));
    // 1 goes to the last entry, 2 past it back to all parts, then 4 picks palette 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "NOTE: Too few vertices defined to draw anything\nModel:FFFFFFFF palette:00\n");
    EXPECT_EQ(renderer().currentModel(), -1);
}

// Each press is released before the next, so every press counts. Eight palettes (0 to 7) and then
// -1 make nine lines.
TEST_F(DisplayFrame, NinePressesOfFourCycleBackToMinusOne) {
    testing::internal::CaptureStdout();
    for (int press = 0; press < 9; ++press) {
        key(SDL_KEYDOWN, SDLK_4);
        frameKeys();
        key(SDL_KEYUP, SDLK_4);
        frameKeys();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Model:FFFFFFFF palette:00\nModel:FFFFFFFF palette:01\nModel:FFFFFFFF palette:02\n"
              "Model:FFFFFFFF palette:03\nModel:FFFFFFFF palette:04\nModel:FFFFFFFF palette:05\n"
              "Model:FFFFFFFF palette:06\nModel:FFFFFFFF palette:07\n"
              "Model:FFFFFFFF palette:FFFFFFFF\n");
    EXPECT_EQ(renderer().currentPalette(), -1);
}

// GL_POLYGON_MODE returns two values; the first is enough here, since the mode is set for both
// faces.
GLint polygonMode() {
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    return modes[0];
}

// Held across 5 frames, P switches only once: to lines, with back-face culling off. Only a release
// and a new press switch back to fill with culling on. The shell field and the live GL state are
// both checked.
TEST_F(DisplayFrame, PSwitchesToLinesWithBackFacesAndBack) {
    key(SDL_KEYDOWN, SDLK_p);
    for (int frame = 0; frame < 5; ++frame)
        frameKeys();  // held: one switch
    EXPECT_EQ(shell.polygonMode, static_cast<std::uint32_t>(GL_LINE));
    EXPECT_EQ(polygonMode(), GL_LINE);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    key(SDL_KEYUP, SDLK_p);
    key(SDL_KEYDOWN, SDLK_p);
    frameKeys();
    EXPECT_EQ(shell.polygonMode, static_cast<std::uint32_t>(GL_FILL));
    EXPECT_EQ(polygonMode(), GL_FILL);
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
}

// Escape reaches the frame through SDL's queue, not through handleEvent. One frame is enough to
// leave display mode, hide the window and turn relative mouse mode off.
TEST_F(DisplayFrame, EscapeLeavesDisplayModeWithinItsFrame) {
    app::setDisplayMode(shell, true);
    EXPECT_TRUE(shell.displaying);
    EXPECT_NE(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_SHOWN, 0u);
    auto escape = keyEvent(SDL_KEYDOWN, SDLK_ESCAPE);
    SDL_PushEvent(&escape);
    app::runDisplayFrame(shell);
    EXPECT_FALSE(shell.displaying);
    EXPECT_EQ(SDL_GetWindowFlags(window->handle()) & SDL_WINDOW_SHOWN, 0u);
    EXPECT_EQ(SDL_GetRelativeMouseMode(), SDL_FALSE);
}

// 6 frames at 16666 µs each is 99996 µs; 2000 µs of slack gives a lower bound of 97996 µs. Only
// the lower bound is checked, and display mode is turned off at the end.
TEST_F(DisplayFrame, FramesArePacedAtSixtyPerSecond) {
    app::setDisplayMode(shell, true);
    auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 6; ++frame)
        app::runDisplayFrame(shell);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::microseconds(6 * 16666 - 2000));
    EXPECT_TRUE(shell.displaying);
    app::setDisplayMode(shell, false);
}

// dc takes exactly two tokens, and dt fails with two. Both fail before anything is shown, so
// displaying stays false.
TEST_F(DisplayFrame, DisplayCommandsCheckTheirTokenCount) {
    using fixture::errorOf;
    EXPECT_EQ(errorOf([this] { app::displayCarCommand(shell, {"dc"}); }), "Wrong arg number");
    EXPECT_EQ(errorOf([this] {
                  app::displayCarCommand(shell, {"dc", "1", "2"});
              }),
              "Wrong arg number");
    EXPECT_EQ(errorOf([this] {
                  app::displayTrackCommand(shell, {"dt", "1"});
              }),
              "Wrong arg number");
    EXPECT_FALSE(shell.displaying);
}

}  // namespace
