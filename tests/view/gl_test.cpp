/*
 * Tests when Gl::reload accepts or refuses the current context and whether routeDebugOutput
 * forwards driver debug messages to a logger. The fixture starts SDL video for each test and skips
 * without an X display. windowWith resets the context attributes before creating a hidden window,
 * so one test's profile does not carry over into the next.
 */
#include "view/gl.h"

#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstdlib>
#include <sstream>

#include <spdlog/sinks/ostream_sink.h>

#include "base/error.h"
#include "support/errorOf.h"
#include "view/logger.h"
#include "view/window.h"

namespace {

using fixture::errorOf;

TEST(GlLayer, ReloadWithoutAContextFails) {
    // No window has been made, so no context is current.
    platform::Gl gl(platform::createConsoleLogger());
    EXPECT_EQ(errorOf([&] { gl.reload(); }), "No OpenGL context is current");
}

class GlContext : public testing::Test {
protected:
    void SetUp() override {
        // Without DISPLAY no window can be made, so the test is skipped instead of failed.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display";
        sdl = std::make_unique<platform::Sdl>(logger, SDL_version{2, 0, 0});
        sdl->startSubsystem(SDL_INIT_VIDEO);
    }
    // A hidden window whose context has the given profile (0: whatever the driver gives).
    std::unique_ptr<platform::Window> windowWith(int major, int minor, int profile) {
        // SDL keeps context attributes between window creations, so they are reset before each
        // request.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, profile);
        return std::make_unique<platform::Window>(*sdl, 0, 0, 64, 64,
                                                  SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    }

    std::shared_ptr<spdlog::logger> logger = platform::createConsoleLogger();
    std::unique_ptr<platform::Sdl> sdl;
};

TEST_F(GlContext, CoreContextIsAccepted) {
    auto window = windowWith(3, 3, SDL_GL_CONTEXT_PROFILE_CORE);
    platform::Gl gl(logger);
    EXPECT_NO_THROW(gl.reload());
    EXPECT_NO_THROW(gl.routeDebugOutput());
}

TEST_F(GlContext, DebugMessagesReachTheLogger) {
    auto window = windowWith(3, 3, SDL_GL_CONTEXT_PROFILE_CORE);
    std::ostringstream log;
    auto captured = std::make_shared<spdlog::logger>(
        "test", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
    captured->set_pattern("%l %v");
    platform::Gl gl(captured);
    gl.reload();
    // The extension is only queried after reload, once a context is current.
    if (!epoxy_has_gl_extension("GL_KHR_debug")) GTEST_SKIP() << "GL_KHR_debug not offered";
    gl.routeDebugOutput();
    // Synchronous output makes the callback run before glDebugMessageInsert returns, so the log
    // holds the line when it is checked. A high-severity message with id 7 is expected at level
    // error.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 7,
                         GL_DEBUG_SEVERITY_HIGH, -1, "marker text");
    EXPECT_NE(log.str().find("error OpenGL 7: marker text"), std::string::npos) << log.str();
}

TEST_F(GlContext, CompatibilityContextIsRefused) {
    auto window = windowWith(2, 1, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    platform::Gl gl(logger);
    // A 2.1 compatibility context must be refused, with the message going on to name the version
    // the context has.
    const std::string message = errorOf([&] { gl.reload(); });
    EXPECT_TRUE(message.starts_with("OpenGL 3.3 core profile is needed; the context is OpenGL "))
        << message;
}

}  // namespace
