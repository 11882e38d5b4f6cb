/*
 * Tests ksr::Car's encoding into the game's binary blocks: generateBinaries turns a car into
 * modelBinary, texturesBinary, settingsBinary, three palette blocks and compressed copies of the
 * model and texture blocks, and removeDuplicateVertices merges equal vertices and remaps polygon
 * indices. Most tests build importedCar, encode it once, then read big-endian 32-bit words at
 * fixed offsets of the results. The parameterised limit cases check that input outside the format
 * throws ksr::Error, leaves the model blocks empty and leaves the car's meshes as they were.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "ksr/car.h"
#include "ksr/zlib.h"
#include "support/carBlocks.h"
#include "support/quadraticDedupe.h"
#include "support/romBuilder.h"

namespace {

using testing::HasSubstr;

// Builds a four-corner polygon with fixed texture coordinates and normal indices 0 to 3, so
// callers vary only the vertex indices; 0xFFFF in the fourth corner marks that corner as having no
// vertex, which the fixtures use for triangles.
ksr::Car::Polygon quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
    ksr::Car::Polygon p;
    p.vertexIndex = {a, b, c, d};
    p.uv = {glm::i8vec2{0, 0}, {79, 0}, {79, 37}, {0, 37}};
    p.normalIndex = {0, 1, 2, 3};
    return p;
}

// A car as the importer leaves it: 36 textures, 34 slots, a body of 29 sections, a wheel, and
// meshes 3 and 4 (mesh 2 empty).
ksr::Car importedCar() {
    ksr::Car car;
    for (int j = 0; j < 36; ++j)
        car.textures.push_back(fixture::patternTexture(j));
    for (std::uint32_t k = 0; k < 34; ++k)
        car.textureSlots.push_back(k);
    auto& body = car.models[0];
    // Eight body vertices make indices 0 to 7 valid; the limit case that sets an index to 8 relies
    // on this count.
    for (int i = 0; i < 8; ++i) {
        body.vertices.emplace_back(i * 10, (i % 2) * 20, (i / 2) * 30);
        body.normals.emplace_back(i, -i, 127);
    }
    body.sections.resize(29);
    // Each section's quad has its second corner cycle through 1 to 5, so sections differ while
    // every index stays below 8.
    for (int s = 0; s < 29; ++s)
        body.sections[s].polygons.push_back(quad(0, s % 5 + 1, 6, 7));
    body.sections[3].polygons.push_back(quad(2, 3, 4, 0xFFFF));
    auto& wheel = car.models[1];
    // The wheel's single section backs all four of its model-table slots; a second wheel section
    // would raise the slot count to 45, as a limit case shows.
    wheel.vertices = {{0, 0, 0}, {0, 40, 0}, {0, 40, 40}, {0, 0, 40}};
    wheel.sections.resize(1);
    wheel.sections[0].polygons.push_back(quad(0, 1, 2, 3));
    // Mesh 3 has exactly three vertices, so index 3 is out of range for it, which the
    // dropped-section limit case uses.
    car.models[3].vertices = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    car.models[3].sections.resize(1);
    car.models[3].sections[0].polygons.push_back(quad(0, 1, 2, 0xFFFF));
    car.models[4].vertices = {{-1, -2, -3}};
    // Settings hold i + 0.5 so each index is recognisable in the output; setting 0 reads back as
    // 0.5 at byte 0 of settingsBinary.
    for (int i = 0; i < 40; ++i)
        car.settings[i] = static_cast<float>(i) + 0.5f;
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 8; ++p) {
            for (int c = 0; c < 16; ++c) {
                // Each colour value s * 1000 + p * 16 + c is distinct, so a palette byte
                // identifies its set, palette and colour.
                car.palettes[s][p][c].value = static_cast<std::uint16_t>(s * 1000 + p * 16 + c);
            }
        }
    }
    return car;
}

// Reads the 32-bit word at a byte offset; the texture-count test shows the bytes are taken
// big-endian (0, 0, 0, 36 reads as 36).
std::uint32_t word(const ksr::Bytes& bytes, std::size_t offset) {
    return fixture::getU32(bytes, offset);
}

TEST(CarEncoder, HeaderNumbersFor36TexturesAnd34Slots) {
    ksr::Car car = importedCar();
    car.generateBinaries();
    const auto& m = car.modelBinary;
    // Worked layout: textures start at 1176 and take 36 * 1520 bytes, then come 36 display lists
    // of 32 bytes, so the slot table S lands at 1176 + 54720 + 1152 = 57048.
    const std::uint32_t s = 1176 + 36 * 1520 + 36 * 32;
    // C follows 408 bytes after S: the 34-word slot table (136 bytes), the 36-word display-list
    // table (144 bytes) and four copied display lists (128 bytes).
    const std::uint32_t c = s + 408;
    // 916 = 244 + 16 * 42: the model table starts at 244 with 16-byte slots, 41 in use plus a zero
    // end slot.
    EXPECT_EQ(word(m, 0), 916u);
    EXPECT_EQ(word(m, 4), 0u);
    EXPECT_EQ(std::bit_cast<float>(word(m, 8)), 0.5f);
    EXPECT_EQ(std::bit_cast<float>(word(m, 12)), 0.6f);
    // Eight offsets spaced 32 bytes apart, starting four bytes past the word at 916.
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(word(m, 124 + 4 * k), 920u + 32 * k);
    EXPECT_EQ(word(m, 160), s);
    EXPECT_EQ(word(m, 168), 34u);
    EXPECT_EQ(word(m, 180), s + 136);
    EXPECT_EQ(word(m, 184), 36u);
    // Word 200 names the copy table at C + 16 and word 220 the one at C, each with 4 entries.
    EXPECT_EQ(word(m, 200), c + 16);
    EXPECT_EQ(word(m, 208), 4u);
    EXPECT_EQ(word(m, 220), c);
    EXPECT_EQ(word(m, 224), 4u);
    EXPECT_EQ(word(m, 236), 34u);
    EXPECT_EQ(word(m, 240), 4u);
    // Mesh 0's vertex array starts right after the two copy tables.
    const std::uint32_t firstDescriptor = word(m, 244);
    EXPECT_EQ(word(m, firstDescriptor), c + 32);
    // The slot table really is at S, the display-list table at D, the copy tables at C.
    const std::uint32_t firstList = s - 36 * 32;
    // The first display list opens with a fixed word, then the offset of its texture, 1176.
    EXPECT_EQ(word(m, firstList), 0xFD100000u);
    EXPECT_EQ(word(m, firstList + 4), 1176u);
    EXPECT_EQ(word(m, s), firstList);
    EXPECT_EQ(word(m, s + 136), firstList);
    // Entry 35 points 35 * 32 bytes past the first list, so lists sit in texture order.
    EXPECT_EQ(word(m, s + 136 + 35 * 4), firstList + 35 * 32);
    for (int i = 0; i < 4; ++i) {
        // Both copy tables point at the four copies placed just before C, and each copy equals the
        // display list of texture 32 + i, one of the last four.
        EXPECT_EQ(word(m, c + 4 * i), c - 128 + 32 * i);
        EXPECT_EQ(word(m, c + 16 + 4 * i), c - 128 + 32 * i);
        EXPECT_TRUE(std::equal(m.begin() + c - 128 + 32 * i, m.begin() + c - 96 + 32 * i,
                               m.begin() + firstList + 32 * (32 + i)));
    }
}

TEST(CarEncoder, DuplicateVerticesABACB) {
    ksr::Car car;
    const glm::i16vec3 a{1, 2, 3}, b{4, 5, 6}, c{1, 2, 4};
    // Meshes 0 and 5 get the same vertices a, b, a, c, b, checking that dedupe is not confined to
    // one mesh.
    for (int m : {0, 5}) {
        car.models[m].vertices = {a, b, a, c, b};
        car.models[m].sections.resize(2);
        car.models[m].sections[0].polygons = {quad(0, 2, 3, 4)};
        car.models[m].sections[1].polygons = {quad(0, 2, 3, 0xFFFF)};
    }
    car.removeDuplicateVertices();
    for (int m : {0, 5}) {
        EXPECT_EQ(car.models[m].vertices, (std::vector<glm::i16vec3>{a, b, c}));
        const auto& p0 = car.models[m].sections[0].polygons[0];
        const auto& p1 = car.models[m].sections[1].polygons[0];
        // Dedupe keeps the first of each value in order, giving a, b, c; quad(0, 2, 3, 4) becomes
        // 0, 0, 2, 1 because index 2 was a copy of a and index 4 a copy of b. The 0xFFFF corner
        // and the normal indices pass through unchanged.
        EXPECT_EQ(p0.vertexIndex, (std::array<std::uint16_t, 4>{0, 0, 2, 1}));
        EXPECT_EQ(p1.vertexIndex, (std::array<std::uint16_t, 4>{0, 0, 2, 0xFFFF}));
        EXPECT_EQ(p0.normalIndex, (std::array<std::uint16_t, 4>{0, 1, 2, 3}));
    }
}

TEST(CarEncoder, DuplicateRemovalMatchesTheQuadraticSearch) {
    ksr::Car car;
    std::uint32_t state = 7;
    auto& mesh = car.models[2];
    for (int i = 0; i < 3000; ++i) {
        // A fixed-seed linear congruential sequence gives components with 7, 5 and 3 possible
        // values, so the 3000 vertices hold at most 105 distinct values and most repeat.
        state = state * 1103515245u + 12345u;
        mesh.vertices.emplace_back((state >> 16) % 7 - 3, (state >> 20) % 5,
                                   -(int)((state >> 8) % 3));
    }
    mesh.sections.resize(1);
    // Consecutive quads share a boundary index (i + 3 is the next quad's first), covering indices
    // up to 2997.
    for (std::uint16_t i = 0; i + 3 < 3000; i += 3)
        mesh.sections[0].polygons.push_back(quad(i, i + 1, i + 2, i + 3));
    std::vector<glm::i16vec3> expected = mesh.vertices;
    // The reference dedupe rewrites expected in place and returns the map from each old index to
    // its new one; the encoder must match both.
    const auto map = fixture::quadraticDedupe(expected);
    const auto before = mesh.sections[0].polygons;
    car.removeDuplicateVertices();
    EXPECT_EQ(mesh.vertices, expected);
    for (std::size_t q = 0; q < before.size(); ++q) {
        for (int t = 0; t < 4; ++t) {
            EXPECT_EQ(mesh.sections[0].polygons[q].vertexIndex[t], map[before[q].vertexIndex[t]]);
        }
    }
}

TEST(CarEncoder, LoadWordsAndTheStoredTextureForms) {
    ksr::Car car = importedCar();
    // Texture 1 becomes 8 bytes long, the short length the format accepts besides 1520.
    car.textures[1] = {9, 8, 7, 6, 5, 4, 3, 2};
    const auto plain = car.textures;
    car.generateBinaries();
    // Encoding leaves car.textures in plain form; only texturesBinary holds the stored form.
    EXPECT_EQ(car.textures, plain);
    // 35 full textures of 1520 bytes plus the one of 8 bytes.
    EXPECT_EQ(car.totalTextureBytes(), 35u * 1520 + 8);
    const auto& m = car.modelBinary;
    // Word 180 points at the display-list table, whose first entry is the first list's offset.
    const std::uint32_t firstList = word(m, word(m, 180));
    EXPECT_EQ(word(m, firstList + 16), 0xF3000000u);
    EXPECT_EQ(word(m, firstList + 20), 0x072F7000u);
    EXPECT_EQ(word(m, firstList + 32 + 20), 0x07003000u);
    // Each list's second word is its texture's offset, packed by actual length: texture 1 at 1176
    // + 1520, texture 2 only 8 bytes later at 1176 + 1528.
    EXPECT_EQ(word(m, firstList + 32 + 4), 1176u + 1520);
    EXPECT_EQ(word(m, firstList + 64 + 4), 1176u + 1528);
    ASSERT_EQ(car.texturesBinary.size(), 35u * 1520 + 8);
    // A 1520-byte texture is stored in the fixture's interleaved form, while the 8-byte texture is
    // copied as is.
    EXPECT_EQ(ksr::Bytes(car.texturesBinary.begin(), car.texturesBinary.begin() + 1520),
              fixture::interleaved(plain[0]));
    EXPECT_EQ(ksr::Bytes(car.texturesBinary.begin() + 1520, car.texturesBinary.begin() + 1528),
              plain[1]);
}

TEST(CarEncoder, TextureCountWordHoldsTheLowEightBits) {
    ksr::Car car = importedCar();
    car.generateBinaries();
    // Word 184 is the texture count; stored big-endian, 36 shows only in its last byte.
    EXPECT_EQ(
        std::vector<std::uint8_t>(car.modelBinary.begin() + 184, car.modelBinary.begin() + 188),
        (std::vector<std::uint8_t>{0, 0, 0, 36}));
}

TEST(CarEncoder, SettingsAndPaletteSets) {
    ksr::Car car = importedCar();
    // Settings take 4 bytes each in index order: unsetFloat must come out as the quiet NaN
    // 0x7FE00000 at byte 28, and 1000.0f as its IEEE bits 0x447A0000 at byte 40.
    car.settings[7] = ksr::unsetFloat;
    car.settings[10] = 1000.0f;
    car.generateBinaries();
    EXPECT_EQ(word({car.settingsBinary.begin(), car.settingsBinary.end()}, 28), 0x7FE00000u);
    EXPECT_EQ(word({car.settingsBinary.begin(), car.settingsBinary.end()}, 40), 0x447A0000u);
    EXPECT_EQ(word({car.settingsBinary.begin(), car.settingsBinary.end()}, 0),
              std::bit_cast<std::uint32_t>(0.5f));
    for (int s = 0; s < 3; ++s) {
        // Each set is 8 palettes of 16 two-byte colours, 256 bytes; colour 5 of palette 2 sits at
        // byte 32 * 2 + 2 * 5 = 74, high byte first.
        ASSERT_EQ(car.paletteBinaries[s].size(), 256u);
        EXPECT_EQ(car.paletteBinaries[s][32 * 2 + 2 * 5 + 1], (s * 1000 + 2 * 16 + 5) & 0xFF);
        EXPECT_EQ(car.paletteBinaries[s][32 * 2 + 2 * 5], (s * 1000 + 2 * 16 + 5) >> 8);
    }
    // Origins nobody set stay the quiet NaN in the block, as (z, x, y).
    EXPECT_EQ(word(car.modelBinary, 20), 0x7FE00000u);
    EXPECT_EQ(word(car.modelBinary, 112), 0x7FE00000u);
}

TEST(CarEncoder, OriginsAreStoredZxy) {
    ksr::Car car = importedCar();
    car.wheelOrigins[1] = {1.0f, 2.0f, 3.0f};
    car.lightOrigins[3] = {4.0f, 5.0f, 6.0f};
    car.generateBinaries();
    // Wheel origin 1 lands at 32 = 20 + 12 * 1 as z, x, y; light origin 3 at 104 fits lights
    // following four 12-byte wheel origins from byte 20.
    EXPECT_EQ(std::bit_cast<float>(word(car.modelBinary, 32)), 3.0f);
    EXPECT_EQ(std::bit_cast<float>(word(car.modelBinary, 36)), 1.0f);
    EXPECT_EQ(std::bit_cast<float>(word(car.modelBinary, 40)), 2.0f);
    EXPECT_EQ(std::bit_cast<float>(word(car.modelBinary, 104)), 6.0f);
    EXPECT_EQ(std::bit_cast<float>(word(car.modelBinary, 108)), 4.0f);
}

TEST(CarEncoder, ModelTableSlotsAndDescriptors) {
    ksr::Car car = importedCar();
    // Mesh 5 gets three sections and one vertex; after encoding each of meshes 2 to 9 keeps
    // exactly one section.
    car.models[5].sections.resize(3);
    car.models[5].vertices = {{0, 0, 0}};
    car.generateBinaries();
    const auto& m = car.modelBinary;
    // 29 body slots, four for the wheel, one for each of meshes 2 to 9, then the end.
    for (int q = 0; q < 41; ++q)
        EXPECT_NE(word(m, 244 + 16 * q), 0u) << q;
    EXPECT_EQ(word(m, 244 + 16 * 41), 0u);
    EXPECT_EQ(word(m, 916), 0u);
    const std::uint32_t wheel = word(m, 244 + 16 * 29);
    // Slots 30 to 32 repeat slot 29's descriptor, so all four wheel slots share the wheel's one
    // section.
    for (int q = 30; q < 33; ++q)
        EXPECT_EQ(word(m, 244 + 16 * q), wheel);
    EXPECT_EQ(word(m, wheel + 4), 4u + 5);
    EXPECT_EQ(word(m, wheel + 12), 1u);
    EXPECT_EQ(word(m, wheel + 24), word(m, wheel + 16));
    EXPECT_EQ(word(m, wheel + 28), 1u);
    EXPECT_EQ(word(m, word(m, wheel + 16)), 0x000000FFu);
    // Mesh 2 has no vertices: its empty section's descriptor is its own vertex array offset.
    const std::uint32_t empty = word(m, 244 + 16 * 33);
    EXPECT_EQ(word(m, empty), empty);
    EXPECT_EQ(word(m, empty + 12), 0u);
    // This runs after encoding: mesh 2 started with no sections and mesh 5 with three, yet both
    // end with one, so a successful generateBinaries rewrites the car's meshes.
    for (int mesh = 2; mesh < 10; ++mesh)
        EXPECT_EQ(car.models[mesh].sections.size(), 1u);
    // Body polygons carry the section number; others the constants.
    const std::uint32_t body3 = word(m, 244 + 16 * 3);
    const std::uint32_t polygons = word(m, body3 + 8);
    EXPECT_EQ(word(m, polygons), 0x21u);
    // Body section 3 shows its number in the top byte of the second word; mesh 3 below shows a
    // constant there instead.
    EXPECT_EQ(word(m, polygons + 4), 0x03000000u);
    EXPECT_EQ(word(m, body3 + 32) != 0, true);
    EXPECT_EQ(word(m, body3 + 36), 8u);
    const std::uint32_t mesh3 = word(m, 244 + 16 * 34);
    EXPECT_EQ(word(m, word(m, mesh3 + 8) + 4), 0x12000000u);
}

TEST(CarEncoder, PolygonArraysAndDescriptorsAre16ByteAligned) {
    ksr::Car car = importedCar();
    car.generateBinaries();
    const auto& m = car.modelBinary;
    int offBy8 = 0;
    for (int q = 0; q < 41; ++q) {
        const std::uint32_t descriptor = word(m, 244 + 16 * q);
        // Word 8 of a descriptor points at the polygon array and word 16 at B.
        const std::uint32_t polygons = word(m, descriptor + 8), b = word(m, descriptor + 16);
        EXPECT_EQ(descriptor % 16, 0u) << "slot " << q;
        EXPECT_EQ(polygons % 16, 0u) << "slot " << q;
        // The first section's polygons follow the mesh's B (and the wheel's 4-byte word there).
        const std::uint32_t afterB = b + (q >= 29 && q < 33 ? 4 : 0);
        // Only a polygon array within 16 bytes of that end is pinned to the rounded-up position;
        // one further away is not checked here.
        if (polygons < afterB + 16) {
            EXPECT_EQ(polygons, ksr::roundUp(afterB, 16)) << "slot " << q;
        }
        // Counts slots whose arrays end 8 bytes past a multiple of 16; only those would differ if
        // the alignment were 8.
        offBy8 += afterB % 16 == 8;
    }
    // Only a mesh whose arrays end 8 bytes past a multiple of 16 tells 16 from 8.
    EXPECT_GT(offBy8, 0) << "the fixture pins no alignment";
}

TEST(CarEncoder, ChainsInflateToTheBlocks) {
    ksr::Car car = importedCar();
    car.generateBinaries();
    for (const auto* pair : {&car.modelBinaryCompressed, &car.texturesBinaryCompressed}) {
        // Both compressed blocks start with their own total length, then the uncompressed length,
        // then the length n of the first zlib stream, which begins at byte 12 with the zlib header
        // byte 0x78.
        EXPECT_EQ(word(*pair, 0), pair->size());
        EXPECT_EQ((*pair)[12], 0x78);
    }
    EXPECT_EQ(word(car.modelBinaryCompressed, 4), car.modelBinary.size());
    EXPECT_EQ(word(car.texturesBinaryCompressed, 4), car.texturesBinary.size());
    const std::uint32_t n = word(car.texturesBinaryCompressed, 8);
    const auto first =
        ksr::inflateStream(ksr::ByteView(car.texturesBinaryCompressed).subspan(12, n));
    // Inflating just the first stream gives a prefix of texturesBinary; the block may hold further
    // streams.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), car.texturesBinary.begin()));
}

TEST(CarEncoder, EncodingTwiceGivesTheSameBlocks) {
    ksr::Car car = importedCar();
    car.generateBinaries();
    const auto model = car.modelBinary;
    const auto textures = car.texturesBinary;
    const auto sets = car.paletteBinaries;
    // The second run works on meshes the first run already rewrote and must still give
    // byte-identical blocks.
    car.generateBinaries();
    EXPECT_EQ(car.modelBinary, model);
    EXPECT_EQ(car.texturesBinary, textures);
    EXPECT_EQ(car.paletteBinaries, sets);
}

// One rejected input: a test name, an edit applied to importedCar, and a substring the error text
// must contain.
struct LimitCase {
    const char* name;
    std::function<void(ksr::Car&)> change;
    const char* message;
};

class CarEncoderLimits : public testing::TestWithParam<LimitCase> {};

TEST_P(CarEncoderLimits, RefusesInputOutsideTheFormat) {
    ksr::Car car = importedCar();
    GetParam().change(car);
    // Copy of the meshes before encoding; a refused encode must leave them untouched, although a
    // successful one rewrites meshes 2 to 9.
    const auto models = car.models;
    try {
        car.generateBinaries();
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_THAT(e.what(), HasSubstr(GetParam().message));
    }
    // No partial model block may survive a failure.
    EXPECT_TRUE(car.modelBinary.empty());
    EXPECT_TRUE(car.modelBinaryCompressed.empty());
    EXPECT_EQ(car.models, models);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CarEncoderLimits,
    testing::Values(
        LimitCase{"TooManySlots", [](ksr::Car& car) { car.models[1].sections.resize(2); },
                  "The meshes need 45 model-table slots (29 body sections, 2 wheel sections"},
        LimitCase{"TooManyBodySections", [](ksr::Car& car) { car.models[0].sections.resize(31); },
                  "need 43 model-table slots"},
        LimitCase{"TooManyTextures",
                  [](ksr::Car& car) { car.textures.resize(256, car.textures[0]); },
                  "The car has 256 textures; the texture count field holds at most 255"},
        LimitCase{"TooFewTextures",
                  [](ksr::Car& car) {
                      // Slots are reset to 0 so the slot check cannot fire before the
                      // texture-count check.
                      car.textures.resize(3);
                      car.textureSlots.assign(34, 0);
                  },
                  "The car has 3 textures; the display-list copies need at least 4"},
        LimitCase{"OddTextureLength", [](ksr::Car& car) { car.textures[5].resize(100); },
                  "Texture 5 is 100 bytes; a texture is 1520 or 8 bytes"},
        LimitCase{"ShortLastTexture", [](ksr::Car& car) { car.textures[35].resize(8); },
                  "The last texture (35) is 8 bytes; the last texture must be 1520 bytes"},
        LimitCase{"SlotPastTheTextures", [](ksr::Car& car) { car.textureSlots[12] = 36; },
                  "Texture slot 12 names texture 36; the car has 36 textures"},
        LimitCase{"VertexIndexPastTheMesh",
                  [](ksr::Car& car) { car.models[0].sections[7].polygons[0].vertexIndex[2] = 8; },
                  "Mesh 0 section 7 polygon 0: vertex index 8 is not below the mesh's vertex "
                  "count 8"},
        LimitCase{
            "NoVertexInAFirstCorner",
            [](ksr::Car& car) { car.models[1].sections[0].polygons[0].vertexIndex[0] = 0xFFFF; },
            "Mesh 1 section 0 polygon 0: vertex index 65535"},
        LimitCase{"IndexInADroppedSection",
                  [](ksr::Car& car) {
                      // Section 1 of mesh 3 is not kept in the output, yet its index 3 (the mesh
                      // has three vertices) still fails, so checks run before sections are
                      // dropped.
                      car.models[3].sections.resize(2);
                      car.models[3].sections[1].polygons = {quad(0, 1, 3, 0xFFFF)};
                  },
                  "Mesh 3 section 1 polygon 0: vertex index 3"},
        LimitCase{"TooManyVertices", [](ksr::Car& car) { car.models[4].vertices.resize(65536); },
                  "Mesh 4 has 65536 vertices; a mesh holds at most 65535"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CarEncoderLimits, AMeshOf65535VerticesIsAccepted) {
    ksr::Car car = importedCar();
    auto& mesh = car.models[4];
    mesh.vertices.clear();
    // The i % 256, i / 256 pattern keeps all 65535 vertices distinct, so dedupe cannot shrink the
    // mesh and the test really sits at the limit.
    for (int i = 0; i < 65535; ++i)
        mesh.vertices.emplace_back(i % 256, i / 256, 0);
    EXPECT_NO_THROW(car.generateBinaries());
}

}  // namespace
