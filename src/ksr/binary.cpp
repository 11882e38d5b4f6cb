/*
 * Loads a ROM image into big-endian form and reads the fixed tables the rest of Binary works from.
 * The constructor checks the header length and converts the byte order according to the first
 * byte. It then picks the region from a header byte, which selects the offsets of the car table,
 * car settings and track table, and copies all car table entries into carTable. The byte-order
 * helpers rewrite the image in place, eight bytes at a time. Name lists walk a table entry by
 * entry and follow each name pointer to a zero-terminated string.
 */
#include "ksr/binary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "ksr/lineSink.h"
#include "platform/files.h"

namespace ksr {

namespace {

constexpr std::uint32_t headerSize = 0x40;

struct RegionTables {
    std::uint32_t carTable, carSettings, trackTable;
};
constexpr RegionTables ntscTables{0x81C30, 0x918D0, 0x91550};
constexpr RegionTables palTables{0x83620, 0x932C0, 0x92F40};

}  // namespace

// An out-of-range index fails at the caller's location; index 35, for example, gives "Car index 35
// is outside 0 to 34".
void checkCarIndex(std::int32_t index, const char* what, std::source_location where) {
    if (index < 0 || index >= carCount)
        fail(fmt::format("{} {} is outside 0 to {}", what, index, carCount - 1), where);
}

const char* regionText(Region region) {
    return region == Region::NTSC ? "NTSC" : "PAL";
}

// The limit maxRomBytes goes to readFile, and the bytes then take the in-memory constructor's
// path.
Binary::Binary(const std::string& path) : Binary(platform::readFile(path, maxRomBytes)) {}

Binary::Binary(Bytes image) : rom(std::move(image)) {
    // The header check comes first, because the steps below read rom[0], rom[0x3E] and bytes 0x20
    // to 0x34 with no further checks.
    if (rom.size() < headerSize) {
        fail(fmt::format("ROM image of {} bytes is too short for its {}-byte header", rom.size(),
                         headerSize));
    }
    // Byte order is fixed before anything else reads a word, since the region, tables and names
    // are all read as big-endian.
    fixByteOrder();
    region = rom[0x3E] == 'E' ? Region::NTSC : Region::PAL;
    const auto& tables = region == Region::NTSC ? ntscTables : palTables;
    // carTableOffset must be set before readCarTable, which finds each entry through
    // carEntryOffset.
    carTableOffset = tables.carTable;
    readCarTable();
    carSettingsOffset = tables.carSettings;
    trackTableOffset = tables.trackTable;
    // The 20 header bytes from 0x20 are printed as they stand, padding and any zero bytes
    // included.
    std::string name(rom.begin() + 0x20, rom.begin() + 0x34);
    print("Loaded ROM: {}\n", name);
    print("Version detected as {}\n", regionText(region));
}

namespace {

// The byte-order conversions work on 8-byte words so that a 32 MiB image takes about as long
// as reading it; the tail shorter than a word is done byte by byte.
template <typename SwapWord, typename SwapTail>
void convertInPlace(Bytes& rom, SwapWord swapWord, SwapTail swapTail) {
    // Copying each word in and out with memcpy lets it sit at any alignment; a 13-byte image, for
    // example, gives one word and a 5-byte tail at offset 8.
    std::uint8_t* p = rom.data();
    const std::size_t words = rom.size() / 8;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint64_t word;
        std::memcpy(&word, p + 8 * i, 8);
        word = swapWord(word);
        std::memcpy(p + 8 * i, &word, 8);
    }
    swapTail(p + 8 * words, rom.size() - 8 * words);
}

void swapPairs(Bytes& rom) {
    convertInPlace(
        rom,
        [](std::uint64_t w) {
            // Swaps the two bytes of every 16-bit lane whatever the host byte order, so memory
            // bytes 37 80 become 80 37.
            return ((w & 0x00FF00FF00FF00FFull) << 8) | ((w >> 8) & 0x00FF00FF00FF00FFull);
        },
        [](std::uint8_t* tail, std::size_t size) {
            // A last single byte of an odd-length image stays.
            for (std::size_t i = 0; i + 1 < size; i += 2)
                std::swap(tail[i], tail[i + 1]);
        });
}

void reverseQuads(Bytes& rom) {
    convertInPlace(
        rom,
        [](std::uint64_t w) {
            // Reversing all eight bytes reverses each four and swaps the two halves back.
            const std::uint64_t r = __builtin_bswap64(w);
            // Memory bytes 0 to 7 become 7 to 0 after the swap, then 3 2 1 0 7 6 5 4 once the
            // halves trade places.
            return (r << 32) | (r >> 32);
        },
        [](std::uint8_t* tail, std::size_t size) {
            // The last 1 to 3 bytes of a length that is not a multiple of 4 stay.
            for (std::size_t i = 0; i + 3 < size; i += 4)
                std::reverse(tail + i, tail + i + 4);
        });
}

}  // namespace

