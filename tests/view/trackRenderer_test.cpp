/*
 * Tests how TrackRenderer turns mesh models into vertices and how it draws them. Pure tests check
 * placement rounding, the axis swap from stored (x, y, z) to drawing (y, z, x), the splitting of
 * quads into two triangles and the errors for bad indices. Pixel tests draw with an orthographic
 * projection on the 200 x 200 framebuffer and compare colours, including alpha blending over the
 * clear colour, within a small tolerance.
 */
#include "view/trackRenderer.h"

#include <gtest/gtest.h>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "base/bytes.h"
#include "glTestContext.h"
#include "ksr/track.h"
#include "support/trackBlocks.h"
#include "view/camera.h"
#include "view/gl.h"

namespace {

using namespace viewtest;
using ksr::TrackRenderer;
using Model = ksr::TrackMeshSection::ModelInfo;
using Polygon = ksr::TrackMeshSection::Polygon;

TEST(TrackPlacement, DividesBy2048TowardZero) {
    struct Case {
        std::int32_t value, units;
    };
    // 2047 and -2047 both give 0 and -2049 gives -1, so the division truncates toward zero instead
    // of flooring.
    for (auto c : {Case{2047, 0}, Case{-2047, 0}, Case{-2048, -1}, Case{-2049, -1}, Case{4096, 2},
                   Case{2048, 1}, Case{0, 0}}) {
        EXPECT_EQ(TrackRenderer::placementToUnits(c.value), c.units) << c.value;
    }
}

Polygon polygon(std::array<std::uint16_t, 4> vertices, std::array<std::uint16_t, 4> colours) {
    Polygon p;
    p.vertexIndex = vertices;
    p.colourIndex = colours;
    return p;
}

std::vector<TrackRenderer::Vertex> verticesOf(const Model& model) {
    std::vector<TrackRenderer::Vertex> out;
    // Section 0 and model 0 only appear in error messages.
    TrackRenderer::appendModelVertices(model, 0, 0, out);
    return out;
}

// Placements 2048, 4096 and -6144 give units 1, 2 and -3. Vertex (1, 2, 3) becomes drawing x = 2 +
// 2 = 4, y = 3 - 3 = 0 and z = 1 + 1 = 2. 0xFFFF as the fourth index makes a triangle.
TEST(TrackVertices, ModelIsPlacedInTheDrawingAxes) {
    Model model;
    model.positionX = 2048;
    model.positionY = 4096;
    model.positionZ = -6144;
    model.vertices = {{1, 2, 3}, {0, 0, 0}, {0, 0, 0}};
    model.colours = {{1, 2, 3, 4}};
    model.polygons = {polygon({0, 1, 2, 0xFFFF}, {0, 0, 0, 0})};
    auto out = verticesOf(model);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].position, glm::vec3(4, 0, 2));
    EXPECT_EQ(out[1].position, glm::vec3(2, -3, 1));
    EXPECT_EQ(out[0].colour, glm::u8vec4(1, 2, 3, 4));
}

// A quad becomes corners 0, 1, 2, 0, 2, 3, each with its own colour. Colour indices 3, 2, 1, 0
// give the reds 13, 12, 11, 13, 11, 10; the triangle adds 3 more, 9 in all.
TEST(TrackVertices, QuadGivesCornersZeroOneTwoZeroTwoThreeWithTheirOwnColours) {
    Model model;
    model.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    model.colours = {{10, 0, 0, 255}, {11, 0, 0, 255}, {12, 0, 0, 255}, {13, 0, 0, 255}};
    model.polygons = {polygon({0, 1, 2, 3}, {3, 2, 1, 0}),
                      polygon({3, 2, 1, 0xFFFF}, {0, 0, 0, 0})};
    auto out = verticesOf(model);
    ASSERT_EQ(out.size(), 9u);
    std::vector<float> z;
    std::vector<int> red;
    for (const auto& v : out) {
        z.push_back(v.position.z);  // stored x becomes the drawing z
        red.push_back(v.colour.r);
    }
    EXPECT_EQ(z, (std::vector<float>{0, 1, 2, 0, 2, 3, 3, 2, 1}));
    EXPECT_EQ(red, (std::vector<int>{13, 12, 11, 13, 11, 10, 10, 10, 10}));
}

