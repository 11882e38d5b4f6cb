// Car model and texture blocks laid out byte by byte from the game's format, for the renderer
// tests: one vertex array shared by every model-table entry, one descriptor per entry.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ksr/car.h"

namespace viewtest {

using Bytes = std::vector<std::uint8_t>;

struct FixturePolygon {
    std::array<std::uint16_t, 4> vertexIndex{};  // 0xFFFF in the fourth: a triangle
    std::array<std::array<std::int8_t, 2>, 4> uv{};
};

struct FixtureCar {
    std::vector<std::array<std::int16_t, 3>> vertices;  // stored order (a, b, c) = (z, x, y)
    std::vector<std::vector<FixturePolygon>> entries;   // model-table entries, in order
    std::vector<Bytes> textures;                        // 1520 or 8 bytes each, plain rows
    std::vector<std::uint32_t> slotTexture;             // texture index of each slot
    Bytes paintSet0 = Bytes(256, 0);

    // Stores (x, y, z) in the block's (z, x, y) order and returns its index.
    std::uint16_t vertex(int x, int y, int z = 0);
    // A quad facing the viewer (counter-clockwise) over x0..x1, y0..y1; the texel coordinates
    // u0..u1 run left to right and v0..v1 top to bottom.
    FixturePolygon quad(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1);
    void setColour(int palette, int index, std::uint16_t colour);
};

struct FixtureBlocks {
    Bytes model;
    Bytes textures;
    // Where texture j's display list points (its place in the texture area).
    std::vector<std::uint32_t> textureAddress;
    std::vector<std::uint32_t> descriptor;  // offset of each entry's model descriptor
    std::uint32_t slotTable = 0;
    std::uint32_t displayListTable = 0;
    std::uint32_t vertexArray = 0;
};

FixtureBlocks buildBlocks(const FixtureCar& car);
// A car holding the blocks and paint set 0 (sets 1 and 2 copy it).
ksr::Car makeCar(const FixtureBlocks& blocks, const Bytes& paintSet0);

// A texture of 80 x 38 texels whose texel at (x, y) is texel(x, y).
template <class F>
Bytes texture(F texel) {
    Bytes out;
    for (int y = 0; y < 38; ++y) {
        for (int x = 0; x < 80; x += 2) {
            out.push_back(static_cast<std::uint8_t>((texel(x, y) << 4) | texel(x + 1, y)));
        }
    }
    return out;
}

// RGBA 5-5-5-1 colours with the alpha bit set.
inline constexpr std::uint16_t red = 0xF801, green = 0x07C1, blue = 0x003F, yellow = 0xFFC1,
                               cyan = 0x07FF, magenta = 0xF83F, white = 0xFFFF;

}  // namespace viewtest
