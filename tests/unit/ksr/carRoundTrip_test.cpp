/*
 * Checks that a car encoded by `generateBinaries` decodes back through `CarFromBinaries::convert`,
 * and that cars placed in a built ROM image are read back by `Binary::getCar`.
 * `expectDecodedAsEncoded` is the shared oracle, and it spells out the only differences the
 * decoder may introduce. Cars come from a hand-built imported car, from game-format fixture
 * blocks, and from the 35 sample cars, for both the NTSC and PAL ROM layouts. The error tests
 * patch single words of a built image so that each car fails at a different stage of reading, and
 * they check that each message names that car.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <set>

#include "ksr/binary.h"
#include "ksr/carFromBinaries.h"
#include "sampleRom.h"
#include "support/carBlocks.h"
#include "support/romBuilder.h"

namespace {

using testing::HasSubstr;

// Feeds the car's own uncompressed model and texture blocks, its settings and its three palette
// blocks back to the decoder, so no ROM or compression step is involved.
ksr::Car decodeOwnBlocks(const ksr::Car& encoded) {
    return ksr::CarFromBinaries::convert(encoded.modelBinary, encoded.texturesBinary,
                                         encoded.settingsBinary, encoded.paletteBinaries[0],
                                         encoded.paletteBinaries[1], encoded.paletteBinaries[2]);
}

// Flattens the four origins into 12 raw bit patterns, so the comparison is exact: float `==` would
// call NaNs unequal and treat -0 and +0 as equal.
std::vector<std::uint32_t> bitsOf(const std::array<glm::vec3, 4>& origins) {
    std::vector<std::uint32_t> out;
    for (const auto& v : origins) {
        for (int i = 0; i < 3; ++i)
            out.push_back(std::bit_cast<std::uint32_t>(v[i]));
    }
    return out;
}

// The decoded form of an encoded car differs from it in exactly these ways: five more vertices
// in every mesh (zeros in mesh 0), no normals and zero normal indices outside mesh 0, and no
// model for meshes 2 to 9 without vertices, the later meshes moving up.
void expectDecodedAsEncoded(const ksr::Car& encoded, const ksr::Car& decoded) {
    // Bitwise comparison also lets `unsetFloat` values such as `settings[33]` of `importedCar`
    // compare equal, whatever their float value.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded.headerFloat8),
              std::bit_cast<std::uint32_t>(encoded.headerFloat8));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded.headerFloat12),
              std::bit_cast<std::uint32_t>(encoded.headerFloat12));
    EXPECT_EQ(bitsOf(decoded.wheelOrigins), bitsOf(encoded.wheelOrigins));
    EXPECT_EQ(bitsOf(decoded.lightOrigins), bitsOf(encoded.lightOrigins));
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(decoded.settings[i]),
                  std::bit_cast<std::uint32_t>(encoded.settings[i]))
            << i;
    }
    EXPECT_EQ(decoded.settingsBinary, encoded.settingsBinary);
    EXPECT_EQ(decoded.palettes, encoded.palettes);
    EXPECT_EQ(decoded.textureSlots, encoded.textureSlots);
    EXPECT_EQ(decoded.textures, encoded.textures);
    // The decoder gives back eight empty model palettes and the identity index list 0 to 7,
    // whatever the encoded car held.
    EXPECT_EQ(decoded.modelPalettes, std::vector<std::vector<ksr::Car::Colour>>(8));
    EXPECT_EQ(decoded.modelPaletteIndex, (std::array<std::int32_t, 8>{0, 1, 2, 3, 4, 5, 6, 7}));

    // `j` walks the decoded models, which are packed with no gaps, while `m` walks the encoded
    // ones.
    int j = 0;
    for (int m = 0; m < ksr::modelCountMax; ++m) {
        const auto& before = encoded.models[m];
        // Meshes 0 and 1 are kept even without vertices, as long as they have sections. Any mesh
        // without sections is dropped.
        if (before.sections.empty() || (m >= 2 && before.vertices.empty())) continue;
        SCOPED_TRACE(testing::Message() << "mesh " << m << " decoded as " << j);
        const auto& after = decoded.models[j++];
        // ASSERT returns from this whole helper, so after a size mismatch no later mesh is
        // checked. It also ensures the `std::equal` below stays in range.
        ASSERT_EQ(after.vertices.size(), before.vertices.size() + 5);
        EXPECT_TRUE(
            std::equal(before.vertices.begin(), before.vertices.end(), after.vertices.begin()));
        if (m == 0) {
            for (std::size_t i = before.vertices.size(); i < after.vertices.size(); ++i) {
                EXPECT_EQ(after.vertices[i], glm::i16vec3(0, 0, 0));
            }
            EXPECT_EQ(after.normals, before.normals);
        } else {
            EXPECT_TRUE(after.normals.empty());
        }
        // A copy, so that clearing normal indices for meshes other than 0 leaves the encoded car
        // untouched.
        auto sections = before.sections;
        if (m != 0) {
            for (auto& section : sections) {
                for (auto& polygon : section.polygons)
                    polygon.normalIndex = {};
            }
        }
        EXPECT_EQ(after.sections, sections);
    }
    // Every decoded slot past the last kept mesh must be a default `Model`.
    for (; j < ksr::modelCountMax; ++j)
        EXPECT_EQ(decoded.models[j], ksr::Car::Model{}) << j;
}

ksr::Car::Polygon triangle(std::uint16_t a, std::uint16_t b, std::uint16_t c) {
    ksr::Car::Polygon p;
    // The fourth corner is set to 0xFFFF with a zero UV, so each polygon uses three corners.
    p.vertexIndex = {a, b, c, 0xFFFF};
    p.uv = {glm::i8vec2{1, 2}, {3, 4}, {5, 6}, {0, 0}};
    // The normal indices are non-zero, so the check that they are cleared outside mesh 0 is
    // meaningful.
    p.normalIndex = {2, 1, 0, 0};
    return p;
}

// An imported car: 36 textures (two of them placeholders), 34 slots, a body with duplicate
// vertices, a wheel, mesh 2 empty, meshes 3 and 5 with vertices, mesh 4 with a section only.
ksr::Car importedCar() {
    ksr::Car car;
    for (int j = 0; j < 36; ++j) {
        car.textures.push_back(j == 7 || j == 30 ? ksr::Bytes(8, static_cast<std::uint8_t>(j))
                                                 : fixture::patternTexture(j));
    }
    // Slots 0 to 29 map to themselves and slots 30 to 33 map to 32 to 35, so no slot names texture
    // 30 or 31.
    for (std::uint32_t k = 0; k < 34; ++k)
        car.textureSlots.push_back(k < 30 ? k : k + 2);
    car.headerFloat8 = 0.125f;
    car.wheelOrigins[2] = {1.5f, -2.5f, 3.5f};
    // Vertices 1 and 2 are equal, which lets `generateBinaries` drop one of them.
    car.models[0].vertices = {{0, 0, 0}, {100, 0, 0}, {100, 0, 0}, {0, 50, -30}, {7, 8, 9}};
    car.models[0].normals = {{0, 127, 0}, {-127, 0, 0}, {1, 2, 3}};
    car.models[0].sections.resize(29);
    for (int s = 0; s < 29; ++s)
        car.models[0].sections[s].polygons = {triangle(0, 1, 3 + s % 2)};
    // This polygon uses vertex 2, the duplicate, so dropping it must remap the index.
    car.models[0].sections[28].polygons.push_back(triangle(2, 3, 4));
    car.models[1].vertices = {{0, 10, 10}, {0, -10, 10}, {0, 0, -10}};
    car.models[1].sections.resize(1);
    car.models[1].sections[0].polygons = {triangle(0, 1, 2)};
    car.models[3].vertices = {{5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
    car.models[3].sections.resize(2);
    car.models[3].sections[0].polygons = {triangle(2, 1, 0)};
    car.models[4].sections.resize(1);
    car.models[5].vertices = {{-1, -1, -1}};
    for (int i = 0; i < 40; ++i)
        car.settings[i] = static_cast<float>(i * i) - 0.25f;
    car.settings[33] = ksr::unsetFloat;
    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 8; ++p) {
            for (int c = 0; c < 16; ++c) {
                // The largest value is 3 * 127 * 97 = 36957, which fits in 16 bits.
                car.palettes[s][p][c].value =
                    static_cast<std::uint16_t>((s + 1) * (p * 16 + c) * 97);
            }
        }
    }
    return car;
}

TEST(CarRoundTrip, DecodingTheEncodersBlocksGivesTheCarBack) {
    ksr::Car car = importedCar();
    // `generateBinaries` rewrites `car` in place, so the comparison below is against the car after
    // encoding, not against `importedCar()`.
    car.generateBinaries();
    EXPECT_EQ(car.models[0].vertices.size(), 4u);  // one duplicate gone
    const ksr::Car decoded = decodeOwnBlocks(car);
    expectDecodedAsEncoded(car, decoded);
    // Meshes 0, 1, 3, 4 and 5 come back; mesh 2 had no vertices and mesh 4 none either.
    EXPECT_EQ(decoded.models[0].vertices.size(), 9u);
    // These index the packed decoded list, not the encoded mesh numbers.
    EXPECT_EQ(decoded.models[2].vertices.size(), 3u + 5);
    EXPECT_EQ(decoded.models[2].sections.size(), 1u);
    EXPECT_EQ(decoded.models[3].vertices.size(), 1u + 5);
    EXPECT_TRUE(decoded.models[4].vertices.empty());
}

TEST(CarRoundTrip, AGameCarDecodesEncodesAndDecodesBack) {
    const fixture::GameCar game = fixture::typicalGameCar();
    const auto blocks = fixture::gameBlocks(game);
    // Serialises the fixture's settings and palette colours into the byte form `convert` takes, so
    // the car starts out decoded from game data rather than hand-built.
    fixture::Bytes settings, sets[3];
    for (float value : game.settings)
        fixture::appendFloat(settings, value);
    for (int s = 0; s < 3; ++s) {
        for (auto colour : game.paletteSets[s])
            fixture::appendU16(sets[s], colour);
    }
    ksr::Car car = ksr::CarFromBinaries::convert(blocks.model, blocks.textures, settings, sets[0],
                                                 sets[1], sets[2]);
    car.generateBinaries();
    expectDecodedAsEncoded(car, decodeOwnBlocks(car));
}

// Builds a ROM image for the chosen region with the cars in table order.
ksr::Binary romOf(const std::vector<fixture::RomCar>& cars, fixture::Region region) {
    fixture::RomBuilder builder(region);
    for (const auto& car : cars)
        builder.addCar(car);
    return ksr::Binary(builder.build());
}

fixture::RomCar romCarOf(const ksr::Car& car, const std::string& name) {
    fixture::RomCar rom;
    rom.name = name;
    // The ROM takes the compressed chains, while palettes and settings are stored as raw bytes.
    rom.modelChain = car.modelBinaryCompressed;
    rom.texturesChain = car.texturesBinaryCompressed;
    for (int s = 0; s < 3; ++s)
        rom.paletteSets[s] = car.paletteBinaries[s];
    rom.settings.assign(car.settingsBinary.begin(), car.settingsBinary.end());
    return rom;
}

class GetCar : public testing::TestWithParam<fixture::Region> {};

TEST_P(GetCar, ReadsGameAndEncodedCarsThroughTheTable) {
    const fixture::GameCar game = fixture::typicalGameCar();
    ksr::Car encoded = importedCar();
    encoded.generateBinaries();
    ksr::Binary binary =
        romOf({fixture::romCar(game, "Game"), romCarOf(encoded, "Encoded")}, GetParam());

    const ksr::Car fromGame = binary.getCar(0);
    EXPECT_EQ(fromGame.textureSlots, (std::vector<std::uint32_t>{0, 2, 1, 3, 4, 4}));
    EXPECT_EQ(fromGame.textures[3], game.textures[3]);
    EXPECT_EQ(fromGame.models[1].sections.size(), 1u);
    EXPECT_EQ(fromGame.settings[5], game.settings[5]);
    // The flat index 7 * 16 + 15 = 127 is palette 7, colour 15 of set 2.
    EXPECT_EQ(fromGame.palettes[2][7][15].value, game.paletteSets[2][127]);

    const ksr::Car fromEncoded = binary.getCar(1);
    expectDecodedAsEncoded(encoded, fromEncoded);
    // The model block decompressed from the ROM chain must match the encoder's bytes exactly.
    EXPECT_EQ(fromEncoded.modelBinary, encoded.modelBinary);
}

INSTANTIATE_TEST_SUITE_P(Regions, GetCar,
                         testing::Values(fixture::Region::NTSC, fixture::Region::PAL),
                         [](const auto& param) {
                             // Gives the instantiations readable suffixes instead of numeric ones.
                             return param.param == fixture::Region::NTSC ? "NTSC" : "PAL";
                         });

TEST(GetCar, IndexOutsideTheTableFailsBeforeReading) {
    // The table still has entries 0 to 34 with no cars added, so only indices outside that range
    // test the bound.
    ksr::Binary binary = romOf({}, fixture::Region::NTSC);
    for (int index : {-1, 35, 1000}) {
        try {
            binary.getCar(index);
            // FAIL ends the whole test, so once an index does not throw, later indices are not
            // tried.
            FAIL() << index;
        } catch (const ksr::Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Car index " + std::to_string(index) + " is outside 0 to 34");
        }
    }
}

TEST(GetCar, DamagedEntriesAndBlocksNameTheCar) {
    const fixture::GameCar game = fixture::typicalGameCar();
    auto blocks = fixture::gameBlocks(game);
    // Corrupts only the model block, leaving this car's table entry intact.
    fixture::putU32(blocks.model, 244 + 16, 0x00FFFFF0);  // slot 1 names a descriptor past the end
    fixture::RomCar damaged = fixture::romCar(game, "Damaged");
    damaged.modelChain = fixture::chain(blocks.model);
    fixture::RomBuilder builder;
    builder.addCar(fixture::romCar(game, "Good"));
    builder.addCar(damaged);
    builder.addCar(fixture::romCar(game, "Palette past the end"));
    builder.addCar(fixture::romCar(game, "Odd chain"));
    // The image is patched after `addCar`, so that `carEntry` offsets exist. Per the expected
    // message, word 0x2C is read as palette set 1's offset, here 100 bytes before the end of the
    // image.
    fixture::putU32(builder.image, builder.carEntry(2) + 0x2C,
                    static_cast<std::uint32_t>(builder.image.size() - 100));
    // Sets word 0x14 to an odd offset, which the chain reader rejects before decompressing.
    fixture::putU32(builder.image, builder.carEntry(3) + 0x14, 12345);
    ksr::Binary binary(builder.build());

    // The first car proves that damage to its neighbours does not leak into it.
    EXPECT_NO_THROW(binary.getCar(0));
    const std::pair<int, const char*> cases[] = {
        {1,
         "Car 1: Model descriptor (1 x 4 bytes at offset 0xfffff0 (16777200)) lies outside the "
         "model block of"},
        {2, "Car 2: palette set 1 at 0x"},
        {3, "Zlibs are aligned to the nearest halfword, 12345 is not"},
        // An entry left empty names a chain at offset 0, the ROM header, whose first stream
        // length word is 0: zlib's own error for a stream that ends before it begins.
        {4, "buffer error"},
    };
    for (const auto& [index, message] : cases) {
        try {
            binary.getCar(index);
            // ADD_FAILURE, unlike FAIL, lets the remaining cases run.
            ADD_FAILURE() << index;
        } catch (const ksr::Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(message)) << index;
        } catch (const std::exception& e) {
            ADD_FAILURE() << index << ": " << e.what();
        }
    }
}

TEST(SampleCars, EveryCarDecodesEncodesAndDecodesBack) {
    const auto cars = sample::cars();
    // Thirty-five cars fill every entry of the table.
    ASSERT_EQ(cars.size(), 35u);
    ksr::Binary binary = romOf(cars, fixture::Region::NTSC);
    const auto names = binary.carNames();
    // All names read from the table must be distinct.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 35u);
    for (int index = 0; index < 35; ++index) {
        SCOPED_TRACE(index);
        ksr::Car car = binary.getCar(index);
        EXPECT_EQ(car.textures.size(), 36u);
        EXPECT_EQ(car.textureSlots.size(), 34u);
        EXPECT_EQ(car.models[0].sections.size(), 29u);
        EXPECT_EQ(car.models[1].sections.size(), 1u);
        EXPECT_FALSE(car.models[2].vertices.empty());
        for (int p = 0; p < 29; ++p)
            EXPECT_FALSE(car.models[0].sections[p].polygons.empty()) << p;
        EXPECT_NE(car.palettes[0], car.palettes[1]);
        EXPECT_NE(car.palettes[1], car.palettes[2]);
        // A plausible range for the mass setting, which shows that settings are read at the right
        // offset.
        const float kg = car.settings[static_cast<int>(ksr::Settings::kilograms)];
        EXPECT_GT(kg, 800.0f);
        EXPECT_LT(kg, 1200.0f);
        car.generateBinaries();
        expectDecodedAsEncoded(car, decodeOwnBlocks(car));
    }
}

}  // namespace