TEST(TrackVertices, ModelWithoutPolygonsGivesNothing) {
    Model model;
    model.vertices = {{1, 2, 3}};
    EXPECT_TRUE(verticesOf(model).empty());
    EXPECT_TRUE(TrackRenderer::buildMeshVertices({}).empty());
}

// The second polygon's corner 2 asks for vertex 3 of 3, and the message names the section 4 and
// model 7 passed in.
TEST(TrackVertices, IndexOutsideTheModelsListsFails) {
    Model model;
    model.vertices = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    model.colours = {{1, 1, 1, 1}};
    model.polygons = {polygon({0, 1, 2, 0xFFFF}, {0, 0, 0, 0}),
                      polygon({0, 1, 3, 0xFFFF}, {0, 0, 0, 0})};
    std::vector<TrackRenderer::Vertex> out;
    try {
        TrackRenderer::appendModelVertices(model, 4, 7, out);
        FAIL() << "no error";
    } catch (const ksr::Error& error) {
        EXPECT_STREQ(error.what(),
                     "Mesh section 4, model 7, polygon 1, corner 2: vertex index 3 is outside the "
                     "model's 3 vertices");
    }
    // Colour index 1 with a single colour fails the same way for colours.
    model.polygons = {polygon({0, 1, 2, 0xFFFF}, {0, 0, 1, 0})};
    try {
        TrackRenderer::appendModelVertices(model, 0, 0, out);
        FAIL() << "no error";
    } catch (const ksr::Error& error) {
        EXPECT_STREQ(error.what(),
                     "Mesh section 0, model 0, polygon 0, corner 2: colour index 1 is outside the "
                     "model's 1 colours");
    }
}

// A quad over x0..x1, y0..y1 at depth z, counter-clockwise, one colour.
void quad(std::vector<TrackRenderer::Vertex>& out, float x0, float y0, float x1, float y1, float z,
          glm::u8vec4 colour) {
    glm::vec3 corners[] = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
    for (int c : {0, 1, 2, 0, 2, 3})
        out.push_back({corners[c], colour});
}

class TrackPixels : public testing::Test {
protected:
    // The ortho projection maps -100..100 onto the 200 pixels, so drawing coordinate u lands on
    // pixel u + 100.
    TrackPixels() : camera(0.785f, 1.0f, 100.0f, 50000.0f) {
        camera.projection = glm::ortho(-100.0f, 100.0f, -100.0f, 100.0f, -100.0f, 100.0f);
    }
    void expectPixel(int x, int y, const Rgba& expected) {
        auto actual = gl.pixel(x, y);
        EXPECT_TRUE(near(actual, expected))
            << "at (" << x << ", " << y << "): " << text(actual) << ", expected " << text(expected);
    }

    GlTestContext gl;
    Camera camera;
};

TEST_F(TrackPixels, VertexColoursAndTranslucentOnes) {
    std::vector<TrackRenderer::Vertex> vertices;
    quad(vertices, -90, -90, -10, -10, 0, {255, 0, 0, 255});
    quad(vertices, 10, -90, 90, -10, 0, {255, 0, 0, 128});
    quad(vertices, -90, 10, -10, 90, 0, {0, 255, 255, 255});
    TrackRenderer renderer(vertices, gl.logger());
    // Each quad fills a quarter, and the top-right quarter stays clear.
    renderer.draw(camera, {'1', '2'});
    expectPixel(50, 50, {255, 0, 0, 255});
    // Alpha 128 / 255 over the clear colour.
    auto a = 128.0 / 255.0;
    // With a = 128/255, red is 255a + 26(1 - a), about 141. Alpha follows the same blend: 255(a *
    // a + (1 - a)).
    expectPixel(
        150, 50,
        {static_cast<int>(255 * a + 26 * (1 - a) + 0.5), static_cast<int>(51 * (1 - a) + 0.5),
         static_cast<int>(102 * (1 - a) + 0.5), static_cast<int>(255 * (a * a + (1 - a)) + 0.5)});
    expectPixel(50, 150, {0, 255, 255, 255});
    expectPixel(150, 150, clearColour);
}

