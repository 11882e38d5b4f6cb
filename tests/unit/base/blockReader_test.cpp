#include "base/blockReader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "support/errorOf.h"

namespace {

using fixture::errorOf;
using ksr::BlockReader;
using ksr::Bytes;

constexpr std::int64_t int64Max = std::numeric_limits<std::int64_t>::max();

struct Extent {
    std::int64_t offset, count, elementSize;
    bool inside;
};

// A block of 10 bytes.
TEST(BlockReader, HoldsExactlyTheExtentsInsideTheBlock) {
    const Extent cases[] = {
        {0, 10, 1, true},   // the whole block
        {0, 5, 2, true},    // as elements
        {9, 1, 1, true},    // its last byte
        {10, 0, 1, true},   // nothing, at the end
        {0, 0, 0, true},    // nothing, no size
        {10, 1, 1, false},  // the byte after the end
        {0, 11, 1, false},  // one byte too many
        {2, 3, 3, false},   // 9 bytes from 2: one too many
        {2, 2, 4, true},    // 8 bytes from 2: all of the rest
        {11, 0, 1, false},  // nothing, past the end
        {-1, 1, 1, false},  // before the start
        {-1, 0, 1, false},  // nothing, before the start
        {0, -1, 1, false},  // a negative count
        {0, 1, -1, false},  // a negative size
        {int64Max, 1, 1, false},
        {1, int64Max, 1, false},
        {0, int64Max / 2, 4, false},  // a product that would overflow
        {0, 0xFFFFFFFF, 0xFFFFFFFF, false},
        {-0x7FFFFFFF, 0x7FFFFFFF, 1, false},  // an extent that ends inside but starts before
    };
    const Bytes data(10);
    const BlockReader block(data);
    for (const Extent& e : cases) {
        EXPECT_EQ(block.holds(e.offset, e.count, e.elementSize), e.inside)
            << e.offset << " " << e.count << " " << e.elementSize;
    }
    EXPECT_TRUE(BlockReader(Bytes{}).holds(0, 0));
    EXPECT_FALSE(BlockReader(Bytes{}).holds(0, 1));
}

TEST(BlockReader, RequireFailsWithTheCallersMessageAtTheCallersLine) {
    const Bytes data(8);
    const BlockReader block(data);
    int formatted = 0;
    auto message = [&] {
        ++formatted;
        return std::string("Table of 3 x 4 bytes at 0x0 lies outside the block");
    };
    EXPECT_NO_THROW(block.require(0, 2, 4, message));
    EXPECT_EQ(formatted, 0);  // formatted only for a failure
    const unsigned line = __LINE__ + 2;
    try {
        block.require(0, 3, 4, message);
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_STREQ(e.what(), "Table of 3 x 4 bytes at 0x0 lies outside the block");
        EXPECT_STREQ(e.file(), "tests/unit/base/blockReader_test.cpp");
        EXPECT_EQ(e.line(), line);
    }
    EXPECT_EQ(errorOf([&] { block.require(-4, 1, 4, [] { return "Before the start"; }); }),
              "Before the start");
}

TEST(BlockReader, ReadsBigEndianValuesAndFailsOutsideTheBlock) {
    const Bytes data{0xFF, 0xFE, 0x80, 0x01, 0x3F, 0x80, 0x00, 0x00};
    const BlockReader block(data);
    EXPECT_EQ(block.u8(1), 0xFE);
    EXPECT_EQ(block.s8(1), -2);
    EXPECT_EQ(block.u16(2), 0x8001);
    EXPECT_EQ(block.s16(2), -32767);
    EXPECT_EQ(block.u32(0), 0xFFFE8001u);
    EXPECT_EQ(block.s32(0), -98303);
    EXPECT_EQ(block.f32(4), 1.0f);
    EXPECT_EQ(block.s32(4), 0x3F800000);

    EXPECT_EQ(errorOf([&] { block.u32(5); }),
              "Read of 4 bytes at offset 0x5 (5) is outside data of 8 bytes");
    EXPECT_EQ(errorOf([&] { block.u16(-1); }),
              "Read of 2 bytes at offset 0x-1 (-1) is outside data of 8 bytes");
    EXPECT_EQ(errorOf([&] { block.u8(8); }),
              "Read of 1 bytes at offset 0x8 (8) is outside data of 8 bytes");
    EXPECT_EQ(errorOf([&] { BlockReader(Bytes(2)).u32(0); }),
              "Read of 4 bytes at offset 0x0 (0) is outside data of 2 bytes");
    EXPECT_EQ(errorOf([&] { BlockReader(data).f32(std::int64_t{1} << 40); }),
              "Read of 4 bytes at offset 0x10000000000 (1099511627776) is outside data of 8 "
              "bytes");
}

}  // namespace
