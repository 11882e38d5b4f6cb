/*
 * Decodes one car from its raw blocks. convert takes over the model and texture blocks, copies the
 * settings record and palette sets, and reads the header floats and the wheel and light origins.
 * It then runs the readers in turn: settings, textures, the three paint sets, the model palettes
 * and the model table's meshes. Each reader wraps its bytes in a Block, a BlockReader paired with
 * a block name, and checks each offset and count taken from the data before following it.
 * readTextures also rewrites the car's texture block in place.
 */
#include "ksr/carFromBinaries.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/blockReader.h"
#include "ksr/modelBlock.h"

namespace ksr {

namespace {

namespace mb = modelBlock;
namespace dl = modelBlock::displayList;
namespace md = modelBlock::descriptor;
namespace mp = modelBlock::polygon;

// Copies of textures and sections may overlap in a block, but not by more than this, so that a
// hostile block cannot multiply itself in memory.
constexpr std::int64_t textureOverlapBytes = std::int64_t{1} << 20;
// Caps the polygons read across all sections at four times what the model block could hold if it
// were nothing but polygons: a block with room for 1000 polygons may yield at most 4000 before
// readModelParts fails.
constexpr std::int64_t polygonReuse = 4;

// An offset in hexadecimal and decimal; offsets read from a block may be negative.
std::string offsetText(std::int64_t offset) {
    // Writes the sign before the hex digits, so -16 gives "-0x10 (-16)" and 32 gives "0x20 (32)".
    return fmt::format("{}0x{:x} ({})", offset < 0 ? "-" : "", offset < 0 ? -offset : offset,
                       offset);
}

// A block and its name, so that a read outside it says which block, where and how much.
struct Block {
    Block(ByteView bytes, const char* blockName) : reader(bytes), name(blockName) {}

    void need(std::int64_t offset, std::int64_t count, std::int64_t elementSize,
              const char* what) const {
        reader.require(offset, count, elementSize, [&] {
            return fmt::format("{} ({} x {} bytes at offset {}) lies outside the {} of {} bytes",
                               what, count, elementSize, offsetText(offset), name, reader.size());
        });
    }
    std::int32_t word(std::int64_t offset, const char* what) const {
        need(offset, 1, 4, what);
        return reader.s32(offset);
    }
    float real(std::int64_t offset) const {
        need(offset, 1, 4, "Float");
        return reader.f32(offset);
    }

