// The OpenGL object layer: shader programs, buffers, vertex arrays and 2D textures that free
// their OpenGL objects when destroyed, and pending OpenGL errors raised as ksr::Error.
// Everything here needs the window's OpenGL context current on the calling thread.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <spdlog/logger.h>
#include <glm/glm.hpp>

namespace platform {

// "GL_INVALID_ENUM", "GL_OUT_OF_MEMORY", ...; an unknown code as "GL error 0x....".
std::string glErrorName(GLenum error);

// Throws ksr::Error "OpenGL error GL_... after <what>" when an error is pending; the errors
// queued behind the first are drained so the next check starts clean.
void checkGlError(std::string_view what,
                  std::source_location where = std::source_location::current());

// A linked program from one GLSL text: one shader per "#if VERTEX_SHADER" / "#if
// FRAGMENT_SHADER" section present, each compiled from the whole text with the defines of the
// present sections inserted after the #version line. Fails with the compiler's log, or with
// "Cannot link program" (the linker's log goes to the logger).
class Program {
public:
    Program(spdlog::logger& logger, std::string_view source);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Location of the active vertex input; -1, with a warning, when the program has none.
    GLint attributeLocation(const std::string& name) const;
    // Kept and uploaded by the next use(); a name the program lacks is logged once, ignored.
    void setInt(const std::string& name, GLint value);
    void setMatrix(const std::string& name, const glm::mat4& value);
    // Makes the program current and uploads the uniforms changed since the last use.
    void use();
    static void unuse();
    GLuint id() const { return id_; }

private:
    struct Uniform {
        bool isMatrix = false;
        GLint intValue = 0;
        glm::mat4 matrix{1.0f};
        bool changed = false;
    };
    GLint uniformLocation(const std::string& name);

    spdlog::logger& logger_;
    GLuint id_ = 0;
    std::unordered_map<std::string, GLint> locations_;
    std::unordered_map<GLint, Uniform> uniforms_;
    mutable std::unordered_set<std::string> reported_;
};

// A buffer object, created on its target with a usage and its data and left bound there.
class Buffer {
public:
    Buffer(GLenum target, GLenum usage, std::span<const std::byte> data);
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Replaces the whole content; the buffer stays bound on its target.
    void refill(std::span<const std::byte> data);
    void bind() const;
    GLuint id() const { return id_; }

private:
    GLenum target_;
    GLenum usage_;
    GLuint id_ = 0;
};

class VertexArray {
public:
    VertexArray();
    ~VertexArray();
    VertexArray(const VertexArray&) = delete;
    VertexArray& operator=(const VertexArray&) = delete;

    void bind() const;
    static void unbind();
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

// A GL_TEXTURE_2D object.
class Texture2D {
public:
    Texture2D();
    ~Texture2D();
    Texture2D(const Texture2D&) = delete;
    Texture2D& operator=(const Texture2D&) = delete;

    // Binds on the active texture unit.
    void bind() const;
    void setParameter(GLenum name, GLint value);
    // Level 0 image; null pixels allocate the storage without contents.
    void setImage(GLint internalFormat, GLsizei width, GLsizei height, GLenum format, GLenum type,
                  const void* pixels);
    GLuint id() const { return id_; }

private:
    GLuint id_ = 0;
};

}  // namespace platform
