// Draws one car from its model block: the 26 body parts together (the starting view), or one
// model-table entry alone, each textured with a palette of paint set 0. The keys 1 and 2 step
// through the entries, 3 and 4 through the palettes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <spdlog/logger.h>
#include <glm/glm.hpp>

#include "base/bytes.h"
#include "ksr/modelBlock.h"
#include "ksr/renderer.h"
#include "view/glObjects.h"
#include "view/vertexLayout.h"

namespace ksr {

class Car;

class CarRenderer : public Renderer {
public:
    struct Vertex {
        glm::ivec3 position;  // the block's int16 components (a, b, c) as (b, c, a)
        glm::vec2 vertexUV;   // texels / (80, 38): 1.0 spans the texture once
    };

    // Entries 0-25, the body parts grill to roof_ornament: all that comes before the low-detail
    // bodies.
    static constexpr int partCount = modelBlock::firstLoDSection;
    static constexpr int paletteCount = modelBlock::paletteCount;
    // The wheel and the other meshes, after the sections of mesh 0.
    static constexpr int firstMirroredEntry = partNameCount;
    // Palette of paint set 0 per texture slot 0-30 while no palette is chosen. Slot 29 is never
    // shown: entries from 29 on use slot 30, the first wheel slot. Slot 25 (roof_ornament) takes
    // palette 1 here but 0 in paletteOfSection, which the export and import use. Each stays
    // where it is: this one only changes what the viewer shows, while the other decides which
    // palette exported pictures carry and an import reads back, so users' car folders keep
    // importing as they always have.
    static constexpr std::array<std::int32_t, modelBlock::firstWheelSlot + 1>
        defaultPaletteOfModel = {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1,
                                 0, 1, 2, 4, 4, 6, 6, 1, 1, 1, 3, 3, 3, 2, 2};

    // Places the car's textures into its model block (the car's own storage), counts the
    // model table and uploads the 26 parts. Fails (ksr::Error) when an offset, length or index
    // in the blocks reaches outside them, or when the model table has no end within its slots.
    CarRenderer(Car& car, spdlog::logger& logger);

    // Handles this frame's keys, then draws the shown parts or entry.
    void draw(Camera& camera, const std::vector<char>& keys) override;
    // Selects an entry; below -1 wraps to the last entry, past the last to -1 (all parts).
    void setModel(std::int32_t model);
    // Sends the current entry's vertices and pixels to the GPU, replacing its texture object.
    void uploadCurrentModel();
    static std::unique_ptr<platform::Program> createProgram(spdlog::logger& logger);
    // The layout of Vertex for a program built by createProgram.
    static VertexLayout makeVertexLayout(const platform::Program& program);

    std::int32_t currentModel() const { return currentModel_; }
    std::int32_t currentPalette() const { return currentPalette_; }
    std::int32_t modelCount() const { return modelCount_; }
    const std::vector<Vertex>& vertices() const { return vertices_; }
    // 80 x 38 RGBA 5-5-5-1 values, or empty for an entry without polygons.
    const std::vector<std::uint16_t>& pixels() const { return pixels_; }
    const std::vector<Vertex>& partVertices(int part) const { return partVertices_.at(part); }
    const std::vector<std::uint16_t>& partPixels(int part) const { return partPixels_.at(part); }
    GLuint textureId() const { return texture_->id(); }

private:
    void handleKeys(const std::vector<char>& keys);
    void rebuildCurrentModel();
    void insertTextures(ByteView textures);
    void countModels();
    void checkEntries() const;
    void setupParts();
    std::unique_ptr<platform::Texture2D> createTexture(
        const std::vector<std::uint16_t>& pixels) const;
    std::vector<Vertex> buildVertices(std::int32_t entry) const;
    Vertex makeVertex(std::int64_t polygon, int corner, std::int64_t vertexArray,
                      std::int32_t entry, std::int64_t polygonIndex) const;
    std::vector<std::uint16_t> buildTexturePixels(std::int32_t entry) const;
    void drawParts(const glm::mat4& mvp);
    void drawCurrent(const glm::mat4& mvp);

    std::vector<Vertex> vertices_;
    glm::mat4 modelMatrix_{1.0f};
    std::unique_ptr<platform::Program> program_;
    spdlog::logger& logger_;
    std::unique_ptr<platform::VertexArray> vao_;
    std::unique_ptr<platform::Buffer> vertexBuffer_;
    std::unique_ptr<VertexLayout> vertexLayout_;
    std::int32_t currentModel_ = -1;
    std::int32_t modelCount_ = 0;
    std::int32_t currentPalette_ = -1;
    std::unique_ptr<platform::Texture2D> texture_;
    std::vector<std::uint16_t> pixels_;
    std::array<std::vector<std::uint16_t>, partCount> partPixels_;
    std::array<std::unique_ptr<platform::Texture2D>, partCount> partTextures_;
    std::array<std::unique_ptr<platform::VertexArray>, partCount> partVaos_;
    std::array<std::unique_ptr<platform::Buffer>, partCount> partBuffers_;
    std::array<std::vector<Vertex>, partCount> partVertices_;
    Bytes& modelBinary_;  // the car's model block itself, not a copy
    Car& car_;
};

}  // namespace ksr
