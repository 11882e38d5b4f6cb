/*
 * Checks TrackMeshSection, which reads a 32-byte header at a given offset, then one model entry
 * from the header plus as many 16-byte further entries as the count byte at header + 30 holds,
 * found through the offset word at header + 24. Each entry names a 32-byte model header and a
 * placement. The model header holds offset and count words for vertices of 6 bytes, polygons of
 * 32, UVs of 4 and colours of 4, and each polygon's vertex and colour indices are checked against
 * those lists. Blocks come from fixture::meshBlock built from a MeshSection spec, and tests cover
 * a full decode, count bytes 0 and 255, shared model headers, exact damage messages, truncation
 * and a cap on copied bytes.
 */
#include "ksr/trackMeshSection.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "support/trackBlocks.h"

namespace {

using fixture::MeshSection;
using ksr::TrackMeshSection;

// A quad and a triangle whose fourth vertex index is 0xFFFF, with values at the int16 and uint16
// edges so that each field's sign handling shows.
fixture::MeshModel quadAndTriangle() {
    fixture::MeshModel model;
    model.vertices = {{1, 2, 3}, {-1, -32768, 32767}, {100, -200, 300}, {0, 0, -5}};
    fixture::MeshPolygon quad{0x8001,       0xFFFE,       {9, 8, 7, 6},
                              {0, 1, 2, 3}, {3, 2, 1, 0}, {0, 1, 1, 0}};
    fixture::MeshPolygon triangle{
        1, 2, {0, 0, 0, 0xFF}, {2, 1, 0, 0xFFFF}, {0, 0, 0, 0xFFFF}, {1, 0, 1, 0xFFFF}};
    model.polygons = {quad, triangle};
    model.uvs = {{-1, 32767}, {-32768, 0}, {5, -6}, {0, 1}};
    model.colours = {{255, 0, 0, 128}, {1, 2, 3, 0}};
    return model;
}

TEST(TrackMeshSection, DecodesEveryFieldOfAModelAsStored) {
    MeshSection spec;
    spec.models = {quadAndTriangle()};
    // An entry is {model, x, y, z}; -2049 and the int32 extremes would show any scaling or
    // narrowing of the placement.
    spec.entries = {{0, -2049, 2147483647, -2147483647 - 1}};
    spec.byte28 = 0xAB;
    spec.byte29 = 0x07;
    spec.headerOffset = 0x35;
    const auto block = fixture::meshBlock(spec);

    const TrackMeshSection section(block.bytes, static_cast<std::int32_t>(block.header));

    EXPECT_EQ(section.headerByte28, 0xAB);
    EXPECT_EQ(section.headerByte29, 0x07);
    ASSERT_EQ(section.models.size(), 1u);
    const auto& model = section.models[0];
    const std::vector<TrackMeshSection::Vertex> vertices = {
        {1, 2, 3}, {-1, -32768, 32767}, {100, -200, 300}, {0, 0, -5}};
    EXPECT_EQ(model.vertices, vertices);
    ASSERT_EQ(model.polygons.size(), 2u);
    const TrackMeshSection::Polygon quad{0x8001,       0xFFFE,       {9, 8, 7, 6},
                                         {0, 1, 2, 3}, {3, 2, 1, 0}, {0, 1, 1, 0}};
    EXPECT_EQ(model.polygons[0], quad);
    EXPECT_EQ(model.polygons[1].vertexIndex[3], 65535);  // the triangle marker stays unsigned
    EXPECT_EQ(model.polygons[1].unknown2[3], 0xFF);
    const std::vector<TrackMeshSection::UV> uvs = {{-1, 32767}, {-32768, 0}, {5, -6}, {0, 1}};
    EXPECT_EQ(model.uvs, uvs);
    const std::vector<std::array<std::uint8_t, 4>> colours = {{255, 0, 0, 128}, {1, 2, 3, 0}};
    EXPECT_EQ(model.colours, colours);
    EXPECT_EQ(model.positionX, -2049);  // placements are not scaled
    EXPECT_EQ(model.positionY, 2147483647);
    EXPECT_EQ(model.positionZ, -2147483647 - 1);
}

TEST(TrackMeshSection, CountByteZeroUsesOnlyTheHeaderEntryAndIgnoresTheFurtherOffset) {
    MeshSection spec;
    spec.models = {quadAndTriangle()};
    spec.entries = {{0, 7, 8, 9}};
    // With count byte 0 no further entry is read, so this offset far outside the block must cause
    // no error.
    spec.furtherEntriesWord = 0xFFFFFFF0;  // points at nothing
    const auto block = fixture::meshBlock(spec);

    const TrackMeshSection section(block.bytes, 0);

    ASSERT_EQ(section.models.size(), 1u);
    EXPECT_EQ(section.models[0].positionX, 7);
    EXPECT_EQ(section.models[0].positionZ, 9);
}

TEST(TrackMeshSection, CountByte255Yields256ModelsInEntryOrder) {
    MeshSection spec;
    fixture::MeshModel small;
    small.vertices = {{4, 5, 6}};
    spec.models = {quadAndTriangle(), small};
    for (int e = 0; e < 256; ++e)
        spec.entries.push_back({std::size_t(e % 2), e, -e, e * 2048});
    const auto block = fixture::meshBlock(spec);
    // The count byte at header + 30 holds 255, one less than the 256 models it yields.
    ASSERT_EQ(block.bytes[30], 255);

    const TrackMeshSection section(block.bytes, 0);

    ASSERT_EQ(section.models.size(), 256u);
    for (int e = 0; e < 256; ++e) {
        const auto& model = section.models[e];
        EXPECT_EQ(model.positionX, e);
        EXPECT_EQ(model.positionY, -e);
        EXPECT_EQ(model.positionZ, e * 2048);
        EXPECT_EQ(model.vertices.size(), e % 2 == 0 ? 4u : 1u);
    }
}

TEST(TrackMeshSection, ModelWithFourEmptyCountsKeepsItsPlacement) {
    MeshSection spec;
    spec.models = {fixture::MeshModel{}};
    spec.entries = {{0, -1, -2, -3}};
    const auto block = fixture::meshBlock(spec);

    const TrackMeshSection section(block.bytes, 0);

    ASSERT_EQ(section.models.size(), 1u);
    // A default ModelInfo has four empty lists, so only the placement sets it apart.
    TrackMeshSection::ModelInfo empty;
    empty.positionX = -1;
    empty.positionY = -2;
    empty.positionZ = -3;
    EXPECT_EQ(section.models[0], empty);
}

TEST(TrackMeshSection, TwoEntriesNamingOneModelHeaderYieldEqualModelsWithTheirOwnArrays) {
    MeshSection spec;
    spec.models = {quadAndTriangle()};
    spec.entries = {{0, 10, 20, 30}, {0, 10, 20, 30}};
    const auto block = fixture::meshBlock(spec);

    TrackMeshSection section(block.bytes, 0);

    ASSERT_EQ(section.models.size(), 2u);
    EXPECT_EQ(section.models[0], section.models[1]);
    // Changing one model's vertex must leave the other's unchanged, which shows each entry got its
    // own copy of the arrays.
    section.models[0].vertices[0].x = 99;
    EXPECT_EQ(section.models[1].vertices[0].x, 1);
}

TEST(TrackMeshSection, TriangleFourthCornerIsNotCheckedAgainstTheLists) {
    MeshSection spec;
    auto model = quadAndTriangle();
    // The triangle's fourth corner is marked by vertex index 0xFFFF, so a colour index of 999
    // there, past the two colours, must be kept without error.
    model.polygons[1].colourIndex[3] = 999;  // corner not in use
    spec.models = {model};
    spec.entries = {{0, 0, 0, 0}};
    const auto block = fixture::meshBlock(spec);

    const TrackMeshSection section(block.bytes, 0);

    EXPECT_EQ(section.models[0].polygons[1].colourIndex[3], 999);
}

struct Damage {
    const char* name;
    std::function<void(fixture::MeshBlock&)> apply;
    std::optional<std::int32_t> header;  // in place of the block's own
    const char* message;
};

// Test names in ctest show the case's name, not its bytes.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

class DamagedMeshSection : public testing::TestWithParam<Damage> {};

// Every case starts from the same two-model block with its header at 0x10; apply damages the
// bytes, and header, when set, replaces the offset given to the constructor. The index cases write
// into model 0's polygons at 0x98: 0x98 + 32 + 8 + 4 is corner 2 of polygon 1's vertex indices and
// 0x98 + 24 + 6 is corner 3 of polygon 0's colour indices, each set one past its list.
TEST_P(DamagedMeshSection, FailsNamingTheSectionAndOffset) {
    MeshSection spec;
    spec.models = {quadAndTriangle(), quadAndTriangle()};
    spec.entries = {{0, 1, 2, 3}, {1, 4, 5, 6}};
    spec.headerOffset = 0x10;
    auto block = fixture::meshBlock(spec);
    GetParam().apply(block);
    const std::int32_t header = GetParam().header.value_or(0x10);
    try {
        TrackMeshSection section(block.bytes, header);
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_STREQ(e.what(), GetParam().message);
    }
}

// Each failing offset lies just past a limit of the 352-byte block: a header at 0x141 ends at
// 0x161, further entries at 0x158 end at 0x168, a model header at 0x150 ends at 0x170, and colours
// at 0x159 end at 0x159 + 8 = 0x161. 0x20000000 vertices take 0xC0000000 bytes, which still fits
// in 32 bits. A polygon count of 0xFFFFFFFF fails as -1 here, where the collision tables read such
// a count as empty.
auto nothing = [](fixture::MeshBlock&) {};

// The block: header at 0x10, one further entry at 0x30, model headers at 0x40 and 0x60,
// model 0's tables from 0x80: vertices (24 bytes), polygons at 0x98 (64), UVs at 0xD8 (16),
// colours at 0xE8 (8); model 1's from 0xF0 to 0x160.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedMeshSection,
    testing::Values(
        Damage{"HeaderPastEnd", nothing, 0x141,
               "Mesh section header at 0x141 (32 bytes) lies outside its block (352 bytes)"},
        Damage{"NegativeHeader", nothing, -4,
               "Mesh section header at 0xfffffffc (32 bytes) lies outside its block (352 bytes)"},
        Damage{"FurtherEntriesPastEnd",
               [](auto& b) { fixture::putU32(b.bytes, b.header + 24, 0x158); }, std::nullopt,
               "Mesh section at 0x10 (block of 352 bytes): 1 further model entries of 16 bytes "
               "at 0x158 run past the block's end"},
        Damage{"ModelHeaderPastEnd",
               [](auto& b) { fixture::putU32(b.bytes, b.furtherEntries, 0x150); }, std::nullopt,
               "Mesh section at 0x10 (block of 352 bytes), model 1: model header at 0x150 (32 "
               "bytes, named by the entry at 0x30) lies outside the block"},
        Damage{"VertexTablePastEnd",
               [](auto& b) { fixture::putU32(b.bytes, b.modelHeaders[1] + 4, 0x20000000); },
               std::nullopt,
               "Mesh section at 0x10 (block of 352 bytes), model 1: vertex table of 536870912 x 6 "
               "bytes at 0xf0 runs past the block's end"},
        Damage{"NegativePolygonCount",
               [](auto& b) { fixture::putU32(b.bytes, b.modelHeaders[0] + 12, 0xFFFFFFFF); },
               std::nullopt,
               "Mesh section at 0x10 (block of 352 bytes), model 0: negative polygon count -1 at "
               "0x4c"},
        Damage{"UvTableAtNegativeOffset",
               [](auto& b) { fixture::putU32(b.bytes, b.modelHeaders[0] + 16, 0x80000000); },
               std::nullopt,
               "Mesh section at 0x10 (block of 352 bytes), model 0: UV table of 4 x 4 bytes at "
               "0x80000000 runs past the block's end"},
        Damage{"ColourTableOneBytePastEnd",
               [](auto& b) { fixture::putU32(b.bytes, b.modelHeaders[1] + 24, 0x159); },
               std::nullopt,
               "Mesh section at 0x10 (block of 352 bytes), model 1: colour table of 2 x 4 bytes "
               "at 0x159 runs past the block's end"},
        Damage{"VertexIndexPastList",
               [](auto& b) { fixture::putU16(b.bytes, 0x98 + 32 + 8 + 4, 4); }, std::nullopt,
               "Mesh section at 0x10 (block of 352 bytes), model 0: polygon 1 at 0xb8, corner 2: "
               "vertex index 4 is past the model's 4 vertices"},
        Damage{"ColourIndexPastList", [](auto& b) { fixture::putU16(b.bytes, 0x98 + 24 + 6, 2); },
               std::nullopt,
               "Mesh section at 0x10 (block of 352 bytes), model 0: polygon 0 at 0x98, corner 3: "
               "colour index 2 is past the model's 2 colours"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Two entries share one model, so the count byte is 1; every prefix shorter than the block must
// throw.
TEST(TrackMeshSection, EveryCutOfTheBlockFailsWithAnError) {
    MeshSection spec;
    spec.models = {quadAndTriangle()};
    spec.entries = {{0, 1, 2, 3}, {0, 4, 5, 6}};
    const auto block = fixture::meshBlock(spec);
    for (std::size_t n = 0; n < block.bytes.size(); ++n) {
        const ksr::Bytes cut(block.bytes.begin(), block.bytes.begin() + n);
        EXPECT_THROW(TrackMeshSection(cut, 0), ksr::Error) << n;
    }
}

// 256 entries naming one model header with a large vertex table: a block of a quarter
// megabyte asking for 67 MB of copies is refused instead of exhausting memory.
TEST(TrackMeshSection, EntriesSharingALargeModelCannotMultiplyItWithoutBound) {
    // further is 32, modelHeader 32 + 255 × 16 = 4112 and vertices 4144; at 6 bytes a vertex the
    // table takes 262200 bytes and the block 266344.
    constexpr std::uint32_t further = 32, modelHeader = further + 255 * 16,
                            vertices = modelHeader + 32;
    constexpr std::uint32_t vertexCount = 43700;
    fixture::Bytes block(vertices + vertexCount * 6);
    // The header entry at offset 8 and all 255 further entries name the same model header, so 256
    // copies of 262200 bytes come to 67123200 bytes from a block of 266344.
    fixture::putU32(block, 8, modelHeader);
    fixture::putU32(block, 24, further);
    // Count byte 255 means 255 further entries plus the header's own.
    block[30] = 255;
    for (std::uint32_t k = 0; k < 255; ++k)
        fixture::putU32(block, further + 16 * k, modelHeader);
    fixture::putU32(block, modelHeader, vertices);
    fixture::putU32(block, modelHeader + 4, vertexCount);
    try {
        ksr::TrackMeshSection section(block, 0);
        FAIL() << "decoded " << section.models.size() << " models";
    } catch (const ksr::Error& e) {
        EXPECT_NE(std::string(e.what()).find("tables add up to more than"), std::string::npos)
            << e.what();
    }
}

}  // namespace
