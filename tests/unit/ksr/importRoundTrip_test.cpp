// Export, import and insertion in one process: the rebuilt ROM loads back and its car decodes to
// the car the import built.
#include <gtest/gtest.h>

#include "ksr/binary.h"
#include "ksr/carFromObj.h"
#include "ksr/carToObj.h"
#include "platform/files.h"
#include "support/importableCar.h"
#include "support/indexedPng.h"
#include "support/tempFolder.h"

namespace {

using ksr::Car;

// Builds a ROM with two cars and exports car 0 to OBJ files. It then imports them, places the
// result over car 1, saves the rebuilt ROM and loads that ROM again. The reloaded car 1 is
// compared with the imported car, and also with the exported original wherever the import must
// keep it.
TEST(ImportRoundTrip, InsertedCarDecodesToTheImportedCar) {
    fixture::RomBuilder builder;
    builder.addCar(fixture::romCar(fixture::importableGameCar(), "Falcon"));
    builder.addCar(fixture::romCar(fixture::typicalGameCar(), "Brick"));
    ksr::Binary rom(builder.build());
    fixture::TempFolder work;
    const std::string carFolder = work.path("car00/");
    // Everything that export, import and save print is captured, so the check below can require
    // that no warning was printed.
    testing::internal::CaptureStdout();
    const Car original = rom.getCar(0);
    ksr::CarToObj::convert(original, carFolder);
    Car imported = ksr::CarFromObj::convert(carFolder + "car.obj");
    // Slot 1 held "Brick", so the imported copy of "Falcon" replaces a different car.
    rom.placeCar(imported, 1);
    rom.saveRebuiltRom(work.prefix());
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.find("Warning"), std::string::npos) << output;

    // rebuiltRomName gives the name of the file that saveRebuiltRom wrote under work.prefix().
    ksr::Binary rebuilt(work.path(rom.rebuiltRomName()));
    const Car decoded = rebuilt.getCar(1);
    for (int m : {0, 1}) {
        // The descriptor counts five vertices more than the mesh has, as the game's do.
        const auto& vertices = imported.models[m].vertices;
        // This is an ASSERT and not an EXPECT because the three-iterator std::equal below reads
        // vertices.size() elements from the decoded list, which must be at least that long.
        ASSERT_EQ(decoded.models[m].vertices.size(), vertices.size() + 5) << m;
        EXPECT_TRUE(
            std::equal(vertices.begin(), vertices.end(), decoded.models[m].vertices.begin()))
            << m;
        EXPECT_EQ(decoded.models[m].sections, imported.models[m].sections) << m;
    }
    // Normals are compared for the body model only.
    EXPECT_EQ(decoded.models[0].normals, imported.models[0].normals);
    // The origins and settings are checked against the exported car rather than the imported one.
    EXPECT_EQ(decoded.wheelOrigins, original.wheelOrigins);
    EXPECT_EQ(decoded.lightOrigins, original.lightOrigins);
    EXPECT_EQ(decoded.palettes, imported.palettes);
    EXPECT_EQ(decoded.textureSlots, imported.textureSlots);
    ASSERT_EQ(decoded.textures.size(), imported.textures.size());
    for (std::size_t t = 0; t < decoded.textures.size(); ++t) {
        EXPECT_TRUE(std::equal(decoded.textures[t].begin(), decoded.textures[t].end(),
                               imported.textures[t].begin(), imported.textures[t].end()))
            << t;
    }
    for (int i = 0; i < ksr::settingsCount; ++i)
        EXPECT_EQ(decoded.settings[i], original.settings[i]) << i;
    // Every corner of the body and the wheel keeps its point, texture coordinate and normal.
    for (int m : {0, 1}) {
        const auto& before = original.models[m];
        const auto& after = decoded.models[m];
        ASSERT_EQ(after.sections.size(), before.sections.size()) << m;
        for (std::size_t s = 0; s < before.sections.size(); ++s) {
            const auto& pb = before.sections[s].polygons;
            const auto& pa = after.sections[s].polygons;
            ASSERT_EQ(pa.size(), pb.size()) << m << " " << s;
            for (std::size_t q = 0; q < pb.size(); ++q) {
                // A fourth vertex index of 0xFFFF marks a triangle, so only three corners are
                // compared. For example, indices {4, 9, 2, 0xFFFF} give k = 0 to 2.
                for (int k = 0; k < (pb[q].vertexIndex[3] == 0xFFFF ? 3 : 4); ++k) {
                    // Corners are compared through the points the indices name, not the indices
                    // themselves, so renumbered vertex or normal lists still pass as long as each
                    // corner lands on the same point.
                    EXPECT_EQ(after.vertices.at(pa[q].vertexIndex[k]),
                              before.vertices.at(pb[q].vertexIndex[k]));
                    EXPECT_EQ(pa[q].uv[k], pb[q].uv[k]);
                    // A model without normals has no normal indices worth following.
                    if (!before.normals.empty()) {
                        EXPECT_EQ(after.normals.at(pa[q].normalIndex[k]),
                                  before.normals.at(pb[q].normalIndex[k]));
                    }
                }
            }
        }
    }
    // Car 0 was not placed over, so its body must decode the same from the rebuilt ROM as from the
    // ROM it came from.
    EXPECT_EQ(rebuilt.getCar(0).models[0], rom.getCar(0).models[0]);
}

