// Big-endian access to byte arrays, bounds-checked through the failed-check exception.
#pragma once

#include <cstdint>
#include <source_location>
#include <span>
#include <vector>

#include "base/error.h"

namespace ksr {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// Throws unless [offset, offset + size) lies inside data; names offset, size and length.
void checkRange(ByteView data, std::int64_t offset, std::int64_t size,
                std::source_location where = std::source_location::current());
// The failure of checkRange for [offset, offset + size), thrown without a check.
[[noreturn]] void failRange(ByteView data, std::int64_t offset, std::int64_t size,
                            std::source_location where = std::source_location::current());

// Big-endian reads at a byte offset; each read is bounds-checked.
std::int32_t readInt(ByteView data, std::int32_t offset);
float readFloat(ByteView data, std::int32_t offset);
std::int16_t readShort(ByteView data, std::int32_t offset);
std::uint16_t readUshort(ByteView data, std::int32_t offset);
std::uint32_t readUint(ByteView data, std::int32_t offset);

// The row interleave of ROM textures: in every odd row the two 4-byte halves of each
// 8-byte group change places. Its own inverse.
void swapOddRowWords(std::span<std::uint8_t> data, std::int32_t rowBytes, std::int32_t rows);

// Big-endian appends and stores for writers.
void appendU32(Bytes& out, std::uint32_t value);
void appendU16(Bytes& out, std::uint16_t value);
void appendFloat(Bytes& out, float value);
void storeU32(std::span<std::uint8_t> data, std::int64_t offset, std::uint32_t value);

// Appends zero bytes up to the next multiple of alignment.
void padTo(Bytes& bytes, std::uint32_t alignment);
// value rounded up to a multiple of multiple.
std::uint32_t roundUp(std::uint32_t value, std::uint32_t multiple);

}  // namespace ksr
