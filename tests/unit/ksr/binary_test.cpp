/*
 * Tests how ksr::Binary turns a ROM image into its working form. It checks that big-endian,
 * byte-swapped and little-endian files all come out as the same big-endian image, including odd
 * tails. It checks that the byte at 0x3E picks the region and the table offsets, and that car and
 * track names are walked out of those tables. It also checks that short images and runaway name
 * pointers fail with ksr::Error, and that load lines go through any line sink handed in. Each test
 * builds a synthetic image with RomBuilder and loads it through load or loadError, which capture
 * standard output around the load.
 */
#include "ksr/binary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ksr/lineSink.h"
#include "support/errorOf.h"
#include "support/romBuilder.h"

namespace {

using fixture::RomBuilder;

// One load's result: the constructed Binary and the text it printed while being built. The Binary
// sits behind a unique_ptr so that a whole Loaded can be move-assigned, as the tail test does.
struct Loaded {
    std::unique_ptr<ksr::Binary> binary;
    std::string printed;
};

// Capture is active only around the construction, so printed holds exactly the load's own lines.
// The image is first copied into a ksr::Bytes, which is what Binary is built from.
Loaded load(const fixture::Bytes& image) {
    testing::internal::CaptureStdout();
    auto binary = std::make_unique<ksr::Binary>(ksr::Bytes(image));
    return {std::move(binary), testing::internal::GetCapturedStdout()};
}

// The error of loading image; what the load prints is left out.
std::string loadError(const fixture::Bytes& image) {
    testing::internal::CaptureStdout();
    const std::string error = fixture::errorOf([&] { ksr::Binary binary{ksr::Bytes(image)}; });
    // The capture has to be ended even though its text is dropped. Left open, the next
    // CaptureStdout call would find one still running.
    testing::internal::GetCapturedStdout();
    return error;
}

// A small image with three cars and two tracks, names of differing lengths.
RomBuilder sampleBuilder(fixture::Region region = fixture::Region::NTSC) {
    RomBuilder builder(region);
    builder.setImageName("KESTRUNE TEST");
    // The names are 6, 5 and 8 characters long, so a walk that assumed a fixed name length would
    // split or merge them.
    for (const char* name : {"Falcon", "Brick", "Comet GT"}) {
        fixture::RomCar car;
        car.name = name;
        builder.addCar(car);
    }
    builder.addTrack({"Harbour", {}});
    builder.addTrack({"Canyon Run", {}});
    return builder;
}

const std::vector<std::string> sampleCars{"Falcon", "Brick", "Comet GT"};
const std::vector<std::string> sampleTracks{"Harbour", "Canyon Run"};
// Both lines follow whatever byte-order line comes first. The image name is printed as 20
// characters: the 13 given to setImageName, then 7 spaces.
const std::string loadedLines = "Loaded ROM: KESTRUNE TEST       \nVersion detected as NTSC\n";

TEST(RomImage, ThreeByteOrdersGiveTheSameImageAndNames) {
    const auto image = sampleBuilder().build();
    struct Case {
        fixture::Bytes file;
        std::string firstLine;
    };
    // Each case stores the same image in another byte order, paired with the line that reports it.
    // Every case must convert back to image byte for byte.
    const Case cases[] = {
        {image, "ROM byte order: Big Endian\n"},
        {fixture::byteSwapped(image), "ROM byte order: Byte Swapped, switched to Big Endian\n"},
        {fixture::littleEndian(image), "ROM byte order: Little Endian, switched to Big Endian\n"},
    };
    for (const auto& c : cases) {
        auto loaded = load(c.file);
        EXPECT_EQ(loaded.printed, c.firstLine + loadedLines);
        EXPECT_TRUE(loaded.binary->rom == image) << c.firstLine;
        EXPECT_EQ(loaded.binary->region, ksr::Region::NTSC);
        EXPECT_EQ(loaded.binary->carNames(), sampleCars);
        EXPECT_EQ(loaded.binary->trackNames(), sampleTracks);
    }
}

TEST(RomImage, LoadsFromAFile) {
    const auto image = fixture::littleEndian(sampleBuilder().build());
    const auto path = std::filesystem::temp_directory_path() / "carvok_binary_test.z64";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    testing::internal::CaptureStdout();
    ksr::Binary binary(path.string());
    testing::internal::GetCapturedStdout();
    // The file is removed right after the load, before any check. The checks then read only the
    // Binary's own rom.
    std::filesystem::remove(path);
    // The file was written little-endian, so this checks the conversion as well as the read.
    EXPECT_TRUE(binary.rom == sampleBuilder().build());
    EXPECT_EQ(binary.carNames(), sampleCars);
}

TEST(RomImage, AMissingFileFailsNamingThePath) {
    try {
        ksr::Binary binary(std::string("/nonexistent/rom.z64"));
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        // The message joins the path to the system's text for the failed open.
        EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/rom.z64: No such file or directory");
    }
}

TEST(RomImage, OddTailsStayWhereTheyWere) {
    auto image = sampleBuilder().build();
    // Three tail bytes, 0x11, 0x22 and 0x33, are added past the built image. The assertion below
    // shows the built size itself is a multiple of 4.
    image.resize(image.size() + 3);
    image[image.size() - 3] = 0x11;
    image[image.size() - 2] = 0x22;
    image[image.size() - 1] = 0x33;

    // Byte-swapped, odd length: the last byte keeps its place.
    auto swapped = fixture::byteSwapped(fixture::Bytes(image.begin(), image.end() - 2));
    auto loaded = load(swapped);
    EXPECT_EQ(loaded.binary->rom.back(), 0x11);
    EXPECT_TRUE(
        std::equal(loaded.binary->rom.begin(), loaded.binary->rom.end() - 1, image.begin()));

    // Little-endian of length 4k + 3: the last three bytes keep their order.
    ASSERT_EQ(image.size() % 4, 3u);
    // With 4k + 3 bytes, every whole group of four converts back, and the three bytes left over
    // come out as 0x11, 0x22, 0x33 in place.
    loaded = load(fixture::littleEndian(image));
    EXPECT_TRUE(loaded.binary->rom == image);
    EXPECT_EQ(loaded.binary->rom[image.size() - 3], 0x11);
    EXPECT_EQ(loaded.binary->rom[image.size() - 1], 0x33);
}

TEST(RomImage, EveryTailLengthConvertsLikeTheFormat) {
    const auto base = sampleBuilder().build();
    // Tails of 0 to 8 bytes meet every remainder modulo 2 and modulo 4 at least twice. Each tail
    // must give back the image under both conversions.
    for (std::size_t extra = 0; extra < 9; ++extra) {
        auto image = base;
        for (std::size_t i = 0; i < extra; ++i)
            image.push_back(static_cast<std::uint8_t>(0xA0 + i));
        EXPECT_TRUE(load(fixture::byteSwapped(image)).binary->rom == image) << extra;
        EXPECT_TRUE(load(fixture::littleEndian(image)).binary->rom == image) << extra;
    }
}

TEST(RomImage, UnknownFirstByteWarnsAndKeepsTheImage) {
    auto image = sampleBuilder().build();
    // The first byte is set so that it matches none of the three orders. The load warns, treats
    // the image as big-endian and leaves every byte as it was.
    image[0] = 0x00;
    image[1] = 0x37;
    auto loaded = load(image);
    EXPECT_EQ(loaded.printed,
              "Warning: ROM byte order is unrecognized, assuming Big Endian\n" + loadedLines);
    EXPECT_TRUE(loaded.binary->rom == image);
}

TEST(RomImage, RegionByteChoosesTheTables) {
    struct Case {
        std::uint8_t regionByte;
        ksr::Region region;
        const char* text;
        std::uint32_t carTable, carSettings, trackTable;
    };
    // Only 'E' gives NTSC and the NTSC offsets. 'P', 'J' and even 0 all give PAL with the PAL
    // offsets.
    const Case cases[] = {
        {'E', ksr::Region::NTSC, "NTSC", 0x81C30, 0x918D0, 0x91550},
        {'P', ksr::Region::PAL, "PAL", 0x83620, 0x932C0, 0x92F40},
        {'J', ksr::Region::PAL, "PAL", 0x83620, 0x932C0, 0x92F40},
        {0x00, ksr::Region::PAL, "PAL", 0x83620, 0x932C0, 0x92F40},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh default image with only the byte at 0x3E changed.
        auto image = RomBuilder().build();
        image[0x3E] = c.regionByte;
        auto loaded = load(image);
        EXPECT_EQ(loaded.binary->region, c.region);
        EXPECT_NE(loaded.printed.find(std::string("Version detected as ") + c.text + "\n"),
                  std::string::npos);
        EXPECT_EQ(loaded.binary->carTableOffset, c.carTable);
        EXPECT_EQ(loaded.binary->carSettingsOffset, c.carSettings);
        EXPECT_EQ(loaded.binary->trackTableOffset, c.trackTable);
    }
}

TEST(RomImage, PalImageListsItsOwnTables) {
    auto loaded = load(sampleBuilder(fixture::Region::PAL).build());
    EXPECT_EQ(loaded.binary->region, ksr::Region::PAL);
    EXPECT_EQ(loaded.binary->carNames(), sampleCars);
    EXPECT_EQ(loaded.binary->trackNames(), sampleTracks);
}

TEST(RomImage, CarTableCopyHoldsWordsAsNumbers) {
    RomBuilder builder;
    fixture::RomCar car;
    car.name = "Falcon";
    // A 40-byte model chain, so modelEnd must lie exactly 40 bytes past modelStart.
    car.modelChain = fixture::Bytes(40, 1);
    car.accelerationStat = -7;
    car.weightStat = 1200;
    builder.addCar(car);
    const auto entry = builder.carEntry(0);
    // Writes over the word 4 bytes into the first entry after addCar, replacing whatever the
    // builder put there.
    fixture::putU32(builder.image, entry + 4, 0xA1B2C3D4);
    auto loaded = load(builder.build());
    const auto& copy = loaded.binary->carTable[0];
    EXPECT_EQ(copy.namePointer, fixture::getU32(builder.image, entry));
    EXPECT_EQ(copy.modelStart, fixture::getU32(builder.image, entry + 0x14));
    EXPECT_EQ(copy.modelEnd, copy.modelStart + 40);
    EXPECT_EQ(copy.paletteSetStart[2], fixture::getU32(builder.image, entry + 0x34));
    EXPECT_EQ(copy.accelerationStat, -7);
    EXPECT_EQ(copy.weightStat, 1200);
    // The word 0xA1B2C3D4 shows its first byte, 0xA1, in words1to4[0] and its last, 0xD4, in
    // words1to4[3].
    EXPECT_EQ(copy.words1to4[0], 0xA1);
    EXPECT_EQ(copy.words1to4[3], 0xD4);
    // Only one car was added, so the second entry reads as zero.
    EXPECT_EQ(loaded.binary->carTable[1].modelStart, 0u);
}

TEST(NameWalk, StopsAtTheFirstEntryNotStartingWith0x80) {
    auto builder = sampleBuilder();
    // Zeroing the first byte of the second entry ends the walk there, even though the third entry,
    // "Comet GT", is still intact.
    builder.image[builder.carEntry(1)] = 0x00;
    auto loaded = load(builder.build());
    EXPECT_EQ(loaded.binary->carNames(), std::vector<std::string>{"Falcon"});
}

TEST(NameWalk, EmptyNameCountsAndTheWalkGoesOn) {
    auto builder = sampleBuilder();
    // The first track now points at an empty name. It still takes its place in the list, and the
    // walk continues to the next entry.
    fixture::putU32(builder.image, builder.trackEntry(0), builder.placeName(""));
    auto loaded = load(builder.build());
    EXPECT_EQ(loaded.binary->trackNames(), (std::vector<std::string>{"", "Canyon Run"}));
}

TEST(NameWalk, HasNoCapAt35Entries) {
    RomBuilder builder;
    std::vector<std::string> expected;
    // 37 entries, two more than 35, all of which must come back.
    for (int k = 0; k < 37; ++k) {
        expected.push_back("Car " + std::to_string(k));
        fixture::putU32(builder.image, builder.carEntry(k), builder.placeName(expected.back()));
    }
    auto loaded = load(builder.build());
    EXPECT_EQ(loaded.binary->carNames(), expected);
}

TEST(NameWalk, PointerMapsThroughItsLow28BitsPlus0xC00) {
    RomBuilder builder;
    const std::uint32_t text = 0x0A1000;
    const std::string name = "Wrapped";
    std::copy(name.begin(), name.end(), builder.image.begin() + text);
    builder.image[text + name.size()] = 0;
    // The pointer is 0x80000000 | 0x0A0400. Its low bits plus 0xC00 give 0x0A0400 + 0xC00 =
    // 0x0A1000, where the text was placed.
    fixture::putU32(builder.image, builder.carEntry(0), 0x80000000u | (text - 0xC00));
    auto loaded = load(builder.build());
    EXPECT_EQ(loaded.binary->carNames(), std::vector<std::string>{name});
    // 0x0123400 + 0xC00 = 0x124000.
    EXPECT_EQ(ksr::nameOffset(0x80123400u), 0x124000u);
    // 0x8FFFF500 + 0xC00 = 0x90000100, whose low 28 bits are 0x100.
    EXPECT_EQ(ksr::nameOffset(0x8FFFF500u), 0x100u);  // cut to 28 bits
    EXPECT_EQ(ksr::nameOffset(0xFFFFF400u), 0u);      // the addition wraps at 32 bits
}

TEST(ShortImages, FailClearlyInsteadOfReadingPastTheEnd) {
    EXPECT_EQ(loadError(fixture::Bytes{}),
              "ROM image of 0 bytes is too short for its 64-byte header");
    // 63 bytes of 0x80, one short of the 64-byte header.
    EXPECT_EQ(loadError(fixture::Bytes(0x3F, 0x80)),
              "ROM image of 63 bytes is too short for its 64-byte header");
    auto image = RomBuilder().build();
    // 0x81C30 + 4479 = 535983 bytes, one byte short of the NTSC car table's 4480. The header fits,
    // so the error names the table.
    image.resize(0x81C30 + 4479);
    EXPECT_EQ(loadError(image),
              "ROM image of 535983 bytes is too short for its car table at 0x81c30 (4480 bytes)");
}

TEST(ShortImages, NameWalksPastTheEndFailClearly) {
    auto builder = sampleBuilder();
    // 0x80FFF000 maps to 0xFFFC00, which the test expects to lie past the built image. The load
    // succeeds; the failure only comes when carNames walks to that entry.
    fixture::putU32(builder.image, builder.carEntry(2), 0x80FFF000u);
    auto loaded = load(builder.build());
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees a
    // ksr::Error.
    EXPECT_THROW(
        {
            try {
                loaded.binary->carNames();
            } catch (const ksr::Error& e) {
                EXPECT_NE(std::string(e.what()).find("lies past the image's end"),
                          std::string::npos);
                throw;
            }
        },
        ksr::Error);

    // A name that runs to the end of the image without its terminating zero.
    auto unterminated = sampleBuilder().build();
    // The image's last three bytes become "ABC", with no zero after them.
    const std::uint32_t last = static_cast<std::uint32_t>(unterminated.size()) - 3;
    unterminated[last] = 'A';
    unterminated[last + 1] = 'B';
    unterminated[last + 2] = 'C';
    // The word 68 bytes into the NTSC track table at 0x91550 is set to a pointer that maps back to
    // last: (last - 0xC00) + 0xC00.
    fixture::putU32(unterminated, 0x91550 + 68, (last - 0xC00) | 0x80000000u);
    auto second = load(unterminated);
    EXPECT_THROW(second.binary->trackNames(), ksr::Error);

    // A track table entry cut by the image's end.
    auto cut = sampleBuilder().build();
    // The image now ends 2 bytes into the NTSC track table at 0x91550. The car table at 0x81C30
    // lies wholly before that, so the load itself succeeds.
    fixture::Bytes tiny(cut.begin(), cut.begin() + 0x91552);
    auto third = load(tiny);
    EXPECT_THROW(third.binary->trackNames(), ksr::Error);
}

TEST(RomImage, RebuiltRomNameFollowsTheRegion) {
    EXPECT_EQ(load(RomBuilder(fixture::Region::NTSC).build()).binary->rebuiltRomName(),
              "Kestrune (U) [Carvoked].z64");
    EXPECT_EQ(load(RomBuilder(fixture::Region::PAL).build()).binary->rebuiltRomName(),
              "Kestrune (E) [Carvoked].z64");
}

// A sink handed in takes the load's lines, in order, and standard output gets none of them.
TEST(RomImage, LoadingPrintsThroughTheSinkHandedIn) {
    std::string lines;
    // Standard output is given back however the test ends, so that no later test prints into
    // this one's string.
    struct GivenBack {
        ~GivenBack() { ksr::setLineSink({}); }
    } givenBack;
    // The sink appends each piece of text as it comes, so lines holds the load's output in order.
    ksr::setLineSink([&](std::string_view text) { lines += text; });
    const Loaded loaded = load(sampleBuilder().build());
    EXPECT_EQ(loaded.printed, "");
    EXPECT_EQ(lines,
              "ROM byte order: Big Endian\nLoaded ROM: KESTRUNE TEST       \nVersion detected as "
              "NTSC\n");
}

}  // namespace
