#include "ksr/trackCollisionSection.h"

#include <fmt/format.h>

#include "base/blockReader.h"

namespace ksr {

namespace {

constexpr std::int64_t headerSize = 32;
constexpr std::int64_t polygonSize = 10, vertexSize = 20, unknownASize = 12, unknownBSize = 4;

struct Table {
    std::int32_t offset = 0;
    std::int32_t count = 0;  // zero or less: an empty table
};

// Reads the (offset, count) pair at header + at and checks that the whole table lies in the block.
Table readTable(ByteView data, std::int32_t header, std::int32_t at, const char* what,
                std::int64_t elementSize) {
    Table table{readInt(data, header + at), readInt(data, header + at + 4)};
    if (table.count <= 0) return table;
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
    for (std::int32_t i = 0; i < polygonTable.count; ++i) {
        const std::int32_t p = element(polygonTable, i, polygonSize);
        Polygon& polygon = polygons.emplace_back();
        for (int c = 0; c < 4; ++c)
            polygon.vertexIndex[c] = readUshort(data, p + 2 * c);
        polygon.unknown = {data[p + 8], data[p + 9]};
    }
    const Table vertexTable = readTable(data, h, 8, "vertex", vertexSize);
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
    const Table aTable = readTable(data, h, 16, "UnknownA", unknownASize);
    for (std::int32_t i = 0; i < aTable.count; ++i) {
        const std::int32_t p = element(aTable, i, unknownASize);
        UnknownA& record = unknownA.emplace_back();
        for (int k = 0; k < 6; ++k)
            record.values[k] = readShort(data, p + 2 * k);
    }
    const Table bTable = readTable(data, h, 24, "UnknownB", unknownBSize);
    for (std::int32_t i = 0; i < bTable.count; ++i) {
        unknownB.push_back({readUint(data, element(bTable, i, unknownBSize))});
    }
}

}  // namespace ksr
