// The car encoder: the model block, texture block, settings record, palette sets and chains of a
// car, in the layout the game reads. Input outside that layout is refused before anything changes.
#include <unordered_map>

#include <fmt/format.h>

#include "ksr/car.h"
#include "ksr/zlibChain.h"

namespace ksr {

namespace {

constexpr std::size_t modelTableSlots = 42;
constexpr std::size_t maxTextures = 255;
constexpr std::size_t minTextures = 4;
constexpr std::size_t placeholderBytes = 8;
constexpr std::size_t maxVertices = 0xFFFF;
constexpr std::uint16_t noVertex = 0xFFFF;
constexpr std::uint32_t paletteAreaStart = 920;
constexpr std::uint32_t textureAreaStart = 1176;

void appendZeros(Bytes& out, std::size_t count) {
    out.insert(out.end(), count, 0);
}

void appendVector(Bytes& out, glm::vec3 v) {
    appendFloat(out, v.z);
    appendFloat(out, v.x);
    appendFloat(out, v.y);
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
        fail(fmt::format(
            "The meshes need {} model-table slots ({} body sections, {} wheel "
            "sections four times, one for each of meshes 2 to 9); the table has {}",
            slots, car.models[0].sections.size(), car.models[1].sections.size(), modelTableSlots));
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

// The 32-byte texture display list of a texture at address in the model block.
void appendDisplayList(Bytes& out, std::uint32_t address, std::size_t length) {
    appendU32(out, 0xFD100000);
    appendU32(out, address);
    appendU32(out, 0xE6000000);
    appendU32(out, 0);
    appendU32(out, 0xF3000000);
    appendU32(out, length == textureBytes ? 0x072F7000 : 0x07003000);
    appendU32(out, 0xDF000000);
    appendU32(out, 0);
}

void appendPolygon(Bytes& out, const Car::Polygon& polygon, int m, std::size_t s) {
    appendU32(out, m == 0 ? 0x21 : 0x00);
    appendU32(out, m == 0 ? (static_cast<std::uint32_t>(s & 0xFF) << 24) : 0x12000000);
    for (auto index : polygon.vertexIndex)
        appendU16(out, index);
    for (auto uv : polygon.uv) {
        out.push_back(static_cast<std::uint8_t>(uv.x));
        out.push_back(static_cast<std::uint8_t>(uv.y));
    }
    if (m == 0) {
        for (auto index : polygon.normalIndex)
            appendU16(out, index);
    } else {
        appendZeros(out, 8);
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
    for (int s = 0; s < 3; ++s) {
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
    const auto n = static_cast<std::uint32_t>(textures.size());
    const auto p = static_cast<std::uint32_t>(textureSlots.size());
    const std::uint32_t t = totalTextureBytes();
    const std::uint32_t s = textureAreaStart + t + 32 * n;
    const std::uint32_t d = s + 4 * p;
    const std::uint32_t c = roundUp(d + 4 * n + 128, 8);

    Bytes& out = modelBinary;
    out = {0x00, 0x00, 0x03, 0x94, 0x00, 0x00, 0x00, 0x00};
    appendFloat(out, headerFloat8);
    appendFloat(out, headerFloat12);
    appendZeros(out, 4);
    for (const auto& origin : wheelOrigins)
        appendVector(out, origin);
    for (const auto& origin : lightOrigins)
        appendVector(out, origin);
    appendZeros(out, 8);
    for (std::uint32_t k = 0; k < 8; ++k)
        appendU32(out, paletteAreaStart + 32 * k);
    appendZeros(out, 4);
    appendU32(out, s);
    appendZeros(out, 4);
    appendU32(out, p);
    appendZeros(out, 8);
    appendU32(out, d);
    appendU32(out, n & 0xFF);
    appendZeros(out, 12);
    appendU32(out, c + 16);
    appendZeros(out, 4);
    appendU32(out, 4);
    appendZeros(out, 8);
    appendU32(out, c);
    appendU32(out, 4);
    appendZeros(out, 8);
    appendU32(out, p);
    appendU32(out, 4);

    appendZeros(out, 676 + 256 + t);
    padTo(out, 8);

    std::vector<std::uint32_t> dl(n);
    std::uint32_t address = textureAreaStart;
    for (std::uint32_t j = 0; j < n; ++j) {
        dl[j] = static_cast<std::uint32_t>(out.size());
        appendDisplayList(out, address, textures[j].size());
        address += static_cast<std::uint32_t>(textures[j].size());
        Bytes stored = textures[j];
        if (stored.size() == textureBytes) swapOddRowWords(stored, 40, textureHeight);
        texturesBinary.insert(texturesBinary.end(), stored.begin(), stored.end());
    }
    for (auto slot : textureSlots)
        appendU32(out, dl[slot]);
    for (auto list : dl)
        appendU32(out, list);
    padTo(out, 8);

    for (std::uint32_t i = 0; i < 4; ++i) {
        const Bytes copy(out.begin() + dl[n - 4 + i], out.begin() + dl[n - 4 + i] + 32);
        dl[n - 4 + i] = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), copy.begin(), copy.end());
    }
    for (int table = 0; table < 2; ++table) {
        for (std::uint32_t i = 0; i < 4; ++i)
            appendU32(out, dl[n - 4 + i]);
    }

    for (int m = 2; m < modelCountMax; ++m)
        models[m].sections.resize(1);

    std::uint32_t q = 0;
    for (int m = 0; m < modelCountMax; ++m) {
        const Model& mesh = models[m];
        const auto v = static_cast<std::uint32_t>(out.size());
        for (const auto& vertex : mesh.vertices) {
            appendU16(out, static_cast<std::uint16_t>(vertex.z));
            appendU16(out, static_cast<std::uint16_t>(vertex.x));
            appendU16(out, static_cast<std::uint16_t>(vertex.y));
        }
        if (m == 0) appendZeros(out, 30);
        padTo(out, 8);
        std::uint32_t na = 0;
        if (m == 0) {
            na = static_cast<std::uint32_t>(out.size());
            for (const auto& normal : mesh.normals) {
                out.push_back(static_cast<std::uint8_t>(normal.z));
                out.push_back(static_cast<std::uint8_t>(normal.x));
                out.push_back(static_cast<std::uint8_t>(normal.y));
            }
        }
        padTo(out, 8);
        const auto b = static_cast<std::uint32_t>(out.size());
        if (m == 1) appendU32(out, 0x000000FF);
        padTo(out, 16);
        for (std::size_t sec = 0; sec < mesh.sections.size(); ++sec) {
            const auto& polygons = mesh.sections[sec].polygons;
            const auto pa = static_cast<std::uint32_t>(out.size());
            for (const auto& polygon : polygons)
                appendPolygon(out, polygon, m, sec);
            for (int repeat = 0; repeat < (m == 1 ? 4 : 1); ++repeat) {
                storeU32(out, 244 + 16 * q, static_cast<std::uint32_t>(out.size()));
                ++q;
            }
            appendU32(out, v);
            appendU32(out, static_cast<std::uint32_t>(mesh.vertices.size() + 5));
            appendU32(out, pa);
            appendU32(out, static_cast<std::uint32_t>(polygons.size()));
            appendU32(out, b);
            appendU32(out, 0);
            appendU32(out, m == 1 ? b : 0);
            appendU32(out, m == 1 ? 1 : 0);
            appendU32(out, m == 0 ? na : 0);
            appendU32(out, m == 0 ? static_cast<std::uint32_t>(mesh.normals.size()) : 0);
            appendZeros(out, 8);
        }
    }
    check(out.size() <= 0x7FFFFFFF, "The model block is too large for the format's 32-bit offsets");

    settingsToBinary();
    palettesToBinary();
    Deflater deflater(chainLevel);
    modelBinaryCompressed = compressChunked(modelBinary, deflater);
    texturesBinaryCompressed = compressChunked(texturesBinary, deflater);
}

}  // namespace ksr
