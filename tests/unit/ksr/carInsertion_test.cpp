/*
 * Tests that inserting an encoded car into a game image, through ksr::Binary's placeCar and
 * saveRebuiltRom, puts its chains in the expansion area from 0xFE0000 and leaves every other car
 * readable. Each image comes from the fixture RomBuilder with 35 cars below the expansion area;
 * cases relocate some of them into it or damage table entries. A successful insertion moves the
 * relocated cars of higher index by the change in the replaced car's room, changes only the bounds
 * and stat words of the table, fills the palette sets and settings record in place and writes the
 * rebuilt ROM with a matching boot checksum. A refused one throws ksr::Error and leaves the image,
 * the table and the disk as they were; insertedByTheMoves gives the layout to expect by moving
 * cars one at a time.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>

#include "ksr/binary.h"
#include "ksr/bootChecksum.h"
#include "ksr/car.h"
#include "platform/files.h"
#include "support/expansionArea.h"
#include "support/fileSizeLimit.h"
#include "support/romBuilder.h"
#include "support/rowName.h"

namespace {

namespace fs = std::filesystem;
using fixture::getU32;

// Each test writes its rebuilt ROMs into a fresh folder of its own.
class CarInsertion : public ::testing::Test {
protected:
    // Each test's folder is named by process id and test name, so two test processes or two tests
    // never share one; remove_all clears anything an earlier run left before the folder is made.
    void SetUp() override {
        // A table row's name has a slash in it, which must not make a folder of its own.
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir_ = fs::temp_directory_path() /
               ("carvok-insert-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // What insertCar does, with the rebuilt ROM written into the test's folder.
    void insert(ksr::Binary& rom, ksr::Car& car, std::int32_t index) const {
        rom.placeCar(car, index);
        rom.saveRebuiltRom(dir_.string());
    }
    // The file name follows the image's region: (U) for the NTSC image and (E) for PAL, as the
    // tests check.
    fs::path rebuiltPath(const ksr::Binary& rom) const { return dir_ / rom.rebuiltRomName(); }
    ksr::Bytes rebuiltFile(const ksr::Binary& rom) const {
        // Reads the rebuilt file back from disk, no larger than ksr::maxRomBytes.
        return platform::readFile(rebuiltPath(rom).string(), ksr::maxRomBytes);
    }
    fs::path dir_;
};

// An image whose 35 cars all lie below the expansion area, each with 256-byte palette sets.
fixture::Bytes gameImage(fixture::Region region = fixture::Region::NTSC) {
    // Each car's chains have their own length, 40 + k, and fills, k and 0x80 + k, so bytes that
    // land in the wrong place show which car they came from; palette sets and settings are fixed
    // fills the insertion overwrites.
    fixture::RomBuilder builder(region, 0x200000);
    for (int k = 0; k < 35; ++k) {
        fixture::RomCar car;
        car.name = "Car " + std::to_string(k);
        car.modelChain = fixture::Bytes(40 + k, static_cast<std::uint8_t>(k));
        car.texturesChain = fixture::Bytes(30, static_cast<std::uint8_t>(0x80 + k));
        for (auto& set : car.paletteSets)
            set = fixture::Bytes(256, 0xEE);
        car.settings = fixture::Bytes(160, 0x11);
        builder.addCar(car);
    }
    return builder.build();
}

// A car as the encoder leaves it; the chains are opaque bytes to the insertion.
ksr::Car encodedCar(std::size_t modelLength, std::size_t texturesLength, std::uint8_t fill) {
    // The model chain is filled with fill, the texture chain with fill + 1, palette set s with s +
    // 1 and the settings record with 0x42, so each write can be recognised. These acceleration and
    // weight settings give stat words 2 and 6, as the stat test's first case shows.
    ksr::Car car;
    car.modelBinaryCompressed = ksr::Bytes(modelLength, fill);
    car.texturesBinaryCompressed = ksr::Bytes(texturesLength, static_cast<std::uint8_t>(fill + 1));
    for (int s = 0; s < 3; ++s)
        car.paletteBinaries[s] = ksr::Bytes(256, static_cast<std::uint8_t>(s + 1));
    car.settingsBinary.fill(0x42);
    car.settings[static_cast<int>(ksr::Settings::acceleration)] = 246775.0f + 2 * 23747;
    car.settings[static_cast<int>(ksr::Settings::kilograms)] = 1000.0f;
    return car;
}

// Rounds up to a multiple of four: 101 becomes 104, 33 becomes 36, 100 stays 100.
std::uint32_t align4(std::uint32_t x) {
    return (x + 3) & ~3u;
}

// The first car into the expansion area: its model chain starts at 0xFE0000 and runs 101 bytes,
// its texture chain starts at the next multiple of four, 0xFE0068, and the image grows to end
// where the texture chain ends.
TEST_F(CarInsertion, FirstImportPlacesTheChainsAtTheExpansionArea) {
    ksr::Binary rom(gameImage());
    const auto loadedSize = rom.rom.size();
    ksr::Car car = encodedCar(101, 50, 0xA0);
    insert(rom, car, 7);

    const auto& e = rom.carTable[7];
    EXPECT_EQ(e.modelStart, 0xFE0000u);
    EXPECT_EQ(e.modelEnd, 0xFE0000u + 101);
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
    // Table entries are 128 bytes: word 0x14 holds the model start, 0x20 the texture end, and
    // palette set s starts at the address in 0x24 + 8 * s. Settings records are 160 bytes each.
    const std::uint32_t entry = rom.carTableOffset + 128 * 7;
    EXPECT_EQ(getU32(written, entry + 0x14), 0xFE0000u);
    EXPECT_EQ(getU32(written, entry + 0x20), e.texturesEnd);
    EXPECT_EQ(written[rom.carSettingsOffset + 160 * 7], 0x42);
    for (int s = 0; s < 3; ++s) {
        const std::uint32_t palette = getU32(written, entry + 0x24 + 8 * s);
        EXPECT_EQ(written[palette], s + 1);
        EXPECT_EQ(written[palette + 255], s + 1);
    }
}

// Car 7 goes in first at 0xFE0000; car 3, of lower index, then takes 0xFE0000 and car 7 moves up
// by car 3's room, 64 + align4(33) = 100 bytes, reading back byte for byte.
TEST_F(CarInsertion, LaterImportsMoveTheRelocatedCarsAboveThem) {
    ksr::Binary rom(gameImage());
    ksr::Car car7 = encodedCar(101, 50, 0x70);
    insert(rom, car7, 7);
    const ksr::Bytes car7Bytes(rom.rom.begin() + rom.carTable[7].modelStart,
                               rom.rom.begin() + rom.carTable[7].texturesEnd);

    ksr::Car car3 = encodedCar(64, 33, 0x30);
    insert(rom, car3, 3);
    EXPECT_EQ(rom.carTable[3].modelStart, 0xFE0000u);
    const std::uint32_t room3 = 64 + align4(33);
    EXPECT_EQ(rom.carTable[7].modelStart, 0xFE0000u + room3);
    EXPECT_EQ(ksr::Bytes(rom.rom.begin() + rom.carTable[7].modelStart,
                         rom.rom.begin() + rom.carTable[7].texturesEnd),
              car7Bytes);

    // A smaller car 3: car 7 moves down and reads back whole; the image keeps its length.
    const auto length = rom.rom.size();
    // Car 3 shrinks to 20 + align4(10) = 32 bytes, so car 7 moves down to 0xFE0020; the image is
    // not cut back, so its last byte is still car 7's old last byte.
    ksr::Car small3 = encodedCar(20, 10, 0x33);
    insert(rom, small3, 3);
    EXPECT_EQ(rom.carTable[7].modelStart, 0xFE0000u + 20 + 12);
    EXPECT_EQ(ksr::Bytes(rom.rom.begin() + rom.carTable[7].modelStart,
                         rom.rom.begin() + rom.carTable[7].texturesEnd),
              car7Bytes);
    EXPECT_EQ(rom.rom.size(), length);
    EXPECT_EQ(rom.rom.back(), car7Bytes.back()) << "bytes past car 7's new end keep their content";
}

// Two relocated cars above the index move by a shift smaller than their rooms: taken in the
// wrong order, the first to move would overwrite the second before it has moved.
TEST_F(CarInsertion, TwoRelocatedCarsAboveTheIndexBothReadBackWhole) {
    struct Case {
        const char* name;
        bool car3Relocated;  // car 3 is already in the expansion area before the import
        std::size_t model3, textures3;
    };
    // In the first case car 3 enters with room 20 + 16 = 36; in the second it grows from 84 + 56 =
    // 140 to 104 + 76 = 180. Either shift is smaller than car 5's room of 320 and car 9's of 280.
    const Case cases[] = {
        {"first import of a small car 3", false, 20, 16},
        {"car 3 grows by 40 bytes", true, 104, 76},
    };
    for (const auto& c : cases) {
        ksr::Binary rom(gameImage());
        if (c.car3Relocated) {
            ksr::Car car3 = encodedCar(84, 56, 0x30);
            insert(rom, car3, 3);
        }
        ksr::Car car5 = encodedCar(200, 120, 0x50), car9 = encodedCar(180, 100, 0x90);
        insert(rom, car5, 5);
        insert(rom, car9, 9);
        ksr::Car bigger3 = encodedCar(c.model3, c.textures3, 0x33);
        insert(rom, bigger3, 3);
        for (const auto* car : {&car5, &car9}) {
            const auto& e = rom.carTable[car == &car5 ? 5 : 9];
            EXPECT_EQ(ksr::Bytes(rom.rom.begin() + e.modelStart, rom.rom.begin() + e.modelEnd),
                      car->modelBinaryCompressed)
                << c.name;
            EXPECT_EQ(
                ksr::Bytes(rom.rom.begin() + e.texturesStart, rom.rom.begin() + e.texturesEnd),
                car->texturesBinaryCompressed)
                << c.name;
        }
        // Car 5's room of 200 + 120 = 320 bytes still separates the two after both moved.
        EXPECT_EQ(rom.carTable[9].modelStart, rom.carTable[5].modelStart + 320) << c.name;
    }
}

// Reinserting the same car 5 must write a file identical to the first. Then 104 + 56 = 160 bytes
// equals the old 100 + 60, so car 5 keeps 0xFE0000 and car 9 does not move; the texture chain
// starts at 104, already a multiple of four.
TEST_F(CarInsertion, ReimportWithTheSameRoomKeepsTheBounds) {
    ksr::Binary rom(gameImage());
    ksr::Car car = encodedCar(100, 60, 0x50);
    insert(rom, car, 5);
    ksr::Car car9 = encodedCar(48, 48, 0x90);
    insert(rom, car9, 9);
    const auto first = rebuiltFile(rom);
    const auto bounds9 = rom.carTable[9];

    insert(rom, car, 5);
    EXPECT_EQ(rebuiltFile(rom), first) << "an identical car gives an identical ROM";

    // Four bytes longer model chain, four bytes shorter texture chain: same room.
    ksr::Car shifted = encodedCar(104, 56, 0x55);
    insert(rom, shifted, 5);
    const auto& e = rom.carTable[5];
    EXPECT_EQ(e.modelStart, 0xFE0000u);
    EXPECT_EQ(e.modelEnd, 0xFE0000u + 104);
    EXPECT_EQ(e.texturesStart, 0xFE0000u + 104);
    EXPECT_EQ(e.texturesEnd, 0xFE0000u + 104 + 56);
    EXPECT_EQ(rom.carTable[9].modelStart, bounds9.modelStart);
    EXPECT_EQ(rom.rom[e.texturesStart], 0x56);
    EXPECT_EQ(rom.rom[e.texturesEnd - 1], 0x56);
}

TEST_F(CarInsertion, StatWordsComeFromTheSettings) {
    struct Case {
        float acceleration, kilograms;
        std::int32_t accelerationStat, weightStat;
    };
    // Each case gives the acceleration and weight settings and the stat words expected; 246775.9
    // and 659.9 still give 0, and 246775 - 23747 with 500 kg gives -1 for both.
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
        insert(rom, car, 0);
        EXPECT_EQ(rom.carTable[0].accelerationStat, c.accelerationStat) << c.acceleration;
        EXPECT_EQ(rom.carTable[0].weightStat, c.weightStat) << c.kilograms;
        const auto written = rebuiltFile(rom);
        // Car 0's entry is the first of the table, so its stat words lie at 0x48 and 0x50 of the
        // table.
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
    insert(rom, car, 12);
    const auto written = rebuiltFile(rom);
    for (int k = 0; k < 35; ++k) {
        for (int word = 0; word < 32; ++word) {
            // Words 5 to 8 (bytes 0x14 to 0x23) are the chain bounds and words 18 and 20 (0x48,
            // 0x50) the stat words; every other word of all 35 entries, palette pointers included,
            // must equal the input image.
            if ((word >= 5 && word <= 8) || word == 18 || word == 20) continue;
            const std::size_t at = rom.carTableOffset + 128 * k + 4 * word;
            EXPECT_EQ(getU32(written, at), getU32(image, at)) << "car " << k << " word " << word;
        }
    }
}

TEST_F(CarInsertion, PalImagesAreWrittenWithE) {
    ksr::Binary rom(gameImage(fixture::Region::PAL));
    ksr::Car car = encodedCar(16, 16, 1);
    insert(rom, car, 0);
    EXPECT_EQ(rom.rebuiltRomName(), "Kestrune (E) [Carvoked].z64");
    EXPECT_TRUE(fs::exists(dir_ / "Kestrune (E) [Carvoked].z64"));
}

// Indices -1 and 35 lie outside the 35 cars, and a default Car has no encoded chains; each throws,
// leaving the image untouched and writing no file.
TEST_F(CarInsertion, RefusedInsertionsChangeNothing) {
    const auto image = gameImage();
    for (int index : {-1, 35}) {
        ksr::Binary rom(image);
        ksr::Car car = encodedCar(16, 16, 1);
        EXPECT_THROW(insert(rom, car, index), ksr::Error);
        EXPECT_EQ(rom.rom, image);
    }
    ksr::Binary rom(image);
    ksr::Car notEncoded;
    EXPECT_THROW(insert(rom, notEncoded, 3), ksr::Error);
    EXPECT_EQ(rom.rom, image);
    EXPECT_FALSE(fs::exists(rebuiltPath(rom)));
}

// FileSizeLimit, for its scope, makes writing more than earlier.size() - 1 bytes fail, and the new
// ROM is larger than that. The earlier file must survive whole, with no other file, such as a
// partial write, left beside it.
TEST_F(CarInsertion, AFailedWriteKeepsTheEarlierRebuiltRom) {
    ksr::Binary rom(gameImage());
    ksr::Car car = encodedCar(16, 16, 1);
    insert(rom, car, 0);
    const auto earlier = rebuiltFile(rom);
    ksr::Car other = encodedCar(64, 64, 9);
    {
        // The new ROM cannot be written whole.
        const fixture::FileSizeLimit limit(earlier.size() - 1);
        EXPECT_THROW(insert(rom, other, 1), ksr::Error);
    }
    EXPECT_EQ(rebuiltFile(rom), earlier);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{rom.rebuiltRomName()});
}

// Layouts of the expansion area, in the order an import leaves it and in the orders and overlaps
// of damaged ROMs. 35 game cars lie below it, each with chains that read; the listed cars lie
// from 0xFE0000 on one after another, 0x180 bytes each (model chain 0x100, texture chain 0x80).
struct LayoutCase {
    std::string name;
    // The cars relocated into the expansion area, laid out in this order from 0xFE0000.
    std::vector<int> order;
    // Edits the builder's entries or image before it is built; noDamage leaves the layout intact.
    std::function<void(fixture::RomBuilder&)> damage;
    int index;                                  // the car replaced
    std::uint32_t modelLength, texturesLength;  // of the new car's chains
    std::string refusal;                        // empty: the car goes in
    bool asTheMoves = true;  // the result is the one of the moves done one car after another
};

// Like gameImage, but with chains from fixture::storedChain that decode, so expectOtherCarsRead
// can check every car. The builder is returned unbuilt so that cases can relocate and damage cars
// first.
fixture::RomBuilder storedGameCars() {
    fixture::RomBuilder builder(fixture::Region::NTSC, 0x200000);
    for (int k = 0; k < 35; ++k) {
        fixture::RomCar car;
        car.name = "Car " + std::to_string(k);
        car.modelChain = fixture::storedChain(true, static_cast<std::uint8_t>(100 + k));
        car.texturesChain = fixture::storedChain(false, static_cast<std::uint8_t>(150 + k));
        for (auto& set : car.paletteSets)
            set = fixture::Bytes(256, 0xEE);
        car.settings = fixture::Bytes(160, 0x11);
        builder.addCar(car);
    }
    return builder;
}

// Writes a 32-bit word at byte offset field of the car's table entry in the builder's image.
void setU32(fixture::RomBuilder& b, int car, int field, std::uint32_t value) {
    fixture::putU32(b.image, b.carEntry(car) + field, value);
}

const auto noDamage = [](fixture::RomBuilder&) {};
// Car 7's entry ends 8 bytes into car 8, which follows it; its chains end before car 8.
const auto car7EndsInsideCar8 = [](fixture::RomBuilder& b) { setU32(b, 7, 0x20, 0xFE0188); };

std::vector<LayoutCase> layoutCases() {
    // With the order 3, 7, 12 the cars sit at 0xFE0000, 0xFE0180 and 0xFE0300. In the reversed
    // order car 19 is lowest, and inserting car 12 with room 0x100 moves only car 19, the one of
    // higher index, to 0xFE0100, onto car 10, which stays. Two relocated cars end the image at
    // 0xFE0300, which is 16646912 bytes.
    const std::vector<int> inOrder = {3, 7, 12}, reversed = {19, 10, 7}, interleaved = {7, 19, 10};
    return {
        {"in order, a car between them", inOrder, noDamage, 5, 0x80, 0x80, ""},
        {"in order, a relocated car made smaller", inOrder, noDamage, 7, 0x40, 0x40, ""},
        {"in order, a relocated car of the same room", inOrder, noDamage, 7, 0x100, 0x80, ""},
        {"in order, a car after them", inOrder, noDamage, 20, 0x80, 0x80, ""},
        {"in order, car 0", inOrder, noDamage, 0, 0x81, 0x7F, ""},
        {"reversed, a car between them", reversed, noDamage, 12, 0x80, 0x80,
         "Inserting car 12 would move car 19 (0xfe0000 to 0xfe0180) to 0xfe0100 to 0xfe0280, "
         "over the model chain of car 10 (0xfe0180 to 0xfe0280)"},
        {"reversed, a car made smaller", reversed, noDamage, 10, 0x40, 0x40,
         "Inserting car 10 would move car 19 (0xfe0000 to 0xfe0180) by -256 bytes, below the "
         "expansion area at 0xfe0000"},
        {"reversed, a car made larger", reversed, noDamage, 7, 0x100, 0x100,
         "Inserting car 7 would place it at 0xfe0000 to 0xfe0200, over the model chain of car 19 "
         "(moved to 0xfe0080 to 0xfe0180)"},
        // Every relocated car moves by the same amount: each reads after, though moving them one
        // after another would overwrite car 10 before it moved.
        {"reversed, a car before them", reversed, noDamage, 3, 0x80, 0x80, "", false},
        {"reversed, a car after them", reversed, noDamage, 25, 0x80, 0x80, ""},
        {"interleaved, a car between them", interleaved, noDamage, 12, 0x80, 0x80,
         "Inserting car 12 would move car 19 (0xfe0180 to 0xfe0300) to 0xfe0280 to 0xfe0400, "
         "over the model chain of car 10 (0xfe0300 to 0xfe0400)"},
        {"interleaved, a car after the first", interleaved, noDamage, 8, 0x80, 0x80, "", false},
        {"overlapping ends, the car whose end overlaps made larger",
         {7, 8, 9},
         car7EndsInsideCar8,
         7,
         0x100,
         0x100,
         "Inserting car 7 would place it at 0xfe0000 to 0xfe0200, over the model chain of car 8 "
         "(moved to 0xfe01f8 to 0xfe02f8)"},
        {"overlapping ends, the car whose end overlaps in the room its entry gives",
         {7, 8, 9},
         car7EndsInsideCar8,
         7,
         0x100,
         0x88,
         "Inserting car 7 would place it at 0xfe0000 to 0xfe0188, over the model chain of car 8 "
         "(0xfe0180 to 0xfe0280)"},
        {"overlapping ends, the car after the overlap made smaller",
         {7, 8, 9},
         car7EndsInsideCar8,
         8,
         0x80,
         0x80,
         "Inserting car 8 would place it at 0xfe0188 to 0xfe0288, over the model chain of car 9 "
         "(moved to 0xfe0280 to 0xfe0380)"},
        {"overlapping ends, a car before them", {7, 8, 9}, car7EndsInsideCar8, 3, 0x80, 0x80, ""},
        // The texture chain's own words go 16 bytes past the end its entry gives.
        {"a texture chain longer than its entry, moved", inOrder,
         [](fixture::RomBuilder& b) { setU32(b, 12, 0x20, 0xFE0470); }, 5, 0x80, 0x80, "", false},
        {"a car entry ending past the image",
         {3, 7},
         [](fixture::RomBuilder& b) { setU32(b, 7, 0x20, 0xFE0400); },
         5,
         0x80,
         0x80,
         "Car 7 in the expansion area spans 0xfe0180 to 0xfe0400, outside the image of 16646912 "
         "bytes"},
        {"a game car with its texture chain in the expansion area",
         {},
         [](fixture::RomBuilder& b) {
             // Car 30, a game car, gets a texture chain appended at 0xFE0000, exactly where the
             // new car would go.
             const auto chain = fixture::storedChain(false, 99);
             b.image.resize(0xFE0000 + chain.size());
             std::copy(chain.begin(), chain.end(), b.image.begin() + 0xFE0000);
             setU32(b, 30, 0x1C, 0xFE0000);
             setU32(b, 30, 0x20, 0xFE0000 + static_cast<std::uint32_t>(chain.size()));
         },
         5,
         0x80,
         0x80,
         "Inserting car 5 would place it at 0xfe0000 to 0xfe0100, over the texture chain of car "
         "30 (0xfe0000 to 0xfe0080)"},
        {"palettes over another car's model chain",
         {3, 7},
         [](fixture::RomBuilder& b) {
             // Car 5's palette set 1 is pointed at the first 256 bytes of car 4's model chain.
             const std::uint32_t model4 = fixture::getU32(b.image, b.carEntry(4) + 0x14);
             setU32(b, 5, 0x2C, model4);
             setU32(b, 5, 0x30, model4 + 256);
         },
         5,
         0x80,
         0x80,
         "Inserting car 5 would write its palette set 1 at 0xc1200 to 0xc1300, over the model "
         "chain of car 4 (0xc1200 to 0xc1300)"},
    };
}

// The four chain bounds of an entry, compared as a whole between tables.
struct Bounds {
    std::uint32_t modelStart, modelEnd, texturesStart, texturesEnd;
    bool operator==(const Bounds&) const = default;
};
using BoundsTable = std::array<Bounds, 35>;

// Prints the bounds in hex, as gtest shows them when two tables differ.
void PrintTo(const Bounds& b, std::ostream* out) {
    *out << std::hex << "0x" << b.modelStart << "-0x" << b.modelEnd << "/0x" << b.texturesStart
         << "-0x" << b.texturesEnd << std::dec;
}

// Copies the bounds of all 35 entries out of a Binary's table.
BoundsTable boundsOf(const std::array<ksr::CarTableEntry, 35>& table) {
    BoundsTable bounds;
    for (int k = 0; k < 35; ++k) {
        const auto& e = table[k];
        bounds[k] = {e.modelStart, e.modelEnd, e.texturesStart, e.texturesEnd};
    }
    return bounds;
}

// The moves and the placement of an insertion done one car after another, each copied from the
// image as it stands: the result an insertion must still give where that leaves every car whole.
void insertedByTheMoves(ksr::Bytes& image, BoundsTable& table, int index, const ksr::Car& car) {
    const auto l0 = static_cast<std::uint32_t>(car.modelBinaryCompressed.size());
    const auto l1 = static_cast<std::uint32_t>(car.texturesBinaryCompressed.size());
    Bounds& e = table[index];
    // The new room is both chains rounded up to four bytes. A car already in the expansion area
    // frees its old room, align4 of its whole span, so only the difference moves the others; a
    // game car below it shifts them by the whole new room.
    const std::int64_t newRoom = std::int64_t{align4(l0)} + align4(l1);
    const std::int64_t shift =
        e.modelStart >= 0xFE0000 ? newRoom - align4(e.texturesEnd - e.modelStart) : newRoom;
    // When the room stays the same nothing moves and the car keeps its start.
    if (shift != 0) {
        const auto move = [&](int k) {
            Bounds& m = table[k];
            // Game cars below the expansion area never move.
            if (m.modelStart < 0xFE0000) return;
            // The car's span is copied out before writing, so a move that overlaps its own old
            // bytes still reads them whole.
            const ksr::Bytes copy(image.begin() + m.modelStart, image.begin() + m.texturesEnd);
            // The image grows when a car moves past its end and never shrinks.
            image.resize(std::max<std::size_t>(image.size(), m.texturesEnd + shift));
            std::copy(copy.begin(), copy.end(), image.begin() + m.modelStart + shift);
            for (std::uint32_t* word :
                 {&m.modelStart, &m.modelEnd, &m.texturesStart, &m.texturesEnd})
                *word += static_cast<std::uint32_t>(shift);
        };
        // Growing moves the highest index first and shrinking the lowest, so with cars laid out in
        // index order each lands in space the previous one has left.
        if (shift > 0) {
            for (int k = 34; k > index; --k)
                move(k);
        } else {
            for (int k = index + 1; k < 35; ++k)
                move(k);
        }
        // The car then starts after the highest end among cars of lower index, at least 0xFE0000,
        // rounded up to four; for cars 3, 7 and 12 relocated and car 5 inserted, that is car 3's
        // end, 0xFE0180.
        std::uint32_t first = 0xFE0000;
        for (int k = 0; k < index; ++k)
            first = std::max(first, table[k].texturesEnd);
        e.modelStart = align4(first);
    }
    // The model chain goes at the start and the texture chain after it, rounded up to four bytes.
    e = {e.modelStart, e.modelStart + l0, e.modelStart + align4(l0),
         e.modelStart + align4(l0) + l1};
    image.resize(std::max<std::size_t>(image.size(), e.texturesEnd));
    std::copy(car.modelBinaryCompressed.begin(), car.modelBinaryCompressed.end(),
              image.begin() + e.modelStart);
    std::copy(car.texturesBinaryCompressed.begin(), car.texturesBinaryCompressed.end(),
              image.begin() + e.texturesStart);
}

// Every chain of another car that read before reads the same block where its entry points now.
void expectOtherCarsRead(const ksr::Binary& before, const ksr::Binary& after, int index,
                         const std::string& name) {
    for (int k = 0; k < 35; ++k) {
        if (k == index) continue;
        const std::pair<std::uint32_t, std::uint32_t> starts[] = {
            {before.carTable[k].modelStart, after.carTable[k].modelStart},
            {before.carTable[k].texturesStart, after.carTable[k].texturesStart}};
        for (const auto& [was, now] : starts) {
            ksr::Bytes block;
            // A chain that fails to decode in the loaded image is skipped; each that decodes must
            // decode from its new start to the same block.
            try {
                block = before.zlibChain(static_cast<std::int32_t>(was));
            } catch (const ksr::Error&) {
                continue;
            }
            ksr::Bytes again;
            EXPECT_NO_THROW(again = after.zlibChain(static_cast<std::int32_t>(now)))
                << name << ": car " << k;
            EXPECT_EQ(again, block) << name << ": car " << k << " at 0x" << std::hex << now;
        }
    }
}

void PrintTo(const LayoutCase& c, std::ostream* out) {
    *out << c.name;
}

// One test a layout: each inserts into and writes a 16 MiB image, whose write waits for the disk.
class EveryLayout : public CarInsertion, public testing::WithParamInterface<LayoutCase> {};

TEST_P(EveryLayout, KeepsTheOtherCarsOrChangesNothing) {
    const LayoutCase& c = GetParam();
    fixture::RomBuilder builder = storedGameCars();
    fixture::relocate(builder, c.order);
    c.damage(builder);
    const fixture::Bytes image = builder.build();
    // loaded keeps the image as read, for the bounds and chains to compare with.
    const ksr::Binary loaded(image);
    ksr::Binary rom(image);
    ksr::Car car = encodedCar(c.modelLength, c.texturesLength, 0xC0);
    // Removing any rebuilt file first makes the absence check after a refusal concern this
    // insertion alone.
    fs::remove(rebuiltPath(rom));

    if (!c.refusal.empty()) {
        try {
            insert(rom, car, c.index);
            ADD_FAILURE() << c.name << ": the insertion went through";
        } catch (const ksr::Error& e) {
            EXPECT_EQ(e.what(), c.refusal) << c.name;
        }
        // A refusal must leave the image byte for byte, the bounds table and the disk as they
        // were.
        EXPECT_TRUE(rom.rom == image) << c.name << ": the image changed";
        EXPECT_EQ(boundsOf(rom.carTable), boundsOf(loaded.carTable)) << c.name;
        EXPECT_FALSE(fs::exists(rebuiltPath(rom))) << c.name;
        return;
    }
    ASSERT_NO_THROW(insert(rom, car, c.index)) << c.name;
    const ksr::Bytes written = rebuiltFile(rom);
    EXPECT_TRUE(written == rom.rom) << c.name;
    expectOtherCarsRead(loaded, rom, c.index, c.name);
    // firstChangeBelowExpansion, given the replaced index, must report -1, finding no change below
    // 0xFE0000.
    EXPECT_EQ(fixture::firstChangeBelowExpansion(image, written, fixture::Region::NTSC, c.index),
              -1)
        << c.name;
    const auto& e = rom.carTable[c.index];
    EXPECT_TRUE(std::equal(car.modelBinaryCompressed.begin(), car.modelBinaryCompressed.end(),
                           written.begin() + e.modelStart) &&
                std::equal(car.texturesBinaryCompressed.begin(), car.texturesBinaryCompressed.end(),
                           written.begin() + e.texturesStart))
        << c.name << ": the new car's chains";
    // Cases where one-at-a-time moves would overwrite a car only check that every car reads.
    if (!c.asTheMoves) return;
    ksr::Bytes expected = image;
    BoundsTable bounds = boundsOf(loaded.carTable);
    insertedByTheMoves(expected, bounds, c.index, car);
    EXPECT_EQ(boundsOf(rom.carTable), bounds) << c.name;
    // The whole expansion area and the image's length must match the reference moves.
    EXPECT_TRUE(written.size() == expected.size() &&
                std::equal(written.begin() + 0xFE0000, written.end(), expected.begin() + 0xFE0000))
        << c.name << ": the expansion area differs from the moves one after another";
}

INSTANTIATE_TEST_SUITE_P(Layouts, EveryLayout, testing::ValuesIn(layoutCases()),
                         fixture::RowName());

}  // namespace

namespace {

// The independent implementation in tests/support confirms the header of a whole rebuilt ROM.
TEST_F(CarInsertion, TheRebuiltRomCarriesTheChecksumAnIndependentImplementationComputes) {
    auto image = gameImage();
    std::uint32_t noise = 12345;
    // Fills 0x1000 to 0x80000 with a linear congruential sequence, so the checksummed bytes are
    // not one repeated fill.
    for (std::size_t i = 0x1000; i < 0x80000; ++i) {
        noise = noise * 1103515245u + 12345u;
        image[i] = static_cast<std::uint8_t>(noise >> 16);
    }
    ksr::Binary rom(image);
    ksr::Car car = encodedCar(300, 200, 0x5A);
    insert(rom, car, 4);
    // The script prints the CRCs it computes and the two stored in the header, as four hex words
    // on one line.
    const std::string command = std::string("python3 ") + CARVOK_SOURCE_DIR +
                                "/tests/support/n64checksum.py --header '" +
                                rebuiltPath(rom).string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    unsigned crc1, crc2, stored1, stored2;
    ASSERT_EQ(std::sscanf(line, "%x %x %x %x", &crc1, &crc2, &stored1, &stored2), 4) << line;
    // The header must carry the checksum the script computes, and bootChecksum must agree with it.
    EXPECT_EQ(stored1, crc1);
    EXPECT_EQ(stored2, crc2);
    const auto ours = ksr::bootChecksum(rom.rom);
    EXPECT_EQ(ours.crc1, crc1);
    EXPECT_EQ(ours.crc2, crc2);
}

}  // namespace

namespace {

// Where a damaged entry sends the replaced car's palette sets and settings record. The image is
// the one of the layout table: 35 game cars with stored chains, the listed cars relocated.
struct PlaceCase {
    std::string name;
    std::vector<int> order;
    // Damages the image and returns the refusal expected, or "" when the car goes in.
    std::function<std::string(fixture::RomBuilder&)> damage;
    // The new car's acceleration, which gives its table entry's stat word.
    float acceleration = 246775.0f + 2 * 23747;
};

void PrintTo(const PlaceCase& row, std::ostream* out) {
    *out << row.name;
}

// Lowercase hex with 0x, as the refusal messages print offsets.
std::string hex(std::uint32_t offset) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", offset);
    return text;
}

std::string span(std::uint32_t lo, std::uint32_t hi) {
    return hex(lo) + " to " + hex(hi);
}

// Every place case replaces car 5.
constexpr int replaced = 5;
const fixture::Tables ntsc = fixture::tablesOf(fixture::Region::NTSC);

std::uint32_t word(const fixture::RomBuilder& b, int car, int field) {
    return getU32(b.image, b.carEntry(car) + field);
}

// Palette set s's start word is at 0x24 + 8 * s of the entry and its end word at 0x28 + 8 * s.
void setPalette(fixture::RomBuilder& b, int car, int set, std::uint32_t lo, std::uint32_t hi) {
    setU32(b, car, 0x24 + 8 * set, lo);
    setU32(b, car, 0x28 + 8 * set, hi);
}

std::string paletteRefusal(int set, std::uint32_t lo, std::uint32_t hi, const std::string& over) {
    return "Inserting car 5 would write its palette set " + std::to_string(set) + " at " +
           span(lo, hi) + ", over " + over;
}

std::string settingsRefusal(const std::string& over) {
    // Car 5's settings record lies 160 * 5 bytes into the NTSC settings table.
    const std::uint32_t record = ntsc.carSettings + 160 * replaced;
    return "Inserting car 5 would write its settings record at " + span(record, record + 160) +
           ", over " + over;
}

std::vector<PlaceCase> placeCases() {
    const std::vector<int> none, relocated = {3, 7, 12};
    return {
        {"OverAnotherCarsPaletteSet", none,
         [](fixture::RomBuilder& b) {
             const std::uint32_t p = word(b, 6, 0x24);
             // Set 1 of car 5 is put 0x80 bytes into car 6's 256-byte set 0, so the two overlap by
             // 0x80 bytes.
             setPalette(b, replaced, 1, p + 0x80, p + 0x180);
             return paletteRefusal(1, p + 0x80, p + 0x180,
                                   "palette set 0 of car 6 (" + span(p, p + 0x100) + ")");
         }},
        {"OverAnotherCarsSettingsRecord", none,
         [](fixture::RomBuilder& b) {
             const std::uint32_t record = b.carSettings(7);
             // The set runs from 16 bytes into car 7's 160-byte record to 272, past its end.
             setPalette(b, replaced, 0, record + 16, record + 272);
             return paletteRefusal(
                 0, record + 16, record + 272,
                 "the settings record of car 7 (" + span(record, record + 160) + ")");
         }},
        {"OverAnotherCarsTableEntry", none,
         [](fixture::RomBuilder& b) {
             const std::uint32_t entry = b.carEntry(8);
             setPalette(b, replaced, 2, entry + 16, entry + 272);
             return paletteRefusal(2, entry + 16, entry + 272,
                                   "the table entry of car 8 (" + span(entry, entry + 128) + ")");
         }},
        {"OverTheLastByteOfAnotherCarsModelChain", none,
         [](fixture::RomBuilder& b) {
             const std::uint32_t m = word(b, 4, 0x14);
             // One byte, the last of car 4's 0x100-byte model chain, is enough to refuse.
             setPalette(b, replaced, 0, m + 0xFF, m + 0x100);
             return paletteRefusal(0, m + 0xFF, m + 0x100,
                                   "the model chain of car 4 (" + span(m, m + 0x100) + ")");
         }},
        {"OverAnotherCarsTextureChain", none,
         [](fixture::RomBuilder& b) {
             const std::uint32_t t = word(b, 6, 0x1C);
             setPalette(b, replaced, 1, t, t + 0x80);
             return paletteRefusal(1, t, t + 0x80,
                                   "the texture chain of car 6 (" + span(t, t + 0x80) + ")");
         }},
        // Cars 7 and 12 move up by the new car's room of 0x100 bytes.
        {"OverWhereAMovedCarsChainLands", relocated,
         [](fixture::RomBuilder& b) {
             // Cars 3, 7 and 12 sit at 0xFE0000, 0xFE0180 and 0xFE0300; car 5 goes after car 3 at
             // 0xFE0180, so car 7 moves to 0xFE0280.
             setPalette(b, replaced, 0, 0xFE0300, 0xFE0400);
             return paletteRefusal(0, 0xFE0300, 0xFE0400,
                                   "the model chain of car 7 (moved to 0xfe0280 to 0xfe0380)");
         }},
        {"OverItsNewChains", relocated,
         [](fixture::RomBuilder& b) {
             setPalette(b, replaced, 0, 0xFE0200, 0xFE0280);
             return paletteRefusal(0, 0xFE0200, 0xFE0280, "its new chains (0xfe0180 to 0xfe0280)");
         }},
        {"OverItsOwnTableEntry", none,
         [](fixture::RomBuilder& b) {
             const std::uint32_t entry = b.carEntry(replaced);
             // A palette set over the replaced car's own entry is refused as lying over the whole
             // car table, 35 entries of 128 bytes.
             setPalette(b, replaced, 0, entry, entry + 128);
             return paletteRefusal(
                 0, entry, entry + 128,
                 "the car table (" + span(ntsc.carTable, ntsc.carTable + 35 * 128) + ")");
         }},
        {"OverTheHeader", none,
         [](fixture::RomBuilder& b) {
             setPalette(b, replaced, 2, 0x40, 0x140);
             return paletteRefusal(2, 0x40, 0x140,
                                   "the ROM's header and boot code (0x0 to 0x1000)");
         }},
        {"OverTheEndOfTheBootCode", none,
         [](fixture::RomBuilder& b) {
             // Starting at 0xFFF, one byte below 0x1000, is enough to touch the boot code.
             setPalette(b, replaced, 1, 0xFFF, 0x10FF);
             return paletteRefusal(1, 0xFFF, 0x10FF,
                                   "the ROM's header and boot code (0x0 to 0x1000)");
         }},
        {"SettingsRecordUnderAnotherCarsPaletteSet", none,
         [](fixture::RomBuilder& b) {
             const std::uint32_t record = b.carSettings(replaced);
             // Car 6's set 2 covers car 5's settings record, so writing the record is refused.
             setPalette(b, 6, 2, record, record + 256);
             return settingsRefusal("palette set 2 of car 6 (" + span(record, record + 256) + ")");
         }},
        {"SettingsRecordUnderAnotherCarsChain", none,
         [](fixture::RomBuilder& b) {
             const std::uint32_t record = b.carSettings(replaced), t = word(b, 4, 0x1C);
             // Car 4's texture chain is copied into car 5's settings record and its entry pointed
             // there, so the chain still reads where the record would be written.
             std::copy_n(b.image.begin() + t, 0x80, b.image.begin() + record);
             setU32(b, 4, 0x1C, record);
             setU32(b, 4, 0x20, record + 0x80);
             return settingsRefusal("the texture chain of car 4 (" + span(record, record + 0x80) +
                                    ")");
         }},
        // The checksummed code from 0x1000 on also holds the game's tables and palette sets.
        {"AtTheStartOfTheChecksummedCode", none,
         [](fixture::RomBuilder& b) {
             setPalette(b, replaced, 0, 0x1000, 0x1100);
             return std::string();
         }},
        // Once the car is relocated nothing reads its old chains.
        {"OverItsOwnOldChains", none,
         [](fixture::RomBuilder& b) {
             const std::uint32_t m = word(b, replaced, 0x14);
             setPalette(b, replaced, 1, m, m + 0x100);
             return std::string();
         }},
        // A chain of car 4 ends with the last byte of the replaced car's weight stat, which alone
        // changes: only the comparison after the insertion sees it. Its stream length word is the
        // acceleration stat, kept at 8 by the new car's acceleration.
        {"AChainEndingAtTheLastByteOfTheEntryWritten", none,
         [](fixture::RomBuilder& b) {
             // Car 4's model chain is pointed at byte 0x40 of car 5's entry and runs 20 bytes, to
             // 0x54: words 0x40 and 0x44 take 20 and 8, 0x48 stays 8 because the new car's
             // acceleration gives 8, and 0x50 goes from 0 to the new car's weight stat of 6.
             const std::uint32_t at = b.carEntry(replaced) + 0x40;
             fixture::putU32(b.image, at, 20);
             fixture::putU32(b.image, at + 4, 8);
             setU32(b, replaced, 0x48, 8);
             setU32(b, replaced, 0x50, 0);
             setU32(b, 4, 0x14, at);
             return "Inserting car 5 would change the model chain of car 4 (" + span(at, at + 20) +
                    ")";
         },
         246775.0f + 8 * 23747},
    };
}

class CarPlaces : public CarInsertion, public ::testing::WithParamInterface<PlaceCase> {};

// After a successful insertion each palette set must be written where the entry points, and the
// header words at 0x10 and 0x14 must hold bootChecksum of the written image.
TEST_P(CarPlaces, GoOnlyWhereNothingElseLies) {
    const PlaceCase& c = GetParam();
    fixture::RomBuilder builder = storedGameCars();
    fixture::relocate(builder, c.order);
    const std::string refusal = c.damage(builder);
    const fixture::Bytes image = builder.build();
    const ksr::Binary loaded(image);
    ksr::Binary rom(image);
    ksr::Car car = encodedCar(0x80, 0x80, 0xC0);
    car.settings[static_cast<int>(ksr::Settings::acceleration)] = c.acceleration;

    if (!refusal.empty()) {
        try {
            insert(rom, car, replaced);
            ADD_FAILURE() << "the insertion went through";
        } catch (const ksr::Error& e) {
            EXPECT_EQ(e.what(), refusal);
        }
        EXPECT_TRUE(rom.rom == image) << "the image changed";
        EXPECT_EQ(boundsOf(rom.carTable), boundsOf(loaded.carTable));
        EXPECT_FALSE(fs::exists(rebuiltPath(rom)));
        return;
    }
    ASSERT_NO_THROW(insert(rom, car, replaced));
    const ksr::Bytes written = rebuiltFile(rom);
    EXPECT_TRUE(written == rom.rom);
    expectOtherCarsRead(loaded, rom, replaced, c.name);
    EXPECT_EQ(fixture::firstChangeBelowExpansion(image, written, fixture::Region::NTSC, replaced),
              -1);
    const auto& e = rom.carTable[replaced];
    for (int s = 0; s < 3; ++s) {
        EXPECT_TRUE(std::equal(written.begin() + e.paletteSetStart[s],
                               written.begin() + e.paletteSetEnd[s],
                               car.paletteBinaries[s].begin()))
            << "palette set " << s;
    }
    const auto crc = ksr::bootChecksum(written);
    EXPECT_EQ(getU32(written, 0x10), crc.crc1);
    EXPECT_EQ(getU32(written, 0x14), crc.crc2);
}

// Each instance is named by its row's name field.
INSTANTIATE_TEST_SUITE_P(PaletteAndSettings, CarPlaces, ::testing::ValuesIn(placeCases()),
                         [](const ::testing::TestParamInfo<PlaceCase>& row) {
                             return row.param.name;
                         });

}  // namespace
