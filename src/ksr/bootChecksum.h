// The N64 boot checksum as the CIC-NUS-6102 boot chip checks it.
#pragma once

#include <cstdint>

#include "base/bytes.h"

namespace ksr {

// The checksummed region of the image and the header words the two results go to.
inline constexpr std::uint32_t checksumStart = 0x1000;
inline constexpr std::uint32_t checksumLength = 0x100000;
inline constexpr std::uint32_t checksumEnd = checksumStart + checksumLength;
inline constexpr std::uint32_t crc1Offset = 0x10;
inline constexpr std::uint32_t crc2Offset = 0x14;

struct BootChecksum {
    std::uint32_t crc1;
    std::uint32_t crc2;
};

// CRC1 and CRC2 over image offsets 0x1000 to 0x101000, read as big-endian words; fails on an
// image shorter than 0x101000 bytes.
BootChecksum bootChecksum(ByteView image);

}  // namespace ksr
