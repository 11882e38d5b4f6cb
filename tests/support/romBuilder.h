// Builds synthetic ROM images byte by byte from the game's formats, for tests and the sample ROM.
// Nothing here uses the program's own code: fixtures must not share the faults they look for.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value);
void putU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void putFloat(Bytes& bytes, std::size_t offset, float value);
void appendU32(Bytes& bytes, std::uint32_t value);
void appendU16(Bytes& bytes, std::uint16_t value);
void appendFloat(Bytes& bytes, float value);
std::uint32_t getU32(const Bytes& bytes, std::size_t offset);

// A zlib chain of data cut into pieces of pieceSize bytes (each its own zlib stream).
Bytes chain(const Bytes& data, std::size_t pieceSize = 16000, int level = 9);
// A chain made of the given raw stream records (for damaged or unusual chains).
Bytes chainOfStreams(const std::vector<Bytes>& streams, std::uint32_t inflatedLength);
// zlib's own one-shot stream of data (compress2 at level): the reference that tests compare
// the program's streams with.
Bytes zlibStream(const Bytes& data, int level = 9);
// One zlib stream of size zero bytes, deflated piece by piece so that a stream which inflates
// to hundreds of MiB (a few hundred KB itself) costs no such memory to build.
Bytes zlibStreamOfZeros(std::size_t size);

enum class Region { NTSC, PAL };

struct Tables {
    std::uint32_t carTable, carSettings, trackTable;
};
Tables tablesOf(Region region);

// A car as the ROM holds it: two chains, three raw palette sets and a settings record.
struct RomCar {
    std::string name;
    Bytes modelChain;
    Bytes texturesChain;
    std::array<Bytes, 3> paletteSets;  // 256 bytes each in the game
    Bytes settings;                    // 160 bytes
    std::int32_t accelerationStat = 0;
    std::int32_t weightStat = 0;
};

// A track as the ROM holds it: the primary chain followed by its section chains; section
// descriptors count their chain offsets from the end of the primary chain.
struct RomTrack {
    std::string name;
    Bytes blob;
};

// Lays out an image: header, car table, settings records, track table, names and data.
// Data is placed from dataStart on, each item at an even (4-aligned) offset.
class RomBuilder {
public:
    explicit RomBuilder(Region region = Region::NTSC, std::size_t minimumSize = 0x110000);

    void setImageName(const std::string& name);  // 20 characters, padded with spaces
    void addCar(const RomCar& car);              // the next car table entry
    void addTrack(const RomTrack& track);        // the next track table entry
    // Places raw bytes in the data area and returns their offset.
    std::uint32_t place(const Bytes& data);
    // Game-memory address of a zero-terminated text placed in the name area.
    std::uint32_t placeName(const std::string& name);

    Bytes build() const;  // big-endian image
    const Tables& tables() const { return tables_; }
    // Offset of the car table entry / settings record / track table entry with this index.
    std::uint32_t carEntry(int index) const { return tables_.carTable + 128 * index; }
    std::uint32_t carSettings(int index) const { return tables_.carSettings + 160 * index; }
    std::uint32_t trackEntry(int index) const { return tables_.trackTable + 68 * index; }

    Bytes image;  // may be changed directly by tests that damage it

private:
    Tables tables_;
    int cars_ = 0;
    int tracks_ = 0;
    std::uint32_t nextName_;
    std::uint32_t nextData_;
};

// The image in the other byte orders, as dumps come.
Bytes byteSwapped(const Bytes& image);
Bytes littleEndian(const Bytes& image);

}  // namespace fixture
