/*
 * Decodes one mesh section into its models. The 32-byte section header holds the first 16-byte
 * model entry at +8, the offset of any further entries at +24, two kept bytes at +28 and +29, and
 * the model count minus one at +30; the further entries lie back to back. Each entry names a
 * 32-byte model header and a position. readModel reads that header's vertex, polygon, UV and
 * colour tables, checks each against the block, and adds their sizes to a running total shared by
 * all models. It then checks every polygon's corners against the decoded tables. Failures inside a
 * model go through failAt, and the rest through fail.
 */
#include "ksr/trackMeshSection.h"

#include <fmt/format.h>

#include "base/blockReader.h"

namespace ksr {

namespace {

// An entry is the model header's offset followed by three position words.
constexpr std::int64_t headerSize = 32, entrySize = 16, modelHeaderSize = 32;
// A vertex is 3 shorts, a polygon 32 bytes laid out as readPolygon reads them, a UV 2 shorts, and
// a colour 4 bytes.
constexpr std::int64_t vertexSize = 6, polygonSize = 32, uvSize = 4, colourSize = 4;

// Where the decoder is, so every failure names the section, the model and the offset.
struct Place {
    ByteView data;
    std::int32_t header;
    std::size_t model;
};

// Never returns, so callers read on only after their checks pass.
[[noreturn]] void failAt(const Place& at, const std::string& what) {
    fail(fmt::format("Mesh section at 0x{:x} (block of {} bytes), model {}: {}",
                     static_cast<std::uint32_t>(at.header), at.data.size(), at.model, what));
}

struct Table {
    std::int32_t offset = 0;
    std::int32_t count = 0;
};

// Reads the (offset, count) pair at model header + at; the count must not be negative and the
// whole table must lie in the block.
Table readTable(const Place& place, std::int32_t modelHeader, std::int32_t at, const char* what,
                std::int64_t elementSize) {
    Table table{readInt(place.data, modelHeader + at), readInt(place.data, modelHeader + at + 4)};
    // Unlike in collision sections, a negative count fails here rather than meaning empty;
    // readModel's resize relies on counts being non-negative.
    if (table.count < 0) {
        failAt(place, fmt::format("negative {} count {} at 0x{:x}", what, table.count,
                                  modelHeader + at + 4));
    }
    if (table.count > 0 && !BlockReader(place.data).holds(table.offset, table.count, elementSize)) {
        failAt(place,
               fmt::format("{} table of {} x {} bytes at 0x{:x} runs past the block's end", what,
                           table.count, elementSize, static_cast<std::uint32_t>(table.offset)));
    }
    return table;
}

std::int32_t element(const Table& table, std::int32_t i, std::int64_t elementSize) {
    return static_cast<std::int32_t>(table.offset + i * elementSize);
}

// Two ushorts at 0 and 2, four raw bytes at 4 to 7, then four vertex indices at 8, four UV indices
// at 16 and four colour indices at 24, two bytes each.
TrackMeshSection::Polygon readPolygon(ByteView data, std::int32_t p) {
    TrackMeshSection::Polygon polygon;
    polygon.unknown0 = readUshort(data, p);
    polygon.unknown1 = readUshort(data, p + 2);
    for (int k = 0; k < 4; ++k)
        polygon.unknown2[k] = data[p + 4 + k];
    for (int c = 0; c < 4; ++c) {
        polygon.vertexIndex[c] = readUshort(data, p + 8 + 2 * c);
        polygon.uvIndex[c] = readUshort(data, p + 16 + 2 * c);
        polygon.colourIndex[c] = readUshort(data, p + 24 + 2 * c);
    }
    return polygon;
}

// Every corner in use must name a vertex and a colour of its model; the fourth corner of a
// triangle is not in use. UV indices are kept but never followed, so they are not checked.
void checkCorners(const Place& place, const TrackMeshSection::ModelInfo& model, std::size_t index,
                  std::int32_t offset) {
    const auto& polygon = model.polygons[index];
    // 0xFFFF in the last vertex slot marks a triangle, so that corner's vertex and colour indices
    // go unchecked.
    const int corners = polygon.vertexIndex[3] == 0xFFFF ? 3 : 4;
    for (int c = 0; c < corners; ++c) {
        if (polygon.vertexIndex[c] >= model.vertices.size()) {
            failAt(place,
                   fmt::format("polygon {} at 0x{:x}, corner {}: vertex index {} is past "
                               "the model's {} vertices",
                               index, offset, c, polygon.vertexIndex[c], model.vertices.size()));
        }
        if (polygon.colourIndex[c] >= model.colours.size()) {
            failAt(place,
                   fmt::format("polygon {} at 0x{:x}, corner {}: colour index {} is past "
                               "the model's {} colours",
                               index, offset, c, polygon.colourIndex[c], model.colours.size()));
        }
    }
}

// Entries may share one model header, so a small block could ask for many copies of a large
// table. No N64 track comes near this much decoded data (the console has 8 MiB of memory).
constexpr std::int64_t maxSectionTableBytes = std::int64_t{64} << 20;

TrackMeshSection::ModelInfo readModel(const Place& place, std::int32_t entry,
                                      std::int64_t& tableBytes) {
    // The entry's first word is the model header's offset; the entry lies in the section header or
    // in the range the constructor checked.
    const std::int32_t m = readInt(place.data, entry);
    if (!BlockReader(place.data).holds(m, modelHeaderSize)) {
        failAt(place, fmt::format("model header at 0x{:x} ({} bytes, named by the entry at "
                                  "0x{:x}) lies outside the block",
                                  static_cast<std::uint32_t>(m), modelHeaderSize, entry));
    }
    const Table vertexTable = readTable(place, m, 0, "vertex", vertexSize);
    const Table polygonTable = readTable(place, m, 8, "polygon", polygonSize);
    const Table uvTable = readTable(place, m, 16, "UV", uvSize);
    const Table colourTable = readTable(place, m, 24, "colour", colourSize);
    // Counts are non-negative after readTable, so the total only grows: 100 vertices and 50
    // polygons add 600 + 1600 = 2200 bytes.
    tableBytes += std::int64_t{vertexTable.count} * vertexSize +
                  std::int64_t{polygonTable.count} * polygonSize +
                  std::int64_t{uvTable.count} * uvSize +
                  std::int64_t{colourTable.count} * colourSize;
    // Checked for each model before its vectors are resized, so no model that pushes the total
    // over the cap gets allocated.
    if (tableBytes > maxSectionTableBytes) {
        failAt(place, fmt::format("its models' tables add up to more than {} bytes at the entry "
                                  "at 0x{:x}",
                                  maxSectionTableBytes, entry));
    }

    TrackMeshSection::ModelInfo model;
    model.positionX = readInt(place.data, entry + 4);
    model.positionY = readInt(place.data, entry + 8);
    model.positionZ = readInt(place.data, entry + 12);
    // The vectors are sized first and filled by index, and checkCorners reads their sizes.
    model.vertices.resize(static_cast<std::size_t>(vertexTable.count));
    model.polygons.resize(static_cast<std::size_t>(polygonTable.count));
    model.uvs.resize(static_cast<std::size_t>(uvTable.count));
    model.colours.resize(static_cast<std::size_t>(colourTable.count));
    for (std::int32_t i = 0; i < vertexTable.count; ++i) {
        const std::int32_t p = element(vertexTable, i, vertexSize);
        model.vertices[i] = {readShort(place.data, p), readShort(place.data, p + 2),
                             readShort(place.data, p + 4)};
    }
    for (std::int32_t i = 0; i < polygonTable.count; ++i) {
        model.polygons[i] = readPolygon(place.data, element(polygonTable, i, polygonSize));
    }
    for (std::int32_t i = 0; i < uvTable.count; ++i) {
        const std::int32_t p = element(uvTable, i, uvSize);
        model.uvs[i] = {readShort(place.data, p), readShort(place.data, p + 2)};
    }
    for (std::int32_t i = 0; i < colourTable.count; ++i) {
        const std::int32_t p = element(colourTable, i, colourSize);
        model.colours[i] = {place.data[p], place.data[p + 1], place.data[p + 2], place.data[p + 3]};
    }
    // Corners are checked only after the vertex and colour tables are read, since the check needs
    // their sizes.
    for (std::size_t i = 0; i < model.polygons.size(); ++i) {
        checkCorners(place, model, i,
                     element(polygonTable, static_cast<std::int32_t>(i), polygonSize));
    }
    return model;
}

}  // namespace

TrackMeshSection::TrackMeshSection(ByteView data, std::int32_t headerOffset) {
    const std::int32_t h = headerOffset;
    const BlockReader block(data);
    if (!block.holds(h, headerSize)) {
        fail(
            fmt::format("Mesh section header at 0x{:x} ({} bytes) lies outside its block ({} "
                        "bytes)",
                        static_cast<std::uint32_t>(h), headerSize, data.size()));
    }
    headerByte28 = data[h + 28];
    headerByte29 = data[h + 29];
    // The byte holds one less than the model count, so a section has 1 to 256 models.
    const int modelCount = data[h + 30] + 1;
    // With no further entries the word is never followed, whatever it holds.
    const std::int32_t further = readInt(data, h + 24);
    // Further entries follow each other from the offset at h + 24: 3 models need 2 entries, 32
    // bytes, there.
    if (modelCount > 1 && !block.holds(further, modelCount - 1, entrySize)) {
        fail(
            fmt::format("Mesh section at 0x{:x} (block of {} bytes): {} further model entries of "
                        "{} bytes at 0x{:x} run past the block's end",
                        static_cast<std::uint32_t>(h), data.size(), modelCount - 1, entrySize,
                        static_cast<std::uint32_t>(further)));
    }
    models.reserve(static_cast<std::size_t>(modelCount));
    // The first entry lies inside the section header, which the check above already covers.
    std::int64_t entry = h + 8;
    std::int64_t next = further;
    // Shared across models, so the cap applies to the whole section.
    std::int64_t tableBytes = 0;
    // With 3 models the entries read are at h + 8, further and further + 16.
    for (int k = 0; k < modelCount; ++k) {
        models.push_back(readModel({data, h, static_cast<std::size_t>(k)},
                                   static_cast<std::int32_t>(entry), tableBytes));
        entry = next;
        next += entrySize;
    }
}

}  // namespace ksr
