/*
 * Checks the program, buffer, vertex array and texture wrappers, and the two renderers' vertex
 * layouts, against a real context. Shader text carries both stages, split by VERTEX_SHADER and
 * FRAGMENT_SHADER sections, and the tests pin the error text each bad source raises and the log
 * lines left by missing uniforms and inputs. Each test makes its own GlTestContext, which resets
 * GL state and gives a fresh logger whose last lines can be searched. Layout checks read attribute
 * state back from the driver with glGetVertexAttribiv, so they see what use() really set up.
 */
#include "view/glObjects.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/error.h"
#include "glTestContext.h"
#include "support/errorOf.h"
#include "view/carRenderer.h"
#include "view/trackRenderer.h"

namespace {

using viewtest::GlTestContext;

// Matches substrings, so a fragment of a message is enough; only the lines still in the context's
// ring buffer are searched.
bool logged(const GlTestContext& gl, const std::string& part) {
    auto messages = gl.logMessages();
    return std::any_of(messages.begin(), messages.end(),
                       [&](const std::string& m) { return m.find(part) != std::string::npos; });
}

// Builds the program inside errorOf and returns the text of the error it raises. The program is a
// local of the lambda, so it is also destroyed there.
std::string programError(std::string_view source, spdlog::logger& logger) {
    return fixture::errorOf([&] { platform::Program program(logger, source); });
}

// Each stage sees its own macro as 1 and the other as 0; a wrong define fails to compile.
constexpr const char* stageCheckSource = R"(#version 330 core
#if VERTEX_SHADER
#if FRAGMENT_SHADER || !VERTEX_SHADER
#error vertex stage sees the wrong defines
#endif
in vec3 position;
void main() { gl_Position = vec4(position, 1.0); }
#endif
#if FRAGMENT_SHADER
#if VERTEX_SHADER || !FRAGMENT_SHADER
#error fragment stage sees the wrong defines
#endif
out vec4 color;
void main() { color = vec4(1.0); }
#endif
)";

// The source holds #error lines, so a nonzero id shows each stage saw the right defines. GLSL
// wants #version first, so the defines must follow it. A location other than -1 shows position
// survived linking.
TEST(Program, CompilesEachSectionWithItsDefinesAfterTheVersionLine) {
    GlTestContext gl;
    platform::Program program(gl.logger(), stageCheckSource);
    EXPECT_NE(program.id(), 0u);
    EXPECT_NE(program.attributeLocation("position"), -1);
}

// One failing source per case; name becomes the test's suffix through the lambda that closes the
// instantiation.
struct BadSource {
    const char* name;
    const char* source;
    const char* message;  // the start of the error's message
};

class ProgramFailure : public testing::TestWithParam<BadSource> {};

