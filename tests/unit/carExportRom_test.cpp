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
#include "platform/text.h"
#include "support/carBlocks.h"

namespace {

namespace fs = std::filesystem;
using ksr::Bytes;

std::string g(double value) {
    return platform::formatG(value);
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The typical game car with 34 texture slots: slots 0 to 5 as before, 18 (the wheel's) showing
// texture 3, wheel slots 30 and 31 showing textures 4 and 0, the rest the 8-byte texture 1.
fixture::GameCar exportedGameCar() {
    fixture::GameCar car = fixture::typicalGameCar();
    car.slots.resize(34, 1);
    car.slots[18] = 3;
    car.slots[30] = 4;
    car.slots[31] = 0;
    return car;
}

// Picture name -> texture index and palette number, the same in every paint set.
const std::map<std::string, std::pair<int, int>> pictures = {
    {"tex00_pal00", {0, 0}},  // slot 0
    {"wheel_0", {0, 2}},      // slot 31: texture 0 comes before texture 4
    {"tex02_pal00", {2, 0}},  // slot 1
    {"tex03_pal01", {3, 1}},  // slot 3
    {"tex03_pal02", {3, 2}},  // slot 18
    {"tex04_pal00", {4, 0}},  // slot 4
    {"tex04_pal01", {4, 1}},  // slot 5
    {"wheel_1", {4, 2}},      // slot 30
};

std::string expectedObj() {
    auto v = [](int x, int y, int z) {
        return "v " + g(x / 256.0) + " " + g(y / 256.0) + " " + g(z / 256.0) + "\n";
    };
    auto vt = [](int u, int w) { return "vt " + g(u / 80.0) + " " + g(w / 38.0) + "\n"; };
    auto vn = [](int x, int y, int z) {
        return "vn " + g(x / 127.0) + " " + g(y / 127.0) + " " + g(z / 127.0) + "\n";
    };
    return "mtllib car.mtl\n"
           "o wheel_origins\n"
           "v 100 -20 150\nv 101 -20 149\nv 102 -20 148\nv 103 -20 147\n"
           "l 1 2 3 4 1\n"
           "o light_origins\n"
           "v 50 30.5 -200\nv 51 30.5 -199\nv 52 30.5 -198\nv 53 30.5 -197\n"
           "l 5 6 7 8 5\n"
           // Mesh 0, section 0: the quad and the triangle share vertex 3 and normal 3.
           "o 00-00-grill\nusemtl 0\n" +
           v(0, 0, 0) + v(100, 0, 0) + v(100, 50, 0) + v(0, 50, 0) + v(0, 0, 200) + v(-5, -6, -7) +
           vt(0, 0) + vt(79, 0) + vt(79, 37) + vt(0, 37) + vt(1, 2) + vt(3, 4) + vt(5, 6) +
           vn(0, 127, 0) + vn(127, 0, 0) + vn(0, 0, -127) + vn(1, 2, 3) +
           "f 9/1/1 10/2/2 11/3/3 12/4/4\n"
           "f 12/5/4 13/6/3 14/7/2\n"
           // Section 1: the triangle again, written anew in its own group.
           "o 00-01-bonnet_l\nusemtl 2\n" +
           v(0, 50, 0) + v(0, 0, 200) + v(-5, -6, -7) + vt(1, 2) + vt(3, 4) + vt(5, 6) +
           vn(1, 2, 3) + vn(0, 0, -127) + vn(127, 0, 0) +
           "f 15/8/5 16/9/6 17/10/7\n"
           // Mesh 1, the wheel: four model-table slots, one section, material of slot 18.
           "o 01-00\nusemtl 3\n" +
           v(0, 0, 0) + v(0, 30, 0) + v(0, 30, 30) + v(0, 0, 30) + vt(-1, -2) + vt(40, 20) +
           vt(79, 37) + vt(10, 0) + vn(-127, 0, 0) + vn(0, -1, 5) +
           "f 18/11/8 19/12/9 20/13/9 21/14/8\n"
           // Mesh 2 has no normals.
           "o 02-00\nusemtl 14\n" +
           v(10, 10, 10) + v(20, 10, 10) + v(10, 20, 10) + vt(5, 5) + vt(6, 6) + vt(7, 7) +
           "f 22/15 23/16 24/17\n";
}

class ExportFromRom : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("carvok_romexport_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
};

TEST_F(ExportFromRom, WritesTheFolderTheGameCarGives) {
    const fixture::GameCar game = exportedGameCar();
    fixture::RomBuilder builder;
    builder.addCar(fixture::romCar(fixture::typicalGameCar(), "FIRST"));
    builder.addCar(fixture::romCar(game, "EXPORTED"));
    ksr::Binary rom(builder.build());
    const std::string folder = (root / "car01").string() + "/";
    ksr::CarToObj::convert(rom.getCar(1), folder);

    std::set<std::string> expectedFiles = {"car.obj", "car.mtl", "carSettings.txt"};
    for (int s = 0; s < 3; ++s) {
        for (const auto& [name, picture] : pictures) {
            expectedFiles.insert("set" + std::to_string(s) + "_" + name + ".png");
        }
    }
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, expectedFiles);

    EXPECT_EQ(readText(folder + "car.obj"), expectedObj());
    EXPECT_EQ(readText(folder + "car.mtl"),
              "newmtl 0\nillum 1\nmap_Kd set0_tex00_pal00.png\n"
              "newmtl 2\nillum 1\nmap_Kd set0_tex02_pal00.png\n"
              "newmtl 3\nillum 1\nmap_Kd set0_tex03_pal01.png\n"
              "newmtl 4\nillum 1\nmap_Kd set0_tex04_pal00.png\n");
    std::string settings;
    for (int i = 0; i < 40; ++i) {
        settings += std::to_string(i) + ",\t" + ksr::text(static_cast<ksr::Settings>(i)) + ",\t" +
                    g(game.settings[i]) + "\n";
    }
    EXPECT_EQ(readText(folder + "carSettings.txt"), settings);

    for (int s = 0; s < 3; ++s) {
        for (const auto& [name, picture] : pictures) {
            const std::string file = "set" + std::to_string(s) + "_" + name + ".png";
            const auto [texture, palette] = picture;
            const ksr::Png::Image image = ksr::Png::readPng(folder + file);
            EXPECT_EQ(image.pixels, game.textures[texture]) << file;
            ASSERT_EQ(image.palette.size(), 16u) << file;
            for (int c = 0; c < 16; ++c) {
                EXPECT_EQ(image.palette[c].value, game.paletteSets[s][16 * palette + c] | 1)
                    << file << " colour " << c;
            }
        }
    }
}

}  // namespace
