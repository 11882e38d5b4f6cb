// Game-style car model and texture blocks, written byte by byte from the block layout tables and
// independent of the program's encoder. A GameCar describes what goes where; gameBlocks lays it
// out the way the game does (header, model table, palette area, texture area, display lists,
// slot table, display-list table, then vertex, normal and polygon arrays and descriptors).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/romBuilder.h"

namespace fixture {

inline constexpr std::size_t gameTextureBytes = 1520;  // 80 x 38 texels of 4 bits

struct GamePolygon {
    std::array<std::uint16_t, 4> vertices{};  // 0xFFFF in the fourth: a triangle
    std::array<std::int8_t, 8> uv{};          // u0, v0, u1, v1, ...
    std::array<std::uint16_t, 4> normals{};
};

// Vectors are given as (x, y, z) and stored as (z, x, y).
using Vertex = std::array<std::int16_t, 3>;
using Normal = std::array<std::int8_t, 3>;

struct GameDescriptor {
    int vertexArray = -1;  // -1: an empty entry, whose first word is its own offset
    int normalArray = -1;  // -1: no normals
    std::vector<GamePolygon> polygons;
};

struct GamePalette {
    std::uint32_t offset;  // in the model block
    std::array<std::uint16_t, 16> colours;
};

struct GameCar {
    float headerFloat8 = 0.5f;
    float headerFloat12 = 0.6f;
    std::array<std::array<float, 3>, 4> wheelOrigins{};  // (x, y, z)
    std::array<std::array<float, 3>, 4> lightOrigins{};
    std::array<std::uint32_t, 8> paletteOffsets{920, 952, 984, 1016, 1048, 1080, 1112, 1144};
    std::vector<GamePalette> palettes;
    std::vector<Bytes> textures;       // plain row order; 1520-byte ones are stored interleaved
    std::vector<std::uint32_t> slots;  // texture index shown by each slot
    std::vector<std::vector<Vertex>> vertexArrays;
    std::vector<std::vector<Normal>> normalArrays;
    std::vector<GameDescriptor> descriptors;
    std::vector<int> modelTable;  // descriptor index per slot (at most 42); a zero word follows
    std::array<float, 40> settings{};
    std::array<std::array<std::uint16_t, 128>, 3> paletteSets{};  // paint set, colour 16p + c
};

struct GameBlocks {
    Bytes model;
    Bytes textures;
    std::uint32_t slotTable = 0;
    std::uint32_t displayListTable = 0;
    std::vector<std::uint32_t> displayLists;       // per texture
    std::vector<std::uint32_t> descriptorOffsets;  // per descriptor
    std::vector<std::uint32_t> vertexArrayOffsets;
};

GameBlocks gameBlocks(const GameCar& car);
// The car as the ROM holds it: both chains, the three palette sets and the settings record.
RomCar romCar(const GameCar& car, const std::string& name);

// The odd-row interleave of a 1520-byte texture (40 bytes per row, 38 rows); its own inverse.
Bytes interleaved(const Bytes& texture);
// A 1520-byte texture with a pattern that depends on seed.
Bytes patternTexture(int seed);

// A small car from the game: five textures (the second an 8-byte one), six slots, a body of two
// sections with normals, a skipped empty entry, a wheel in four slots naming one descriptor and
// with normals of its own, a third mesh, three named palettes, a model table of 8 slots.
GameCar typicalGameCar();
// A car of the game's size: 36 textures, 34 slots, about 1500 vertices.
GameCar gameSizedCar();

}  // namespace fixture
