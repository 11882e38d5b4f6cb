/*
 * Checks the defaults of ksr::Car, the text forms of the PartNames and Settings enums, the channel
 * split of Car::Colour and the fixed section-to-palette table and object names. Float fields are
 * compared by bit pattern because a NaN never compares equal to itself with ==.
 */
#include "ksr/car.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

std::uint32_t bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

TEST(CarRecord, DefaultsAreTheQuietNanAndTheHeaderFloats) {
    const ksr::Car car;
    // The same pattern is expected in every float slot, from settings to the wheel and light
    // origins, while the two header floats hold ordinary values.
    EXPECT_EQ(bits(car.settings[0]), 0x7FE00000u);
    EXPECT_EQ(bits(car.settings[39]), 0x7FE00000u);
    EXPECT_EQ(bits(car.wheelOrigins[3].z), 0x7FE00000u);
    EXPECT_EQ(bits(car.lightOrigins[0].x), 0x7FE00000u);
    EXPECT_EQ(car.headerFloat8, 0.5f);
    EXPECT_EQ(car.headerFloat12, 0.6f);
    EXPECT_TRUE(car.modelBinary.empty());
    EXPECT_TRUE(car.textures.empty());
    for (const auto& mesh : car.models)
        EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_EQ(car.settingsBinary, (std::array<std::uint8_t, 160>{}));
}

TEST(CarRecord, TextFormsNameMembersAndValuesOutside) {
    EXPECT_EQ(ksr::text(ksr::PartNames::grill), "grill");
    EXPECT_EQ(ksr::text(ksr::PartNames::roof_ornament), "roof_ornament");
    EXPECT_EQ(ksr::text(ksr::PartNames::LoD3), "LoD3");
    // A value outside the enumerators prints as "cast(Type)" followed by the number, and this
    // holds for negative numbers too.
    EXPECT_EQ(ksr::text(static_cast<ksr::PartNames>(29)), "cast(PartNames)29");
    EXPECT_EQ(ksr::text(static_cast<ksr::PartNames>(-1)), "cast(PartNames)-1");
    EXPECT_EQ(ksr::text(ksr::Settings::frontWheelsForwardsBackwardsOffset),
              "frontWheelsForwardsBackwardsOffset");
    EXPECT_EQ(ksr::text(ksr::Settings::kilograms), "kilograms");
    EXPECT_EQ(ksr::text(ksr::Settings::gear7Ratio), "gear7Ratio");
    EXPECT_EQ(ksr::text(ksr::Settings::unknown39), "unknown39");
    EXPECT_EQ(ksr::text(static_cast<ksr::Settings>(40)), "cast(Settings)40");
    // These pin the numeric positions of two enumerators, so a reordered enum fails here.
    EXPECT_EQ(static_cast<int>(ksr::Settings::acceleration), 14);
    EXPECT_EQ(static_cast<int>(ksr::Settings::gear1Ratio), 23);
}

TEST(CarRecord, ColourChannels) {
    // The digit groups show the layout: red in the top 5 bits, then green and blue in 5 bits each,
    // and one low bit that no channel reads.
    const ksr::Car::Colour colour{0b10101'01010'11001'1};
    EXPECT_EQ(colour.red(), 0b10101);
    EXPECT_EQ(colour.green(), 0b01010);
    EXPECT_EQ(colour.blue(), 0b11001);
    // With every bit set, red reads 31, which shows the channel is masked to 5 bits.
    EXPECT_EQ((ksr::Car::Colour{0xFFFF}.red()), 31);
}

TEST(CarRecord, PaletteOfSection) {
    const std::uint8_t first30[30] = {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                      1, 0, 1, 2, 4, 4, 6, 6, 1, 1, 0, 3, 3, 3, 2};
    for (int k = 0; k < 30; ++k)
        EXPECT_EQ(ksr::paletteOfSection[k], first30[k]) << k;
    // Every index from 30 to 42 maps to palette 2, so the table holds at least 43 entries.
    for (int k = 30; k < 43; ++k)
        EXPECT_EQ(ksr::paletteOfSection[k], 2) << k;
    EXPECT_STREQ(ksr::wheelOriginsObjectName, "wheel_origins");
    EXPECT_STREQ(ksr::lightOriginsObjectName, "light_origins");
}

}  // namespace