    BlockReader reader;
    const char* name;
};

// The three stored floats are rotated into the result: floats A, B, C at at, at+4 and at+8 become
// {B, C, A}. readMesh rotates vertices and normals the same way.
glm::vec3 origin(const Block& model, std::int32_t at) {
    return {model.real(at + 4), model.real(at + 8), model.real(at)};
}

// Both arrays are checked against the block, using their counts, before the vectors are sized, so
// a count larger than the block fails before any allocation.
Car::Model readMesh(const Block& model, std::int64_t descriptor) {
    const std::int32_t v = model.word(descriptor + md::vertexArrayAt, "Model descriptor");
    const std::int32_t n = model.word(descriptor + md::vertexCountAt, "Vertex count");
    const std::int32_t na = model.word(descriptor + md::normalArrayAt, "Normal array offset");
    const std::int32_t nn = model.word(descriptor + md::normalCountAt, "Normal count");
    model.need(v, n, mb::vertexBytes, "Vertex array");
    // A mesh with no normals skips the check, so its normal offset may hold any value.
    if (nn != 0) model.need(na, nn, mb::normalBytes, "Normal array");
    Car::Model mesh;
    mesh.vertices.resize(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int64_t at = v + std::int64_t{mb::vertexBytes} * i;
        mesh.vertices[i] = {model.reader.s16(at + 2), model.reader.s16(at + 4),
                            model.reader.s16(at)};
    }
    mesh.normals.resize(static_cast<std::size_t>(nn));
    for (std::int32_t i = 0; i < nn; ++i) {
        const std::int64_t at = na + std::int64_t{mb::normalBytes} * i;
        mesh.normals[i] = {model.reader.s8(at + 1), model.reader.s8(at + 2), model.reader.s8(at)};
    }
    return mesh;
}

Car::ModelSection readSection(const Block& model, std::int64_t descriptor) {
    const std::int32_t pa = model.word(descriptor + md::polygonArrayAt, "Polygon array offset");
    const std::int32_t c = model.word(descriptor + md::polygonCountAt, "Polygon count");
    model.need(pa, c, mp::bytes, "Polygon array");
    Car::ModelSection section;
    section.polygons.resize(static_cast<std::size_t>(c));
    for (std::int32_t q = 0; q < c; ++q) {
        const std::int64_t at = pa + std::int64_t{mp::bytes} * q;
        Car::Polygon& polygon = section.polygons[q];
        for (int t = 0; t < 4; ++t) {
            polygon.vertexIndex[t] = model.reader.u16(at + mp::vertexIndicesAt + 2 * t);
            polygon.uv[t] = {model.reader.s8(at + mp::uvsAt + 2 * t),
                             model.reader.s8(at + mp::uvsAt + 1 + 2 * t)};
            polygon.normalIndex[t] = model.reader.u16(at + mp::normalIndicesAt + 2 * t);
        }
    }
    return section;
}

}  // namespace

Car CarFromBinaries::convert(Bytes modelBlock, Bytes texturesBlock, ByteView settingsRecord,
                             ByteView paletteSet0, ByteView paletteSet1, ByteView paletteSet2) {
    Car car;
    car.modelBinary = std::move(modelBlock);
    Block settings{settingsRecord, "settings record"};
    // A record shorter than settingsRecordBytes fails here; a longer one is cut to that length.
    settings.need(0, 1, settingsRecordBytes, "Settings record");
    std::copy_n(settingsRecord.begin(), settingsRecordBytes, car.settingsBinary.begin());
    car.texturesBinary = std::move(texturesBlock);
    const ByteView sets[3] = {paletteSet0, paletteSet1, paletteSet2};
    const char* setNames[3] = {"palette set 0", "palette set 1", "palette set 2"};
    for (int s = 0; s < paintSetCount; ++s) {
        // Each palette set must hold at least paletteSetBytes; anything after that is dropped.
        Block{sets[s], setNames[s]}.need(0, 1, paletteSetBytes, "Palette set");
        car.paletteBinaries[s].assign(sets[s].begin(), sets[s].begin() + paletteSetBytes);
    }

    // Views the car's own copy, since modelBlock was moved into the car above.
    const Block model{car.modelBinary, "model block"};
    car.headerFloat8 = model.real(mb::headerFloat8At);
    car.headerFloat12 = model.real(mb::headerFloat12At);
    for (int i = 0; i < 4; ++i) {
        car.wheelOrigins[i] = origin(model, mb::wheelOriginsAt + mb::originBytes * i);
        car.lightOrigins[i] = origin(model, mb::lightOriginsAt + mb::originBytes * i);
    }

    readSettings(car, car.settingsBinary);
    // readTextures rewrites car.texturesBinary in place, so after convert the car holds the
    // de-interleaved block, not the bytes it was given.
    readTextures(car, car.modelBinary, car.texturesBinary);
    for (int s = 0; s < paintSetCount; ++s)
        readPaletteSet(car.palettes[s], car.paletteBinaries[s]);
    readModelPalettes(car, car.modelBinary);
    readModelParts(car, car.modelBinary);
    return car;
}

void CarFromBinaries::readSettings(Car& car, ByteView settingsRecord) {
    const Block settings{settingsRecord, "settings record"};
    settings.need(0, settingsCount, 4, "Settings floats");
    for (int i = 0; i < settingsCount; ++i)
        car.settings[i] = settings.reader.f32(4 * i);
}

void CarFromBinaries::readTextures(Car& car, ByteView modelBlock,
                                   std::span<std::uint8_t> texturesBlock) {
    const Block model{modelBlock, "model block"};
    const Block textures{texturesBlock, "texture block"};
    const std::int32_t s = model.word(mb::slotTableAt, "Texture slot table offset");
    const std::int32_t p = model.word(mb::slotCountAt, "Texture slot count");
    const std::int32_t d = model.word(mb::displayListTableAt, "Display-list table offset");
    const std::int32_t n = model.word(mb::textureCountAt, "Texture count");
    model.need(s, p, 4, "Texture slot table");
    model.need(d, n, 4, "Display-list table");

    // Display-list offset of each slot. A slot whose list matches no texture's stays at texture 0,
    // and if two textures share a list, the later one wins.
    std::vector<std::int32_t> slotLists(static_cast<std::size_t>(p));
    for (std::int32_t k = 0; k < p; ++k)
        slotLists[k] = model.reader.s32(std::int64_t{s} + 4 * k);
    car.textureSlots.assign(static_cast<std::size_t>(p), 0);

    // Every texture is de-interleaved in the block before any is copied out, so each copy holds
    // what a view into the finished block would show.
    struct Extent {
        std::int64_t offset, length;
    };
    std::vector<Extent> extents(static_cast<std::size_t>(n));
    // off is where the next texture starts: textures lie back to back, and each one advances off
    // by the size in its load word.
    std::int64_t off = 0;
    std::int64_t copied = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const std::int32_t list = model.reader.s32(std::int64_t{d} + 4 * j);
        const std::int64_t size = mb::textureLength(static_cast<std::uint32_t>(
            model.word(std::int64_t{list} + dl::loadWordAt, "Load word")));
        std::int64_t length = size;
        // A texture shorter than 1520 bytes takes its length from the display list, as the next
        // texture's address minus its own. Because off still advances by size, a length above size
        // overlaps the texture after it.
        if (size < static_cast<std::int64_t>(textureBytes)) {
            length = std::int64_t{model.word(std::int64_t{list} + dl::nextAddressAt,
                                             "Next texture address")} -
                     model.word(std::int64_t{list} + dl::addressAt, "Texture address");
        }
        textures.need(off, length, 1, "Texture");
        extents[j] = {off, length};
        copied += length;
        // Bounds the total of overlapping copies: with a 100000-byte block, reading fails once the
        // lengths so far pass 100000 + 1048576 = 1148576 bytes.
        if (copied > static_cast<std::int64_t>(texturesBlock.size()) + textureOverlapBytes) {
            fail(
                fmt::format("Textures 0 to {} hold {} bytes in all, far more than the texture "
                            "block of {} bytes",
                            j, copied, texturesBlock.size()));
        }
        // Only full 1520-byte textures are de-interleaved; the call passes 40 bytes per row (80
        // four-bit texels) and 38 rows.
        if (length == static_cast<std::int64_t>(textureBytes)) {
            swapOddRowWords(texturesBlock.subspan(static_cast<std::size_t>(off), textureBytes),
                            textureWidth / 2, textureHeight);
        }
        off += size;
        for (std::int32_t k = 0; k < p; ++k) {
            if (slotLists[k] == list) car.textureSlots[k] = static_cast<std::uint32_t>(j);
        }
    }
    car.textures.resize(static_cast<std::size_t>(n));
    for (std::int32_t j = 0; j < n; ++j) {
        auto first = texturesBlock.begin() + extents[j].offset;
        car.textures[j].assign(first, first + extents[j].length);
    }
}