void Binary::fixByteOrder() {
    // Only the first byte decides, and an unknown value leaves the image untouched.
    switch (rom[0]) {
        case 0x80:
            print("ROM byte order: Big Endian\n");
            break;
        case 0x37:
            print("ROM byte order: Byte Swapped, switched to Big Endian\n");
            swapPairs(rom);
            break;
        case 0x40:
            print("ROM byte order: Little Endian, switched to Big Endian\n");
            reverseQuads(rom);
            break;
        default:
            print("Warning: ROM byte order is unrecognized, assuming Big Endian\n");
            break;
    }
}

void Binary::readCarTable() {
    // One check covers all 35 entries of 128 bytes, 4480 bytes from carTableOffset, so the reads
    // in the loop need none of their own; the sum is widened to size_t first.
    if (rom.size() < std::size_t{carTableOffset} + carCount * carEntrySize) {
        fail(
            fmt::format("ROM image of {} bytes is too short for its car table at 0x{:x} ({} bytes)",
                        rom.size(), carTableOffset, carCount * carEntrySize));
    }
    for (int k = 0; k < carCount; ++k) {
        const auto base = static_cast<std::int32_t>(carEntryOffset(k));
        auto word = [&](int offset) { return readUint(rom, base + offset); };
        auto raw = [&](auto& field, int offset) {
            // Copies the field's full length of stored bytes, without byte-order conversion.
            std::copy_n(rom.begin() + base + offset, field.size(), field.begin());
        };
        CarTableEntry& e = carTable[k];
        e.namePointer = word(carEntry::namePointer);
        raw(e.words1to4, carEntry::words1to4);
        e.modelStart = word(carEntry::modelStart);
        e.modelEnd = word(carEntry::modelEnd);
        e.texturesStart = word(carEntry::texturesStart);
        e.texturesEnd = word(carEntry::texturesEnd);
        for (int s = 0; s < paintSetCount; ++s) {
            e.paletteSetStart[s] = word(carEntry::paletteSetStart[s]);
            e.paletteSetEnd[s] = word(carEntry::paletteSetEnd[s]);
        }
        for (int w = 0; w < 3; ++w)
            e.words15to17[w] = word(carEntry::words15to17 + 4 * w);
        // The two stats are stored signed, while the other words stay unsigned.
        e.accelerationStat = static_cast<std::int32_t>(word(carEntry::accelerationStat));
        e.word19 = word(carEntry::word19);
        e.weightStat = static_cast<std::int32_t>(word(carEntry::weightStat));
        raw(e.words21to31, carEntry::words21to31);
    }
}

std::vector<std::string> Binary::names(std::uint32_t tableOffset, std::uint32_t entrySize) const {
    std::vector<std::string> result;
    // The list ends at the image's end or at the first entry whose first byte is not 0x80, so a
    // table starting with any other byte gives an empty list.
    for (std::uint64_t entry = tableOffset; entry < rom.size() && rom[entry] == 0x80;
         entry += entrySize) {
        auto address = readUint(rom, static_cast<std::int32_t>(entry));
        // Address 0x80012345, for example, becomes 0x80012F45 and then offset 0x12F45.
        auto start = nameOffset(address);
        if (start >= rom.size()) {
            fail(
                fmt::format("Name at ROM offset 0x{:x} (entry at 0x{:x}) lies past the image's "
                            "end ({} bytes)",
                            start, entry, rom.size()));
        }
        auto first = rom.begin() + start;
        // The name runs up to its zero byte, which is not kept in the string.
        auto end = std::find(first, rom.end(), std::uint8_t{0});
        if (end == rom.end()) {
            fail(
                fmt::format("Name at ROM offset 0x{:x} runs to the image's end ({} bytes) "
                            "without a terminating zero",
                            start, rom.size()));
        }
        result.emplace_back(first, end);
    }
    return result;
}

std::vector<std::string> Binary::carNames() const {
    return names(carTableOffset, carEntrySize);
}

std::vector<std::string> Binary::trackNames() const {
    return names(trackTableOffset, trackEntrySize);
}

std::string Binary::rebuiltRomName() const {
    // NTSC images get U in the file name, PAL images E.
    return fmt::format("Kestrune ({}) [Carvoked].z64", region == Region::NTSC ? "U" : "E");
}

}  // namespace ksr
