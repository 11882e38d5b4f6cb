/*
 * Checks and sets OpenGL state for the renderers. reload confirms that the current context is
 * desktop OpenGL 3.3 or newer with the core profile. setRenderState sets depth testing, back-face
 * culling and alpha blending. setPolygonMode switches between fill and line drawing.
 * routeDebugOutput forwards driver messages to the logger. Each call needs a current context.
 */
#include "view/gl.h"

#include <epoxy/gl.h>

#include <cstring>

#include <fmt/format.h>

#include "base/error.h"

namespace platform {

// The shell stores platform polygon constants, and setPolygonMode hands them straight to
// glPolygonMode.
static_assert(polygonFill == GL_FILL && polygonLine == GL_LINE);

namespace {

void GLAPIENTRY logDebugMessage(GLenum, GLenum, GLuint id, GLenum severity, GLsizei length,
                                const GLchar* message, const void* user) {
    // user is the logger pointer that routeDebugOutput registers.
    auto& logger = *static_cast<spdlog::logger*>(const_cast<void*>(user));
    // A negative length is read as a null-terminated message.
    const std::string_view text(
        message, length < 0 ? std::strlen(message) : static_cast<std::size_t>(length));
    switch (severity) {
        case GL_DEBUG_SEVERITY_HIGH:
            logger.error("OpenGL {}: {}", id, text);
            break;
        case GL_DEBUG_SEVERITY_MEDIUM:
            logger.warn("OpenGL {}: {}", id, text);
            break;
        case GL_DEBUG_SEVERITY_LOW:
            logger.info("OpenGL {}: {}", id, text);
            break;
        default:
            logger.debug("OpenGL {}: {}", id, text);
            break;
    }
}

}  // namespace

Gl::Gl(std::shared_ptr<spdlog::logger> logger) : logger_(std::move(logger)) {}

void Gl::reload() {
    // libepoxy resolves every entry point for the current context on first use; what is left
    // to do here is to make sure the context is one the renderers can use.
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // glGetString gives null when no context is current.
    if (version == nullptr) ksr::fail("No OpenGL context is current");
    // epoxy_gl_version reports major x 10 + minor, so 33 means 3.3.
    if (!epoxy_is_desktop_gl() || epoxy_gl_version() < 33) {
        ksr::fail(
            fmt::format("OpenGL 3.3 core profile is needed; the context is OpenGL {}", version));
    }
    GLint profile = 0;
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // A context without the core bit, such as a compatibility profile, fails here.
    if ((profile & GL_CONTEXT_CORE_PROFILE_BIT) == 0) {
        ksr::fail(fmt::format(
            "OpenGL 3.3 core profile is needed; the context is OpenGL {} without the core profile",
            version));
    }
    logger_->debug("OpenGL {} ({})", version,
                   reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

void Gl::setRenderState() {
    glPointSize(3.0f);
    glClearColor(0.1f, 0.2f, 0.4f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Blending uses texture alpha, so texel 0, which has zero alpha, shows what lies behind.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void Gl::clearFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void Gl::setPolygonMode(std::uint32_t mode) {
    glPolygonMode(GL_FRONT_AND_BACK, mode);
    // Culling is off in line mode so back-facing edges are drawn.
    if (mode == GL_LINE) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
    }
}

void Gl::routeDebugOutput() {
    if (!epoxy_has_gl_extension("GL_KHR_debug")) {
        logger_->debug("GL_KHR_debug is not offered: no OpenGL debug output");
        return;
    }
    glEnable(GL_DEBUG_OUTPUT);
    // logger_ is held by Gl, so the pointer given to the callback lives as long as this object.
    glDebugMessageCallback(logDebugMessage, logger_.get());
}

}  // namespace platform