void CarFromBinaries::readPaletteSet(Car::PaintSet& paintSet, ByteView paletteSet) {
    const Block set{paletteSet, "palette set"};
    // 128 colours, 256 bytes: colour i goes to palette i / 16, entry i % 16, so colour 37 becomes
    // entry 5 of palette 2.
    set.need(0, 128, 2, "Palette colours");
    for (int i = 0; i < 128; ++i)
        paintSet[i / 16][i % 16].value = set.reader.u16(2 * i);
}

void CarFromBinaries::readModelPalettes(Car& car, ByteView modelBlock) {
    const Block model{modelBlock, "model block"};
    for (int k = 0; k < mb::paletteCount; ++k)
        car.modelPaletteIndex[k] = model.word(mb::paletteOffsetsAt + 4 * k, "Palette offset");
    const auto named = [&](std::int64_t pos) {
        return std::find(car.modelPaletteIndex.begin(), car.modelPaletteIndex.end(), pos) !=
               car.modelPaletteIndex.end();
    };
    // Walks palettes of paletteBytes starting at paletteAreaAt. A palette whose first word is
    // non-zero is read. A zero one is kept as an empty entry only when modelPaletteIndex names its
    // offset, so later palette numbers still line up. Any other zero word ends the walk, and a
    // walk that meets no such word fails once model.word reads past the block.
    for (std::int64_t pos = mb::paletteAreaAt;; pos += mb::paletteBytes) {
        if (model.word(pos, "Palette") != 0) {
            model.need(pos, 16, 2, "Palette");
            std::vector<Car::Colour> palette(16);
            for (int c = 0; c < 16; ++c) {
                palette[c].value = model.reader.u16(pos + 2 * c);
            }
            car.modelPalettes.push_back(std::move(palette));
        } else if (named(pos)) {
            car.modelPalettes.emplace_back();
        } else {
            break;
        }
    }
    for (auto& index : car.modelPaletteIndex) {
        // A byte offset becomes a palette number: paletteAreaAt + 2 * paletteBytes becomes palette
        // 2.
        index =
            static_cast<std::int32_t>((std::int64_t{index} - mb::paletteAreaAt) / mb::paletteBytes);
    }
}

