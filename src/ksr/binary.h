// The loaded ROM image: big-endian bytes, region, region-dependent tables and the car table copy.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <source_location>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "ksr/carRecords.h"

namespace ksr {

class Car;
class Track;

enum class Region : std::int32_t { NTSC = 0, PAL = 1 };
const char* regionText(Region region);

inline constexpr int carCount = 35;
// Fails unless index names an entry of the car table. what names the index as the command that
// took it does; the report names the caller's line.
void checkCarIndex(std::int32_t index, const char* what = "Car index",
                   std::source_location where = std::source_location::current());
inline constexpr int carEntrySize = 128;
inline constexpr int trackEntrySize = 68;
inline constexpr std::uint32_t expansionStart = 0xFE0000;
// N64 cartridges hold at most 64 MiB; a larger file is no ROM of the game, whatever it holds.
inline constexpr std::uint64_t maxRomBytes = std::uint64_t{256} << 20;

// One 128-byte car table entry. Words 0 and 5 to 20 hold numbers; the rest keep the stored bytes.
struct CarTableEntry {
    std::uint32_t namePointer = 0;                               // word 0
    std::array<std::uint8_t, 16> words1to4{};                    // not read
    std::uint32_t modelStart = 0;                                // word 5, 0x14
    std::uint32_t modelEnd = 0;                                  // word 6, 0x18
    std::uint32_t texturesStart = 0;                             // word 7, 0x1C
    std::uint32_t texturesEnd = 0;                               // word 8, 0x20
    std::array<std::uint32_t, paintSetCount> paletteSetStart{};  // words 9, 11, 13
    std::array<std::uint32_t, paintSetCount> paletteSetEnd{};    // words 10, 12, 14
    std::array<std::uint32_t, 3> words15to17{};
    std::int32_t accelerationStat = 0;  // word 18, 0x48
    std::uint32_t word19 = 0;
    std::int32_t weightStat = 0;  // word 20, 0x50
    std::array<std::uint8_t, 44> words21to31{};
};

// Byte offsets of the fields inside a car table entry.
namespace carEntry {
inline constexpr int namePointer = 0x00, words1to4 = 0x04;
inline constexpr int modelStart = 0x14, modelEnd = 0x18, texturesStart = 0x1C, texturesEnd = 0x20;
inline constexpr int paletteSetStart[paintSetCount] = {0x24, 0x2C, 0x34};
inline constexpr int paletteSetEnd[paintSetCount] = {0x28, 0x30, 0x38};
inline constexpr int words15to17 = 0x3C;
inline constexpr int accelerationStat = 0x48, word19 = 0x4C, weightStat = 0x50, words21to31 = 0x54;
}  // namespace carEntry

// One 68-byte track table entry.
struct TrackTableEntry {
    std::uint32_t namePointer = 0;  // 0x00
    std::uint32_t dataStart = 0;    // 0x14: ROM offset of the primary chain
};

namespace trackEntry {
inline constexpr int dataStart = 0x14;
}

// Where the track loader hands its two debug files, primaryZlib and myTrackData: a file's name
// and its bytes, at the moment the loader has them. The shell writes them into the program's
// folder; a test keeps them.
using TrackFileSink = std::function<void(const std::string& name, ByteView bytes)>;

// Binary's members are spread over several files, one job each; each group below names its file.
class Binary {
public:
    // binary.cpp: the image in big-endian order, its region and tables, and their names.
    // Reads the whole file at path and builds the image from it; the path must name a regular
    // file of at most maxRomBytes.
    explicit Binary(const std::string& path);
    // Builds the image from bytes already in memory.
    explicit Binary(Bytes image);
    std::vector<std::string> carNames() const;
    std::vector<std::string> trackNames() const;
    // Name of the rebuilt ROM file for this image's region.
    std::string rebuiltRomName() const;

    // binaryCar.cpp: a car, found through its table entry and decoded.
    Car getCar(std::int32_t index);
    // carInsertion.cpp, with writeCarTable: an encoded car into the expansion area, then the
    // rebuilt ROM written into the working directory. placeCar is the first step alone, in
    // memory; saveRebuiltRom the second, into folder (the working directory when empty).
    void insertCar(Car& car, std::int32_t index);
    void placeCar(Car& car, std::int32_t index);
    void saveRebuiltRom(const std::string& folder) const;
    // binaryTrack.cpp: a track variation, its primary block and the sections it lists. The
    // primary block goes to save as primaryZlib once inflated, and the block with every listed
    // mesh section appended as myTrackData once the whole variation is built.
    Track getTrack(std::int32_t index, std::int32_t variation, const TrackFileSink& save);
    // binaryExtract.cpp: a car's or a track's inflated blocks written to files.
    void extractCar(std::int32_t index, const std::string& dir);
    void extractTrack(std::int32_t index, const std::string& dir);
    // zlibChain.cpp: inflates the zlib chain at an even ROM offset (inflateChain of
    // zlibChain.h).
    Bytes zlibChain(std::int32_t offset) const;

    // Image offsets of car k's table entry and of its settings record.
    std::int64_t carEntryOffset(std::int32_t k) const {
        return std::int64_t{carTableOffset} + std::int64_t{carEntrySize} * k;
    }
    std::int64_t settingsRecordOffset(std::int32_t k) const {
        return std::int64_t{carSettingsOffset} + std::int64_t{settingsRecordBytes} * k;
    }

    std::uint32_t carTableOffset = 0;
    std::uint32_t carSettingsOffset = 0;
    std::uint32_t trackTableOffset = 0;
    Bytes rom;
    std::array<CarTableEntry, carCount> carTable{};
    Region region = Region::NTSC;

private:
    // binaryTrack.cpp: the primary block of the track getTrack builds, with the mesh sections'
    // blocks appended as they are loaded, and its index for the loaders' messages.
    Bytes trackData;
    std::int32_t trackIndex = -1;
    void loadCollisionSections(Track& track, std::int32_t variation, std::int32_t base);
    void loadMeshSections(Track& track, std::int32_t variation, std::int32_t base);
    // carInsertion.cpp: the image as it was before the insertion, kept from one insertion to the
    // next so that its memory is reused: taking a new one each time costs more than the copy.
    Bytes romBefore;

    // binary.cpp
    void fixByteOrder();
    void readCarTable();
    std::vector<std::string> names(std::uint32_t tableOffset, std::uint32_t entrySize) const;
    // carInsertion.cpp
    void writeCarTable();
    // bootChecksum.cpp: the checksum of bootChecksum.h, stored in the header
    void updateBootChecksum();
};

// Game-memory address of a name to its ROM offset. The game's code and data are copied from ROM
// offset 0x1000 to memory address 0x80000400 at boot, so an address lies 0xC00 below the ROM
// offset it came from; the mask drops the 0x80000000 of the memory segment.
inline std::uint32_t nameOffset(std::uint32_t address) {
    return (address + 0xC00) & 0x0FFFFFFF;
}

}  // namespace ksr
