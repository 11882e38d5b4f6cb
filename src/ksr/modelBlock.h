// The car model block as the game reads it: where each header field, table and record lies, and
// the display-list words that describe a texture. The decoder, the encoder, the renderer and the
// importer take the layout from here, so it is written down once. Every value in the block is
// big-endian, and every offset stored in it counts from the block's first byte.
#pragma once

#include <cstdint>

#include "ksr/car.h"

namespace ksr::modelBlock {

// Header: the first 244 bytes. Fields not named here are written as zero and read by nobody.
inline constexpr std::int32_t endWordOffsetAt = 0;  // holds modelTableEndAt
inline constexpr std::int32_t headerFloat8At = 8;
inline constexpr std::int32_t headerFloat12At = 12;
inline constexpr std::int32_t wheelOriginsAt = 20;  // 4 origins, each 3 floats stored (z, x, y)
inline constexpr std::int32_t lightOriginsAt = 68;
inline constexpr std::int32_t originBytes = 12;
inline constexpr std::int32_t paletteOffsetsAt = 124;  // 8 words: where each palette lies
inline constexpr std::int32_t slotTableAt = 0xA0;      // 160: offset of the texture slot table
inline constexpr std::int32_t slotCountAt = 168;
inline constexpr std::int32_t displayListTableAt = 0xB4;  // 180: offset of the display-list table
inline constexpr std::int32_t textureCountAt = 0xB8;      // 184: entries of that table
inline constexpr std::int32_t secondCopyTableAt = 200;
inline constexpr std::int32_t firstCopyTableAt = 220;
inline constexpr std::int32_t slotCountAgainAt = 236;
// Words that hold 4 in the game's blocks; nobody reads them.
inline constexpr std::int32_t wordsHoldingFour[] = {208, 224, 240};
inline constexpr std::int32_t headerBytes = 244;

// Model table: 16-byte slots whose first word is a model descriptor's offset; the first slot
// holding 0 ends the table, and the word after the last slot always holds 0.
inline constexpr std::int32_t modelTableAt = 0xF4;  // 244
inline constexpr std::int32_t slotBytes = 16;
inline constexpr std::int32_t modelTableSlots = 42;
inline constexpr std::int32_t modelTableEndAt = modelTableAt + modelTableSlots * slotBytes;  // 916
inline constexpr std::int32_t modelTableBytes = modelTableSlots * slotBytes + 4;
// Each section of the wheel mesh fills this many consecutive slots with one descriptor.
inline constexpr int wheelSlotsPerSection = 4;

// Palette area: 8 palettes of 16 colours.
inline constexpr std::int32_t paletteAreaAt = 920;
inline constexpr std::int32_t paletteBytes = 32;
inline constexpr int paletteCount = 8;
inline constexpr std::int32_t paletteAreaBytes = paletteCount * paletteBytes;
// The palette area is laid out as a paint set is.
static_assert(paletteAreaBytes == paletteSetBytes);

// Texture area: the textures back to back, where their display lists point.
inline constexpr std::int32_t textureAreaAt = 1176;

static_assert(modelTableAt == headerBytes);
static_assert(modelTableAt + modelTableBytes == paletteAreaAt);
static_assert(paletteAreaAt + paletteAreaBytes == textureAreaAt);

// Texture slots: slots 0 to 29 serve the sections of mesh 0 (slot k section k), the wheel slots
// follow. A car built by the importer has four wheel slots.
inline constexpr int firstWheelSlot = 30;
inline constexpr int importedSlotCount = firstWheelSlot + 4;

// The tables after the texture area, and each mesh's vertex and normal arrays, start on a
// multiple of 8; each mesh's polygon arrays on a multiple of 16.
inline constexpr std::uint32_t tableAlignment = 8;
inline constexpr std::uint32_t polygonArrayAlignment = 16;

// A texture display list: four N64 display-list commands of 8 bytes.
namespace displayList {
inline constexpr std::int32_t bytes = 32;
inline constexpr std::int32_t setTextureImageAt = 0;
inline constexpr std::int32_t addressAt = 4;  // where the texture lies in the model block
inline constexpr std::int32_t loadSyncAt = 8;
inline constexpr std::int32_t loadBlockAt = 16;
inline constexpr std::int32_t loadWordAt = 20;
inline constexpr std::int32_t endAt = 24;
// The next display list's address: the end of a texture the load word cannot describe.
inline constexpr std::int32_t nextAddressAt = bytes + addressAt;
inline constexpr std::uint32_t setTextureImage = 0xFD100000;
inline constexpr std::uint32_t loadSync = 0xE6000000;
inline constexpr std::uint32_t loadBlock = 0xF3000000;
inline constexpr std::uint32_t end = 0xDF000000;
inline constexpr std::uint32_t loadWordOf1520Bytes = 0x072F7000;
inline constexpr std::uint32_t loadWordOf8Bytes = 0x07003000;
}  // namespace displayList

// A texture's length in bytes by the load word of its display list.
constexpr std::int64_t textureLength(std::uint32_t loadWord) {
    return (static_cast<std::int64_t>((loadWord >> 12) & 0xFFF) + 1) * 2;
}
static_assert(textureLength(displayList::loadWordOf1520Bytes) == 1520);
static_assert(textureLength(displayList::loadWordOf8Bytes) == 8);

// The display lists of the last textures are copied after the display-list table, and two copy
// tables name the copies; nobody reads them, the game's own blocks have them.
inline constexpr int copiedDisplayLists = 4;
inline constexpr std::int32_t copyTableBytes = 4 * copiedDisplayLists;

// A model descriptor: one section of a mesh. All sections of a mesh share its vertex array.
namespace descriptor {
inline constexpr std::int32_t bytes = 48;
inline constexpr std::int32_t vertexArrayAt = 0;
inline constexpr std::int32_t vertexCountAt = 4;
inline constexpr std::int32_t polygonArrayAt = 8;
inline constexpr std::int32_t polygonCountAt = 12;
inline constexpr std::int32_t polygonBaseAt = 16;
inline constexpr std::int32_t wheelPolygonBaseAt = 24;  // the wheel mesh only, with the flag
inline constexpr std::int32_t wheelFlagAt = 28;
inline constexpr std::int32_t normalArrayAt = 32;  // mesh 0 only
inline constexpr std::int32_t normalCountAt = 36;
}  // namespace descriptor

// A polygon: 32 bytes.
namespace polygon {
inline constexpr std::int32_t bytes = 32;
inline constexpr std::int32_t firstWordAt = 0;
inline constexpr std::int32_t secondWordAt = 4;
inline constexpr std::int32_t vertexIndicesAt = 8;   // 4 x u16; 0xFFFF in the fourth: a triangle
inline constexpr std::int32_t uvsAt = 16;            // 4 x (s8 u, s8 v), in texels
inline constexpr std::int32_t normalIndicesAt = 24;  // 4 x u16, mesh 0 only
inline constexpr std::uint16_t noVertex = 0xFFFF;
// The words the game's polygons start with: mesh 0's name their section in the top byte.
inline constexpr std::uint32_t bodyFirstWord = 0x21;
inline constexpr std::uint32_t otherSecondWord = 0x12000000;
}  // namespace polygon

// Vertices are 3 x s16 and normals 3 x s8, each stored (z, x, y).
inline constexpr std::int32_t vertexBytes = 6;
inline constexpr std::int32_t normalBytes = 3;

inline constexpr int bodyMesh = 0;
inline constexpr int wheelMesh = 1;
// The stored vertex count of every mesh is 5 more than it holds; mesh 0 carries the 5 as zero
// vertices after its own.
inline constexpr std::int32_t extraVertices = 5;
// The wheel mesh's polygon base starts with this word.
inline constexpr std::uint32_t wheelBaseWord = 0x000000FF;

// The three low-detail bodies: sections of mesh 0 whose polygons use mesh 0's vertices.
inline constexpr PartNames firstLoD = PartNames::LoD1;
inline constexpr PartNames lastLoD = PartNames::LoD3;
inline constexpr int firstLoDSection = static_cast<int>(firstLoD);
inline constexpr int lastLoDSection = static_cast<int>(lastLoD);
static_assert(lastLoDSection + 1 == partNameCount);

}  // namespace ksr::modelBlock
