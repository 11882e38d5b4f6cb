// The car encoder: the model block, texture block, settings record, palette sets and chains of a
// car, in the layout the game reads. Input outside that layout is refused before anything changes.
#include <unordered_map>

#include <fmt/format.h>

#include "ksr/car.h"
#include "ksr/modelBlock.h"
#include "ksr/zlibChain.h"

namespace ksr {

namespace {

namespace mb = modelBlock;
namespace dl = modelBlock::displayList;
namespace md = modelBlock::descriptor;
namespace mp = modelBlock::polygon;

constexpr std::size_t modelTableSlots = mb::modelTableSlots;
constexpr std::size_t maxTextures = 255;  // the texture count word keeps 8 bits
constexpr std::size_t minTextures = mb::copiedDisplayLists;
constexpr std::size_t placeholderBytes = mb::textureLength(dl::loadWordOf8Bytes);
constexpr std::size_t maxVertices = 0xFFFF;
constexpr std::uint16_t noVertex = mp::noVertex;

void appendZeros(Bytes& out, std::size_t count) {
    out.insert(out.end(), count, 0);
}

// Room for a record of bytes at the end of out; returns where it starts.
std::size_t appendRecord(Bytes& out, std::int32_t bytes) {
    const std::size_t at = out.size();
    appendZeros(out, static_cast<std::size_t>(bytes));
    return at;
}

void storeU16(Bytes& out, std::size_t at, std::uint16_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

void storeFloat(Bytes& out, std::size_t at, float value) {
    storeU32(out, static_cast<std::int64_t>(at), std::bit_cast<std::uint32_t>(value));
}

// A vector in the stored order (z, x, y).
void storeVector(Bytes& out, std::size_t at, glm::vec3 v) {
    storeFloat(out, at, v.z);
    storeFloat(out, at + 4, v.x);
    storeFloat(out, at + 8, v.y);
}

// Stores value at the offset in out, given as a record's start plus a field's place in it.
void store(Bytes& out, std::size_t record, std::int32_t field, std::uint32_t value) {
    storeU32(out, static_cast<std::int64_t>(record) + field, value);
}

// Every vertex index names a vertex of its mesh; 0xFFFF in the fourth makes a triangle.
void checkVertexIndices(const Car::Model& mesh, int m) {
    if (mesh.vertices.size() > maxVertices) {
        fail(fmt::format("Mesh {} has {} vertices; a mesh holds at most {}", m,
                         mesh.vertices.size(), maxVertices));
    }
    for (std::size_t s = 0; s < mesh.sections.size(); ++s) {
        const auto& polygons = mesh.sections[s].polygons;
        for (std::size_t q = 0; q < polygons.size(); ++q) {
            for (int t = 0; t < 4; ++t) {
                const std::uint16_t index = polygons[q].vertexIndex[t];
                if (t == 3 && index == noVertex) continue;
                if (index >= mesh.vertices.size()) {
                    fail(
                        fmt::format("Mesh {} section {} polygon {}: vertex index {} is not below "
                                    "the mesh's vertex count {}",
                                    m, s, q, index, mesh.vertices.size()));
                }
            }
        }
    }
}

// The format's limits on textures, slots and meshes.
void checkEncodable(const Car& car) {
    const std::size_t n = car.textures.size();
    if (n > maxTextures) {
        fail(fmt::format("The car has {} textures; the texture count field holds at most {}", n,
                         maxTextures));
    }
    if (n < minTextures) {
        fail(fmt::format("The car has {} textures; the display-list copies need at least {}", n,
                         minTextures));
    }
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t length = car.textures[j].size();
        if (length != textureBytes && length != placeholderBytes) {
            fail(fmt::format("Texture {} is {} bytes; a texture is {} or {} bytes", j, length,
                             textureBytes, placeholderBytes));
        }
    }
    if (car.textures.back().size() != textureBytes) {
        fail(fmt::format("The last texture ({}) is {} bytes; the last texture must be {} bytes",
                         n - 1, car.textures.back().size(), textureBytes));
    }
    for (std::size_t k = 0; k < car.textureSlots.size(); ++k) {
        if (car.textureSlots[k] >= n) {
            fail(fmt::format("Texture slot {} names texture {}; the car has {} textures", k,
                             car.textureSlots[k], n));
        }
    }
    const std::size_t slots =
        car.models[0].sections.size() + 4 * car.models[1].sections.size() + (modelCountMax - 2);
    if (slots > modelTableSlots) {
        fail(
            fmt::format("The meshes need {} model-table slots ({} body sections, {} wheel "
                        "sections four times, one for each of meshes 2 to {}); the table has {}",
                        slots, car.models[0].sections.size(), car.models[1].sections.size(),
                        modelCountMax - 1, modelTableSlots));
    }
    for (int m = 0; m < modelCountMax; ++m)
        checkVertexIndices(car.models[m], m);
}

// Key of a vertex for the duplicate search: its three components side by side.
std::uint64_t vertexKey(glm::i16vec3 v) {
    return (std::uint64_t{static_cast<std::uint16_t>(v.x)} << 32) |
           (std::uint64_t{static_cast<std::uint16_t>(v.y)} << 16) |
           std::uint64_t{static_cast<std::uint16_t>(v.z)};
}

void removeDuplicates(Car::Model& mesh) {
    std::vector<std::uint16_t> map(mesh.vertices.size());
    std::unordered_map<std::uint64_t, std::uint16_t> firstIndex;
    firstIndex.reserve(mesh.vertices.size());
    std::vector<glm::i16vec3> kept;
    kept.reserve(mesh.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto [at, added] = firstIndex.try_emplace(vertexKey(mesh.vertices[i]),
                                                        static_cast<std::uint16_t>(kept.size()));
        if (added) kept.push_back(mesh.vertices[i]);
        map[i] = at->second;
    }
    mesh.vertices = std::move(kept);
    for (auto& section : mesh.sections) {
        for (auto& polygon : section.polygons) {
            for (auto& index : polygon.vertexIndex) {
                if (index != noVertex) index = map[index];
            }
        }
    }
}

// The texture display list of a texture at address in the model block.
void appendDisplayList(Bytes& out, std::uint32_t address, std::size_t length) {
    const std::size_t list = appendRecord(out, dl::bytes);
    store(out, list, dl::setTextureImageAt, dl::setTextureImage);
    store(out, list, dl::addressAt, address);
    store(out, list, dl::loadSyncAt, dl::loadSync);
    store(out, list, dl::loadBlockAt, dl::loadBlock);
    store(out, list, dl::loadWordAt,
          length == textureBytes ? dl::loadWordOf1520Bytes : dl::loadWordOf8Bytes);
    store(out, list, dl::endAt, dl::end);
}

void appendPolygon(Bytes& out, const Car::Polygon& polygon, int m, std::size_t s) {
    const bool body = m == mb::bodyMesh;
    const std::size_t at = appendRecord(out, mp::bytes);
    store(out, at, mp::firstWordAt, body ? mp::bodyFirstWord : 0);
    store(out, at, mp::secondWordAt,
          body ? static_cast<std::uint32_t>(s & 0xFF) << 24 : mp::otherSecondWord);
    for (std::size_t t = 0; t < 4; ++t) {
        storeU16(out, at + mp::vertexIndicesAt + 2 * t, polygon.vertexIndex[t]);
        out[at + mp::uvsAt + 2 * t] = static_cast<std::uint8_t>(polygon.uv[t].x);
        out[at + mp::uvsAt + 2 * t + 1] = static_cast<std::uint8_t>(polygon.uv[t].y);
        if (body) storeU16(out, at + mp::normalIndicesAt + 2 * t, polygon.normalIndex[t]);
    }
}

// Where the texture tables go, which the header names before they are written: the slot table
// and the display-list table after the texture area and one display list per texture, the two
// copy tables after those tables and the copied display lists.
struct TableLayout {
    std::uint32_t textureCount;
    std::uint32_t slotCount;
    std::uint32_t textureAreaBytes;
    std::uint32_t slotTableAt;
    std::uint32_t displayListTableAt;
    std::uint32_t firstCopyTableAt;
};

TableLayout tableLayout(const Car& car) {
    TableLayout layout{};
    layout.textureCount = static_cast<std::uint32_t>(car.textures.size());
    layout.slotCount = static_cast<std::uint32_t>(car.textureSlots.size());
    layout.textureAreaBytes = car.totalTextureBytes();
    layout.slotTableAt =
        mb::textureAreaAt + layout.textureAreaBytes + dl::bytes * layout.textureCount;
    layout.displayListTableAt = layout.slotTableAt + 4 * layout.slotCount;
    layout.firstCopyTableAt = roundUp(
        layout.displayListTableAt + 4 * layout.textureCount + dl::bytes * mb::copiedDisplayLists,
        mb::tableAlignment);
    return layout;
}

// The header, model table, palette area and texture area, as zeros but for the header's fields:
// the model table is filled as the meshes are written, the texture area by the renderer.
void writeHeader(Bytes& out, const Car& car, const TableLayout& layout) {
    out.assign(mb::textureAreaAt + layout.textureAreaBytes, 0);
    storeU32(out, mb::endWordOffsetAt, mb::modelTableEndAt);
    storeFloat(out, mb::headerFloat8At, car.headerFloat8);
    storeFloat(out, mb::headerFloat12At, car.headerFloat12);
    for (std::size_t i = 0; i < 4; ++i) {
        storeVector(out, mb::wheelOriginsAt + mb::originBytes * i, car.wheelOrigins[i]);
        storeVector(out, mb::lightOriginsAt + mb::originBytes * i, car.lightOrigins[i]);
    }
    for (std::uint32_t k = 0; k < mb::paletteCount; ++k)
        storeU32(out, mb::paletteOffsetsAt + 4 * k, mb::paletteAreaAt + mb::paletteBytes * k);
    storeU32(out, mb::slotTableAt, layout.slotTableAt);
    storeU32(out, mb::slotCountAt, layout.slotCount);
    storeU32(out, mb::displayListTableAt, layout.displayListTableAt);
    storeU32(out, mb::textureCountAt, layout.textureCount & 0xFF);
    storeU32(out, mb::secondCopyTableAt, layout.firstCopyTableAt + mb::copyTableBytes);
    storeU32(out, mb::firstCopyTableAt, layout.firstCopyTableAt);
    storeU32(out, mb::slotCountAgainAt, layout.slotCount);
    for (std::int32_t at : mb::wordsHoldingFour)
        storeU32(out, at, 4);
    padTo(out, mb::tableAlignment);
}

// One display list per texture, the slot and display-list tables, then the copies of the last
// display lists and the two copy tables that name them. The textures themselves go to the
// texture block, odd rows' words swapped as the game stores them.
void writeTextureTables(Bytes& out, Bytes& texturesBlock, const std::vector<Bytes>& textures,
                        const std::vector<std::uint32_t>& slots) {
    const auto count = static_cast<std::uint32_t>(textures.size());
    std::vector<std::uint32_t> lists(count);
    std::uint32_t address = mb::textureAreaAt;
    for (std::uint32_t j = 0; j < count; ++j) {
        lists[j] = static_cast<std::uint32_t>(out.size());
        appendDisplayList(out, address, textures[j].size());
        address += static_cast<std::uint32_t>(textures[j].size());
        Bytes stored = textures[j];
        if (stored.size() == textureBytes) swapOddRowWords(stored, textureWidth / 2, textureHeight);
        texturesBlock.insert(texturesBlock.end(), stored.begin(), stored.end());
    }
    for (auto slot : slots)
        appendU32(out, lists[slot]);
    for (auto list : lists)
        appendU32(out, list);
    padTo(out, mb::tableAlignment);

    const std::uint32_t firstCopied = count - mb::copiedDisplayLists;
    for (std::uint32_t i = firstCopied; i < count; ++i) {
        const Bytes copy(out.begin() + lists[i], out.begin() + lists[i] + dl::bytes);
        lists[i] = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), copy.begin(), copy.end());
    }
    for (int table = 0; table < 2; ++table) {
        for (std::uint32_t i = firstCopied; i < count; ++i)
            appendU32(out, lists[i]);
    }
}

