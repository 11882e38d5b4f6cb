// Raw extraction: a car's or a track's blocks, inflated but otherwise untouched, to files.
#include <fmt/format.h>

#include "ksr/binary.h"
#include "ksr/lineSink.h"
#include "platform/files.h"

namespace ksr {

namespace {

// The first byte of a zlib stream with a 32 KiB window, found at offset 12 of a chain.
constexpr std::uint8_t zlibFirstByte = 0x78;
constexpr int carBlockStarts[5] = {carEntry::modelStart, carEntry::texturesStart,
                                   carEntry::paletteSetStart[0], carEntry::paletteSetStart[1],
                                   carEntry::paletteSetStart[2]};

}  // namespace

void Binary::extractCar(std::int32_t index, const std::string& dir) {
    checkCarIndex(index);
    const auto entry = static_cast<std::int32_t>(carEntryOffset(index));
    for (int field : carBlockStarts) {
        // The top byte of a start word is not part of the offset.
        const std::uint32_t start = readUint(rom, entry + field) & 0x00FFFFFF;
        if (std::size_t{start} + 12 >= rom.size()) {
            fail(fmt::format("Car {} block at 0x{:x} lies past the image's end ({} bytes)", index,
                             start, rom.size()));
        }
        if (rom[start + 12] != zlibFirstByte) {
            print("{:x} not zlib\n", start);
            continue;
        }
        const Bytes block = zlibChain(static_cast<std::int32_t>(start));
        platform::writeFile(fmt::format("{}Car_{:02d}_{:08x}", dir, index, start), block);
    }
    print("Car {} data extracted to {}\n", index, dir);
}

void Binary::extractTrack(std::int32_t index, const std::string& dir) {
    const auto count = trackNames().size();
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        if (count == 0)
            fail(fmt::format("Track index {} is outside the track list, which is empty", index));
        fail(fmt::format("Track index {} is outside 0 to {}", index, count - 1));
    }
    const auto entry = static_cast<std::int32_t>(trackTableOffset + trackEntrySize * index);
    const std::uint32_t start = readUint(rom, entry + trackEntry::dataStart);
    const Bytes block = zlibChain(static_cast<std::int32_t>(start));
    platform::writeFile(fmt::format("{}Track_{:02d}_{:08x}", dir, index, start), block);
    print("Track {} data extracted to {}\n", index, dir);
}

}  // namespace ksr
