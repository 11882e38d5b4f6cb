/*
 * Checks TrackCollisionSection, which reads a 32-byte header at a given offset in a block and
 * decodes four tables from it. Each table is named by an offset word at header + 8 × t and a count
 * word 4 bytes later: polygons take 10 bytes, vertices 20, UnknownA 12 and UnknownB 4. Blocks come
 * from fixture::collisionBlock, built from a CollisionSection spec, and tests damage them by
 * rewriting header words with fixture::putU32. Cases cover a full decode, counts that read as
 * empty, bad offsets that must fail naming the table, every truncated block and a cap on the
 * tables' total size.
 */
#include "ksr/trackCollisionSection.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/trackBlocks.h"

namespace {

using fixture::CollisionSection;
using ksr::TrackCollisionSection;

// Each value sits at an edge the decoder must keep: a 0xFFFF index, negative zero and 3e8 as
// floats, the int16 extremes, and four different bytes after blue, which all decode to alpha 255.
CollisionSection sampleSection() {
    CollisionSection spec;
    spec.polygons = {{{0, 1, 2, 0xFFFF}, {0xAB, 0xCD}}, {{2, 1, 0, 3}, {0, 1}}};
    spec.vertices = {{-1.5f, 2.25f, -1000.0f, {10, 20, 30, 0}, -1, 32767},
                     {0.0f, -0.0f, 3e8f, {255, 254, 253, 0x7F}, -32768, 0},
                     {1, 2, 3, {1, 2, 3, 0xFF}, 0, 0},
                     {4, 5, 6, {0, 0, 0, 0x80}, 5, -5}};
    spec.unknownA = {{-1, 0, 1, 32767, -32768, 7}};
    spec.unknownB = {0xFFFFFFFF, 0x00000001};
    // Table offsets count from the block's start, not the header: polygons at 0xb1 fail below
    // because 0xb1 + 10 = 187 is past the 186-byte block.
    spec.headerOffset = 0x22;
    return spec;
}

TEST(TrackCollisionSection, DecodesTheFourTablesAndKeepsTheBlock) {
    const auto block = fixture::collisionBlock(sampleSection());

    const TrackCollisionSection section(block.bytes, static_cast<std::int32_t>(block.header));

    EXPECT_EQ(section.data, block.bytes);
    const std::vector<TrackCollisionSection::Polygon> polygons = {{{0, 1, 2, 65535}, {0xAB, 0xCD}},
                                                                  {{2, 1, 0, 3}, {0, 1}}};
    EXPECT_EQ(section.polygons, polygons);
    // Alpha is 255 whatever the byte after blue holds.
    const std::vector<TrackCollisionSection::Vertex> vertices = {
        {-1.5f, 2.25f, -1000.0f, {10, 20, 30, 255}, -1, 32767},
        {0.0f, -0.0f, 3e8f, {255, 254, 253, 255}, -32768, 0},
        {1, 2, 3, {1, 2, 3, 255}, 0, 0},
        {4, 5, 6, {0, 0, 0, 255}, 5, -5}};
    EXPECT_EQ(section.vertices, vertices);
    // -0.0f compares equal to 0.0f, so only signbit shows that the stored sign survived decoding.
    EXPECT_TRUE(std::signbit(section.vertices[1].y));
    ASSERT_EQ(section.unknownA.size(), 1u);
    const std::array<std::int16_t, 6> a = {-1, 0, 1, 32767, -32768, 7};
    EXPECT_EQ(section.unknownA[0].values, a);
    ASSERT_EQ(section.unknownB.size(), 2u);
    EXPECT_EQ(section.unknownB[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(section.unknownB[1].value, 1u);
}

struct CountCase {
    int table;
    std::uint32_t count;
};

void PrintTo(const CountCase& c, std::ostream* out) {
    *out << "table " << c.table << " count " << c.count;
}

class CollisionCount : public testing::TestWithParam<CountCase> {};

// A count of zero or with its top bit set reads as nothing, and its offset is then never used.
TEST_P(CollisionCount, ZeroOrNegativeGivesAnEmptyTable) {
    auto block = fixture::collisionBlock(sampleSection());
    const int t = GetParam().table;
    // The offset points far outside the 186-byte block, so the case passes only if an empty count
    // means that offset is never read.
    fixture::putU32(block.bytes, block.header + 8 * t, 0xFFFFFF00);
    fixture::putU32(block.bytes, block.header + 8 * t + 4, GetParam().count);

    const TrackCollisionSection section(block.bytes, static_cast<std::int32_t>(block.header));

    const std::size_t sizes[4] = {section.polygons.size(), section.vertices.size(),
                                  section.unknownA.size(), section.unknownB.size()};
    const std::size_t full[4] = {2, 4, 1, 2};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(sizes[k], k == t ? 0 : full[k]) << k;
}

// As int32, 0x80000000, 0xFFFFFFFF, 0x80000001 and 0xFFFFFFFE are all negative, so every case is
// either zero or negative.
INSTANTIATE_TEST_SUITE_P(Cases, CollisionCount,
                         testing::Values(CountCase{0, 0}, CountCase{0, 0x80000000},
                                         CountCase{1, 0xFFFFFFFF}, CountCase{1, 0},
                                         CountCase{2, 0x80000001}, CountCase{3, 0xFFFFFFFE}));

struct Damage {
    const char* name;
    int table;  // -1: the header offset itself is wrong
    std::uint32_t offset;
    std::uint32_t count;
    const char* message;
};

// Test names in ctest show the case's name, not its bytes.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class DamagedCollisionSection : public testing::TestWithParam<Damage> {};

// The block is 0x22 filler bytes, the header, polygons at 0x42 (20 bytes), vertices at 0x56
// (80), UnknownA at 0xA6 (12), UnknownB at 0xB2 (8): 186 bytes.
TEST_P(DamagedCollisionSection, FailsNamingTheTableAndOffset) {
    auto block = fixture::collisionBlock(sampleSection());
    const auto& damage = GetParam();
    std::int32_t header = static_cast<std::int32_t>(block.header);
    // Table -1 moves the header offset handed to the constructor; any other table has its offset
    // and count words rewritten inside the header.
    if (damage.table < 0) {
        header = static_cast<std::int32_t>(damage.offset);
    } else {
        fixture::putU32(block.bytes, block.header + 8 * damage.table, damage.offset);
        fixture::putU32(block.bytes, block.header + 8 * damage.table + 4, damage.count);
    }
    try {
        TrackCollisionSection section(block.bytes, header);
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_STREQ(e.what(), damage.message);
    }
}

// Each case lies one step past a limit: a header at 0x9b ends at 0x9b + 32 = 187, polygons at 0xb1
// end at 187 and UnknownB at 0xb3 ends at 0xb3 + 8 = 187, all one past 186. 0x7FFFFFFF × 20 would
// wrap in 32 bits yet must still fail, and 0xfffffffe and 0xfffffff0 are negative as int32.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedCollisionSection,
    testing::Values(
        Damage{"HeaderPastEnd", -1, 0x9B, 0,
               "Collision section header at 0x9b (32 bytes) lies outside its block (186 bytes)"},
        Damage{"NegativeHeader", -1, 0xFFFFFFFE, 0,
               "Collision section header at 0xfffffffe (32 bytes) lies outside its block (186 "
               "bytes)"},
        Damage{"PolygonsPastEnd", 0, 0xB1, 1,
               "Collision section at 0x22: polygon table of 1 x 10 bytes at 0xb1 runs past the "
               "end of its block (186 bytes)"},
        Damage{"VerticesHugeCount", 1, 0x56, 0x7FFFFFFF,
               "Collision section at 0x22: vertex table of 2147483647 x 20 bytes at 0x56 runs "
               "past the end of its block (186 bytes)"},
        Damage{"UnknownANegativeOffset", 2, 0xFFFFFFF0, 1,
               "Collision section at 0x22: UnknownA table of 1 x 12 bytes at 0xfffffff0 runs "
               "past the end of its block (186 bytes)"},
        Damage{"UnknownBOneBytePastEnd", 3, 0xB3, 2,
               "Collision section at 0x22: UnknownB table of 2 x 4 bytes at 0xb3 runs past the "
               "end of its block (186 bytes)"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// UnknownB ends exactly at byte 186, so every shorter prefix, down to an empty one, cuts the
// header or a table and must throw.
TEST(TrackCollisionSection, EveryCutOfTheBlockFailsWithAnError) {
    const auto block = fixture::collisionBlock(sampleSection());
    for (std::size_t n = 0; n < block.bytes.size(); ++n) {
        ksr::Bytes cut(block.bytes.begin(), block.bytes.begin() + n);
        EXPECT_THROW(TrackCollisionSection(std::move(cut), 0x22), ksr::Error) << n;
    }
}

// The four tables may overlap, so a block can ask for several copies of itself: their sizes
// together may reach 64 MiB and no more, checked before any table is decoded.
TEST(TrackCollisionSection, TablesAddingUpPast64MiBFailBeforeTheyAreDecoded) {
    constexpr std::uint32_t cap = 64u << 20, span = 17u << 20;
    struct Case {
        const char* name;
        std::array<std::uint32_t, 4> counts;  // polygons (10 bytes), vertices (20), A (12), B (4)
        std::uint64_t tableBytes;
    };
    // cap / 10 = 6710886 polygons take 67108860 bytes, so one UnknownB entry reaches exactly
    // 67108864 and two reach 67108868. In the third case each table alone fits in 17 MiB, yet
    // together they take 71303146 bytes.
    const Case cases[] = {
        {"exactly 64 MiB", {cap / 10, 0, 0, 1}, cap},
        {"one UnknownB entry more", {cap / 10, 0, 0, 2}, cap + 4},
        {"all four over one 17 MiB span",
         {span / 10, span / 20, span / 12, span / 4},
         std::uint64_t{span / 10} * 10 + span / 20 * 20 + span / 12 * 12 + span / 4 * 4},
    };
    for (const Case& c : cases) {
        // Every table starts at offset 32 in a block of 32 + 64 MiB zero bytes, so the tables
        // overlap and each fits alone; only their sum can be refused.
        ksr::Bytes block(32 + std::max<std::uint32_t>(cap, span), 0);
        for (int t = 0; t < 4; ++t) {
            fixture::putU32(block, 8 * t, 32);
            fixture::putU32(block, 8 * t + 4, c.counts[t]);
        }
        // Either outcome is checked: a decode must have been within the cap, and an error must
        // have been over it and report the exact sum.
        try {
            const TrackCollisionSection section(std::move(block), 0);
            EXPECT_LE(c.tableBytes, cap) << c.name;
            EXPECT_EQ(section.polygons.size(), c.counts[0]) << c.name;
            EXPECT_EQ(section.unknownB.size(), c.counts[3]) << c.name;
        } catch (const ksr::Error& e) {
            EXPECT_GT(c.tableBytes, cap) << c.name;
            EXPECT_EQ(e.what(), "Collision section at 0x0: its four tables add up to " +
                                    std::to_string(c.tableBytes) +
                                    " bytes, more than 67108864 bytes")
                << c.name;
        }
    }
}

}  // namespace