TEST_P(ProgramFailure, RaisesAClearError) {
    GlTestContext gl;
    auto message = programError(GetParam().source, gl.logger());
    // rfind with position 0 tests for a prefix, so a driver's info log after the expected start
    // does not matter.
    EXPECT_EQ(message.rfind(GetParam().message, 0), 0u) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, ProgramFailure,
    testing::Values(
        BadSource{"CompileError",
                  "#version 330 core\n#if VERTEX_SHADER\nvoid main() { gl_Position = nope; }\n"
                  "#endif\n#if FRAGMENT_SHADER\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n"
                  "#endif\n",
                  "Cannot compile vertex shader: "},
        BadSource{"LinkError",
                  "#version 330 core\n#if VERTEX_SHADER\nvoid main() { gl_Position = vec4(0.0); }\n"
                  "#endif\n#if FRAGMENT_SHADER\nout vec4 c;\nvoid notMain() { c = vec4(1.0); }\n"
                  "#endif\n",
                  "Cannot link program"},
        BadSource{"NoVersion", "#if VERTEX_SHADER\nvoid main() {}\n#endif\n",
                  "Shader source has no #version line"},
        BadSource{"NoSection", "#version 330 core\nvoid main() {}\n",
                  "Shader source has no VERTEX_SHADER or FRAGMENT_SHADER section"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Program, LinkFailureMessageIsExactlyCannotLinkProgram) {
    GlTestContext gl;
    // Both stages compile, but the vertex output v is a vec3 and the fragment input v a vec4, so
    // only linking fails.
    auto message = programError(
        "#version 330 core\n#if VERTEX_SHADER\nout vec3 v;\nvoid main() { v = vec3(0.0); "
        "gl_Position = vec4(0.0); }\n#endif\n#if FRAGMENT_SHADER\nin vec4 v;\nout vec4 c;\n"
        "void main() { c = v; }\n#endif\n",
        gl.logger());
    EXPECT_EQ(message, "Cannot link program");
    // The raised message stays short; the driver's detail is expected in the log instead.
    EXPECT_TRUE(logged(gl, "Program link failed"));
}

// Two setters name the same missing uniform and neither throws, yet exactly one warning is
// expected in the log.
TEST(Program, MissingUniformIsLoggedOnceAndIgnored) {
    GlTestContext gl;
    platform::Program program(gl.logger(), stageCheckSource);
    program.setInt("noSuchUniform", 3);
    program.setMatrix("noSuchUniform", glm::mat4(1.0f));
    program.use();
    platform::Program::unuse();
    auto messages = gl.logMessages();
    auto count = std::count_if(messages.begin(), messages.end(), [](const std::string& m) {
        return m.find("no active uniform \"noSuchUniform\"") != std::string::npos;
    });
    EXPECT_EQ(count, 1);
}

// The car program's text with a vertex shader that never reads vertexUV: the linker drops it.
constexpr const char* droppedInputSource = R"(#version 330 core
#if VERTEX_SHADER
in ivec3 position;
in vec2 vertexUV;
out vec2 UV;
uniform mat4 mvpMatrix;
void main() {
    gl_Position = mvpMatrix * vec4(vec3(position), 1.0);
    UV = vec2(0.0);
}
#endif
#if FRAGMENT_SHADER
in vec2 UV;
out vec4 color;
void main() { color = vec4(UV, 0.0, 1.0); }
#endif
)";

// Starts at -1, so a query that writes nothing is visible as -1.
GLint attribute(GLint location, GLenum name) {
    GLint value = -1;
    glGetVertexAttribiv(static_cast<GLuint>(location), name, &value);
    return value;
}

// With an array buffer bound, the attribute's pointer holds its byte offset into that buffer, so
// it is read back as an integer.
std::uintptr_t attributeOffset(GLint location) {
    void* pointer = nullptr;
    glGetVertexAttribPointerv(static_cast<GLuint>(location), GL_VERTEX_ATTRIB_ARRAY_POINTER,
                              &pointer);
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// Each slot's enabled state reads as 0 or 1, so the sum counts enabled slots. Enabled state
// belongs to the bound vertex array, so a freshly bound one starts at zero.
int enabledAttributes() {
    GLint count = 0;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &count);
    int enabled = 0;
    for (GLint i = 0; i < count; ++i)
        enabled += attribute(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED);
    return enabled;
}

// vertexUV is never read, so the linker drops it and its location is -1. The layout keeps both
// entries so offsets stay right, but use() must skip the -1 entry without raising, and only
// position ends up enabled. A vertex array and an array buffer are bound first because attribute
// pointers are recorded against them.
TEST(VertexLayout, InputDroppedByTheLinkerIsSkipped) {
    GlTestContext gl;
    platform::Program program(gl.logger(), droppedInputSource);
    EXPECT_EQ(program.attributeLocation("vertexUV"), -1);
    EXPECT_TRUE(logged(gl, "no active vertex input \"vertexUV\""));

    auto layout = ksr::CarRenderer::makeVertexLayout(program);
    ASSERT_EQ(layout.attributes().size(), 2u);
    EXPECT_EQ(layout.attributes()[1].location, -1);
    platform::VertexArray vao;
    vao.bind();
    platform::Buffer buffer(GL_ARRAY_BUFFER, GL_STATIC_DRAW, {});
    EXPECT_NO_THROW(layout.use());
    EXPECT_EQ(enabledAttributes(), 1);
    EXPECT_EQ(attribute(layout.attributes()[0].location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
}

// integer is true for attributes expected to be set up as integer pointers, read back as
// GL_VERTEX_ATTRIB_ARRAY_INTEGER.
struct ExpectedAttribute {
    std::int32_t components;
    GLenum type;
    std::uintptr_t offset;
    bool integer;
};

// Binds a fresh vertex array and an empty buffer, applies the layout, then checks every
// attribute's size, type, stride, buffer and offset. Float pointers must also be normalised. The
// final count shows no extra slot was enabled.
void expectLayout(const ksr::VertexLayout& layout, GLsizei stride,
                  const std::vector<ExpectedAttribute>& expected) {
    platform::VertexArray vao;
    vao.bind();
    platform::Buffer buffer(GL_ARRAY_BUFFER, GL_STATIC_DRAW, {});
    layout.use();
    EXPECT_EQ(layout.vertexSize(), stride);
    ASSERT_EQ(layout.attributes().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        auto location = layout.attributes()[i].location;
        ASSERT_NE(location, -1);
        SCOPED_TRACE(i);
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED), 1);
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_SIZE), expected[i].components);
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_TYPE),
                  static_cast<GLint>(expected[i].type));
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_STRIDE), stride);
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_INTEGER), expected[i].integer ? 1 : 0);
        EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING),
                  static_cast<GLint>(buffer.id()));
        EXPECT_EQ(attributeOffset(location), expected[i].offset);
        if (!expected[i].integer) {
            EXPECT_EQ(attribute(location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED), 1);
        }
    }
    EXPECT_EQ(enabledAttributes(), static_cast<int>(expected.size()));
}

