/*
 * Computes the two boot-checksum words over the image's 1 MiB from checksumStart, read as
 * big-endian words, and Binary::updateBootChecksum stores them in the header. Six 32-bit
 * accumulators start from one seed, and after the loop they fold pairwise into the two results.
 */
#include "ksr/bootChecksum.h"

#include <bit>

#include <fmt/format.h>

#include "ksr/binary.h"

namespace ksr {

namespace {
constexpr std::uint32_t seed6102 = 0xF8CA4DDC;
}  // namespace

BootChecksum bootChecksum(ByteView image) {
    if (image.size() < checksumEnd) {
        fail(fmt::format(
            "The boot checksum needs an image of at least 0x{:x} bytes; this one has {}",
            checksumEnd, image.size()));
    }
    std::uint32_t t1 = seed6102, t2 = seed6102, t3 = seed6102;
    std::uint32_t t4 = seed6102, t5 = seed6102, t6 = seed6102;
    for (std::uint32_t i = checksumStart; i < checksumEnd; i += 4) {
        const std::uint32_t d = (std::uint32_t{image[i]} << 24) |
                                (std::uint32_t{image[i + 1]} << 16) |
                                (std::uint32_t{image[i + 2]} << 8) | image[i + 3];
        // Detects unsigned wrap: t6 = 0xFFFFFFF0 plus d = 0x20 gives 0x10, which is below t6, so
        // t4 counts one carry.
        if (t6 + d < t6) ++t4;
        t6 += d;
        t3 ^= d;
        const std::uint32_t r = std::rotl(d, static_cast<int>(d & 0x1F));
        t5 += r;
        if (t2 > d) {
            t2 ^= r;
        } else {
            t2 ^= t6 ^ d;
        }
        t1 += t5 ^ d;
    }
    return {t6 ^ t4 ^ t3, t5 ^ t2 ^ t1};
}

void Binary::updateBootChecksum() {
    // Rerun after any change inside the summed region; the header words at 0x10 and 0x14 lie
    // outside it.
    const BootChecksum crc = bootChecksum(rom);
    storeU32(rom, crc1Offset, crc.crc1);
    storeU32(rom, crc2Offset, crc.crc2);
}

}  // namespace ksr
