/*
 * Builds game-layout model and texture blocks for tests from a GameCar, writing every byte by
 * hand. gameBlocks runs writeHeader, writeTextures and writeMeshes on one model buffer, and that
 * order is needed. writeHeader resets the buffer to a zeroed header, the other two append after
 * it, and offsets learned while appending are patched back into the header. romCar turns both
 * blocks into chains and adds the palette sets and settings. typicalGameCar and gameSizedCar
 * supply ready-made cars.
 */
#include "support/carBlocks.h"

#include <stdexcept>

namespace fixture {

namespace {

// Model table slots are 16 bytes apart from here; 42 slots end at 244 + 16 * 42 = 916, the value
// writeHeader stores at offset 0.
constexpr std::uint32_t modelTable = 244;
// End of the header and palette area: the last palette offset, 1144, plus 16 colours of 2 bytes
// gives 1176.
constexpr std::uint32_t textureArea = 1176;

// Appends zero bytes until the size is a multiple; does nothing if it already is. multiple must
// not be zero.
void pad(Bytes& bytes, std::size_t multiple) {
    while (bytes.size() % multiple != 0)
        bytes.push_back(0);
}

// The offset the next appended byte will get.
std::uint32_t here(const Bytes& bytes) {
    return static_cast<std::uint32_t>(bytes.size());
}

// Stores (x, y, z) in the order z, x, y.
void putVector(Bytes& bytes, std::size_t offset, const std::array<float, 3>& v) {
    putFloat(bytes, offset, v[2]);
    putFloat(bytes, offset + 4, v[0]);
    putFloat(bytes, offset + 8, v[1]);
}

// assign discards anything already in model, so this must run before the other writers.
void writeHeader(Bytes& model, const GameCar& car) {
    model.assign(textureArea, 0);
    putU32(model, 0, 916);
    putFloat(model, 8, car.headerFloat8);
    putFloat(model, 12, car.headerFloat12);
    for (std::size_t i = 0; i < 4; ++i) {
        putVector(model, 20 + 12 * i, car.wheelOrigins[i]);
        putVector(model, 68 + 12 * i, car.lightOrigins[i]);
    }
    for (std::size_t k = 0; k < 8; ++k)
        putU32(model, 124 + 4 * k, car.paletteOffsets[k]);
    // Slot count at 168 and texture count at 184; the slot table and display-list table offsets at
    // 160 and 180 are filled in later by writeTextures.
    putU32(model, 168, static_cast<std::uint32_t>(car.slots.size()));
    putU32(model, 184, static_cast<std::uint32_t>(car.textures.size()));
    // Each palette's 16 colours go at its own offset, 2 bytes apart, inside the zeroed header
    // area.
    for (const auto& palette : car.palettes) {
        for (std::size_t c = 0; c < 16; ++c)
            putU16(model, palette.offset + 2 * c, palette.colours[c]);
    }
}

// Texture area, display lists, slot table and display-list table; the texture block beside.
void writeTextures(GameBlocks& out, const GameCar& car) {
    // Room for all texture data is reserved as zeros after the header, then aligned to 8. For the
    // typical car, 4 * 1520 + 8 = 6088 and 1176 + 6088 = 7264, already a multiple of 8.
    std::uint32_t total = 0;
    for (const auto& t : car.textures)
        total += static_cast<std::uint32_t>(t.size());
    out.model.resize(textureArea + total);
    pad(out.model, 8);
    // Tracks where each texture would sit in the reserved area; it advances by each texture's
    // size, so textures are laid out back to back in list order.
    std::uint32_t address = textureArea;
    for (const auto& texture : car.textures) {
        // Each display list is 8 words (32 bytes), and its offset is kept for the slot and
        // display-list tables.
        out.displayLists.push_back(here(out.model));
        appendU32(out.model, 0xFD100000);
        appendU32(out.model, address);
        appendU32(out.model, 0xE6000000);
        appendU32(out.model, 0);
        appendU32(out.model, 0xF3000000);
        // Two 4-bit texels per byte. A 1520-byte texture gives 3040 texels, so the field is 3040 /
        // 4 - 1 = 759. The 8-byte one gives 3.
        const std::uint32_t texels = static_cast<std::uint32_t>(texture.size()) * 2;
        appendU32(out.model, 0x07000000 | (((texels / 4 - 1) & 0xFFF) << 12));
        appendU32(out.model, 0xDF000000);
        appendU32(out.model, 0);
        address += static_cast<std::uint32_t>(texture.size());
        // Only game-sized textures are interleaved in the texture block; any other size is copied
        // unchanged.
        const Bytes stored = texture.size() == gameTextureBytes ? interleaved(texture) : texture;
        out.textures.insert(out.textures.end(), stored.begin(), stored.end());
    }
    // One word per slot: the display-list offset of the texture it shows. at throws
    // std::out_of_range for a slot naming a texture that does not exist.
    out.slotTable = here(out.model);
    for (auto slot : car.slots)
        appendU32(out.model, out.displayLists.at(slot));
    out.displayListTable = here(out.model);
    for (auto list : out.displayLists)
        appendU32(out.model, list);
    pad(out.model, 8);
    // Both table offsets are known only now, so they are patched into the header last.
    putU32(out.model, 160, out.slotTable);
    putU32(out.model, 180, out.displayListTable);
}

void writeMeshes(GameBlocks& out, const GameCar& car) {
    // Vertices are 6 bytes each (z, x, y as 16-bit), and each array is padded to 8 so the next one
    // starts aligned.
    for (const auto& vertices : car.vertexArrays) {
        out.vertexArrayOffsets.push_back(here(out.model));
        for (const auto& v : vertices) {
            appendU16(out.model, static_cast<std::uint16_t>(v[2]));
            appendU16(out.model, static_cast<std::uint16_t>(v[0]));
            appendU16(out.model, static_cast<std::uint16_t>(v[1]));
        }
        pad(out.model, 8);
    }
    std::vector<std::uint32_t> normalOffsets;
    // Normals are 3 signed bytes each in the same z, x, y order, and each array is padded to 8.
    for (const auto& normals : car.normalArrays) {
        normalOffsets.push_back(here(out.model));
        for (const auto& n : normals) {
            out.model.push_back(static_cast<std::uint8_t>(n[2]));
            out.model.push_back(static_cast<std::uint8_t>(n[0]));
            out.model.push_back(static_cast<std::uint8_t>(n[1]));
        }
        pad(out.model, 8);
    }
    // Polygons start on a 16-byte boundary.
    pad(out.model, 16);
    for (const auto& d : car.descriptors) {
        const std::uint32_t polygons = here(out.model);
        // Each polygon is 32 bytes: two words, four 16-bit vertex indices, eight uv bytes and four
        // 16-bit normal indices.
        for (const auto& p : d.polygons) {
            appendU32(out.model, 0x21);
            appendU32(out.model, 0);
            for (auto v : p.vertices)
                appendU16(out.model, v);
            for (auto uv : p.uv)
                out.model.push_back(static_cast<std::uint8_t>(uv));
            for (auto n : p.normals)
                appendU16(out.model, n);
        }
        // A descriptor follows its own polygons and takes 12 words.
        const std::uint32_t at = here(out.model);
        out.descriptorOffsets.push_back(at);
        // An entry with no vertex array points its first word at itself and has a count of zero.
        // With no polygons, its polygon offset also equals its own offset.
        const bool empty = d.vertexArray < 0;
        appendU32(out.model, empty ? at : out.vertexArrayOffsets.at(d.vertexArray));
        appendU32(out.model,
                  empty ? 0 : static_cast<std::uint32_t>(car.vertexArrays[d.vertexArray].size()));
        appendU32(out.model, polygons);
        appendU32(out.model, static_cast<std::uint32_t>(d.polygons.size()));
        for (int w = 0; w < 4; ++w)
            appendU32(out.model, 0);
        // Without normals, the offset and count are both zero.
        appendU32(out.model, d.normalArray < 0 ? 0 : normalOffsets.at(d.normalArray));
        appendU32(out.model, d.normalArray < 0 ? 0
                                               : static_cast<std::uint32_t>(
                                                     car.normalArrays[d.normalArray].size()));
        appendU32(out.model, 0);
        appendU32(out.model, 0);
    }
    // Checked before any slot is written; 42 slots already end at the word at 916.
    if (car.modelTable.size() > 42) throw std::invalid_argument("a model table holds 42 slots");
    for (std::size_t i = 0; i < car.modelTable.size(); ++i) {
        // Each model-table slot's first word is the offset of the descriptor it names. at throws
        // for an index past the descriptors.
        putU32(out.model, modelTable + 16 * i, out.descriptorOffsets.at(car.modelTable[i]));
    }
}

}  // namespace

// In each odd row from 1 to 37, each 8-byte group swaps its two 4-byte halves. Row 1, group 0
// swaps bytes 40–43 with 44–47. Doing it twice restores the input. at throws for inputs shorter
// than 1520 bytes; the last byte touched is 1519.
Bytes interleaved(const Bytes& texture) {
    Bytes out = texture;
    for (std::size_t row = 1; row < 38; row += 2) {
        for (std::size_t group = 0; group < 40; group += 8) {
            const std::size_t at = row * 40 + group;
            for (std::size_t i = 0; i < 4; ++i)
                std::swap(out.at(at + i), out.at(at + 4 + i));
        }
    }
    return out;
}

// Byte i is (7i + 31 seed + i / 40) mod 256, so the row term shifts every row. With seed 0, byte
// 40 is (280 + 1) & 0xFF = 25.
Bytes patternTexture(int seed) {
    Bytes texture(gameTextureBytes);
    for (std::size_t i = 0; i < texture.size(); ++i) {
        texture[i] = static_cast<std::uint8_t>(
            (i * 7 + static_cast<std::size_t>(seed) * 31 + i / 40) & 0xFF);
    }
    return texture;
}

GameBlocks gameBlocks(const GameCar& car) {
    GameBlocks out;
    writeHeader(out.model, car);
    writeTextures(out, car);
    writeMeshes(out, car);
    return out;
}

RomCar romCar(const GameCar& car, const std::string& name) {
    const GameBlocks blocks = gameBlocks(car);
    RomCar rom;
    rom.name = name;
    rom.modelChain = chain(blocks.model);
    rom.texturesChain = chain(blocks.textures);
    for (std::size_t s = 0; s < 3; ++s) {
        for (auto colour : car.paletteSets[s])
            appendU16(rom.paletteSets[s], colour);
    }
    for (float value : car.settings)
        appendFloat(rom.settings, value);
    return rom;
}

GameCar typicalGameCar() {
    GameCar car;
    car.headerFloat8 = 0.25f;
    car.headerFloat12 = 0.75f;
    for (std::size_t i = 0; i < 4; ++i) {
        const float f = static_cast<float>(i);
        car.wheelOrigins[i] = {100.0f + f, -20.0f, 150.0f - f};
        car.lightOrigins[i] = {50.0f + f, 30.5f, -200.0f + f};
    }
    // Offsets 920 and 984 are paletteOffsets entries 0 and 2; colours not listed stay zero.
    car.palettes.push_back({920, {0x0001, 0xF801, 0x07C1, 0x003F}});
    car.palettes.push_back({984, {0x1234, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFFFF}});
    car.textures = {patternTexture(0), Bytes{1, 2, 3, 4, 5, 6, 7, 8}, patternTexture(2),
                    patternTexture(3), patternTexture(4)};
    // Slots 4 and 5 both show texture 4, and slot 1 shows the 8-byte texture.
    car.slots = {0, 2, 1, 3, 4, 4};
    car.vertexArrays = {
        {{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}, {0, 0, 200}, {-5, -6, -7}},
        {{0, 0, 0}, {0, 30, 0}, {0, 30, 30}, {0, 0, 30}},
        {{10, 10, 10}, {20, 10, 10}, {10, 20, 10}},
    };
    car.normalArrays = {{{0, 127, 0}, {127, 0, 0}, {0, 0, -127}, {1, 2, 3}},
                        {{-127, 0, 0}, {0, -1, 5}}};
    GamePolygon quad{{0, 1, 2, 3}, {0, 0, 79, 0, 79, 37, 0, 37}, {0, 1, 2, 3}};
    GamePolygon triangle{{3, 4, 5, 0xFFFF}, {1, 2, 3, 4, 5, 6, 0, 0}, {3, 2, 1, 0}};
    GamePolygon wheel{{0, 1, 2, 3}, {-1, -2, 40, 20, 79, 37, 10, 0}, {0, 1, 1, 0}};
    GamePolygon extra{{0, 1, 2, 0xFFFF}, {5, 5, 6, 6, 7, 7, 0, 0}, {0, 0, 0, 0}};
    // The third descriptor is the empty entry; the fifth uses vertex array 2 with no normals.
    car.descriptors = {
        {0, 0, {quad, triangle}}, {0, 0, {triangle}}, {-1, -1, {}},
        {1, 1, {wheel}},          {2, -1, {extra}},
    };
    // Descriptor 3 (the wheel) fills four slots.
    car.modelTable = {0, 1, 2, 3, 3, 3, 3, 4};
    for (std::size_t i = 0; i < 40; ++i)
        car.settings[i] = static_cast<float>(i) * 1.5f - 3.0f;
    for (std::size_t s = 0; s < 3; ++s) {
        for (std::size_t c = 0; c < 128; ++c) {
            // The product wraps modulo 65536 when narrowed to 16 bits.
            car.paletteSets[s][c] = static_cast<std::uint16_t>(c * 517 + s * 4099 + 1);
        }
    }
    return car;
}

GameCar gameSizedCar() {
    GameCar car = typicalGameCar();
    car.textures.clear();
    for (int j = 0; j < 36; ++j)
        car.textures.push_back(patternTexture(j));
    car.slots.clear();
    // Both branches give k, so slot k shows texture k, for slots 0 to 33.
    for (std::uint32_t k = 0; k < 34; ++k)
        car.slots.push_back(k < 30 ? k : 30 + (k - 30));
    // A body of 29 sections over one grid of vertices, a wheel and eight small meshes.
    std::vector<Vertex> body;
    // A grid of 50 columns by 26 rows, 1300 vertices in all.
    for (int i = 0; i < 1300; ++i) {
        body.push_back({static_cast<std::int16_t>(i % 50 * 10),
                        static_cast<std::int16_t>(i / 50 * 7),
                        static_cast<std::int16_t>((i * 13) % 300)});
    }
    std::vector<Normal> normals;
    for (int i = 0; i < 1300; ++i) {
        normals.push_back({static_cast<std::int8_t>(i % 127), static_cast<std::int8_t>(64),
                           static_cast<std::int8_t>(-(i % 100))});
    }
    car.vertexArrays = {body};
    car.normalArrays = {normals};
    car.descriptors.clear();
    car.modelTable.clear();
    for (int s = 0; s < 29; ++s) {
        GameDescriptor d{0, 0, {}};
        for (int q = 0; q < 40; ++q) {
            // The modulus keeps v at most 1248, so v + 51 reaches at most 1299, the last body
            // vertex.
            const auto v = static_cast<std::uint16_t>((s * 40 + q) % 1249);
            d.polygons.push_back(
                {{v, static_cast<std::uint16_t>(v + 1), static_cast<std::uint16_t>(v + 50),
                  static_cast<std::uint16_t>(v + 51)},
                 {0, 0, 79, 0, 79, 37, 0, 37},
                 {v, v, v, v}});
        }
        car.modelTable.push_back(static_cast<int>(car.descriptors.size()));
        car.descriptors.push_back(d);
    }
    std::vector<Vertex> wheel;
    for (int i = 0; i < 100; ++i) {
        wheel.push_back({static_cast<std::int16_t>(i), static_cast<std::int16_t>(i * 2),
                         static_cast<std::int16_t>(i * 3)});
    }
    car.vertexArrays.push_back(wheel);
    // The wheel uses vertex array 1 and no normals. Its 96 triangles reach vertex 97 of 100, and
    // their uv and normal fields stay zero.
    GameDescriptor w{1, -1, {}};
    for (std::uint16_t q = 0; q < 96; ++q) {
        w.polygons.push_back(
            {{q, static_cast<std::uint16_t>(q + 1), static_cast<std::uint16_t>(q + 2), 0xFFFF},
             {},
             {}});
    }
    // descriptors.size() is 29 here, the index the wheel descriptor receives once it is pushed
    // below.
    for (int r = 0; r < 4; ++r)
        car.modelTable.push_back(static_cast<int>(car.descriptors.size()));
    car.descriptors.push_back(w);
    for (int m = 0; m < 8; ++m) {
        std::vector<Vertex> small;
        for (int i = 0; i < 12; ++i) {
            small.push_back(
                {static_cast<std::int16_t>(m * 100 + i), static_cast<std::int16_t>(i), 0});
        }
        car.vertexArrays.push_back(small);
        // The index of the small array just pushed, 2 to 9.
        GameDescriptor d{static_cast<int>(car.vertexArrays.size() - 1), -1, {}};
        for (std::uint16_t q = 0; q < 10; ++q) {
            d.polygons.push_back(
                {{q, static_cast<std::uint16_t>(q + 1), static_cast<std::uint16_t>(q + 2), 0xFFFF},
                 {},
                 {}});
        }
        // The model table ends with 29 + 4 + 8 = 41 slots, within the 42 allowed.
        car.modelTable.push_back(static_cast<int>(car.descriptors.size()));
        car.descriptors.push_back(d);
    }
    return car;
}

}  // namespace fixture
