// Track data written byte by byte from the game's formats: mesh section blocks, collision section
// blocks, primary blocks with their variation tables, and the ROM blob of a whole track.
// Nothing here uses the program's own code.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "support/romBuilder.h"

namespace fixture {

struct MeshPolygon {
    std::uint16_t unknown0 = 0, unknown1 = 0;
    std::array<std::uint8_t, 4> unknown2{};
    std::array<std::uint16_t, 4> vertexIndex{}, uvIndex{}, colourIndex{};
};

// One mesh model header's tables.
struct MeshModel {
    std::vector<std::array<std::int16_t, 3>> vertices;  // stored x, y, z
    std::vector<MeshPolygon> polygons;
    std::vector<std::array<std::int16_t, 2>> uvs;
    std::vector<std::array<std::uint8_t, 4>> colours;  // r, g, b, a
};

// One mesh model entry: which model header it names and its three placement words.
struct MeshEntry {
    std::size_t model = 0;
    std::int32_t x = 0, y = 0, z = 0;
};

struct MeshSection {
    std::vector<MeshModel> models;   // each written once, as one model header and its tables
    std::vector<MeshEntry> entries;  // 1 to 256; the first lies inside the section header
    std::uint8_t byte28 = 0, byte29 = 0;
    std::uint32_t headerOffset = 0;  // filler bytes before the header
    // Stored at header + 24 in place of the offset of the further entries.
    std::optional<std::uint32_t> furtherEntriesWord;
};

// A mesh section block and where its parts lie.
struct MeshBlock {
    Bytes bytes;
    std::uint32_t header = 0;
    std::uint32_t furtherEntries = 0;
    std::vector<std::uint32_t> modelHeaders;  // per model of MeshSection::models
};

// Layout: filler, header, further entries, model headers, then per model its vertex, polygon,
// UV and colour tables back to back.
MeshBlock meshBlock(const MeshSection& section);

struct CollisionPolygon {
    std::array<std::uint16_t, 4> vertexIndex{};
    std::array<std::uint8_t, 2> unknown{};
};

struct CollisionVertex {
    float x = 0, y = 0, z = 0;
    std::array<std::uint8_t, 4> bytes12to15{};  // r, g, b and a byte the game does not use
    std::int16_t unknown0 = 0, unknown1 = 0;
};

struct CollisionSection {
    std::vector<CollisionPolygon> polygons;
    std::vector<CollisionVertex> vertices;
    std::vector<std::array<std::int16_t, 6>> unknownA;
    std::vector<std::uint32_t> unknownB;
    std::uint32_t headerOffset = 0;  // filler bytes before the header
};

// A collision section block; tables[k] is the offset of table k (polygons, vertices, A, B).
struct CollisionBlock {
    Bytes bytes;
    std::uint32_t header = 0;
    std::array<std::uint32_t, 4> tables{};
};

// Layout: filler, header, then the four tables back to back.
CollisionBlock collisionBlock(const CollisionSection& section);

// One inflated section block and the header offset its descriptor gives.
struct SectionBlock {
    Bytes bytes;
    std::uint32_t header = 0;
};

// What a track is built from: its section blocks and the sections each variation lists.
struct TrackContent {
    // The descriptor tables, in descriptor order; each block becomes one section chain.
    std::vector<SectionBlock> collisionSections, meshSections;
    // Per variation, the descriptor indices its record lists, in list order.
    std::vector<std::vector<std::int16_t>> collisionVariations, meshVariations;
    std::size_t primaryLength = 0;  // zero bytes pad the primary block up to this length
};

// Where the tables of a primary block lie.
struct PrimaryLayout {
    std::uint32_t collisionVariationTable = 0, meshVariationTable = 0;
    std::uint32_t collisionDescriptors = 0, meshDescriptors = 0;
    std::vector<std::uint32_t> collisionRecords, meshRecords, collisionLists, meshLists;
};

struct TrackParts {
    Bytes primary;  // the inflated primary block
    PrimaryLayout layout;
    Bytes sectionChains;  // collision chains, then mesh chains, in descriptor order
};

// Primary layout: 0x68-byte header, then collision variation table, records, index lists and
// descriptors, then the same for meshes, then the padding. Chain offsets count from the end of
// the primary chain.
TrackParts trackParts(const TrackContent& spec);

// A chain that inflates to mib MiB: one zlib stream per MiB, the first starting with head, zeros
// after it. About 1 KB of ROM per MiB, however much it inflates to.
Bytes zeroChain(std::size_t mib, const Bytes& head = {});
// Appends chain to the section chains and points descriptor d of the descriptor table at
// descriptors (PrimaryLayout::collisionDescriptors or meshDescriptors) at it.
void pointDescriptorAt(TrackParts& parts, std::uint32_t descriptors, std::size_t d,
                       const Bytes& chain);

// The primary block's chain followed by the section chains.
RomTrack romTrack(const std::string& name, const Bytes& primary, const Bytes& sectionChains);
inline RomTrack romTrack(const std::string& name, const TrackParts& parts) {
    return romTrack(name, parts.primary, parts.sectionChains);
}

}  // namespace fixture
