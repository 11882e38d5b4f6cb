/*
 * Wraps OpenGL objects for the renderers and turns one GLSL text into a linked program. Program
 * splits the text into one shader per present stage section by inserting stage defines after the
 * #version line, then compiles and links them. It caches uniform locations and values, so setInt
 * and setMatrix only record a value and use() uploads it. Buffer, VertexArray and Texture2D each
 * own one object name, and their destructors delete it only while an OpenGL context is current.
 * Uploads and draws end with checkGlError, which turns the first pending error into a ksr::Error.
 */
#include "view/glObjects.h"

#include <SDL.h>

#include <fmt/format.h>
#include <glm/gtc/type_ptr.hpp>

#include <vector>

#include "base/error.h"

namespace platform {

namespace {

// Objects outliving the context (released at program exit after the window) have nothing
// left to free, and GL calls without a current context are not allowed.
bool contextCurrent() {
    return SDL_GL_GetCurrentContext() != nullptr;
}

// One shader stage: the macro its source section tests, the OpenGL shader type, and the name used
// in compile errors.
struct Stage {
    const char* macro;
    GLenum type;
    const char* name;
};
constexpr Stage stages[] = {{"VERTEX_SHADER", GL_VERTEX_SHADER, "vertex"},
                            {"FRAGMENT_SHADER", GL_FRAGMENT_SHADER, "fragment"}};

// A stage counts as present only when the text contains "#if VERTEX_SHADER" or "#if
// FRAGMENT_SHADER" literally; "#ifdef" or extra spaces are not found.
bool hasSection(std::string_view source, const Stage& stage) {
    return source.find(fmt::format("#if {}", stage.macro)) != std::string_view::npos;
}

// Index just after the #version line, where the stage defines go.
std::size_t afterVersionLine(std::string_view source) {
    auto version = source.find("#version");
    if (version == std::string_view::npos) ksr::fail("Shader source has no #version line");
    // Only the first #version is used; with no newline after it, the version line ends the text
    // and the insertion point is the text's end.
    auto end = source.find('\n', version);
    return end == std::string_view::npos ? source.size() : end + 1;
}

// Example for the vertex stage of a text with both sections: "#version 330 core\n" is copied, then
// "#define VERTEX_SHADER 1\n#define FRAGMENT_SHADER 0\n", then the rest unchanged. A section
// absent from the text gets no define.
std::string stageSource(std::string_view source, const Stage& stage) {
    auto insertAt = afterVersionLine(source);
    std::string text;
    text.reserve(source.size() + 64);
    text.append(source.data(), insertAt);
    // Keeps the first define off the version line when the text ends right after #version.
    if (text.empty() || text.back() != '\n') text.push_back('\n');
    for (const auto& other : stages) {
        if (!hasSection(source, other)) continue;
        text.append(fmt::format("#define {} {}\n", other.macro, &other == &stage ? 1 : 0));
    }
    text.append(source.data() + insertAt, source.size() - insertAt);
    return text;
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one byte, so data() is writable even when no log is reported; the copy through
    // c_str() drops the terminating NUL and anything after it.
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return std::string(log.c_str());
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    // Same sizing and trimming as shaderLog.
    std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return std::string(log.c_str());
}

GLuint compile(const Stage& stage, const std::string& text) {
    GLuint shader = glCreateShader(stage.type);
    const char* data = text.c_str();
    glShaderSource(shader, 1, &data, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // The log is read before the shader is deleted, and the shader is deleted before throwing, so
    // a failed compile leaves no shader object behind.
    if (ok != GL_TRUE) {
        auto log = shaderLog(shader);
        glDeleteShader(shader);
        ksr::fail(fmt::format("Cannot compile {} shader: {}", stage.name, log));
    }
    return shader;
}

}  // namespace

std::string glErrorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_STACK_OVERFLOW:
            return "GL_STACK_OVERFLOW";
        case GL_STACK_UNDERFLOW:
            return "GL_STACK_UNDERFLOW";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_CONTEXT_LOST:
            return "GL_CONTEXT_LOST";
        default:
            return fmt::format("GL error 0x{:04X}", error);
    }
}

void checkGlError(std::string_view what, std::source_location where) {
    GLenum error = glGetError();
    if (error == GL_NO_ERROR) return;
    // A lost context keeps reporting; stop after a few rather than spin.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    ksr::fail(fmt::format("OpenGL error {} after {}", glErrorName(error), what), where);
}

