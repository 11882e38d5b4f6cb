/*
 * Tests building one variation of a track from a ROM image made by the fixture builders, and the
 * two files that building hands over along the way. Each test lays out a primary block and section
 * chains with `fixture::trackParts`, wraps them in a ROM with `romWith`, and calls `getTrack(track
 * index, variation, sink)`. It then compares the built sections, the bytes handed to the sink
 * under "primaryZlib" and "myTrackData", or the exact error text. The `TrackLoading` fixture's
 * `save` sink records only the last bytes handed over per name, so tests can check both what a
 * build wrote and what a failed build left alone. Two parameterised suites cover a damaged primary
 * block and variations whose decoded size passes the cap.
 */
#include "ksr/track.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include <fmt/format.h>

#include "ksr/binary.h"
#include "ksr/renderer.h"
#include "support/errorOf.h"
#include "support/tempFolder.h"
#include "support/trackBlocks.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// A mesh section whose one model is told apart by its placement word x.
fixture::SectionBlock meshSection(std::int32_t mark, std::uint32_t lead = 0) {
    fixture::MeshSection spec;
    fixture::MeshModel model;
    model.vertices = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    model.polygons = {{0, 0, {}, {0, 1, 2, 0xFFFF}, {}, {0, 0, 0, 0}}};
    model.colours = {{1, 2, 3, 4}};
    spec.models = {model};
    // The entry's second field is the mark; `meshMarks` reads it back as model 0's `positionX`.
    spec.entries = {{0, mark, 0, 0}};
    // A nonzero lead moves the header inside the block and lengthens the block, which shifts where
    // the following padding falls.
    spec.headerOffset = lead;
    const auto block = fixture::meshBlock(spec);
    // Only the block bytes and the header offset inside them are kept; that pair is what a track
    // listing is built from.
    return {block.bytes, block.header};
}

// A collision section told apart by its one vertex's x.
fixture::SectionBlock collisionSection(float mark) {
    fixture::CollisionSection spec;
    // `collisionMarks` reads this x back from vertex 0 of each built section.
    spec.vertices = {{mark, 0, 0, {9, 9, 9, 0}, 0, 0}};
    spec.polygons = {{{0, 0, 0, 0xFFFF}, {}}};
    // The header sits 4 bytes into the block; the oversize tests' placeholder depends on this
    // offset.
    spec.headerOffset = 4;
    const auto block = fixture::collisionBlock(spec);
    return {block.bytes, block.header};
}

// Two collision and three mesh descriptors; the mesh blocks are 7, 33 and 0 bytes past a
// multiple of 16 long, so the padding before the next block varies.
fixture::TrackContent threeVariations() {
    fixture::TrackContent spec;
    spec.collisionSections = {collisionSection(1.5f), collisionSection(-2.5f)};
    spec.meshSections = {meshSection(100, 7), meshSection(200, 1), meshSection(300, 0)};
    // Collision variation 0 lists descriptor 0, variation 1 lists 1 then 0, and variation 2 lists
    // nothing, so there are three collision variations in all.
    spec.collisionVariations = {{0}, {1, 0}, {}};
    // Mesh variation 1 lists 2 then 0, so a build of variation 1 yields mesh marks 300, 100 in
    // that order.
    spec.meshVariations = {{0, 1, 2}, {2, 0}, {}};
    return spec;
}

// Gives each mesh section's model-0 x in build order; `at` throws if a section has no model.
std::vector<std::int32_t> meshMarks(const ksr::Track& track) {
    std::vector<std::int32_t> marks;
    for (const auto& section : track.meshSections)
        marks.push_back(section.models.at(0).positionX);
    return marks;
}

// Gives each collision section's vertex-0 x in build order, which tells the listed descriptors
// apart.
std::vector<float> collisionMarks(const ksr::Track& track) {
    std::vector<float> marks;
    for (const auto& section : track.collisionSections)
        marks.push_back(section.vertices.at(0).x);
    return marks;
}