// Walks the model table's slots in order; each non-zero word is a descriptor offset, and a zero
// word ends the table.
void CarFromBinaries::readModelParts(Car& car, ByteView modelBlock) {
    const Block model{modelBlock, "model block"};
    std::int64_t slot = mb::modelTableAt;
    const auto slotWord = [&] {
        const std::int32_t word = model.word(slot, "Model table slot");
        // A zero word is allowed at modelTableEndAt itself, so the table may fill all its slots
        // and still end properly; a non-zero word there or later fails.
        if (word != 0 && slot >= mb::modelTableEndAt) {
            fail(
                fmt::format("Model table of the model block runs past its {} slots: the end "
                            "word at offset 0x{:x} ({}) is 0x{:x}",
                            mb::modelTableSlots, slot, slot, static_cast<std::uint32_t>(word)));
        }
        return word;
    };
    const std::int64_t polygonBudget =
        polygonReuse * static_cast<std::int64_t>(model.reader.size() / mp::bytes);
    std::int64_t polygons = 0;
    std::int32_t desc = slotWord();
    std::int32_t previous = 0;
    std::int32_t vertices = 0;
    // Stays -1 until the first descriptor with a new vertex array. Because vertices starts at 0, a
    // first descriptor with vertex array 0 starts no mesh and fails below.
    int mesh = -1;
    while (desc != 0) {
        const std::int32_t first = model.word(desc + md::vertexArrayAt, "Model descriptor");
        // Skips a descriptor whose vertex array offset points at itself, and one that repeats the
        // previous slot's descriptor, without reading any sections.
        if (first == desc || desc == previous) {
            slot += mb::slotBytes;
            desc = slotWord();
            continue;
        }
        // A new mesh starts whenever the vertex array differs from the current mesh's. Descriptors
        // with arrays A, A, B give mesh 0 two sections and mesh 1 one; a later return to A starts
        // a third mesh rather than adding to mesh 0.
        if (first != vertices) {
            if (mesh + 1 >= modelCountMax) {
                fail(
                    fmt::format("Model descriptor at offset 0x{:x} ({}) of the model block "
                                "begins an 11th mesh; a car has at most {}",
                                desc, desc, modelCountMax));
            }
            vertices = first;
            car.models[++mesh] = readMesh(model, desc);
        }
        if (mesh < 0) {
            fail(
                fmt::format("Model descriptor at offset 0x{:x} ({}) of the model block names "
                            "vertex array 0 before any mesh began",
                            desc, desc));
        }
        // Sections count against polygonBudget as they are read, so a polygon array shared by
        // several sections adds up each time it is reused.
        car.models[mesh].sections.push_back(readSection(model, desc));
        polygons += static_cast<std::int64_t>(car.models[mesh].sections.back().polygons.size());
        if (polygons > polygonBudget) {
            fail(
                fmt::format("Sections of the model block hold {} polygons in all, more than {} "
                            "times the {} polygons the block has room for",
                            polygons, polygonReuse, model.reader.size() / mp::bytes));
        }
        previous = desc;
        slot += mb::slotBytes;
        desc = slotWord();
    }
}

}  // namespace ksr