// Compiles every present stage, then links; if a compile fails or no section is found, the catch
// deletes the shaders already compiled and rethrows.
Program::Program(spdlog::logger& logger, std::string_view source) : logger_(logger) {
    std::vector<GLuint> shaders;
    auto release = [&shaders] {
        for (auto shader : shaders)
            glDeleteShader(shader);
    };
    try {
        for (const auto& stage : stages) {
            if (hasSection(source, stage))
                shaders.push_back(compile(stage, stageSource(source, stage)));
        }
        if (shaders.empty())
            ksr::fail("Shader source has no VERTEX_SHADER or FRAGMENT_SHADER section");
    } catch (...) {
        release();
        throw;
    }
    id_ = glCreateProgram();
    for (auto shader : shaders)
        glAttachShader(id_, shader);
    glLinkProgram(id_);
    // The shaders are detached and deleted right after linking, so only the program name id_
    // remains owned.
    for (auto shader : shaders)
        glDetachShader(id_, shader);
    release();
    GLint ok = GL_FALSE;
    glGetProgramiv(id_, GL_LINK_STATUS, &ok);
    // On link failure the log goes to the logger and the program is deleted before the exception,
    // since a throwing constructor never reaches the destructor.
    if (ok != GL_TRUE) {
        logger_.error("Program link failed: {}", programLog(id_));
        glDeleteProgram(id_);
        id_ = 0;
        ksr::fail("Cannot link program");
    }
    checkGlError("linking a program");
}

Program::~Program() {
    // Without a current context there is nothing to delete, so the call is skipped.
    if (id_ != 0 && contextCurrent()) glDeleteProgram(id_);
}

GLint Program::attributeLocation(const std::string& name) const {
    GLint location = glGetAttribLocation(id_, name.c_str());
    // reported_ remembers names already warned about, prefixed with "in ", so each missing input
    // is logged once; it is mutable because this method is const.
    if (location == -1 && reported_.insert("in " + name).second) {
        logger_.warn("Program {} has no active vertex input \"{}\"", id_, name);
    }
    return location;
}

// Caches every lookup, -1 included, so a missing uniform is queried and warned about only the
// first time.
GLint Program::uniformLocation(const std::string& name) {
    auto found = locations_.find(name);
    if (found != locations_.end()) return found->second;
    GLint location = glGetUniformLocation(id_, name.c_str());
    if (location == -1) logger_.warn("Program {} has no active uniform \"{}\"", id_, name);
    locations_.emplace(name, location);
    return location;
}

void Program::setInt(const std::string& name, GLint value) {
    GLint location = uniformLocation(name);
    if (location == -1) return;
    // Values are keyed by location. Two calls before use() keep only the last value, and a name
    // switched between int and matrix takes the last kind.
    auto& uniform = uniforms_[location];
    uniform.isMatrix = false;
    uniform.intValue = value;
    uniform.changed = true;
}

void Program::setMatrix(const std::string& name, const glm::mat4& value) {
    GLint location = uniformLocation(name);
    if (location == -1) return;
    auto& uniform = uniforms_[location];
    uniform.isMatrix = true;
    uniform.matrix = value;
    uniform.changed = true;
}

void Program::use() {
    glUseProgram(id_);
    // Uniform values stay in the program object between uses, so only entries marked changed are
    // sent.
    for (auto& [location, uniform] : uniforms_) {
        if (!uniform.changed) continue;
        // GLM keeps matrices column by column, the order OpenGL reads without transposing.
        if (uniform.isMatrix) {
            glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(uniform.matrix));
        } else {
            glUniform1i(location, uniform.intValue);
        }
        uniform.changed = false;
    }
    checkGlError("using a program");
}

void Program::unuse() {
    glUseProgram(0);
}

Buffer::Buffer(GLenum target, GLenum usage, std::span<const std::byte> data)
    : target_(target), usage_(usage) {
    glGenBuffers(1, &id_);
    refill(data);
}

Buffer::~Buffer() {
    if (contextCurrent()) glDeleteBuffers(1, &id_);
}

void Buffer::refill(std::span<const std::byte> data) {
    glBindBuffer(target_, id_);
    // An empty span passes a null pointer and size 0, leaving an empty store.
    glBufferData(target_, static_cast<GLsizeiptr>(data.size()),
                 data.empty() ? nullptr : data.data(), usage_);
    checkGlError("filling a buffer");
}

void Buffer::bind() const {
    glBindBuffer(target_, id_);
}

VertexArray::VertexArray() {
    glGenVertexArrays(1, &id_);
}

VertexArray::~VertexArray() {
    if (contextCurrent()) glDeleteVertexArrays(1, &id_);
}

void VertexArray::bind() const {
    glBindVertexArray(id_);
}

void VertexArray::unbind() {
    glBindVertexArray(0);
}

Texture2D::Texture2D() {
    glGenTextures(1, &id_);
}

Texture2D::~Texture2D() {
    if (contextCurrent()) glDeleteTextures(1, &id_);
}

void Texture2D::bind() const {
    glBindTexture(GL_TEXTURE_2D, id_);
}

void Texture2D::setParameter(GLenum name, GLint value) {
    // Binds first, so the texture stays bound on the active unit afterwards.
    bind();
    glTexParameteri(GL_TEXTURE_2D, name, value);
}

void Texture2D::setImage(GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                         GLenum type, const void* pixels) {
    bind();
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, type, pixels);
    checkGlError("loading a texture image");
}

}  // namespace platform
