/*
 * Checks that the ksr byte readers take the most significant byte first and reject reads that do
 * not fit the data.
 */
#include "ksr/tools.h"

#include <gtest/gtest.h>

namespace {

using ksr::Bytes;

TEST(ByteAccess, ReadsBigEndianValues) {
    const Bytes data{0x00, 0x00, 0x01, 0x02, 0x80, 0x00, 0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(ksr::readInt(data, 0), 258);
    EXPECT_EQ(ksr::readShort(data, 4), -32768);
    EXPECT_EQ(ksr::readUshort(data, 4), 32768);
    EXPECT_EQ(ksr::readFloat(data, 6), 1.0f);
}

TEST(ByteAccess, ReadOutsideTheDataFailsNamingOffsetSizeAndLength) {
    const Bytes data(6);
    try {
        // Four bytes from offset 3 would need bytes 3 to 6, one past the end of 6.
        ksr::readInt(data, 3);
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_STREQ(e.what(), "Read of 4 bytes at offset 0x3 (3) is outside data of 6 bytes");
        EXPECT_STREQ(e.file(), "src/ksr/tools.cpp");
    }
    EXPECT_THROW(ksr::readShort(data, -1), ksr::Error);
    EXPECT_THROW(ksr::readUshort(data, 5), ksr::Error);
}

}  // namespace
