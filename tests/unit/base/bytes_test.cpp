/*
 * Checks the ksr byte helpers: big-endian reads of signed, unsigned and float values, errors that
 * name offset, size and length, reads through ByteView subspans, the odd-row word swap, and the
 * big-endian writers with roundUp and padTo.
 */
#include "base/bytes.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

using ksr::Bytes;

TEST(ByteAccess, ReadsBigEndianValues) {
    const Bytes data{0x00, 0x00, 0x01, 0x02, 0x80, 0x00, 0x3F, 0x80, 0x00, 0x00};
    // Bytes 00 00 01 02 read as 0x102, which is 258.
    EXPECT_EQ(ksr::readInt(data, 0), 258);
    // 0x8000 reads as -32768 signed and 32768 unsigned.
    EXPECT_EQ(ksr::readShort(data, 4), -32768);
    EXPECT_EQ(ksr::readUshort(data, 4), 32768);
    // 3F 80 00 00 is the IEEE single-precision encoding of 1.0.
    EXPECT_EQ(ksr::readFloat(data, 6), 1.0f);
}

TEST(ByteAccess, SignedAndUnsignedReadsOfAllOnes) {
    const Bytes data{0xFF, 0xFF, 0xFF, 0xFE, 0xBF, 0x80, 0x00, 0x00};
    EXPECT_EQ(ksr::readInt(data, 0), -2);
    EXPECT_EQ(ksr::readUint(data, 0), 0xFFFFFFFEu);
    EXPECT_EQ(ksr::readShort(data, 0), -1);
    EXPECT_EQ(ksr::readUshort(data, 0), 65535);
    EXPECT_EQ(ksr::readFloat(data, 4), -1.0f);
}

TEST(ByteAccess, ReadOutsideTheDataFailsNamingOffsetSizeAndLength) {
    const Bytes data(6);
    try {
        ksr::readInt(data, 3);
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        // Offset 3 plus 4 bytes ends at 7, past the 6 bytes.
        EXPECT_STREQ(e.what(), "Read of 4 bytes at offset 0x3 (3) is outside data of 6 bytes");
        EXPECT_STREQ(e.file(), "src/base/bytes.cpp");
    }
    EXPECT_THROW(ksr::readShort(data, -1), ksr::Error);
    EXPECT_THROW(ksr::readUshort(data, 5), ksr::Error);
    EXPECT_THROW(ksr::readFloat(Bytes{}, 0), ksr::Error);
    // Offset 2 plus 4 ends exactly at 6, the last valid extent.
    EXPECT_NO_THROW(ksr::readInt(data, 2));
}

TEST(ByteAccess, ReadsAreViewsOfTheArray) {
    const Bytes data{0x12, 0x34, 0x56, 0x78, 0x9A};
    // After skipping one byte, offset 0 reads 34 56 78 9A.
    EXPECT_EQ(ksr::readInt(ksr::ByteView(data).subspan(1), 0), 0x3456789A);
}

TEST(SwapOddRowWords, OneRowStays) {
    Bytes data(8);
    std::iota(data.begin(), data.end(), 0);
    const Bytes before = data;
    // Row 0 is even, so a single row never changes.
    ksr::swapOddRowWords(data, 8, 1);
    EXPECT_EQ(data, before);
}

TEST(SwapOddRowWords, SecondRowSwapsTheHalvesOfEachGroup) {
    Bytes data{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
               0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7};
    // Row 1 is odd: within each 8-byte group, the two 4-byte halves trade places.
    ksr::swapOddRowWords(data, 8, 2);
    const Bytes expected{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7,
                         0xB4, 0xB5, 0xB6, 0xB7, 0xB0, 0xB1, 0xB2, 0xB3};
    EXPECT_EQ(data, expected);
}

TEST(SwapOddRowWords, TextureOddRowsChangeEvenRowsStayAndTwiceRestores) {
    Bytes texture(1520);
    std::iota(texture.begin(), texture.end(), 0);
    const Bytes before = texture;
    ksr::swapOddRowWords(texture, 40, 38);
    for (int row = 0; row < 38; ++row) {
        for (int i = 0; i < 40; ++i) {
            const int at = row * 40 + i;
            // Each 40-byte row holds five 8-byte groups. In an odd row, byte i comes from position
            // (i % 8 + 4) % 8 of its group; for example, i = 10 takes byte 14 of the row.
            const int from = row % 2 == 0 ? at : row * 40 + (i / 8) * 8 + (i % 8 + 4) % 8;
            ASSERT_EQ(texture[at], before[from]) << "row " << row << " byte " << i;
        }
    }
    // The swap is its own inverse.
    ksr::swapOddRowWords(texture, 40, 38);
    EXPECT_EQ(texture, before);
}

TEST(SwapOddRowWords, TooShortDataFails) {
    // 40 times 38 is 1520, one byte more than given.
    Bytes data(1519);
    EXPECT_THROW(ksr::swapOddRowWords(data, 40, 38), ksr::Error);
}

TEST(BigEndianWriters, AppendAndStoreMostSignificantFirst) {
    Bytes out;
    ksr::appendU32(out, 0x01020304);
    ksr::appendU16(out, 0xA0B0);
    ksr::appendFloat(out, 1.0f);
    // 1.0f is stored as 3F 80 00 00.
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 0xA0, 0xB0, 0x3F, 0x80, 0, 0}));
    ksr::storeU32(out, 6, 0xCAFEBABE);
    EXPECT_EQ(ksr::readUint(out, 6), 0xCAFEBABEu);
    // Offset 7 plus 4 is 11, past the 10 bytes.
    EXPECT_THROW(ksr::storeU32(out, 7, 0), ksr::Error);
}

TEST(ByteWriters, RoundUpAndPadTo) {
    // 1176 is already a multiple of 8; 1180 rounds up to 1184; 0 stays 0.
    EXPECT_EQ(ksr::roundUp(1176, 8), 1176u);
    EXPECT_EQ(ksr::roundUp(1180, 8), 1184u);
    EXPECT_EQ(ksr::roundUp(0, 16), 0u);
    EXPECT_EQ(ksr::roundUp(17, 16), 32u);
    Bytes bytes(1176 + 1520, 1);
    ksr::padTo(bytes, 8);
    // 2696 is 337 times 8, so no padding is added.
    EXPECT_EQ(bytes.size(), 1176u + 1520);
    bytes.assign(1178, 1);
    ksr::padTo(bytes, 8);
    EXPECT_EQ(bytes.size(), 1184u);
    // 1178 grows to 1184, and the added bytes are zero.
    EXPECT_EQ(bytes.back(), 0);
}

}  // namespace
