/*
 * Tests ksr::CarFromBinaries, which decodes a car's model block, texture block, settings record
 * and three palette sets into a ksr::Car. The helpers build those blocks from a fixture GameCar
 * through gameBlocks. They also turn the fixture's vertices, normals and descriptors into ksr
 * types, so each decoded field can be compared with what went in. Mesh and palette tests vary the
 * model table, vertex arrays and palette offsets and trace the result. The hostile tests cut
 * blocks short, flip random bytes and overwrite single words. They require every failure to be a
 * ksr::Error, whose message names the table, the offset and the block.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ksr/carFromBinaries.h"
#include "support/carBlocks.h"
#include "support/errorOf.h"

namespace {

using fixture::errorOf;
using fixture::GameCar;
using testing::HasSubstr;

// The palette set in the form the decoder takes: each colour of set s appended as a 16-bit value.
ksr::Bytes paletteSetBytes(const GameCar& game, int s) {
    fixture::Bytes bytes;
    for (auto colour : game.paletteSets[s])
        fixture::appendU16(bytes, colour);
    return bytes;
}

// The settings record as one float per setting. The typical car has 40 settings, which makes 160
// bytes.
ksr::Bytes settingsBytes(const GameCar& game) {
    fixture::Bytes bytes;
    for (float value : game.settings)
        fixture::appendFloat(bytes, value);
    return bytes;
}

// Model and textures are separate arguments, so the hostile tests can corrupt one block while
// settings and palettes stay valid.
ksr::Car decode(const GameCar& game, fixture::Bytes model, fixture::Bytes textures) {
    return ksr::CarFromBinaries::convert(std::move(model), std::move(textures), settingsBytes(game),
                                         paletteSetBytes(game, 0), paletteSetBytes(game, 1),
                                         paletteSetBytes(game, 2));
}

ksr::Car decode(const GameCar& game) {
    auto blocks = fixture::gameBlocks(game);
    return decode(game, blocks.model, blocks.textures);
}

std::vector<glm::i16vec3> vertices(const std::vector<fixture::Vertex>& in) {
    std::vector<glm::i16vec3> out;
    for (const auto& v : in)
        out.emplace_back(v[0], v[1], v[2]);
    return out;
}

std::vector<glm::i8vec3> normals(const std::vector<fixture::Normal>& in) {
    std::vector<glm::i8vec3> out;
    for (const auto& n : in)
        out.emplace_back(n[0], n[1], n[2]);
    return out;
}

// uv is a flat list: corner t's pair sits at 2t and 2t + 1. For example, corner 2 uses uv[4] and
// uv[5].
ksr::Car::ModelSection section(const fixture::GameDescriptor& d) {
    ksr::Car::ModelSection out;
    for (const auto& p : d.polygons) {
        ksr::Car::Polygon polygon;
        for (int t = 0; t < 4; ++t) {
            polygon.vertexIndex[t] = p.vertices[t];
            polygon.uv[t] = {p.uv[2 * t], p.uv[2 * t + 1]};
            polygon.normalIndex[t] = p.normals[t];
        }
        out.polygons.push_back(polygon);
    }
    return out;
}

TEST(CarDecoder, TypicalGameCarDecodesFieldByField) {
    const GameCar game = fixture::typicalGameCar();
    const auto blocks = fixture::gameBlocks(game);
    const ksr::Car car = decode(game, blocks.model, blocks.textures);

    // modelBinary keeps the whole model block at its full length.
    EXPECT_EQ(car.modelBinary.size(), blocks.model.size());
    EXPECT_EQ(car.headerFloat8, 0.25f);
    EXPECT_EQ(car.headerFloat12, 0.75f);
    for (int i = 0; i < 4; ++i) {
        const auto& w = game.wheelOrigins[i];
        const auto& l = game.lightOrigins[i];
        EXPECT_EQ(car.wheelOrigins[i], glm::vec3(w[0], w[1], w[2])) << i;
        EXPECT_EQ(car.lightOrigins[i], glm::vec3(l[0], l[1], l[2])) << i;
    }
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(car.settings[i], game.settings[i]) << i;
    EXPECT_EQ(std::vector<std::uint8_t>(car.settingsBinary.begin(), car.settingsBinary.end()),
              settingsBytes(game));
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(car.paletteBinaries[s], paletteSetBytes(game, s));
        // Each set's 128 colours fall into 8 palettes of 16. Colour i goes to palette i / 16,
        // entry i % 16, so i = 37 lands in palette 2, entry 5.
        for (int i = 0; i < 128; ++i) {
            EXPECT_EQ(car.palettes[s][i / 16][i % 16].value, game.paletteSets[s][i]);
        }
    }

    // Six slots over five textures. Texture 4 serves the last two slots, and slots 1 and 2 point
    // at textures 2 and 1, so slots are not sorted.
    EXPECT_EQ(car.textureSlots, (std::vector<std::uint32_t>{0, 2, 1, 3, 4, 4}));
    ASSERT_EQ(car.textures.size(), 5u);
    for (std::size_t j = 0; j < 5; ++j)
        EXPECT_EQ(car.textures[j], game.textures[j]) << j;

    // Descriptors 0 and 1 share mesh 0, descriptor 3 forms mesh 1 and descriptor 4 forms mesh 2.
    // Mesh 2 carries no normals.
    EXPECT_EQ(car.models[0].vertices, vertices(game.vertexArrays[0]));
    EXPECT_EQ(car.models[0].normals, normals(game.normalArrays[0]));
    ASSERT_EQ(car.models[0].sections.size(), 2u);
    EXPECT_EQ(car.models[0].sections[0], section(game.descriptors[0]));
    EXPECT_EQ(car.models[0].sections[1], section(game.descriptors[1]));
    EXPECT_EQ(car.models[1].vertices, vertices(game.vertexArrays[1]));
    EXPECT_EQ(car.models[1].normals, normals(game.normalArrays[1]));
    ASSERT_EQ(car.models[1].sections.size(), 1u);
    EXPECT_EQ(car.models[1].sections[0], section(game.descriptors[3]));
    EXPECT_EQ(car.models[2].vertices, vertices(game.vertexArrays[2]));
    EXPECT_TRUE(car.models[2].normals.empty());
    ASSERT_EQ(car.models[2].sections.size(), 1u);
    EXPECT_EQ(car.models[2].sections[0], section(game.descriptors[4]));
    // Meshes 3 to 9 stay default, for ten in all.
    for (int m = 3; m < 10; ++m)
        EXPECT_EQ(car.models[m], ksr::Car::Model{}) << m;
}

TEST(CarDecoder, TextureBlockHoldsThePlainRowOrderAfterwards) {
    const GameCar game = fixture::typicalGameCar();
    const auto blocks = fixture::gameBlocks(game);
    const ksr::Car car = decode(game, blocks.model, blocks.textures);
    // The stored block is interleaved; the car's block is not. The 8-byte texture sits at 1520
    // and moves the next one 8 bytes on.
    EXPECT_NE(blocks.textures, car.texturesBinary);
    // After decoding, texturesBinary is every texture's plain bytes joined in order.
    fixture::Bytes plain;
    for (const auto& t : game.textures)
        plain.insert(plain.end(), t.begin(), t.end());
    EXPECT_EQ(car.texturesBinary, plain);
    EXPECT_EQ(car.textures[1], (ksr::Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    // The first texture's 1520 stored bytes come out as the fixture's interleaved() applied to
    // them.
    EXPECT_EQ(car.textures[0], fixture::interleaved(ksr::Bytes(blocks.textures.begin(),
                                                               blocks.textures.begin() + 1520)));
}

TEST(CarDecoder, DecodingTheSameBlocksTwiceGivesTheSameCar) {
    const GameCar game = fixture::typicalGameCar();
    const ksr::Car a = decode(game);
    const ksr::Car b = decode(game);
    EXPECT_EQ(a.textures, b.textures);
    EXPECT_EQ(a.models, b.models);
}

TEST(CarDecoder, VertexArraysABAGiveThreeMeshes) {
    GameCar game = fixture::typicalGameCar();
    // The descriptors now use vertex arrays A, B, A. The return to array A opens a third mesh
    // instead of joining mesh 0, which keeps its single section.
    game.descriptors = {game.descriptors[0], game.descriptors[3], game.descriptors[1]};
    game.modelTable = {0, 1, 2};
    const ksr::Car car = decode(game);
    EXPECT_EQ(car.models[0].vertices, vertices(game.vertexArrays[0]));
    EXPECT_EQ(car.models[0].sections.size(), 1u);
    EXPECT_EQ(car.models[1].vertices, vertices(game.vertexArrays[1]));
    EXPECT_EQ(car.models[2].vertices, vertices(game.vertexArrays[0]));
    ASSERT_EQ(car.models[2].sections.size(), 1u);
    EXPECT_EQ(car.models[2].sections[0], section(game.descriptors[2]));
    EXPECT_TRUE(car.models[3].vertices.empty());
}

TEST(CarDecoder, EmptyEntriesAreSkippedWhereverTheyStand) {
    GameCar game = fixture::typicalGameCar();
    // Descriptor 2 belongs to no mesh in the typical car. Its four entries here, in front, between
    // and after the others, leave the meshes' section counts as they were.
    game.modelTable = {2, 0, 2, 2, 1, 3, 2, 3, 4};
    const ksr::Car car = decode(game);
    EXPECT_EQ(car.models[0].sections.size(), 2u);
    EXPECT_EQ(car.models[1].sections.size(), 1u);
    EXPECT_EQ(car.models[2].sections.size(), 1u);
}

TEST(CarDecoder, FullModelTableOf42Slots) {
    GameCar game = fixture::typicalGameCar();
    // All 42 slots are used: 41 of descriptor 0, then one of descriptor 1. Mesh 0 still ends with
    // just two sections.
    game.modelTable.assign(42, 0);
    game.modelTable[41] = 1;
    const ksr::Car car = decode(game);
    EXPECT_EQ(car.models[0].sections.size(), 2u);
}

struct PaletteCase {
    const char* name;
    std::array<std::uint32_t, 8> offsets;
    std::vector<std::uint32_t> filled;  // palettes with colours
    std::vector<bool> expectedEmpty;    // per entry of Car.modelPalettes
    std::array<std::int32_t, 8> expectedIndex;
};

class ModelPalettes : public testing::TestWithParam<PaletteCase> {};

TEST_P(ModelPalettes, WalkFromTheAreaStart) {
    const PaletteCase& c = GetParam();
    GameCar game = fixture::typicalGameCar();
    game.paletteOffsets = c.offsets;
    game.palettes.clear();
    // Each filled palette starts with the colours 0x8001 and 0x0002, and its other 14 colours are
    // zero.
    for (auto offset : c.filled)
        game.palettes.push_back({offset, {0x8001, 0x0002}});
    const ksr::Car car = decode(game);
    ASSERT_EQ(car.modelPalettes.size(), c.expectedEmpty.size());
    for (std::size_t i = 0; i < c.expectedEmpty.size(); ++i) {
        EXPECT_EQ(car.modelPalettes[i].empty(), c.expectedEmpty[i]) << i;
        if (!c.expectedEmpty[i]) {
            ASSERT_EQ(car.modelPalettes[i].size(), 16u);
            EXPECT_EQ(car.modelPalettes[i][0].value, 0x8001);
            EXPECT_EQ(car.modelPalettes[i][1].value, 0x0002);
        }
    }
    // Each index is (offset - 920) / 32. For example, 1144 gives 7 and 952 gives 1, whether or not
    // the walk reaches that palette.
    EXPECT_EQ(car.modelPaletteIndex, c.expectedIndex);
}

// Palettes are 16 colours of 2 bytes, so the eight standard offsets are 920 + 32k.
constexpr std::array<std::uint32_t, 8> standardOffsets{920, 952, 984, 1016, 1048, 1080, 1112, 1144};

// The walk starts at 920 and steps 32 bytes. A filled palette is kept. An all-zero palette is kept
// as an empty entry if some offset names it, and otherwise ends the walk. In FilledButNotNamed,
// 920, 952 and 984 are kept and the unnamed zero at 1016 ends the walk at three. In
// ZeroNotNamedEndsTheWalk, the unnamed zero at 952 stops the walk before the filled 984. In
// FirstZeroNotNamed, 920 itself stops it, leaving no entries.
INSTANTIATE_TEST_SUITE_P(Cases, ModelPalettes,
                         testing::Values(PaletteCase{"AllZeroAndNamed",
                                                     standardOffsets,
                                                     {},
                                                     std::vector<bool>(8, true),
                                                     {0, 1, 2, 3, 4, 5, 6, 7}},
                                         PaletteCase{
                                             "NamedFilledAndEmpty",
                                             standardOffsets,
                                             {920, 984},
                                             {false, true, false, true, true, true, true, true},
                                             {0, 1, 2, 3, 4, 5, 6, 7}},
                                         PaletteCase{"FilledButNotNamed",
                                                     {920, 920, 920, 920, 920, 920, 920, 920},
                                                     {920, 952, 984},
                                                     {false, false, false},
                                                     {0, 0, 0, 0, 0, 0, 0, 0}},
                                         PaletteCase{"ZeroNotNamedEndsTheWalk",
                                                     {920, 920, 920, 920, 920, 920, 920, 1144},
                                                     {920, 984},
                                                     {false},
                                                     {0, 0, 0, 0, 0, 0, 0, 7}},
                                         PaletteCase{"FirstZeroNotNamed",
                                                     {952, 952, 952, 952, 952, 952, 952, 952},
                                                     {952},
                                                     {},
                                                     {1, 1, 1, 1, 1, 1, 1, 1}}),
                         [](const auto& param) { return std::string(param.param.name); });

// Hostile blocks: every failure is a ksr::Error, never a read outside the data.
TEST(CarDecoderHostile, EveryCutOfTheModelBlockFailsCleanly) {
    const GameCar game = fixture::typicalGameCar();
    const auto blocks = fixture::gameBlocks(game);
    // The last 8 bytes of the last descriptor are never read.
    for (std::size_t length = 0; length + 8 < blocks.model.size(); length += 2) {
        // Every even-length prefix of the model block, from empty upward.
        fixture::Bytes cut(blocks.model.begin(), blocks.model.begin() + length);
        EXPECT_THROW(decode(game, cut, blocks.textures), ksr::Error) << length;
    }
    // Extra bytes past the block's real content are ignored.
    fixture::Bytes longer = blocks.model;
    longer.resize(longer.size() + 100, 0xEE);
    EXPECT_NO_THROW(decode(game, longer, blocks.textures));
}

TEST(CarDecoderHostile, EveryCutOfTheTextureBlockFailsCleanly) {
    const GameCar game = fixture::typicalGameCar();
    const auto blocks = fixture::gameBlocks(game);
    // A step of 7 lands on both odd and even cut lengths.
    for (std::size_t length = 0; length < blocks.textures.size(); length += 7) {
        fixture::Bytes cut(blocks.textures.begin(), blocks.textures.begin() + length);
        EXPECT_THROW(decode(game, blocks.model, cut), ksr::Error) << length;
    }
}

TEST(CarDecoderHostile, FlippedBytesNeverCrash) {
    const GameCar game = fixture::typicalGameCar();
    const auto blocks = fixture::gameBlocks(game);
    // A fixed seed, so the same 3000 rounds of flips run every time and any failure repeats.
    std::uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 3000; ++round) {
        fixture::Bytes model = blocks.model;
        // Bias toward the header and the tables, where the offsets and counts live.
        const std::size_t limit = round % 2 ? 1176 : model.size();
        for (int k = 0; k < 3; ++k)
            model[next() % limit] = static_cast<std::uint8_t>(next() >> 24);
        // Only ksr::Error is swallowed. Any other exception escapes and fails the test.
        try {
            decode(game, model, blocks.textures);
        } catch (const ksr::Error&) {
        }
    }
}

struct HostileCase {
    const char* name;
    std::uint32_t offset;  // a word of the model block to overwrite
    std::uint32_t value;
    const char* message;
};

class CarDecoderWords : public testing::TestWithParam<HostileCase> {};

TEST_P(CarDecoderWords, NamesTheBlockAndTheOffset) {
    const HostileCase& c = GetParam();
    const GameCar game = fixture::typicalGameCar();
    auto blocks = fixture::gameBlocks(game);
    fixture::putU32(blocks.model, c.offset, c.value);
    const std::string error = errorOf([&] { decode(game, blocks.model, blocks.textures); });
    EXPECT_THAT(error, HasSubstr(c.message));
    EXPECT_THAT(error, HasSubstr("model block of"));
}

// The words hit are 160 (slot-table offset), 168 (slot count), 184 (display-list count) and 244,
// the first 16-byte model-table slot. 248 + 12 = 260 = 244 + 16 is the second slot. Messages show
// values as signed 32-bit, so 0xFFFFFFFF appears as -1. A count of 0x40000000 times 4 bytes is
// exactly 2^32, which would be 0 in 32-bit arithmetic, yet it must still be refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, CarDecoderWords,
    testing::Values(
        HostileCase{"SlotTablePastTheEnd", 160, 0x7FFFFFF0,
                    "Texture slot table (6 x 4 bytes at offset 0x7ffffff0"},
        HostileCase{"NegativeSlotCount", 168, 0xFFFFFFFF, "Texture slot table (-1 x 4 bytes"},
        HostileCase{"HugeTextureCount", 184, 0x40000000,
                    "Display-list table (1073741824 x 4 bytes"},
        HostileCase{"DescriptorPastTheEnd", 244, 0x00100000,
                    "Model descriptor (1 x 4 bytes at offset 0x100000 (1048576))"},
        HostileCase{"NegativeDescriptor", 248 + 12, 0x80000000,
                    "Model descriptor (1 x 4 bytes at offset -0x80000000 (-2147483648))"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(CarDecoderHostile, BadCountsInADescriptor) {
    const GameCar game = fixture::typicalGameCar();
    const auto clean = fixture::gameBlocks(game);
    // d is descriptor 0's offset. By the expected messages, +4 holds the vertex array, +8 and +12
    // the polygon array, and +32 and +36 the normal array.
    const std::uint32_t d = clean.descriptorOffsets[0];
    const std::pair<std::uint32_t, const char*> cases[] = {
        {d + 4, "Vertex array ("},  {d + 8, "Polygon array ("}, {d + 12, "Polygon array ("},
        {d + 32, "Normal array ("}, {d + 36, "Normal array ("},
    };
    for (const auto& [offset, message] : cases) {
        // Each field gets a huge positive value, a negative one (0xFFFFFFF0 is -16 as signed) and
        // 0x00FFFFFF. All must fail.
        for (std::uint32_t value : {0x7FFFFFFFu, 0xFFFFFFF0u, 0x00FFFFFFu}) {
            auto blocks = clean;
            fixture::putU32(blocks.model, offset, value);
            try {
                decode(game, blocks.model, blocks.textures);
                ADD_FAILURE() << offset << " " << value;
            } catch (const ksr::Error& e) {
                EXPECT_THAT(e.what(), HasSubstr(message)) << offset << " " << value;
            }
        }
    }
}

TEST(CarDecoderHostile, AnEleventhMeshFails) {
    GameCar game = fixture::typicalGameCar();
    game.vertexArrays.clear();
    game.descriptors.clear();
    game.modelTable.clear();
    // Eleven descriptors, each on its own vertex array, so every slot opens a new mesh. Ten meshes
    // fit; the eleventh fails.
    for (int m = 0; m < 11; ++m) {
        game.vertexArrays.push_back({{static_cast<std::int16_t>(m), 0, 0}});
        game.descriptors.push_back({m, -1, {}});
        game.modelTable.push_back(m);
    }
    const std::string error = errorOf([&] { decode(game); });
    EXPECT_THAT(error, HasSubstr("11th mesh"));
    // With the last slot dropped, ten meshes remain and the tenth holds its single vertex.
    game.modelTable.pop_back();
    EXPECT_EQ(decode(game).models[9].vertices.size(), 1u);
}

TEST(CarDecoderHostile, ADescriptorOfVertexArrayZeroBeforeAnyMesh) {
    const GameCar game = fixture::typicalGameCar();
    auto blocks = fixture::gameBlocks(game);
    // Writes 0 over the first word of descriptor 0.
    fixture::putU32(blocks.model, blocks.descriptorOffsets[0], 0);
    EXPECT_THROW(decode(game, blocks.model, blocks.textures), ksr::Error);
}

TEST(CarDecoderHostile, PaletteWalkRunningOffTheBlock) {
    ksr::Bytes model(1200, 0);
    // The palette offset table sits at 124, holding 920 + 32k for k = 0 to 7.
    for (int k = 0; k < 8; ++k)
        fixture::putU32(model, 124 + 4 * k, 920 + 32 * k);
    // Every byte from 920 on is nonzero, so no palette ends the walk. The walk goes past the eight
    // named offsets to 1176, whose 32 bytes would end at 1208, past the 1200-byte block. 1176 is
    // 0x498.
    for (std::size_t i = 920; i < model.size(); ++i)
        model[i] = 0x11;
    ksr::Car car;
    const std::string error = errorOf([&] { ksr::CarFromBinaries::readModelPalettes(car, model); });
    EXPECT_THAT(error, HasSubstr("Palette (16 x 2 bytes at offset 0x498 (1176))"));
    EXPECT_THAT(error, HasSubstr("model block of 1200 bytes"));
}

TEST(CarDecoderHostile, ATextureLongerThanItsBlockOrOfNegativeLength) {
    const GameCar game = fixture::typicalGameCar();
    const auto clean = fixture::gameBlocks(game);
    const std::uint32_t list = clean.displayLists[1];  // the 8-byte texture
    for (std::uint32_t next : {0u, 0x7FFFFFFFu}) {
        auto blocks = clean;
        // The word 36 bytes into that display list is set to 0 or 0x7FFFFFFF. Both must fail,
        // naming the texture block.
        fixture::putU32(blocks.model, list + 36, next);
        const std::string error = errorOf([&] { decode(game, blocks.model, blocks.textures); });
        EXPECT_THAT(error, HasSubstr("Texture ("));
        EXPECT_THAT(error, HasSubstr("texture block of"));
    }
}

TEST(CarDecoderHostile, ShortSettingsOrPaletteSets) {
    const GameCar game = fixture::typicalGameCar();
    const auto blocks = fixture::gameBlocks(game);
    // 159 is one byte short of 40 × 4. 255 is one byte short of 128 × 2.
    const ksr::Bytes shortRecord(159);
    const ksr::Bytes set = paletteSetBytes(game, 0);
    const ksr::Bytes shortSet(255);
    EXPECT_THROW(
        ksr::CarFromBinaries::convert(blocks.model, blocks.textures, shortRecord, set, set, set),
        ksr::Error);
    // Only the third set is short. Sets are numbered from 0, so the message names set 2.
    const std::string error = errorOf([&] {
        ksr::CarFromBinaries::convert(blocks.model, blocks.textures, settingsBytes(game), set, set,
                                      shortSet);
    });
    EXPECT_THAT(error, HasSubstr("palette set 2 of 255 bytes"));
}

}  // namespace

namespace {

TEST(CarDecoderHostile, AModelTableRunningPastItsFortyTwoSlots) {
    const GameCar game = fixture::typicalGameCar();
    auto blocks = fixture::gameBlocks(game);
    // Filling slots 8 to 41 (at 244 + 16q) with descriptor 4 still decodes. The 42 slots end at
    // 244 + 16 × 42 = 916.
    for (int q = 8; q < 42; ++q)
        fixture::putU32(blocks.model, 244 + 16 * q, blocks.descriptorOffsets[4]);
    EXPECT_NO_THROW(decode(game, blocks.model, blocks.textures));
    // A descriptor offset at 916, the word just after the last slot, makes the table run past its
    // end.
    fixture::putU32(blocks.model, 916, blocks.descriptorOffsets[0]);
    const std::string error = errorOf([&] { decode(game, blocks.model, blocks.textures); });
    EXPECT_THAT(error, HasSubstr("runs past its 42 slots: the end word at offset 0x394 (916)"));
}

TEST(CarDecoderHostile, SectionsThatRereadOnePolygonArrayWithoutEnd) {
    // Two descriptors of one mesh that share a large polygon array, alternating in all 42 slots.
    GameCar game = fixture::typicalGameCar();
    fixture::GamePolygon polygon{{0, 1, 2, 3}, {}, {}};
    // Both descriptors use vertex array 0. The first has 200 polygons; the second has none until
    // it is pointed at the first's array below.
    game.descriptors = {{0, 0, std::vector<fixture::GamePolygon>(200, polygon)}, {0, 0, {}}};
    game.modelTable.clear();
    for (int q = 0; q < 42; ++q)
        game.modelTable.push_back(q % 2);
    auto blocks = fixture::gameBlocks(game);
    const std::uint32_t shared = fixture::getU32(blocks.model, blocks.descriptorOffsets[0] + 8);
    // Offset and count 200 are copied into descriptor 1, so both sections read the same array. 42
    // alternating slots would read 42 × 200 = 8400 polygons out of one 200-polygon array.
    fixture::putU32(blocks.model, blocks.descriptorOffsets[1] + 8, shared);
    fixture::putU32(blocks.model, blocks.descriptorOffsets[1] + 12, 200);
    const std::string error = errorOf([&] { decode(game, blocks.model, blocks.textures); });
    EXPECT_THAT(error, HasSubstr("polygons in all, more than 4 times"));
}

TEST(CarDecoderHostile, TexturesThatOverlapWithoutEnd) {
    // 200 textures of 8 bytes by their load word, each as long as the whole block by its
    // addresses: copies would multiply the block.
    ksr::Bytes model(4096, 0);
    fixture::putU32(model, 160, 1000);  // slot table, no slots
    fixture::putU32(model, 180, 1200);  // display-list table
    fixture::putU32(model, 184, 200);
    // All 200 display-list entries point at the single list at 2000.
    for (int j = 0; j < 200; ++j)
        fixture::putU32(model, 1200 + 4 * j, 2000);
    fixture::putU32(model, 2000 + 20, 0x07003000);
    fixture::putU32(model, 2000 + 4, 0);
    fixture::putU32(model, 2000 + 36, 60000);
    // 200 copies, each as long as this 64000-byte block, would come to 12,800,000 bytes.
    ksr::Bytes textures(64000, 0);
    ksr::Car car;
    const std::string error =
        errorOf([&] { ksr::CarFromBinaries::readTextures(car, model, textures); });
    EXPECT_THAT(error, HasSubstr("far more than the texture block of 64000 bytes"));
}

}  // namespace
