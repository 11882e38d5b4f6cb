// Reads of a block whose offsets and counts come from data: a ROM image, an inflated block, a
// file. Every extent is checked in 64 bits before it is read, so no offset or count that damaged
// data holds can reach outside the block or overflow on the way. What a failed check says is
// the caller's, since each format names its own parts, and the report names the caller's line.
#pragma once

#include <bit>
#include <cstdint>
#include <source_location>
#include <string>

#include "base/bytes.h"

namespace ksr {

class BlockReader {
public:
    explicit BlockReader(ByteView bytes) : bytes_(bytes) {}

    ByteView bytes() const { return bytes_; }
    std::int64_t size() const { return static_cast<std::int64_t>(bytes_.size()); }

    // Whether count elements of elementSize bytes from offset lie inside the block. A negative
    // offset, count or size never does; an empty extent does anywhere from 0 to the block's end.
    bool holds(std::int64_t offset, std::int64_t count = 1, std::int64_t elementSize = 1) const {
        if (offset < 0 || count < 0 || elementSize < 0 || offset > size()) return false;
        return elementSize == 0 || count <= (size() - offset) / elementSize;
    }

    // Fails with message() unless holds(offset, count, elementSize). message runs only then, so
    // it may format as much as it likes.
    template <typename Message>
    void require(std::int64_t offset, std::int64_t count, std::int64_t elementSize,
                 Message&& message,
                 std::source_location where = std::source_location::current()) const {
        if (!holds(offset, count, elementSize)) fail(std::string(message()), where);
    }

    // Big-endian values at a byte offset. Meant for extents already required; a read outside the
    // block still fails (as checkRange words it) instead of touching memory.
    std::uint8_t u8(std::int64_t at,
                    std::source_location where = std::source_location::current()) const {
        return *place(at, 1, where);
    }
    std::int8_t s8(std::int64_t at,
                   std::source_location where = std::source_location::current()) const {
        return static_cast<std::int8_t>(*place(at, 1, where));
    }
    std::uint16_t u16(std::int64_t at,
                      std::source_location where = std::source_location::current()) const {
        const std::uint8_t* p = place(at, 2, where);
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    std::int16_t s16(std::int64_t at,
                     std::source_location where = std::source_location::current()) const {
        return static_cast<std::int16_t>(u16(at, where));
    }
    std::uint32_t u32(std::int64_t at,
                      std::source_location where = std::source_location::current()) const {
        const std::uint8_t* p = place(at, 4, where);
        return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
               (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
    }
    std::int32_t s32(std::int64_t at,
                     std::source_location where = std::source_location::current()) const {
        return static_cast<std::int32_t>(u32(at, where));
    }
    float f32(std::int64_t at, std::source_location where = std::source_location::current()) const {
        return std::bit_cast<float>(u32(at, where));
    }

private:
    const std::uint8_t* place(std::int64_t at, std::int64_t bytes,
                              std::source_location where) const {
        // holds(at, bytes) for the reads' small sizes, in fewer comparisons, since the decoders
        // read every value of an array this way: a negative offset wraps past every block.
        const auto size = static_cast<std::uint64_t>(bytes_.size());
        const auto count = static_cast<std::uint64_t>(bytes);
        if (size < count || static_cast<std::uint64_t>(at) > size - count) {
            failRange(bytes_, at, bytes, where);
        }
        return bytes_.data() + at;
    }

    ByteView bytes_;
};

}  // namespace ksr
