// One mesh section of a track: coloured polygon models placed in track space, decoded at once.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace ksr {

class TrackMeshSection {
public:
    struct Vertex {
        std::int16_t x = 0, y = 0, z = 0;  // stored order
        bool operator==(const Vertex&) const = default;
    };
    struct Polygon {
        std::uint16_t unknown0 = 0;
        std::uint16_t unknown1 = 0;
        std::array<std::uint8_t, 4> unknown2{};
        std::array<std::uint16_t, 4> vertexIndex{};  // 0xFFFF in the fourth: a triangle
        std::array<std::uint16_t, 4> uvIndex{};
        std::array<std::uint16_t, 4> colourIndex{};
        bool operator==(const Polygon&) const = default;
    };
    struct UV {
        std::int16_t u = 0, v = 0;
        bool operator==(const UV&) const = default;
    };
    struct ModelInfo {
        std::vector<Vertex> vertices;
        std::vector<Polygon> polygons;
        std::vector<UV> uvs;
        std::vector<std::array<std::uint8_t, 4>> colours;  // r, g, b, a
        std::int32_t positionX = 0, positionY = 0, positionZ = 0;
        bool operator==(const ModelInfo&) const = default;
    };

    // Decodes every model of the block; keeps nothing of the block. Throws ksr::Error naming the
    // offset when the header or a table lies outside the block, a count is negative, or a corner
    // in use names a vertex or colour its model lacks.
    TrackMeshSection(ByteView data, std::int32_t headerOffset);

    std::vector<ModelInfo> models;
    std::uint8_t headerByte28 = 0;
    std::uint8_t headerByte29 = 0;
};

}  // namespace ksr