// Where one mesh's arrays start in the model block; its sections' descriptors name them.
struct MeshArrays {
    std::uint32_t vertices = 0;
    std::uint32_t normals = 0;  // the body's only
    std::uint32_t polygonBase = 0;
};

MeshArrays writeMeshArrays(Bytes& out, const Car::Model& mesh, int m) {
    const bool body = m == mb::bodyMesh;
    MeshArrays arrays;
    arrays.vertices = static_cast<std::uint32_t>(out.size());
    for (const auto& vertex : mesh.vertices) {
        appendU16(out, static_cast<std::uint16_t>(vertex.z));
        appendU16(out, static_cast<std::uint16_t>(vertex.x));
        appendU16(out, static_cast<std::uint16_t>(vertex.y));
    }
    if (body) appendZeros(out, mb::extraVertices * mb::vertexBytes);
    padTo(out, mb::tableAlignment);
    if (body) {
        arrays.normals = static_cast<std::uint32_t>(out.size());
        for (const auto& normal : mesh.normals) {
            out.push_back(static_cast<std::uint8_t>(normal.z));
            out.push_back(static_cast<std::uint8_t>(normal.x));
            out.push_back(static_cast<std::uint8_t>(normal.y));
        }
    }
    padTo(out, mb::tableAlignment);
    arrays.polygonBase = static_cast<std::uint32_t>(out.size());
    if (m == mb::wheelMesh) appendU32(out, mb::wheelBaseWord);
    padTo(out, mb::polygonArrayAlignment);
    return arrays;
}

