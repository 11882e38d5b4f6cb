// One collision section of a track: polygons, coloured float vertices and two unread tables.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/bytes.h"

namespace ksr {

class TrackCollisionSection {
public:
    struct Polygon {
        std::array<std::uint16_t, 4> vertexIndex{};
        std::array<std::uint8_t, 2> unknown{};
        bool operator==(const Polygon&) const = default;
    };
    struct Vertex {
        float x = 0, y = 0, z = 0;             // stored order
        std::array<std::uint8_t, 4> colour{};  // stored r, g, b and alpha 255
        std::int16_t unknown0 = 0;
        std::int16_t unknown1 = 0;
        bool operator==(const Vertex&) const = default;
    };
    struct UnknownA {
        std::array<std::int16_t, 6> values{};
        bool operator==(const UnknownA&) const = default;
    };
    struct UnknownB {
        std::uint32_t value = 0;
        bool operator==(const UnknownB&) const = default;
    };

    // Keeps the block and decodes its four tables; a count of zero or less gives an empty table.
    // Throws ksr::Error naming the offset when the header or a table lies outside the block, or
    // when the four tables add up to more than 64 MiB.
    TrackCollisionSection(Bytes data, std::int32_t headerOffset);

    Bytes data;
    std::vector<Polygon> polygons;
    std::vector<Vertex> vertices;
    std::vector<UnknownA> unknownA;
    std::vector<UnknownB> unknownB;
};

}  // namespace ksr
