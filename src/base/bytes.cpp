/*
 * Implements the big-endian reads, appends, stores and range checks that bytes.h declares.
 * checkRange uses BlockReader::holds, so negative and overflowing extents are refused by the same
 * rule the block reader uses. failRange turns a refused extent into the failed-check exception.
 * Writers store the most significant byte first.
 */
#include "base/bytes.h"

#include <bit>
#include <utility>

#include <fmt/format.h>

#include "base/blockReader.h"

namespace ksr {

void checkRange(ByteView data, std::int64_t offset, std::int64_t size, std::source_location where) {
    if (!BlockReader(data).holds(offset, size)) failRange(data, offset, size, where);
}

void failRange(ByteView data, std::int64_t offset, std::int64_t size, std::source_location where) {
    // For example, 4 bytes at 300 in 256 bytes of data reads "Read of 4 bytes at offset 0x12c
    // (300) is outside data of 256 bytes".
    fail(fmt::format("Read of {} bytes at offset 0x{:x} ({}) is outside data of {} bytes", size,
                     offset, offset, data.size()),
         where);
}

namespace {

std::uint32_t be32(ByteView data, std::int32_t offset, std::source_location where) {
    // The int32 offset is widened for the check, so a negative offset fails before any pointer is
    // formed from it.
    checkRange(data, offset, 4, where);
    auto p = data.data() + offset;
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

std::uint16_t be16(ByteView data, std::int32_t offset, std::source_location where) {
    checkRange(data, offset, 2, where);
    auto p = data.data() + offset;
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

}  // namespace

std::int32_t readInt(ByteView data, std::int32_t offset) {
    // The reported location is this line in bytes.cpp, not the caller's.
    return static_cast<std::int32_t>(be32(data, offset, std::source_location::current()));
}

std::uint32_t readUint(ByteView data, std::int32_t offset) {
    return be32(data, offset, std::source_location::current());
}

float readFloat(ByteView data, std::int32_t offset) {
    return std::bit_cast<float>(be32(data, offset, std::source_location::current()));
}

std::int16_t readShort(ByteView data, std::int32_t offset) {
    return static_cast<std::int16_t>(be16(data, offset, std::source_location::current()));
}

std::uint16_t readUshort(ByteView data, std::int32_t offset) {
    return be16(data, offset, std::source_location::current());
}

// Only rows 1, 3, 5 and so on change. With rowBytes 16 and rows 3, only row 1 (bytes 16 to 31)
// swaps 16-19 with 20-23 and 24-27 with 28-31.
void swapOddRowWords(std::span<std::uint8_t> data, std::int32_t rowBytes, std::int32_t rows) {
    check(rowBytes >= 0 && rows >= 0 && rowBytes % 8 == 0,
          "Texture rows must be a whole number of 8-byte groups");
    // The product is formed in 64 bits, so large row counts cannot overflow before the check.
    checkRange(data, 0, std::int64_t{rowBytes} * rows);
    for (std::int32_t row = 1; row < rows; row += 2) {
        auto* line = data.data() + std::int64_t{row} * rowBytes;
        for (std::int32_t group = 0; group < rowBytes; group += 8) {
            for (int i = 0; i < 4; ++i)
                std::swap(line[group + i], line[group + 4 + i]);
        }
    }
}

// For example, 0x11223344 appends 11 22 33 44.
void appendU32(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void appendU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void appendFloat(Bytes& out, float value) {
    appendU32(out, std::bit_cast<std::uint32_t>(value));
}

void storeU32(std::span<std::uint8_t> data, std::int64_t offset, std::uint32_t value) {
    // The check comes before any byte is written, so a failing store leaves data unchanged.
    checkRange(data, offset, 4);
    auto* p = data.data() + offset;
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

void padTo(Bytes& bytes, std::uint32_t alignment) {
    // For example, 10 bytes with alignment 4 get 2 zero bytes, reaching 12, while 12 bytes get
    // none.
    if (bytes.size() % alignment != 0)
        bytes.insert(bytes.end(), alignment - bytes.size() % alignment, 0);
}

std::uint32_t roundUp(std::uint32_t value, std::uint32_t multiple) {
    // For example, roundUp(10, 4) is 12 and roundUp(12, 4) stays 12.
    if (value % multiple == 0) return value;
    return value + multiple - (value % multiple);
}

}  // namespace ksr
