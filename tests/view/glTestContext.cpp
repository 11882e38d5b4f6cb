/*
 * Makes the shared hidden window, 3.3 core context and offscreen framebuffer on first use, then
 * returns GL state to a known start for each GlTestContext. Each test also gets its own logger on
 * a ring-buffer sink. pixel reads from the offscreen framebuffer, which stays bound because
 * nothing in the document unbinds it.
 */
#include "glTestContext.h"

#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>

#include "view/gl.h"

namespace viewtest {

namespace {

[[noreturn]] void sdlFailure(const char* what) {
    // Appends SDL's last error text to the failing step's name.
    throw std::runtime_error(fmt::format("{}: {}", what, SDL_GetError()));
}

// The process's one window, context and framebuffer, never released.
void createShared() {
    // Set only after every step succeeded, so a failed setup is tried again from SDL_Init by the
    // next context.
    static bool created = false;
    if (created) return;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) sdlFailure("SDL_Init");
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    auto* window =
        SDL_CreateWindow("carvok view test", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 64,
                         64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) sdlFailure("SDL_CreateWindow");
    if (!SDL_GL_CreateContext(window)) sdlFailure("SDL_GL_CreateContext");

    // Drawing goes into renderbuffers of width by height. RGBA8 keeps channels comparable in
    // 0..255, and a 24-bit depth buffer backs the depth test.
    GLuint framebuffer = 0, colour = 0, depth = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, GlTestContext::width, GlTestContext::height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GlTestContext::width,
                          GlTestContext::height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        throw std::runtime_error("Test framebuffer is incomplete");
    }
    created = true;
}

}  // namespace

GlTestContext::GlTestContext() {
    createShared();
    // Drains every pending error, so an error check in a test sees only that test's errors.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Undoes bindings an earlier test may have left before applying the program's start-up render
    // state.
    glViewport(0, 0, width, height);
    glBindVertexArray(0);
    glUseProgram(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    platform::Gl::setRenderState();
    clear();

    // Keeps the last 64 messages; the pattern is level then text, for example "error OpenGL 7:
    // marker text".
    sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    sink_->set_pattern("%l %v");
    logger_ = std::make_shared<spdlog::logger>("viewtest", sink_);
}

GlTestContext::~GlTestContext() {
    // Turns off attribute slots 0 to 15 so later tests do not find them enabled.
    for (GLuint i = 0; i < 16; ++i)
        glDisableVertexAttribArray(i);
}

void GlTestContext::clear() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

Rgba GlTestContext::pixel(int x, int y) const {
    std::array<std::uint8_t, 4> bytes{};
    // Row 0 is the bottom of the framebuffer.
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
}

std::vector<std::string> GlTestContext::logMessages() const {
    return sink_->last_formatted();
}

bool near(const Rgba& a, const Rgba& b, int tolerance) {
    // Stops at the first channel that differs by more than tolerance.
    for (int i = 0; i < 4; ++i) {
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    }
    return true;
}

std::string text(const Rgba& colour) {
    return fmt::format("({}, {}, {}, {})", colour[0], colour[1], colour[2], colour[3]);
}

}  // namespace viewtest