// The ROM rebuilt with the car imported from carFolder as car 1, and what the import printed.
std::pair<ksr::Bytes, std::string> rebuiltWith(const fixture::RomBuilder& builder,
                                               const std::string& carFolder) {
    // Each call builds a fresh ROM from the builder, so two calls start from identical bytes and
    // differ only in what the car folder holds.
    ksr::Binary rom(builder.build());
    fixture::TempFolder work;
    testing::internal::CaptureStdout();
    try {
        Car imported = ksr::CarFromObj::convert(carFolder + "car.obj");
        rom.placeCar(imported, 1);
        rom.saveRebuiltRom(work.prefix());
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    const std::string output = testing::internal::GetCapturedStdout();
    // The rebuilt file is read back whole, limited to maxRomBytes.
    return {platform::readFile(work.path(rom.rebuiltRomName()), ksr::maxRomBytes), output};
}

// Some editors begin a text file they save with a UTF-8 byte-order mark.
class ByteOrderMark : public testing::TestWithParam<const char*> {};

// Exports car 0 once and rebuilds from the plain files. It then puts the three bytes EF BB BF, the
// UTF-8 byte-order mark, in front of the chosen file and rebuilds again. Both the ROM bytes and
// the printed output must match the plain run.
TEST_P(ByteOrderMark, AtTheStartOfAFileOfTheCarFolderChangesNothing) {
    fixture::RomBuilder builder;
    builder.addCar(fixture::romCar(fixture::importableGameCar(), "Falcon"));
    builder.addCar(fixture::romCar(fixture::typicalGameCar(), "Brick"));
    fixture::TempFolder work;
    const std::string carFolder = work.path("car00/");
    {
        // This ROM serves only the export: each rebuild builds its own from the builder.
        ksr::Binary rom(builder.build());
        ksr::CarToObj::convert(rom.getCar(0), carFolder);
    }
    const auto [plain, plainOutput] = rebuiltWith(builder, carFolder);
    const std::string path = carFolder + GetParam();
    ksr::Bytes marked{0xEF, 0xBB, 0xBF};
    // The file is read with the importer's own text size limit.
    const ksr::Bytes text = platform::readFile(path, ksr::CarFromObj::maxTextBytes);
    marked.insert(marked.end(), text.begin(), text.end());
    fixture::writeBytes(path, marked);
    const auto [rebuilt, output] = rebuiltWith(builder, carFolder);
    EXPECT_TRUE(rebuilt == plain) << "the rebuilt ROM differs";
    EXPECT_EQ(output, plainOutput);
}

// Test names are built from the file names with the dot removed, for example "car.obj" becomes
// "carobj", because gtest parameter names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ByteOrderMark,
                         testing::Values("car.obj", "car.mtl", "carSettings.txt"),
                         [](const auto& row) {
                             std::string name = row.param;
                             name.erase(name.find('.'), 1);
                             return name;
                         });

}  // namespace
