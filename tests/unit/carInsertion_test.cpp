/*
 * Tests for putting an encoded car into a game image and writing the rebuilt ROM, and for the boot
 * checksum. `gameImage` builds a 35-car image whose data all lies below 0xFE0000. `encodedCar`
 * supplies opaque chains and palettes with fill bytes that tell them apart. Each test calls
 * `ksr::Binary::insertCar`, then checks the car table bounds, the stat words and the bytes in
 * memory. It also reads back the file that `insertCar` wrote into the test's working directory, so
 * every `TEST_F` depends on the fixture having moved there first. The last test compares the
 * header checksum with a Python script run through `popen`.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "platform/files.h"
#include "support/romBuilder.h"

namespace {

namespace fs = std::filesystem;
using fixture::getU32;

// Runs each test in a fresh working directory, since the rebuilt ROM lands there.
class CarInsertion : public ::testing::Test {
protected:
    // The directory name joins the process id and the test name, so concurrent test processes and
    // tests within one run never share a folder. `remove_all` first clears anything a crashed
    // earlier run left behind.
    void SetUp() override {
        previous_ = fs::current_path();
        dir_ = fs::temp_directory_path() /
               ("carvok-insert-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::current_path(dir_);
    }
    void TearDown() override {
        // The old working directory is restored before the removal, so later tests do not run
        // inside a deleted directory.
        fs::current_path(previous_);
        fs::remove_all(dir_);
    }
    fs::path previous_, dir_;
};

// An image whose 35 cars all lie below the expansion area, each with 256-byte palette sets.
fixture::Bytes gameImage(fixture::Region region = fixture::Region::NTSC) {
    // The image is 0x200000 bytes, well below 0xFE0000, so any insertion there must grow `rom`
    // with zero bytes.
    fixture::RomBuilder builder(region, 0x200000);
    for (int k = 0; k < 35; ++k) {
        fixture::RomCar car;
        car.name = "Car " + std::to_string(k);
        // Each car's model chain has a distinct length (40 + k) and fill byte k, so a misplaced or
        // overwritten chain shows up in byte comparisons.
        car.modelChain = fixture::Bytes(40 + k, static_cast<std::uint8_t>(k));
        car.texturesChain = fixture::Bytes(30, static_cast<std::uint8_t>(0x80 + k));
        // The 256-byte sets are the same size as those `encodedCar` gives, so new palettes fit
        // where the old ones were.
        for (auto& set : car.paletteSets)
            set = fixture::Bytes(256, 0xEE);
        car.settings = fixture::Bytes(160, 0x11);
        builder.addCar(car);
    }
    return builder.build();
}

// A car as the encoder leaves it; the chains are opaque bytes to the insertion.
ksr::Car encodedCar(std::size_t modelLength, std::size_t texturesLength, std::uint8_t fill) {
    ksr::Car car;
    car.modelBinaryCompressed = ksr::Bytes(modelLength, fill);
    // The textures fill is one above the model fill, for example 0xA0 and 0xA1, so a test can tell
    // where one chain ends and the next begins.
    car.texturesBinaryCompressed = ksr::Bytes(texturesLength, static_cast<std::uint8_t>(fill + 1));
    for (int s = 0; s < 3; ++s)
        car.paletteBinaries[s] = ksr::Bytes(256, static_cast<std::uint8_t>(s + 1));
    car.settingsBinary.fill(0x42);
    // With these two values the first case of `StatWordsComeFromTheSettings` expects an
    // acceleration stat of 2 and a weight stat of 6.
    car.settings[static_cast<int>(ksr::Settings::acceleration)] = 246775.0f + 2 * 23747;
    car.settings[static_cast<int>(ksr::Settings::kilograms)] = 1000.0f;
    return car;
}

// Rounds up to a multiple of four: 101 gives 104, 33 gives 36, 64 stays 64.
std::uint32_t align4(std::uint32_t x) {
    return (x + 3) & ~3u;
}

ksr::Bytes rebuiltFile(const ksr::Binary& rom) {
    // Reads back the file `insertCar` wrote, using the same size limit as any ROM read.
    return platform::readFile(rom.rebuiltRomName(), ksr::maxRomBytes);
}

// The first relocated car's model starts exactly at 0xFE0000, and its textures start at the next
// four-byte boundary after it.
TEST_F(CarInsertion, FirstImportPlacesTheChainsAtTheExpansionArea) {
    ksr::Binary rom(gameImage());
    const auto loadedSize = rom.rom.size();
    ksr::Car car = encodedCar(101, 50, 0xA0);
    rom.insertCar(car, 7);

    const auto& e = rom.carTable[7];
    EXPECT_EQ(e.modelStart, 0xFE0000u);
    EXPECT_EQ(e.modelEnd, 0xFE0000u + 101);
    // 101 model bytes round up to 104, so the textures run from 0xFE0000 + 104 to 0xFE0000 + 154,
    // and the image ends there.
    EXPECT_EQ(e.texturesStart, 0xFE0000u + align4(101));
    EXPECT_EQ(e.texturesEnd, 0xFE0000u + align4(101) + 50);
    EXPECT_EQ(rom.rom.size(), e.texturesEnd);
    EXPECT_GT(rom.rom.size(), loadedSize);
    EXPECT_EQ(rom.rom[0xFE0000 + 100], 0xA0);
    EXPECT_EQ(rom.rom[0xFE0000 + 101], 0) << "grown with zero bytes between the chains";
    EXPECT_EQ(rom.rom[e.texturesStart], 0xA1);

    EXPECT_EQ(rom.rebuiltRomName(), "Kestrune (U) [Carvoked].z64");
    const auto written = rebuiltFile(rom);
    EXPECT_EQ(written, rom.rom);
    // Table entries are 128 bytes each. The model start word sits at +0x14 and the textures end
    // word at +0x20.
    const std::uint32_t entry = rom.carTableOffset + 128 * 7;
    EXPECT_EQ(getU32(written, entry + 0x14), 0xFE0000u);
    EXPECT_EQ(getU32(written, entry + 0x20), e.texturesEnd);
    EXPECT_EQ(written[rom.carSettingsOffset + 160 * 7], 0x42);
    // The palette pointers at +0x24, +0x2C and +0x34 must lead to the new palette bytes, which are
    // 1, 2 and 3 through all 256 bytes.
    for (int s = 0; s < 3; ++s) {
        const std::uint32_t palette = getU32(written, entry + 0x24 + 8 * s);
        EXPECT_EQ(written[palette], s + 1);
        EXPECT_EQ(written[palette + 255], s + 1);
    }
}

// Relocated cars are kept packed above 0xFE0000 in index order. Inserting a lower index shifts
// higher ones up or down, and their bytes move intact.
TEST_F(CarInsertion, LaterImportsMoveTheRelocatedCarsAboveThem) {
    ksr::Binary rom(gameImage());
    ksr::Car car7 = encodedCar(101, 50, 0x70);
    rom.insertCar(car7, 7);
    const ksr::Bytes car7Bytes(rom.rom.begin() + rom.carTable[7].modelStart,
                               rom.rom.begin() + rom.carTable[7].texturesEnd);

    ksr::Car car3 = encodedCar(64, 33, 0x30);
    rom.insertCar(car3, 3);
    EXPECT_EQ(rom.carTable[3].modelStart, 0xFE0000u);
    // Car 3 takes 64 model bytes plus 33 texture bytes rounded to 36, so car 7 starts 100 bytes
    // above 0xFE0000.
    const std::uint32_t room3 = 64 + align4(33);
    EXPECT_EQ(rom.carTable[7].modelStart, 0xFE0000u + room3);
    EXPECT_EQ(ksr::Bytes(rom.rom.begin() + rom.carTable[7].modelStart,
                         rom.rom.begin() + rom.carTable[7].texturesEnd),
              car7Bytes);

    // A smaller car 3: car 7 moves down and reads back whole; the image keeps its length.
    const auto length = rom.rom.size();
    ksr::Car small3 = encodedCar(20, 10, 0x33);
    rom.insertCar(small3, 3);
    // The smaller car 3 takes 20 + align4(10) = 32 bytes, so car 7 moves down to 0xFE0000 + 32.
    EXPECT_EQ(rom.carTable[7].modelStart, 0xFE0000u + 20 + 12);
    EXPECT_EQ(ksr::Bytes(rom.rom.begin() + rom.carTable[7].modelStart,
                         rom.rom.begin() + rom.carTable[7].texturesEnd),
              car7Bytes);
    // Shrinking never truncates `rom`. The tail past car 7's new end keeps its old bytes, so the
    // last byte still equals car 7's last byte.
    EXPECT_EQ(rom.rom.size(), length);
    EXPECT_EQ(rom.rom.back(), car7Bytes.back()) << "bytes past car 7's new end keep their content";
}

// A car whose model and textures together fill the same room as before keeps every other car's
// bounds.
TEST_F(CarInsertion, ReimportWithTheSameRoomKeepsTheBounds) {
    ksr::Binary rom(gameImage());
    ksr::Car car = encodedCar(100, 60, 0x50);
    rom.insertCar(car, 5);
    ksr::Car car9 = encodedCar(48, 48, 0x90);
    rom.insertCar(car9, 9);
    const auto first = rebuiltFile(rom);
    const auto bounds9 = rom.carTable[9];

    rom.insertCar(car, 5);
    EXPECT_EQ(rebuiltFile(rom), first) << "an identical car gives an identical ROM";

    // Four bytes longer model chain, four bytes shorter texture chain: same room.
    ksr::Car shifted = encodedCar(104, 56, 0x55);
    rom.insertCar(shifted, 5);
    const auto& e = rom.carTable[5];
    EXPECT_EQ(e.modelStart, 0xFE0000u);
    EXPECT_EQ(e.modelEnd, 0xFE0000u + 104);
    EXPECT_EQ(e.texturesStart, 0xFE0000u + 104);
    EXPECT_EQ(e.texturesEnd, 0xFE0000u + 104 + 56);
    EXPECT_EQ(rom.carTable[9].modelStart, bounds9.modelStart);
    // 0x55 + 1 = 0x56 is the textures fill, checked at both ends of the new texture range.
    EXPECT_EQ(rom.rom[e.texturesStart], 0x56);
    EXPECT_EQ(rom.rom[e.texturesEnd - 1], 0x56);
}

TEST_F(CarInsertion, StatWordsComeFromTheSettings) {
    struct Case {
        float acceleration, kilograms;
        std::int32_t accelerationStat, weightStat;
    };
    // Per the expected values, the base plus two steps of 23747 gives acceleration stat 2, and one
    // step below gives −1. A value only fractionally above the base gives 0. The kilograms of
    // 1000, 500 and 659.9 give weight stats 6, −1 and 0.
    const Case cases[] = {
        {246775.0f + 2 * 23747, 1000.0f, 2, 6},
        {246775.0f - 23747, 500.0f, -1, -1},
        {246775.9f, 659.9f, 0, 0},
    };
    for (const auto& c : cases) {
        ksr::Binary rom(gameImage());
        ksr::Car car = encodedCar(16, 16, 1);
        car.settings[static_cast<int>(ksr::Settings::acceleration)] = c.acceleration;
        car.settings[static_cast<int>(ksr::Settings::kilograms)] = c.kilograms;
        rom.insertCar(car, 0);
        EXPECT_EQ(rom.carTable[0].accelerationStat, c.accelerationStat) << c.acceleration;
        EXPECT_EQ(rom.carTable[0].weightStat, c.weightStat) << c.kilograms;
        const auto written = rebuiltFile(rom);
        // For car 0 the entry starts at `carTableOffset`. Words 18 (+0x48) and 20 (+0x50) hold the
        // two stats as signed 32-bit values.
        EXPECT_EQ(static_cast<std::int32_t>(getU32(written, rom.carTableOffset + 0x48)),
                  c.accelerationStat);
        EXPECT_EQ(static_cast<std::int32_t>(getU32(written, rom.carTableOffset + 0x50)),
                  c.weightStat);
    }
}

TEST_F(CarInsertion, OnlyTheBoundsAndStatWordsOfTheTableChange) {
    const auto image = gameImage();
    ksr::Binary rom(image);
    ksr::Car car = encodedCar(80, 80, 7);
    rom.insertCar(car, 12);
    const auto written = rebuiltFile(rom);
    for (int k = 0; k < 35; ++k) {
        for (int word = 0; word < 32; ++word) {
            // Words 5 to 8 are the four chain bounds (+0x14 to +0x20) and words 18 and 20 the
            // stats. Every other word must match, including the palette pointers at words 9, 11
            // and 13. Together with the first test this means the palettes are written over the
            // existing sets at the same addresses.
            if ((word >= 5 && word <= 8) || word == 18 || word == 20) continue;
            const std::size_t at = rom.carTableOffset + 128 * k + 4 * word;
            EXPECT_EQ(getU32(written, at), getU32(image, at)) << "car " << k << " word " << word;
        }
    }
}

TEST_F(CarInsertion, PalImagesAreWrittenWithE) {
    // The region picked by `RomBuilder` decides the letter in the rebuilt name: U for NTSC, E for
    // PAL.
    ksr::Binary rom(gameImage(fixture::Region::PAL));
    ksr::Car car = encodedCar(16, 16, 1);
    rom.insertCar(car, 0);
    EXPECT_EQ(rom.rebuiltRomName(), "Kestrune (E) [Carvoked].z64");
    EXPECT_TRUE(fs::exists("Kestrune (E) [Carvoked].z64"));
}

TEST_F(CarInsertion, RefusedInsertionsChangeNothing) {
    const auto image = gameImage();
    // Both indices lie just outside 0..34. A refused call must leave `rom` byte for byte as
    // loaded.
    for (int index : {-1, 35}) {
        ksr::Binary rom(image);
        ksr::Car car = encodedCar(16, 16, 1);
        EXPECT_THROW(rom.insertCar(car, index), ksr::Error);
        EXPECT_EQ(rom.rom, image);
    }
    ksr::Binary rom(image);
    // A default `Car` has no encoded chains. It is refused, and no rebuilt file appears.
    ksr::Car notEncoded;
    EXPECT_THROW(rom.insertCar(notEncoded, 3), ksr::Error);
    EXPECT_EQ(rom.rom, image);
    EXPECT_FALSE(fs::exists(rom.rebuiltRomName()));
}

TEST_F(CarInsertion, AFailedWriteKeepsTheEarlierRebuiltRom) {
    ksr::Binary rom(gameImage());
    ksr::Car car = encodedCar(16, 16, 1);
    rom.insertCar(car, 0);
    const auto earlier = rebuiltFile(rom);
    // A directory in place of the temporary file makes the write fail.
    fs::create_directory(rom.rebuiltRomName() + ".part");
    ksr::Car other = encodedCar(64, 64, 9);
    EXPECT_THROW(rom.insertCar(other, 1), ksr::Error);
    EXPECT_EQ(rebuiltFile(rom), earlier);
}

TEST(BootChecksum, MatchesThePublishedAnswerForACountingImage) {
    // 0x1000 header bytes followed by 1 MiB of counting bytes (k mod 256). This is exactly the
    // smallest length the next test shows is accepted.
    ksr::Bytes image(0x101000);
    for (std::size_t k = 0; k < 0x100000; ++k)
        image[0x1000 + k] = static_cast<std::uint8_t>(k);
    const auto crc = ksr::bootChecksum(image);
    EXPECT_EQ(crc.crc1, 0xFAC847DAu);
    EXPECT_EQ(crc.crc2, 0xB2DEA121u);
}

TEST(BootChecksum, RefusesAShortImage) {
    // One byte short of 0x101000 is refused with `ksr::Error`.
    EXPECT_THROW(ksr::bootChecksum(ksr::Bytes(0x100FFF)), ksr::Error);
}

}  // namespace

namespace {

// The independent implementation in tests/support confirms the header of a whole rebuilt ROM.
TEST_F(CarInsertion, TheRebuiltRomCarriesTheChecksumAnIndependentImplementationComputes) {
    auto image = gameImage();
    std::uint32_t noise = 12345;
    // A linear congruential generator fills 0x1000..0x80000 with varied bytes, so the checksum
    // covers more than constant data.
    for (std::size_t i = 0x1000; i < 0x80000; ++i) {
        noise = noise * 1103515245u + 12345u;
        image[i] = static_cast<std::uint8_t>(noise >> 16);
    }
    ksr::Binary rom(image);
    ksr::Car car = encodedCar(300, 200, 0x5A);
    rom.insertCar(car, 4);
    // The rebuilt name has spaces and brackets, so it is single-quoted for the shell.
    const std::string command = std::string("python3 ") + CARVOK_SOURCE_DIR +
                                "/tests/support/n64checksum.py --header '" + rom.rebuiltRomName() +
                                "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    unsigned crc1, crc2, stored1, stored2;
    // The script prints four hex words: the computed crc1 and crc2, then the two stored in the
    // header. The stored pair must equal the computed pair, and `ksr::bootChecksum` must agree
    // with both.
    ASSERT_EQ(std::sscanf(line, "%x %x %x %x", &crc1, &crc2, &stored1, &stored2), 4) << line;
    EXPECT_EQ(stored1, crc1);
    EXPECT_EQ(stored2, crc2);
    const auto ours = ksr::bootChecksum(rom.rom);
    EXPECT_EQ(ours.crc1, crc1);
    EXPECT_EQ(ours.crc2, crc2);
}

}  // namespace
