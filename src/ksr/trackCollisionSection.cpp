/*
 * Decodes one collision section from a block. A 32-byte header at the given offset holds four
 * offset and count pairs, for the polygon, vertex, UnknownA and UnknownB tables. The constructor
 * checks the header, then each table's bounds through readTable, then the sum of all table sizes.
 * Only then does it reserve and read the elements, so no read or allocation rests on unchecked
 * values. The block is moved into data and kept.
 */
#include "ksr/trackCollisionSection.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/blockReader.h"

namespace ksr {

namespace {

// Four 8-byte pairs, offset then count, at header offsets 0, 8, 16 and 24.
constexpr std::int64_t headerSize = 32;
// Sizes match the read loops: a polygon is 4 ushorts and 2 bytes, a vertex 3 floats, 4 colour
// bytes and 2 shorts, an UnknownA 6 shorts, and an UnknownB one word.
constexpr std::int64_t polygonSize = 10, vertexSize = 20, unknownASize = 12, unknownBSize = 4;
// The tables may overlap, so a block could ask for four copies of itself. No N64 track comes
// near this much decoded data (the console has 8 MiB of memory).
constexpr std::int64_t maxSectionTableBytes = std::int64_t{64} << 20;

struct Table {
    std::int32_t offset = 0;
    std::int32_t count = 0;  // zero or less: an empty table
};

// Reads the (offset, count) pair at header + at and checks that the whole table lies in the block.
Table readTable(ByteView data, std::int32_t header, std::int32_t at, const char* what,
                std::int64_t elementSize) {
    // The constructor checks the header's bounds before any call, so both words lie inside the
    // block.
    Table table{readInt(data, header + at), readInt(data, header + at + 4)};
    // A count of zero or less skips the bounds check, so its offset may hold anything.
    if (table.count <= 0) return table;
    // Checks count times elementSize bytes from the offset: 3 vertices at 0x100 need bytes 0x100
    // to 0x13B.
    if (!BlockReader(data).holds(table.offset, table.count, elementSize)) {
        fail(
            fmt::format("Collision section at 0x{:x}: {} table of {} x {} bytes at 0x{:x} runs "
                        "past the end of its block ({} bytes)",
                        header, what, table.count, elementSize,
                        static_cast<std::uint32_t>(table.offset), data.size()));
    }
    return table;
}

std::int32_t element(const Table& table, std::int32_t i, std::int64_t elementSize) {
    // The offset of element i, which readTable's check keeps inside the block for i below the
    // count.
    return static_cast<std::int32_t>(table.offset + i * elementSize);
}

}  // namespace

TrackCollisionSection::TrackCollisionSection(Bytes block, std::int32_t headerOffset)
    : data(std::move(block)) {
    const std::int32_t h = headerOffset;
    if (!BlockReader(data).holds(h, headerSize)) {
        fail(
            fmt::format("Collision section header at 0x{:x} ({} bytes) lies outside its block "
                        "({} bytes)",
                        static_cast<std::uint32_t>(h), headerSize, data.size()));
    }
    const Table polygonTable = readTable(data, h, 0, "polygon", polygonSize);
    const Table vertexTable = readTable(data, h, 8, "vertex", vertexSize);
    const Table aTable = readTable(data, h, 16, "UnknownA", unknownASize);
    const Table bTable = readTable(data, h, 24, "UnknownB", unknownBSize);
    auto bytesOf = [](const Table& table, std::int64_t elementSize) {
        // A negative count contributes zero bytes, like an empty table.
        return std::max(table.count, 0) * elementSize;
    };
    const std::int64_t tableBytes = bytesOf(polygonTable, polygonSize) +
                                    bytesOf(vertexTable, vertexSize) +
                                    bytesOf(aTable, unknownASize) + bytesOf(bTable, unknownBSize);
    // Tables are bounds-checked one by one, so overlapping tables pass that test; this total
    // bounds how large the decoded vectors can grow.
    if (tableBytes > maxSectionTableBytes) {
        fail(
            fmt::format("Collision section at 0x{:x}: its four tables add up to {} bytes, more "
                        "than {} bytes",
                        h, tableBytes, maxSectionTableBytes));
    }
    // Reserving only after the cap keeps a large count from requesting a huge allocation.
    polygons.reserve(static_cast<std::size_t>(std::max(polygonTable.count, 0)));
    vertices.reserve(static_cast<std::size_t>(std::max(vertexTable.count, 0)));
    unknownA.reserve(static_cast<std::size_t>(std::max(aTable.count, 0)));
    unknownB.reserve(static_cast<std::size_t>(std::max(bTable.count, 0)));
    for (std::int32_t i = 0; i < polygonTable.count; ++i) {
        const std::int32_t p = element(polygonTable, i, polygonSize);
        Polygon& polygon = polygons.emplace_back();
        for (int c = 0; c < 4; ++c)
            polygon.vertexIndex[c] = readUshort(data, p + 2 * c);
        // Bytes 8 and 9 of each polygon are kept raw.
        polygon.unknown = {data[p + 8], data[p + 9]};
    }
    for (std::int32_t i = 0; i < vertexTable.count; ++i) {
        const std::int32_t p = element(vertexTable, i, vertexSize);
        Vertex& vertex = vertices.emplace_back();
        vertex.x = readFloat(data, p);
        vertex.y = readFloat(data, p + 4);
        vertex.z = readFloat(data, p + 8);
        // The byte after blue is not an alpha: collision colours are always opaque.
        vertex.colour = {data[p + 12], data[p + 13], data[p + 14], 255};
        vertex.unknown0 = readShort(data, p + 16);
        vertex.unknown1 = readShort(data, p + 18);
    }
    for (std::int32_t i = 0; i < aTable.count; ++i) {
        const std::int32_t p = element(aTable, i, unknownASize);
        UnknownA& record = unknownA.emplace_back();
        for (int k = 0; k < 6; ++k)
            record.values[k] = readShort(data, p + 2 * k);
    }
    for (std::int32_t i = 0; i < bTable.count; ++i) {
        // Each UnknownB is a single unsigned word read at its element offset.
        unknownB.push_back({readUint(data, element(bTable, i, unknownBSize))});
    }
}

}  // namespace ksr