TEST(VertexLayout, CarPositionIsAnIntegerPointerAndUvAFloatPointer) {
    GlTestContext gl;
    auto program = ksr::CarRenderer::createProgram(gl.logger());
    // Car vertex: three ints take bytes 0 to 11 and the two floats start at 12, so 12 + 8 = 20
    // bytes a vertex.
    expectLayout(ksr::CarRenderer::makeVertexLayout(*program), 20,
                 {{3, GL_INT, 0, true}, {2, GL_FLOAT, 12, false}});
}

TEST(VertexLayout, TrackPositionIsAFloatPointerAndColourAnIntegerPointer) {
    GlTestContext gl;
    auto program = ksr::TrackRenderer::createProgram(gl.logger());
    // Track vertex: three floats take 12 bytes and four unsigned bytes follow at 12, so 12 + 4 =
    // 16.
    expectLayout(ksr::TrackRenderer::makeVertexLayout(*program), 16,
                 {{3, GL_FLOAT, 0, false}, {4, GL_UNSIGNED_BYTE, 12, true}});
}

TEST(GlErrors, PendingErrorIsRaisedWithItsName) {
    GlTestContext gl;
    // glEnable is given a value the test expects to be refused, leaving GL_INVALID_ENUM pending.
    glEnable(0x1234);
    try {
        platform::checkGlError("a test call");
        FAIL() << "no error raised";
    } catch (const ksr::Error& error) {
        EXPECT_STREQ(error.what(), "OpenGL error GL_INVALID_ENUM after a test call");
    }
    // The first check consumed the pending error, so a second check finds none.
    EXPECT_NO_THROW(platform::checkGlError("nothing"));
}

TEST(GlErrors, Names) {
    EXPECT_EQ(platform::glErrorName(GL_INVALID_ENUM), "GL_INVALID_ENUM");
    EXPECT_EQ(platform::glErrorName(GL_INVALID_VALUE), "GL_INVALID_VALUE");
    EXPECT_EQ(platform::glErrorName(GL_INVALID_OPERATION), "GL_INVALID_OPERATION");
    EXPECT_EQ(platform::glErrorName(GL_OUT_OF_MEMORY), "GL_OUT_OF_MEMORY");
    EXPECT_EQ(platform::glErrorName(GL_INVALID_FRAMEBUFFER_OPERATION),
              "GL_INVALID_FRAMEBUFFER_OPERATION");
    // An unknown code falls back to its value in hexadecimal.
    EXPECT_EQ(platform::glErrorName(0x9999), "GL error 0x9999");
}

TEST(GlObjects, DestroyedObjectsAreFreed) {
    GlTestContext gl;
    GLuint program = 0, buffer = 0, vao = 0, texture = 0;
    {
        platform::Program p(gl.logger(), stageCheckSource);
        platform::Buffer b(GL_ARRAY_BUFFER, GL_STATIC_DRAW, {});
        platform::VertexArray v;
        // glIsVertexArray and glIsTexture report true only for names that have been bound once, so
        // both are bound before the check.
        v.bind();
        platform::Texture2D t;
        t.bind();
        // Ids are saved here because the objects are gone once the scope ends.
        program = p.id();
        buffer = b.id();
        vao = v.id();
        texture = t.id();
        EXPECT_TRUE(glIsProgram(program) && glIsBuffer(buffer) && glIsVertexArray(vao) &&
                    glIsTexture(texture));
        // The vertex array is unbound before its destructor runs at the end of the scope.
        platform::VertexArray::unbind();
    }
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_FALSE(glIsVertexArray(vao));
    EXPECT_FALSE(glIsTexture(texture));
}

TEST(GlObjects, BufferRefillReplacesTheContentAndStaysBound) {
    GlTestContext gl;
    std::array<std::byte, 8> small{};
    std::array<std::byte, 24> large{};
    platform::Buffer buffer(GL_ARRAY_BUFFER, GL_STATIC_DRAW, small);
    // The buffer is unbound by hand, so the binding read afterwards must come from refill.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    buffer.refill(large);
    GLint bound = 0, size = 0, usage = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
    EXPECT_EQ(bound, static_cast<GLint>(buffer.id()));
    // 24 bytes shows the larger content replaced the first 8, and the usage is kept.
    EXPECT_EQ(size, 24);
    EXPECT_EQ(usage, GL_STATIC_DRAW);
}

}  // namespace