TEST_F(TrackPixels, MvpMatrixReachesTheShaderUntransposed) {
    std::vector<TrackRenderer::Vertex> vertices;
    quad(vertices, -10, -10, 10, 10, 0, {0, 255, 0, 255});
    TrackRenderer renderer(vertices, gl.logger());
    // Moving by (50, 30) puts the quad's centre at pixel (150, 130). A transposed matrix would not
    // move it there, and the middle would stay green.
    camera.view = glm::translate(glm::mat4(1.0f), glm::vec3(50.0f, 30.0f, 0.0f));
    renderer.draw(camera, {});
    expectPixel(150, 130, {0, 255, 0, 255});
    expectPixel(100, 100, clearColour);
}

TEST_F(TrackPixels, BackFacesAreCulledInFillModeAndDrawnAsLinesInLineMode) {
    std::vector<TrackRenderer::Vertex> vertices;
    // Clockwise winding makes this a back face, culled in fill mode, so the middle stays clear.
    quad(vertices, 40, -40, -40, 40, 0, {255, 255, 0, 255});  // clockwise: a back face
    TrackRenderer renderer(vertices, gl.logger());
    renderer.draw(camera, {});
    expectPixel(100, 100, clearColour);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glDisable(GL_CULL_FACE);
    gl.clear();
    renderer.draw(camera, {});
    expectPixel(100, 100, clearColour);
    bool edge = false;
    // The left edge at x = -40 lands near pixel 60. The search covers 55..65 with a wider
    // tolerance for line rasterisation.
    for (int x = 55; x <= 65; ++x)
        edge = edge || near(gl.pixel(x, 100), {255, 255, 0, 255}, 8);
    EXPECT_TRUE(edge) << "no line on the quad's left edge";
}

// A quad of 20 x 20 in the drawing plane z = 0, stored in the (x, y, z) = (z, x, y) order.
fixture::MeshModel storedQuad(std::array<std::uint8_t, 4> colour) {
    fixture::MeshModel model;
    model.vertices = {{0, -10, -10}, {0, 10, -10}, {0, 10, 10}, {0, -10, 10}};
    fixture::MeshPolygon polygon;
    polygon.vertexIndex = {0, 1, 2, 3};
    model.polygons = {polygon};
    model.uvs = {{0, 0}};
    model.colours = {colour};
    return model;
}

TEST_F(TrackPixels, DecodedTrackIsDrawnAtItsPlacementsInItsVertexColours) {
    fixture::MeshSection section;
    section.models = {storedQuad({255, 0, 0, 255}), storedQuad({0, 255, 0, 128})};
    // Placement words (x, y, z) move a model by (y, z, x) / 2048 drawing units.
    section.entries = {{0, 0, 50 * 2048, 0}, {1, 0, 0, -50 * 2048}};
    auto block = fixture::meshBlock(section);
    ksr::Track track(fixture::Bytes(16, 0));
    track.addMeshSection(block.bytes, static_cast<std::int32_t>(block.header));
    platform::Gl factory(gl.sharedLogger());
    track.setupDrawing(factory);
    // Two quads of 6 vertices each make 12.
    EXPECT_EQ(static_cast<TrackRenderer&>(*track.renderer).vertices().size(), 12u);
    track.draw(camera, {});
    expectPixel(150, 100, {255, 0, 0, 255});
    auto a = 128.0 / 255.0;
    // Green over the clear colour: 255a + 51(1 - a), about 153.
    expectPixel(
        100, 50,
        {static_cast<int>(26 * (1 - a) + 0.5), static_cast<int>(255 * a + 51 * (1 - a) + 0.5),
         static_cast<int>(102 * (1 - a) + 0.5), static_cast<int>(255 * (a * a + (1 - a)) + 0.5)});
    expectPixel(100, 100, clearColour);
}

TEST_F(TrackPixels, EmptyTrackDrawsNothingAndRaisesNothing) {
    // With no vertices, drawing must neither raise nor change any pixel.
    TrackRenderer renderer(std::vector<TrackRenderer::Vertex>{}, gl.logger());
    EXPECT_NO_THROW(renderer.draw(camera, {}));
    expectPixel(100, 100, clearColour);
}

}  // namespace
