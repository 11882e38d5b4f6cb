// A car read from a synthetic ROM and exported: the car folder against what the game-style
// fixture car, worked out by hand, must give.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/carToObj.h"
#include "ksr/png.h"
#include "support/carBlocks.h"
#include "support/exportRomCar.h"

namespace {

namespace fs = std::filesystem;
using ksr::Bytes;

// Reads the whole file in binary mode, so line ends come through unchanged for the exact
// comparisons below.
std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ExportFromRom : public testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test name, so concurrent runs and
        // separate tests never share it.
        root = fs::temp_directory_path() /
               ("carvok_romexport_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // Any leftover folder from an aborted run is cleared first, so stray files cannot spoil
        // the exact file listing checked below.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(ExportFromRom, WritesTheFolderTheGameCarGives) {
    const fixture::GameCar game = fixture::exportedGameCar();
    fixture::RomBuilder builder;
    // The exported car is the second one added, so getCar(1) must pick it rather than the first.
    builder.addCar(fixture::romCar(fixture::typicalGameCar(), "FIRST"));
    builder.addCar(fixture::romCar(game, "EXPORTED"));
    ksr::Binary rom(builder.build());
    // Ends in a slash because the test joins file names to it by plain concatenation.
    const std::string folder = (root / "car01").string() + "/";
    ksr::CarToObj::convert(rom.getCar(1), folder);

    std::set<std::string> expectedFiles = {"car.obj", "car.mtl", "carSettings.txt"};
    // Every picture is written once per palette set, with set0_, set1_ and set2_ prefixes.
    for (int s = 0; s < 3; ++s) {
        for (const auto& [name, picture] : fixture::exportedPictures) {
            expectedFiles.insert("set" + std::to_string(s) + "_" + name + ".png");
        }
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.insert(entry.path().filename().string());
    }
    // The listing must match exactly: no file missing and none extra.
    EXPECT_EQ(files, expectedFiles);

    EXPECT_EQ(readText(folder + "car.obj"), fixture::exportedObj());
    EXPECT_EQ(readText(folder + "car.mtl"), fixture::exportedMtl);
    EXPECT_EQ(readText(folder + "carSettings.txt"), fixture::exportedSettings);

    for (int s = 0; s < 3; ++s) {
        for (const auto& [name, picture] : fixture::exportedPictures) {
            const std::string file = "set" + std::to_string(s) + "_" + name + ".png";
            const auto [texture, palette] = picture;
            const ksr::Png::Image image = ksr::Png::readPng(folder + file);
            EXPECT_EQ(image.pixels, game.textures[texture]) << file;
            ASSERT_EQ(image.palette.size(), 16u) << file;
            for (int c = 0; c < 16; ++c) {
                // Each colour read back must equal the game's colour with bit 0 set, whatever bit
                // 0 held in the game's palette set.
                EXPECT_EQ(image.palette[c].value, game.paletteSets[s][16 * palette + c] | 1)
                    << file << " colour " << c;
            }
        }
    }
}

}  // namespace
