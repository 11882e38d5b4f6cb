// Draws one track variation: every model of every mesh section at its placement, as one list
// of untextured triangles coloured per vertex, built and uploaded once.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <spdlog/logger.h>
#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include "ksr/renderer.h"
#include "ksr/trackMeshSection.h"
#include "view/glObjects.h"
#include "view/vertexLayout.h"

namespace ksr {

class Track;

class TrackRenderer : public Renderer {
public:
    struct Vertex {
        glm::vec3 position;  // track space, stored (x, y, z) as (y, z, x)
        glm::u8vec4 colour;  // r, g, b, a as stored
    };

    // Builds the triangles of the track's mesh sections and uploads them. Fails (ksr::Error)
    // when a polygon's vertex or colour index lies outside its model's lists.
    TrackRenderer(Track& track, spdlog::logger& logger);
    // Uploads triangles built elsewhere (tests and benchmarks).
    TrackRenderer(std::vector<Vertex> vertices, spdlog::logger& logger);

    // Draws every triangle in one call; the keys have no effect.
    void draw(Camera& camera, const std::vector<char>& keys) override;

    static std::unique_ptr<platform::Program> createProgram(spdlog::logger& logger);
    // The layout of Vertex for a program built by createProgram.
    static VertexLayout makeVertexLayout(const platform::Program& program);
    // A placement word in drawing units: value / 2048, truncated toward zero.
    static std::int32_t placementToUnits(std::int32_t value);
    // Triangles of all mesh sections in order: sections, models, polygons.
    static std::vector<Vertex> buildMeshVertices(const std::vector<TrackMeshSection>& sections);
    // Appends one model's triangles (corners 0 1 2, and 0 2 3 unless the fourth index is
    // 0xFFFF); section and model only name the place in an error.
    static void appendModelVertices(const TrackMeshSection::ModelInfo& model, std::size_t section,
                                    std::size_t modelIndex, std::vector<Vertex>& out);

    const std::vector<Vertex>& vertices() const { return vertices_; }

private:
    void setupBuffers(const std::vector<Vertex>& vertices);

    std::unique_ptr<platform::Program> program_;
    glm::mat4 modelMatrix_{1.0f};
    std::unique_ptr<VertexLayout> vertexLayout_;
    std::unique_ptr<platform::VertexArray> vao_;
    std::unique_ptr<platform::Buffer> vertexBuffer_;
    std::vector<Vertex> vertices_;
};

}  // namespace ksr
