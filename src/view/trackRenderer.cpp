/*
 * Turns the track's mesh sections into one vertex list of coloured triangles, uploads it once, and
 * draws it with a shader that passes per-vertex colours through. The track constructor builds the
 * vertices without OpenGL and delegates to the vertex constructor. That constructor creates the
 * program, the layout looked up in it, the vertex array and the buffer. draw sets the MVP matrix
 * before use() so the upload happens in the same call.
 */
#include "view/trackRenderer.h"

#include <cstddef>

#include <fmt/format.h>

#include "ksr/track.h"
#include "view/camera.h"

namespace ksr {

namespace {

constexpr const char* trackProgramSource = R"(#version 330 core
#if VERTEX_SHADER
in vec3 position;
in ivec4 colour;
out vec4 outColour;
uniform mat4 mvpMatrix;
void main() {
    gl_Position = mvpMatrix * vec4(position, 1.0);
    outColour = vec4(colour) / 255.0;
}
#endif
#if FRAGMENT_SHADER
in vec4 outColour;
out vec4 color;
void main() {
    color = outColour;
}
#endif
)";

}  // namespace

TrackRenderer::TrackRenderer(Track& track, spdlog::logger& logger)
    : TrackRenderer(buildMeshVertices(track.meshSections), logger) {}

TrackRenderer::TrackRenderer(std::vector<Vertex> vertices, spdlog::logger& logger)
    : program_(createProgram(logger)), vertices_(std::move(vertices)) {
    vertexLayout_ = std::make_unique<VertexLayout>(makeVertexLayout(*program_));
    setupBuffers(vertices_);
}

VertexLayout TrackRenderer::makeVertexLayout(const platform::Program& program) {
    return VertexLayout(program,
                        {VertexLayout::field<glm::vec3>("position", offsetof(Vertex, position)),
                         VertexLayout::field<glm::u8vec4>("colour", offsetof(Vertex, colour))},
                        static_cast<GLsizei>(sizeof(Vertex)));
}

std::unique_ptr<platform::Program> TrackRenderer::createProgram(spdlog::logger& logger) {
    return std::make_unique<platform::Program>(logger, trackProgramSource);
}

std::int32_t TrackRenderer::placementToUnits(std::int32_t value) {
    // Integer division truncates toward zero: 5000 gives 2 and -5000 gives -2.
    return value / 2048;
}

void TrackRenderer::appendModelVertices(const TrackMeshSection::ModelInfo& model,
                                        std::size_t section, std::size_t modelIndex,
                                        std::vector<Vertex>& out) {
    // Placements and model vertices are both reordered from stored (x, y, z) to (y, z, x) before
    // being added.
    glm::vec3 offset{static_cast<float>(placementToUnits(model.positionY)),
                     static_cast<float>(placementToUnits(model.positionZ)),
                     static_cast<float>(placementToUnits(model.positionX))};
    for (std::size_t p = 0; p < model.polygons.size(); ++p) {
        const auto& polygon = model.polygons[p];
        auto corner = [&](int c) {
            auto where = [&] {
                return fmt::format("Mesh section {}, model {}, polygon {}, corner {}", section,
                                   modelIndex, p, c);
            };
            auto vertexIndex = polygon.vertexIndex[c];
            auto colourIndex = polygon.colourIndex[c];
            // Each corner checks both indices and fails naming section, model, polygon and corner,
            // e.g. "Mesh section 0, model 3, polygon 7, corner 2: vertex index ...".
            if (vertexIndex >= model.vertices.size()) {
                fail(fmt::format("{}: vertex index {} is outside the model's {} vertices", where(),
                                 vertexIndex, model.vertices.size()));
            }
            if (colourIndex >= model.colours.size()) {
                fail(fmt::format("{}: colour index {} is outside the model's {} colours", where(),
                                 colourIndex, model.colours.size()));
            }
            const auto& v = model.vertices[vertexIndex];
            const auto& colour = model.colours[colourIndex];
            out.push_back({glm::vec3{static_cast<float>(v.y), static_cast<float>(v.z),
                                     static_cast<float>(v.x)} +
                               offset,
                           glm::u8vec4{colour[0], colour[1], colour[2], colour[3]}});
        };
        corner(0);
        corner(1);
        corner(2);
        // A fourth index of 0xFFFF marks a triangle; otherwise the quad is split along its 0–2
        // diagonal, giving six vertices.
        if (polygon.vertexIndex[3] != 0xFFFF) {
            corner(0);
            corner(2);
            corner(3);
        }
    }
}

std::vector<TrackRenderer::Vertex> TrackRenderer::buildMeshVertices(
    const std::vector<TrackMeshSection>& sections) {
    std::vector<Vertex> out;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        const auto& models = sections[s].models;
        for (std::size_t m = 0; m < models.size(); ++m)
            appendModelVertices(models[m], s, m, out);
    }
    return out;
}

void TrackRenderer::setupBuffers(const std::vector<Vertex>& vertices) {
    // Creates the array and fills the buffer once; the attribute pointers are not set here but on
    // every draw through vertexLayout_.
    vao_ = std::make_unique<platform::VertexArray>();
    vao_->bind();
    vertexBuffer_ = std::make_unique<platform::Buffer>(GL_ARRAY_BUFFER, GL_STATIC_DRAW,
                                                       std::as_bytes(std::span(vertices)));
    platform::VertexArray::unbind();
}

void TrackRenderer::draw(Camera& camera, const std::vector<char>&) {
    program_->setMatrix("mvpMatrix", camera.getMvpMatrix(modelMatrix_));
    program_->use();
    vao_->bind();
    // The buffer is bound before the layout is applied so the attribute pointers read from it.
    vertexBuffer_->bind();
    vertexLayout_->use();
    // The count comes from vertices_, which is kept on the CPU after upload; there are three
    // vertices per triangle.
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices_.size()));
    platform::VertexArray::unbind();
    platform::Program::unuse();
    platform::checkGlError("drawing a track");
}

}  // namespace ksr