// A section's polygons and its descriptor, named by the next model-table slot (the wheel's by
// the next four). Returns the next free slot.
std::uint32_t writeSection(Bytes& out, const Car::Model& mesh, int m, std::size_t section,
                           const MeshArrays& arrays, std::uint32_t slot) {
    const bool body = m == mb::bodyMesh, wheel = m == mb::wheelMesh;
    const auto& polygons = mesh.sections[section].polygons;
    const auto polygonArray = static_cast<std::uint32_t>(out.size());
    for (const auto& polygon : polygons)
        appendPolygon(out, polygon, m, section);
    const std::size_t at = appendRecord(out, md::bytes);
    for (int repeat = 0; repeat < (wheel ? mb::wheelSlotsPerSection : 1); ++repeat) {
        storeU32(out, mb::modelTableAt + mb::slotBytes * slot, static_cast<std::uint32_t>(at));
        ++slot;
    }
    store(out, at, md::vertexArrayAt, arrays.vertices);
    store(out, at, md::vertexCountAt,
          static_cast<std::uint32_t>(mesh.vertices.size() + mb::extraVertices));
    store(out, at, md::polygonArrayAt, polygonArray);
    store(out, at, md::polygonCountAt, static_cast<std::uint32_t>(polygons.size()));
    store(out, at, md::polygonBaseAt, arrays.polygonBase);
    if (wheel) {
        store(out, at, md::wheelPolygonBaseAt, arrays.polygonBase);
        store(out, at, md::wheelFlagAt, 1);
    }
    if (body) {
        store(out, at, md::normalArrayAt, arrays.normals);
        store(out, at, md::normalCountAt, static_cast<std::uint32_t>(mesh.normals.size()));
    }
    return slot;
}

