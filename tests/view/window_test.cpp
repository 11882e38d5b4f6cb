/*
 * Tests the input side of platform::Sdl. A fixture brings up SDL's video and event subsystems
 * under the dummy driver, then builds keyboard and mouse events by hand and passes them to
 * handleEvent. The tests then read keyHeld, takeKey, mouseMotion and quitRequested. The quit test
 * goes through SDL's own queue with pumpEvents instead. A last test checks that asking for a
 * minimum SDL version above the linked library makes the constructor throw ksr::Error.
 */
#include "view/window.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/error.h"
#include "view/logger.h"

namespace {

class InputLayer : public testing::Test {
protected:
    void SetUp() override {
        // The dummy driver, asked for by name, gives the keyboard layout without a display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // The minimum of 2.0.0 lets any SDL 2 library pass. Both subsystems are started before any
        // test sends events.
        sdl =
            std::make_unique<platform::Sdl>(platform::createConsoleLogger(), SDL_version{2, 0, 0});
        sdl->startSubsystem(SDL_INIT_VIDEO);
        sdl->startSubsystem(SDL_INIT_EVENTS);
    }
    void TearDown() override {
        // The Sdl object is destroyed before the variable is cleared, so SDL shuts down under the
        // same driver it started with.
        sdl.reset();
        unsetenv("SDL_VIDEODRIVER");
    }

    void key(Uint32 type, SDL_Keycode code, Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = code;
        // The scancode comes from the current keyboard layout, which is why SetUp starts the video
        // subsystem.
        event.key.keysym.scancode = SDL_GetScancodeFromKey(code);
        event.key.repeat = repeat;
        sdl->handleEvent(event);
    }
    void motion(int dx, int dy) {
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.xrel = dx;
        event.motion.yrel = dy;
        sdl->handleEvent(event);
    }

    std::unique_ptr<platform::Sdl> sdl;
};

// takeKey hands out one press and then reports false. Events with repeat set to 1 do not arm it
// again, while keyHeld stays true for as long as the key is down.
TEST_F(InputLayer, APressIsTakenOnceHoweverLongTheKeyIsHeld) {
    key(SDL_KEYDOWN, SDLK_1);
    for (int i = 0; i < 5; ++i)
        key(SDL_KEYDOWN, SDLK_1, 1);
    EXPECT_TRUE(sdl->keyHeld(SDLK_1));
    EXPECT_TRUE(sdl->takeKey(SDLK_1));
    EXPECT_FALSE(sdl->takeKey(SDLK_1));
    key(SDL_KEYDOWN, SDLK_1, 1);  // a repeat is no new press
    EXPECT_FALSE(sdl->takeKey(SDLK_1));
    EXPECT_FALSE(sdl->keyHeld(SDLK_2));
}

TEST_F(InputLayer, KeyUpClearsThePressedFlag) {
    key(SDL_KEYDOWN, SDLK_w);
    key(SDL_KEYUP, SDLK_w);
    EXPECT_FALSE(sdl->keyHeld(SDLK_w));
    EXPECT_FALSE(sdl->takeKey(SDLK_w));
    key(SDL_KEYDOWN, SDLK_ESCAPE);
    EXPECT_TRUE(sdl->keyHeld(SDLK_ESCAPE));
    EXPECT_FALSE(sdl->keyHeld(SDLK_w));
}

TEST_F(InputLayer, LastMouseMotionStaysUntilTheNextMotionEvent) {
    EXPECT_EQ(sdl->mouseMotion(), glm::ivec2(0, 0));
    motion(3, -4);
    // A key event between two motions leaves the stored motion unchanged.
    key(SDL_KEYDOWN, SDLK_a);
    EXPECT_EQ(sdl->mouseMotion(), glm::ivec2(3, -4));
    motion(-1, 2);
    EXPECT_EQ(sdl->mouseMotion(), glm::ivec2(-1, 2));
}

TEST_F(InputLayer, QuitEventSetsTheQuitFlag) {
    EXPECT_FALSE(sdl->quitRequested());
    SDL_Event event{};
    event.type = SDL_QUIT;
    // The event goes through SDL's queue rather than handleEvent, so this checks that pumpEvents
    // drains the queue into the same handling.
    SDL_PushEvent(&event);
    sdl->pumpEvents();
    EXPECT_TRUE(sdl->quitRequested());
}

TEST(SdlVersion, NewerMinimumThanTheLibraryFails) {
    try {
        // Version 99.0.0 is above the linked SDL 2 library, so construction must throw. Only the
        // end of the message is checked, because the start names the linked version.
        platform::Sdl sdl(platform::createConsoleLogger(), SDL_version{99, 0, 0});
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_TRUE(
            std::string(e.what()).ends_with("is older than the lowest accepted version 99.0.0"))
            << e.what();
    }
}

}  // namespace