// What "myTrackData" holds: the primary block, then each listed mesh block at the next
// multiple of 16.
Bytes expectedTrackData(const fixture::TrackContent& spec, const Bytes& primary, int variation) {
    // The primary block goes first and is never padded on its own account.
    Bytes out = primary;
    // Blocks follow the variation's mesh list, so a repeated descriptor is appended once per
    // listing.
    for (auto k : spec.meshVariations.at(variation)) {
        // Zero bytes are added until the size is a multiple of 16, before each block only. For
        // example, a 0x101-byte primary gets 15 zeros and its first block starts at 0x110.
        while (out.size() % 16 != 0)
            out.push_back(0);
        const Bytes& block = spec.meshSections.at(k).bytes;
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty result.
Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using fixture::errorOf;

// Track building hands over two debug files; the fixture keeps what it was handed last of each.
class TrackLoading : public testing::Test {
protected:
    // Tracks are added in list order, so the index passed to `getTrack` is the position in
    // `tracks`.
    static ksr::Binary romWith(const std::vector<fixture::RomTrack>& tracks) {
        fixture::RomBuilder builder;
        for (const auto& track : tracks)
            builder.addTrack(track);
        return ksr::Binary(builder.build());
    }
    // The bytes last handed over as the file of that name; none when it never was.
    Bytes savedFile(const std::string& name) const {
        const auto found = saved.find(name);
        return found == saved.end() ? Bytes{} : found->second;
    }
    bool wasSaved(const std::string& name) const { return saved.count(name) != 0; }

    // Keyed by the file name passed to the sink; tests may also seed it to see whether a build
    // overwrites an entry.
    std::map<std::string, Bytes> saved;
    // Captures `this`, so it writes into this fixture's own map.
    const ksr::TrackFileSink save = [this](const std::string& name, ksr::ByteView bytes) {
        // `assign` replaces the earlier bytes for the name, so only the last handover is kept.
        saved[name].assign(bytes.begin(), bytes.end());
    };
};

// Two tracks are built from equal specs, so fetching index 1 checks that the requested track is
// used and not the first.
TEST_F(TrackLoading, BuildsTheListedSectionsInListOrder) {
    const auto spec = threeVariations();
    const auto parts = fixture::trackParts(spec);
    auto rom = romWith({fixture::romTrack("Other", fixture::trackParts(threeVariations())),
                        fixture::romTrack("Ring", parts)});

    // Variation 1 lists collision descriptors 1, 0 (marks -2.5, 1.5) and mesh descriptors 2, 0
    // (marks 300, 100).
    const ksr::Track track = rom.getTrack(1, 1, save);

    EXPECT_EQ(track.primaryData, parts.primary);
    EXPECT_EQ(collisionMarks(track), (std::vector<float>{-2.5f, 1.5f}));
    EXPECT_EQ(track.collisionSections[0].data, spec.collisionSections[1].bytes);
    EXPECT_EQ(meshMarks(track), (std::vector<std::int32_t>{300, 100}));
    // No renderer exists until `setupDrawing` is called.
    EXPECT_EQ(track.renderer, nullptr);
    EXPECT_EQ(savedFile("primaryZlib"), parts.primary);
    EXPECT_EQ(savedFile("myTrackData"), expectedTrackData(spec, parts.primary, 1));
}

// Padding goes before every mesh block, the first included, and never after the last one.
TEST_F(TrackLoading, MyTrackDataPutsEachMeshBlockAtAMultipleOf16) {
    // The lengths sit on a multiple of 16, one past it and fifteen past it, so the first padding
    // is 0, 15 and 1 bytes.
    for (std::size_t length : {0x100u, 0x101u, 0x10Fu}) {
        auto spec = threeVariations();
        spec.primaryLength = length;
        const auto parts = fixture::trackParts(spec);
        ASSERT_EQ(parts.primary.size(), length);
        auto rom = romWith({fixture::romTrack("Ring", parts)});

        rom.getTrack(0, 0, save);

        const Bytes written = savedFile("myTrackData");
        // Rounds up to a multiple of 16: with length 0x101, (0x101 + 15) / 16 * 16 = 0x110.
        const std::size_t first = (length + 15) / 16 * 16;
        const std::size_t second = (first + spec.meshSections[0].bytes.size() + 15) / 16 * 16;
        const std::size_t third = (second + spec.meshSections[1].bytes.size() + 15) / 16 * 16;
        // Variation 0 lists all three mesh blocks, so the file ends exactly at the last block with
        // no trailing pad.
        ASSERT_EQ(written.size(), third + spec.meshSections[2].bytes.size()) << length;
        EXPECT_EQ(written, expectedTrackData(spec, parts.primary, 0));
        // For length 0x100 this range is empty, because no padding comes before the first block.
        EXPECT_TRUE(std::all_of(written.begin() + length, written.begin() + first,
                                [](auto b) { return b == 0; }));
        EXPECT_TRUE(std::equal(spec.meshSections[1].bytes.begin(), spec.meshSections[1].bytes.end(),
                               written.begin() + second));
    }
}

// Variation 2 lists no sections of either kind, so the track data gets nothing appended and no
// padding.
TEST_F(TrackLoading, VariationWithoutSectionsLeavesMyTrackDataEqualToPrimaryZlib) {
    const auto parts = fixture::trackParts(threeVariations());
    auto rom = romWith({fixture::romTrack("Ring", parts)});

    const ksr::Track track = rom.getTrack(0, 2, save);

    EXPECT_TRUE(track.collisionSections.empty());
    EXPECT_TRUE(track.meshSections.empty());
    EXPECT_EQ(savedFile("myTrackData"), savedFile("primaryZlib"));
    EXPECT_EQ(savedFile("primaryZlib"), parts.primary);
}

// A record count of zero or less lists nothing, whatever its list offset holds.
TEST_F(TrackLoading, NegativeSectionCountListsNothing) {
    auto parts = fixture::trackParts(threeVariations());
    // Record 0's count becomes 0xFFFFFFFF, which reads as -1, and its list offset becomes one past
    // the block's end, which must not be followed.
    fixture::putU32(parts.primary, parts.layout.collisionRecords[0], 0xFFFFFFFF);
    fixture::putU32(parts.primary, parts.layout.collisionRecords[0] + 4, 0xFFFFFFF0);
    // The mesh count becomes the most negative 32-bit value, which also lists nothing.
    fixture::putU32(parts.primary, parts.layout.meshRecords[0], 0x80000000);
    auto rom = romWith({fixture::romTrack("Ring", parts)});

    const ksr::Track track = rom.getTrack(0, 0, save);

    EXPECT_TRUE(track.collisionSections.empty());
    EXPECT_TRUE(track.meshSections.empty());
}

TEST_F(TrackLoading, DescriptorListedTwiceBuildsTwoSectionsFromOneChain) {
    auto spec = threeVariations();
    // Descriptor 1 appears twice and must give two equal sections, not a single merged one.
    spec.collisionVariations[0] = {1, 1};
    spec.meshVariations[0] = {0, 0};
    const auto parts = fixture::trackParts(spec);
    auto rom = romWith({fixture::romTrack("Ring", parts)});

    const ksr::Track track = rom.getTrack(0, 0, save);

    EXPECT_EQ(collisionMarks(track), (std::vector<float>{-2.5f, -2.5f}));
    EXPECT_EQ(meshMarks(track), (std::vector<std::int32_t>{100, 100}));
    // The repeated mesh block is appended, padded, once per listing.
    EXPECT_EQ(savedFile("myTrackData"), expectedTrackData(spec, parts.primary, 0));
}

// Descriptor 1 names the chain of descriptor 0 with another header in its block: a listing is
// the same section as an earlier one only when both chain and header are the same. Every built
// section equals a decode of its own chain's block at its own header.
TEST_F(TrackLoading, OneChainReadAtTwoHeadersGivesTwoSections) {
    fixture::CollisionSection collision;
    collision.vertices = {{1.5f, 0, 0, {9, 9, 9, 0}, 0, 0}, {2.5f, 0, 0, {9, 9, 9, 0}, 0, 0}};
    collision.polygons = {{{0, 1, 0, 0xFFFF}, {}}};
    // The real header sits at 40, which leaves bytes 0..39 free for a second header written by
    // hand.
    collision.headerOffset = 40;
    fixture::CollisionBlock c = fixture::collisionBlock(collision);
    // At 0: the vertex table alone, its first vertex only.
    for (int t = 0; t < 4; ++t) {
        // The header at 0 is four (offset, count) word pairs, 32 bytes in all. Each pair points at
        // the same table as the header at 40, but only table 1 gets a count, and that count is 1.
        fixture::putU32(c.bytes, 8 * t, c.tables[t]);
        fixture::putU32(c.bytes, 8 * t + 4, t == 1 ? 1 : 0);
    }
    fixture::MeshSection mesh;
    fixture::MeshModel model;
    model.vertices = {{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    mesh.models = {model};
    mesh.entries = {{0, 100, 0, 0}};
    mesh.headerOffset = 40;
    fixture::MeshBlock m = fixture::meshBlock(mesh);
    // At 0: one entry naming the same model, placed at x = 777.
    fixture::putU32(m.bytes, 8, m.modelHeaders[0]);
    fixture::putU32(m.bytes, 12, 777);
    fixture::putU32(m.bytes, 16, 0);
    fixture::putU32(m.bytes, 20, 0);
    m.bytes[30] = 0;

    fixture::TrackContent spec;
    // Descriptors 0 and 1 start with equal bytes but read headers at 40 and at 0; descriptor 2 is
    // an unrelated section.
    spec.collisionSections = {{c.bytes, c.header}, {c.bytes, 0}, collisionSection(-4.5f)};
    spec.meshSections = {{m.bytes, m.header}, {m.bytes, 0}, meshSection(300)};
    spec.collisionVariations = {{0, 1, 0, 2, 1}};
    spec.meshVariations = {{1, 0, 2, 1, 0}};
    auto parts = fixture::trackParts(spec);
    for (const std::uint32_t descriptors :
         {parts.layout.collisionDescriptors, parts.layout.meshDescriptors}) {
        // Descriptors are 12 bytes and each starts with its chain's ROM offset. Copying descriptor
        // 0's first word into descriptor 1 makes both name one chain.
        fixture::putU32(parts.primary, descriptors + 12,
                        fixture::getU32(parts.primary, descriptors));
    }
    auto rom = romWith({fixture::romTrack("Ring", parts)});

    const ksr::Track track = rom.getTrack(0, 0, save);

    ASSERT_EQ(track.collisionSections.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& block = spec.collisionSections[spec.collisionVariations[0][i]];
        // The reference is the same block decoded on its own at the listing's header, with no
        // sharing between listings.
        const ksr::TrackCollisionSection alone(block.bytes,
                                               static_cast<std::int32_t>(block.header));
        EXPECT_EQ(track.collisionSections[i].data, alone.data) << i;
        EXPECT_EQ(track.collisionSections[i].vertices, alone.vertices) << i;
        EXPECT_EQ(track.collisionSections[i].polygons, alone.polygons) << i;
    }
    // Every listing's first vertex is 1.5 whichever header it uses; the sizes below tell header 40
    // apart from header 0.
    EXPECT_EQ(collisionMarks(track), (std::vector<float>{1.5f, 1.5f, 1.5f, -4.5f, 1.5f}));
    EXPECT_EQ(track.collisionSections[1].vertices.size(), 1u);
    EXPECT_EQ(track.collisionSections[0].vertices.size(), 2u);
    // Mesh list 1, 0, 2, 1, 0 yields 777 from the header at 0, 100 from the header at 40, and 300.
    EXPECT_EQ(meshMarks(track), (std::vector<std::int32_t>{777, 100, 300, 777, 100}));
    // Listings of one descriptor give equal models even though they are built separately.
    EXPECT_EQ(track.meshSections[0].models, track.meshSections[3].models);
    // The track data appends each listed block whole, whichever header is read inside it.
    EXPECT_EQ(savedFile("myTrackData"), expectedTrackData(spec, parts.primary, 0));
}

TEST_F(TrackLoading, BuildingTwiceGivesTheSameFilesAndAnotherTrackReplacesThePrimary) {
    auto small = threeVariations();
    // Gives the second track a primary block of a different length, so leftover bytes from the
    // first build would show.
    small.primaryLength = 0x123;
    const auto ring = fixture::trackParts(threeVariations());
    const auto other = fixture::trackParts(small);
    auto rom = romWith({fixture::romTrack("Ring", ring), fixture::romTrack("Other", other)});

    rom.getTrack(0, 0, save);
    const Bytes first = savedFile("myTrackData");
    // A second identical build must hand over the same bytes; nothing may accumulate between
    // builds.
    rom.getTrack(0, 0, save);
    EXPECT_EQ(savedFile("myTrackData"), first);
    EXPECT_EQ(first, expectedTrackData(threeVariations(), ring.primary, 0));

    // Track 1 variation 1 must use only the second track's primary, with none of the first's left
    // behind.
    const ksr::Track track = rom.getTrack(1, 1, save);
    EXPECT_EQ(track.primaryData, other.primary);
    EXPECT_EQ(savedFile("myTrackData"), expectedTrackData(small, other.primary, 1));
    EXPECT_EQ(savedFile("primaryZlib"), other.primary);
}

TEST_F(TrackLoading, VariationEqualToTheCollisionCountFailsAfterWritingPrimaryZlib) {
    const auto parts = fixture::trackParts(threeVariations());
    auto rom = romWith({fixture::romTrack("Ring", parts)});

    // Variation 3 equals the three collision variations, so it is out of range even though the
    // message says "greater".
    EXPECT_EQ(errorOf([&] { rom.getTrack(0, 3, save); }),
              "Error: Requested track variation (3) is greater than number available: 3");
    EXPECT_EQ(savedFile("primaryZlib"), parts.primary);
    // The variation check runs after the primary is inflated and handed over but before any track
    // data is made.
    EXPECT_FALSE(wasSaved("myTrackData"));
}

TEST_F(TrackLoading, VariationPastOnlyTheMeshCountFailsWithEnforcementFailed) {
    // After this the mesh variations number two and the collision variations three, so variation 2
    // passes only the collision check.
    auto spec = threeVariations();
    spec.meshVariations.pop_back();
    const auto parts = fixture::trackParts(spec);
    auto rom = romWith({fixture::romTrack("Ring", parts)});
    // Seeded so the test can show the failing build does not overwrite an earlier myTrackData.
    saved["myTrackData"] = {1, 2, 3};

    try {
        rom.getTrack(0, 2, save);
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_STREQ(e.what(), "Enforcement failed");
        // This failure is a bare enforcement check, so the test pins the source file it reports.
        EXPECT_STREQ(e.file(), "src/ksr/binaryTrack.cpp");
    }
    EXPECT_EQ(savedFile("primaryZlib"), parts.primary);
    EXPECT_EQ(savedFile("myTrackData"), (Bytes{1, 2, 3}));
}

// The collision sections are built before the mesh count is checked: a damaged collision chain
// of that variation is reported first.
TEST_F(TrackLoading, CollisionSectionsAreBuiltBeforeTheMeshCheck) {
    auto spec = threeVariations();
    spec.meshVariations.pop_back();
    // Variation 2 now lists collision descriptor 0, which the damaged header below makes fail.
    spec.collisionVariations[2] = {0};
    auto parts = fixture::trackParts(spec);
    // Word 8 of descriptor 0 is its header offset inside the block; 0x7000 lies far past the
    // 66-byte block.
    fixture::putU32(parts.primary, parts.layout.collisionDescriptors + 8, 0x7000);
    auto rom = romWith({fixture::romTrack("Ring", parts)});

    EXPECT_EQ(errorOf([&] { rom.getTrack(0, 2, save); }),
              "Collision section header at 0x7000 (32 bytes) lies outside its block (66 bytes)");
}

TEST_F(TrackLoading, NegativeVariationFailsBeforeAnythingIsInflated) {
    auto rom = romWith({fixture::romTrack("Ring", fixture::trackParts(threeVariations()))});

    // Nothing is inflated or handed over for a negative variation.
    EXPECT_EQ(errorOf([&] { rom.getTrack(0, -1, save); }),
              "Error: Requested track variation (-1) is negative");
    EXPECT_FALSE(wasSaved("primaryZlib"));
}

TEST_F(TrackLoading, TrackIndexOutsideTheListFails) {
    auto rom = romWith({fixture::romTrack("Ring", fixture::trackParts(threeVariations()))});

    // Both an index past the end and a negative index get the range message, and neither reaches
    // the primary.
    EXPECT_EQ(errorOf([&] { rom.getTrack(1, 0, save); }), "Track index 1 is outside 0 to 0");
    EXPECT_EQ(errorOf([&] { rom.getTrack(-1, 0, save); }), "Track index -1 is outside 0 to 0");
    EXPECT_FALSE(wasSaved("primaryZlib"));
    auto empty = romWith({});
    // An empty track list has its own message, since no range 0 to n exists.
    EXPECT_EQ(errorOf([&] { empty.getTrack(0, 0, save); }),
              "Track index 0 is outside the track list, which is empty");
}

TEST_F(TrackLoading, PrimaryZlibHoldsWhatTheTrackExtractionWrites) {
    fixture::RomBuilder builder;
    builder.addTrack(fixture::romTrack("Ring", fixture::trackParts(threeVariations())));
    auto other = threeVariations();
    other.primaryLength = 0x321;
    builder.addTrack(fixture::romTrack("Other", fixture::trackParts(other)));
    ksr::Binary rom(builder.build());

    // Track 1's primary is 0x321 bytes, so a mix-up with track 0's 0x100-byte primary would show
    // in the size.
    rom.getTrack(1, 0, save);
    const fixture::TempFolder folder;
    rom.extractTrack(1, folder.prefix());

    // The word at 0x14 of a track's entry is its primary chain's ROM offset; the extracted file is
    // named after it in eight hex digits.
    const std::uint32_t start = fixture::getU32(builder.image, builder.trackEntry(1) + 0x14);
    const Bytes extracted = readBytes(folder.path(fmt::format("Track_01_{:08x}", start)));
    EXPECT_EQ(extracted.size(), 0x321u);
    EXPECT_EQ(savedFile("primaryZlib"), extracted);
}

// A mesh section that fails hands over no myTrackData: the last successful build's stays. What
// the failed build had appended does not reach the next build.
TEST_F(TrackLoading, FailedMeshSectionKeepsTheLastGoodTrackData) {
    auto spec = threeVariations();
    // Only variation 0 lists mesh descriptor 1, so variation 1 still builds and gives the good
    // file.
    spec.meshSections[1].header = 0x5000;
    const auto parts = fixture::trackParts(spec);
    auto rom = romWith({fixture::romTrack("Ring", parts)});
    rom.getTrack(0, 1, save);
    const Bytes good = savedFile("myTrackData");

    // The failure comes from mesh section 1 of variation 0, after block 0 has already been
    // appended.
    EXPECT_EQ(errorOf([&] { rom.getTrack(0, 0, save); }),
              "Mesh section header at 0x5000 (32 bytes) lies outside its block (119 bytes)");
    EXPECT_EQ(savedFile("myTrackData"), good);
    EXPECT_EQ(savedFile("primaryZlib"), parts.primary);

    // A fresh build of variation 1 gives exactly the good bytes, so nothing from the failed build
    // was carried over.
    rom.getTrack(0, 1, save);
    EXPECT_EQ(savedFile("myTrackData"), good);
}

struct Damage {
    const char* name;
    std::function<void(fixture::TrackParts&)> apply;
    // With `tail` set, the test checks only the start and the end, since the middle holds offsets
    // that move.
    const char* message;         // the whole message, or with tail its start
    const char* tail = nullptr;  // where the message holds ROM offsets that zlib's output moves
};

// Test names in ctest show the case's name, not its bytes.
void PrintTo(const Damage& damage, std::ostream* out) {
    *out << damage.name;
}

// Each case alters the three-variation track's parts, then builds variation 1.
class DamagedPrimaryBlock : public TrackLoading, public testing::WithParamInterface<Damage> {};

TEST_P(DamagedPrimaryBlock, FailsNamingTheTableAndOffset) {
    auto parts = fixture::trackParts(threeVariations());
    // For example, DescriptorIndexPastBlock names descriptor 9. Descriptors are 12 bytes from
    // 0x94, so descriptor 9 starts at 0x94 + 108 = 0x100, the block's end.
    GetParam().apply(parts);
    auto rom = romWith({fixture::romTrack("Ring", parts)});

    const std::string error = errorOf([&] { rom.getTrack(0, 1, save); });
    // Cases whose messages hold fixed offsets inside the primary block are compared whole.
    if (GetParam().tail == nullptr) {
        EXPECT_EQ(error, GetParam().message);
    } else {
        // For the chain cases the tail shows the damaged word in decimal: 0x7FFFFF00 appears as
        // 2147483392 and 0x80000000 as -2147483648.
        EXPECT_TRUE(error.starts_with(GetParam().message)) << error;
        EXPECT_TRUE(error.ends_with(GetParam().tail)) << error;
    }
}

using fixture::putU16;
using fixture::putU32;

// The primary block of threeVariations is 0x100 bytes: collision variation table at 0x68,
// records at 0x74, lists at 0x8C, descriptors at 0x94; mesh table at 0xAC, records at 0xB8,
// lists at 0xD0, descriptors at 0xDC. Variation 1 lists collision descriptors 1, 0 and mesh
// descriptors 2, 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPrimaryBlock,
    testing::Values(
        Damage{"TooShortForTheHeader", [](auto& p) { p.primary.resize(0x30); },
               "Track primary block (48 bytes): collision descriptor table offset at 0x30 lies "
               "past its end"},
        Damage{"VariationTablePastEnd", [](auto& p) { putU32(p.primary, 0x28, 0xFC); },
               "Track primary block (256 bytes): collision variation table entry 1 at 0x100 lies "
               "past its end"},
        Damage{"RecordPastEnd",
               [](auto& p) { putU32(p.primary, p.layout.meshVariationTable + 4, 0xFC); },
               "Track primary block (256 bytes): mesh variation 1 record at 0xfc lies past its "
               "end"},
        Damage{"ListPastEnd",
               [](auto& p) { putU32(p.primary, p.layout.collisionRecords[1], 0x7FFFFFFF); },
               "Track primary block (256 bytes): collision section list of variation 1 "
               "(2147483647 entries at 0x90, named by the record at 0x7c) runs past its end"},
        Damage{"NegativeDescriptorIndex",
               [](auto& p) { putU16(p.primary, p.layout.meshLists[1] + 2, 0xFFFF); },
               "Track primary block (256 bytes): mesh section 1 of variation 1 (list entry at "
               "0xda) names descriptor -1, outside the descriptor table at 0xdc"},
        Damage{"DescriptorIndexPastBlock",
               [](auto& p) { putU16(p.primary, p.layout.collisionLists[1], 9); },
               "Track primary block (256 bytes): collision section 0 of variation 1 (list entry "
               "at 0x90) names descriptor 9, outside the descriptor table at 0x94"},
        Damage{"ChainOutsideTheRom",
               [](auto& p) { putU32(p.primary, p.layout.meshDescriptors + 24, 0x7FFFFF00); },
               "Track mesh section 0 of variation 1 (descriptor 2 at 0xf4): chain at ROM offset "
               "0x8",
               " + 2147483392) lies outside the ROM image (1114112 bytes)"},
        Damage{"ChainAtNegativeOffset",
               [](auto& p) { putU32(p.primary, p.layout.collisionDescriptors + 12, 0x80000000); },
               "Track collision section 0 of variation 1 (descriptor 1 at 0xa0): chain at ROM "
               "offset -",
               " + -2147483648) lies outside the ROM image (1114112 bytes)"},
        Damage{"OddChainOffset",
               [](auto& p) { putU32(p.primary, p.layout.collisionDescriptors + 12, 1); },
               "Zlibs are aligned to the nearest halfword, ", " is not"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

TEST_F(TrackLoading, PrimaryChainOutsideTheRomFails) {
    fixture::RomBuilder builder;
    builder.addTrack(fixture::romTrack("Ring", fixture::trackParts(threeVariations())));
    // Overwrites the primary chain's ROM offset in the track's entry with a value far past the ROM
    // image's end.
    fixture::putU32(builder.image, builder.trackEntry(0) + 0x14, 0xFFFFFFF0);
    ksr::Binary rom(builder.build());

    EXPECT_EQ(errorOf([&] { rom.getTrack(0, 0, save); }),
              "Track 0: primary chain at ROM offset 0xfffffff0 lies outside the ROM image "
              "(1114112 bytes)");
}

// Draws nothing; only its type is checked.
struct FakeRenderer : ksr::Renderer {
    void draw(Camera&, const std::vector<char>&) override {}
};

struct FakeFactory : ksr::RendererFactory {
    // Records which track the factory was asked to make a renderer for.
    const ksr::Track* track = nullptr;
    // Returns no renderer, so any use of it for a car would show up as null.
    std::unique_ptr<ksr::Renderer> makeCarRenderer(ksr::Car&) override { return nullptr; }
    std::unique_ptr<ksr::Renderer> makeTrackRenderer(ksr::Track& t) override {
        track = &t;
        return std::make_unique<FakeRenderer>();
    }
};

// `setupDrawing` must pass this very track to the factory and keep the renderer it returns.
TEST(Track, SetupDrawingKeepsTheRendererMadeForThisTrack) {
    ksr::Track track(Bytes{1, 2, 3});
    FakeFactory gl;

    track.setupDrawing(gl);

    EXPECT_EQ(gl.track, &track);
    // The kept renderer is the one the factory returned, checked by its dynamic type.
    EXPECT_NE(dynamic_cast<FakeRenderer*>(track.renderer.get()), nullptr);
}

// What one variation decodes to is capped at 256 MiB, counted per listing: each section's
// inflated block and its decoded tables. The section chains are small in the ROM (zero bytes
// inflate about a thousandfold), and each row inflates no chain more than once.
struct Oversized {
    const char* name;
    std::function<void(fixture::TrackParts&)> build;
    // `errorOf` gives "no error" when the build does not throw, so a fitting row compares against
    // that text.
    std::function<std::string()> message;  // "no error" for a variation that fits
};

void PrintTo(const Oversized& row, std::ostream* out) {
    *out << row.name;
}

// Each row starts from `listing({}, {})` and replaces it with its own parts before building
// variation 0.
class OversizedVariation : public TrackLoading, public testing::WithParamInterface<Oversized> {};

// One collision and one mesh descriptor; variation 0 lists them as the two lists say.
fixture::TrackParts listing(std::vector<std::int16_t> collisions,
                            std::vector<std::int16_t> meshes) {
    // Reuses the placeholder sections, so a descriptor can be repointed at a large chain while the
    // list stays as given.
    fixture::TrackContent spec;
    spec.collisionSections = {collisionSection(1.0f)};
    spec.meshSections = {meshSection(1)};
    spec.collisionVariations = {std::move(collisions)};
    spec.meshVariations = {std::move(meshes)};
    return fixture::trackParts(spec);
}

// One MiB, 1048576 bytes; the rows multiply it up to the 256 MiB cap.
constexpr std::uint64_t mib = 1 << 20;

// Gives the full message for a variation that passes the cap, naming the running total and the
// listing that took it past.
std::string tooLarge(std::uint64_t bytes, const std::string& section) {
    return fmt::format(
        "Track 0 variation 0: its sections decode to {} bytes by {}, more than the 268435456 "
        "bytes (256 MiB) one variation may hold",
        bytes, section);
}

// A mesh block whose 256 entries all name one model of 43690 vertices: 256 KB that decode to
// 64 MiB, just under the cap on one mesh section's tables.
fixture::MeshBlock sharedModelBlock() {
    fixture::MeshSection spec;
    fixture::MeshModel model;
    // Each vertex is counted as 6 bytes of decoded table, so one model decodes to 43690 * 6 =
    // 262140 bytes.
    model.vertices.assign(43690, {1, 2, 3});
    spec.models = {model};
    // 256 entries of that model decode to 256 * 262140 = 67107840 bytes, 1024 under 67108864.
    spec.entries.assign(256, {0, 5, 0, 0});
    return fixture::meshBlock(spec);
}

TEST_P(OversizedVariation, FailsNamingTrackVariationAndSize) {
    auto parts = listing({}, {});
    // `build` replaces the parts whole, so the empty listing above only fills in the fixture type.
    GetParam().build(parts);
    auto rom = romWith({fixture::romTrack("Ring", parts)});
    EXPECT_EQ(errorOf([&] { rom.getTrack(0, 0, save); }), GetParam().message());
}

// The collision placeholder's header lies at 4, the mesh placeholder's at 0; in a block of zeros
// either reads as a section with empty tables.
INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedVariation,
    testing::Values(
        Oversized{"CollisionSectionOf255MiBListed8Times",
                  [](auto& p) {
                      // The first 255 MiB listing fits under the cap, but the second brings the
                      // total to 510 MiB. The build stops there, naming section 1, without
                      // inflating the other six.
                      p = listing(std::vector<std::int16_t>(8, 0), {});
                      fixture::pointDescriptorAt(p, p.layout.collisionDescriptors, 0,
                                                 fixture::zeroChain(255));
                  },
                  [] { return tooLarge(2 * 255 * mib, "collision section 1"); }},
        Oversized{"MeshSectionOf255MiBListed40Times",
                  [](auto& p) {
                      // Counting is per listing for mesh sections too, so 40 listings also stop at
                      // the second one.
                      p = listing({}, std::vector<std::int16_t>(40, 0));
                      fixture::pointDescriptorAt(p, p.layout.meshDescriptors, 0,
                                                 fixture::zeroChain(255));
                  },
                  [] { return tooLarge(2 * 255 * mib, "mesh section 1"); }},
        Oversized{"CollisionOf200MiBAndMeshOf100MiB",
                  [](auto& p) {
                      // Collision and mesh listings share one total: 200 MiB fits, and the mesh
                      // listing's 100 MiB makes 300 MiB.
                      p = listing({0}, {0});
                      fixture::pointDescriptorAt(p, p.layout.collisionDescriptors, 0,
                                                 fixture::zeroChain(200));
                      fixture::pointDescriptorAt(p, p.layout.meshDescriptors, 0,
                                                 fixture::zeroChain(100));
                  },
                  [] { return tooLarge(300 * mib, "mesh section 0"); }},
        // Small when inflated, large when decoded: the decoded tables count too.
        Oversized{"MeshSectionDecodingTo64MiBListed5Times",
                  [](auto& p) {
                      // Each listing counts its block plus about 64 MiB of tables. Three listings
                      // stay under the cap, and the fourth passes it only by its four block
                      // lengths.
                      p = listing({}, std::vector<std::int16_t>(5, 0));
                      fixture::pointDescriptorAt(p, p.layout.meshDescriptors, 0,
                                                 fixture::chain(sharedModelBlock().bytes));
                  },
                  [] {
                      const std::uint64_t block = sharedModelBlock().bytes.size();
                      return tooLarge(4 * (block + 256 * 43690 * 6), "mesh section 3");
                  }},
        Oversized{"CollisionSectionWhoseFourTablesSpan255MiB",
                  [](auto& p) {
                      p = listing({0}, {});
                      // Each table is given a count whose entries fill just under 255 MiB minus
                      // the 36-byte header.
                      const std::uint32_t span = 255 * mib - 36;
                      fixture::Bytes header(36, 0);
                      // Per-entry sizes for the four tables, in header order, taken from the row's
                      // expected message.
                      const std::uint32_t sizes[4] = {10, 20, 12, 4};
                      for (int table = 0; table < 4; ++table) {
                          // Every table starts at 36, just past the 36-byte header; the counts
                          // alone decide the tables' span.
                          fixture::putU32(header, 4 + 8 * table, 36);
                          fixture::putU32(header, 8 + 8 * table, span / sizes[table]);
                      }
                      fixture::pointDescriptorAt(p, p.layout.collisionDescriptors, 0,
                                                 fixture::zeroChain(255, header));
                  },
                  [] {
                      const std::uint64_t span = 255 * mib - 36;
                      return fmt::format(
                          "Collision section at 0x4: its four tables add up to {} bytes, more "
                          "than 67108864 bytes",
                          span / 10 * 10 + span / 20 * 20 + span / 12 * 12 + span / 4 * 4);
                  }},
        Oversized{"CollisionSectionOf127MiBListedTwiceFits",
                  [](auto& p) {
                      // Two listings of 127 MiB make 254 MiB, which stays under the 256 MiB cap.
                      p = listing({0, 0}, {});
                      fixture::pointDescriptorAt(p, p.layout.collisionDescriptors, 0,
                                                 fixture::zeroChain(127));
                  },
                  [] { return std::string("no error"); }}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