// Each mesh's arrays, then its sections, filling the model table in mesh and section order.
void writeMeshes(Bytes& out, const std::array<Car::Model, modelCountMax>& models) {
    std::uint32_t slot = 0;
    for (int m = 0; m < modelCountMax; ++m) {
        const MeshArrays arrays = writeMeshArrays(out, models[m], m);
        for (std::size_t section = 0; section < models[m].sections.size(); ++section)
            slot = writeSection(out, models[m], m, section, arrays, slot);
    }
}

}  // namespace

void Car::removeDuplicateVertices() {
    for (int m = 0; m < modelCountMax; ++m)
        checkVertexIndices(models[m], m);
    for (auto& mesh : models)
        removeDuplicates(mesh);
}

void Car::settingsToBinary() {
    for (int i = 0; i < settingsCount; ++i)
        storeU32(settingsBinary, 4 * i, std::bit_cast<std::uint32_t>(settings[i]));
}

void Car::palettesToBinary() {
    for (int s = 0; s < paintSetCount; ++s) {
        for (const auto& palette : palettes[s]) {
            for (const auto& colour : palette)
                appendU16(paletteBinaries[s], colour.value);
        }
    }
}

std::uint32_t Car::totalTextureBytes() const {
    std::uint32_t total = 0;
    for (const auto& texture : textures)
        total += static_cast<std::uint32_t>(texture.size());
    return total;
}

void Car::generateBinaries() {
    checkEncodable(*this);
    // The blocks are built anew, so encoding a car twice (or a decoded car) gives the same blocks.
    texturesBinary.clear();
    for (auto& set : paletteBinaries)
        set.clear();
    removeDuplicateVertices();
    for (int m = 2; m < modelCountMax; ++m)
        models[m].sections.resize(1);

    const TableLayout layout = tableLayout(*this);
    writeHeader(modelBinary, *this, layout);
    writeTextureTables(modelBinary, texturesBinary, textures, textureSlots);
    writeMeshes(modelBinary, models);
    check(modelBinary.size() <= 0x7FFFFFFF,
          "The model block is too large for the format's 32-bit offsets");

    settingsToBinary();
    palettesToBinary();
    Deflater deflater(chainLevel);
    modelBinaryCompressed = compressChunked(modelBinary, deflater);
    texturesBinaryCompressed = compressChunked(texturesBinary, deflater);
}

}  // namespace ksr
