/*
 * Tests for exporting a decoded car. `CarToObj::objText` and `settingsText` are compared with
 * fixture text, and `convert` is checked to write car.obj, car.mtl, carSettings.txt and one PNG
 * per exported picture into a folder. `errorOf` turns a thrown `ksr::Error` into its message, so
 * the tests can compare exact wording when damaged cars are rejected. The `CarExport` fixture
 * gives each test a fresh root and names a folder under it without creating it. This lets the
 * failure tests check that nothing was made.
 */
#include "ksr/carToObj.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "ksr/png.h"
#include "platform/text.h"
#include "support/exportCar.h"

namespace {

namespace fs = std::filesystem;
using ksr::Car;
using ksr::CarToObj;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Only `ksr::Error` is caught; any other exception still fails the test.
template <typename F>
std::string errorOf(F f) {
    try {
        f();
    } catch (const ksr::Error& e) {
        return e.what();
    }
    return "no error";
}

class CarExport : public testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("carvok_export_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // The folder keeps a trailing slash because file names are appended to it directly. It is
        // not created here.
        folder = (root / "car05").string() + "/";
    }
    void TearDown() override { fs::remove_all(root); }

    std::set<std::string> filesInFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path root;
    std::string folder;
};

TEST(CarObj, NumbersAndMergesCornersAsTheFixtureWorksOut) {
    EXPECT_EQ(CarToObj::objText(fixture::exportCar()), fixture::exportObj);
}

TEST(CarObj, SectionsPastThePartNamesAreNamedByNumber) {
    Car car = fixture::exportCar();
    // Section 29 copies section 4's geometry, and its texture slot is set to 0. Only its name and
    // material line are under test.
    car.models[0].sections.resize(30);
    car.models[0].sections[29] = car.models[0].sections[4];
    car.textureSlots[29] = 0;
    EXPECT_NE(CarToObj::objText(car).find("\no 00-29-cast(PartNames)29\nusemtl 0\n"),
              std::string::npos);
}

TEST(CarObj, IndicesOutsideTheCarFailNamingWhere) {
    struct Case {
        std::string name;
        void (*damage)(Car&);
        std::string message;
    };
    // Each case breaks one index and expects a message naming the model, section and polygon or
    // slot. For the slot cases, shrinking `textureSlots` to 4 makes model 0 section 4 the first to
    // fail. Shrinking to 18 makes model 1 section 0 the first to fail.
    const std::vector<Case> cases = {
        {"vertex", [](Car& c) { c.models[0].sections[4].polygons[0].vertexIndex[2] = 5; },
         "Model 0 section 4 polygon 0: vertex index 5 is outside the model's 5 vertices"},
        {"normal", [](Car& c) { c.models[2].sections[1].polygons[0].normalIndex[3] = 1; },
         "Model 2 section 1 polygon 0: normal index 1 is outside the model's 1 normals"},
        {"part slot", [](Car& c) { c.textureSlots.resize(4); },
         "Model 0 section 4 uses texture slot 4, but the car has 4 slots"},
        {"model 1 slot", [](Car& c) { c.textureSlots.resize(18); },
         "Model 1 section 0 uses texture slot 18, but the car has 18 slots"},
    };
    for (const Case& c : cases) {
        Car car = fixture::exportCar();
        c.damage(car);
        EXPECT_EQ(errorOf([&] { CarToObj::objText(car); }), c.message) << c.name;
    }
}

TEST(CarSettings, OneLinePerSettingWithItsNameAndValue) {
    const std::vector<std::string> lines =
        platform::split(CarToObj::settingsText(fixture::exportCar()), "\n");
    // 40 settings, numbered 0 to 39. Each ends in "\n", so splitting leaves an empty 41st piece.
    ASSERT_EQ(lines.size(), 41u);
    // Each line is index, tab, name, tab, value. Values print in short form, for example
    // 1.23457e+06 and 1e-05.
    EXPECT_EQ(lines[0], "0,\tfrontWheelsForwardsBackwardsOffset,\t0");
    EXPECT_EQ(lines[1], "1,\trearWheelsForwardsBackwardsOffset,\t0.5");
    EXPECT_EQ(lines[10], "10,\tkilograms,\t1.23457e+06");
    EXPECT_EQ(lines[14], "14,\tacceleration,\t7");
    EXPECT_EQ(lines[23], "23,\tgear1Ratio,\t11.5");
    EXPECT_EQ(lines[39], "39,\tunknown39,\t1e-05");
    EXPECT_EQ(lines[40], "");
}

TEST_F(CarExport, WritesTheWholeFolder) {
    const Car car = fixture::exportCar();
    CarToObj::convert(car, folder);

    // The expected set is the three fixed files plus every picture name from all three paint sets.
    // No other file may appear in the folder.
    std::set<std::string> expected = {"car.obj", "car.mtl", "carSettings.txt"};
    for (int s = 0; s < 3; ++s) {
        for (const auto& [name, picture] : fixture::exportPictures(s))
            expected.insert(name);
    }
    EXPECT_EQ(filesInFolder(), expected);
    EXPECT_EQ(readText(folder + "car.obj"), fixture::exportObj);
    EXPECT_EQ(readText(folder + "car.mtl"), fixture::exportMtl);
    EXPECT_EQ(readText(folder + "carSettings.txt"), fixture::exportSettings);

    for (int s = 0; s < 3; ++s) {
        for (const auto& [name, picture] : fixture::exportPictures(s)) {
            const ksr::Png::Image image = ksr::Png::readPng(folder + name);
            EXPECT_EQ(image.pixels, fixture::exportTexture(picture.texture)) << name;
            ASSERT_EQ(image.palette.size(), 16u) << name;
            for (int i = 0; i < 16; ++i) {
                // Each written palette entry is the fixture colour with bit 0 set.
                EXPECT_EQ(image.palette[i].value, fixture::exportColour(s, picture.palette, i) | 1)
                    << name << " colour " << i;
            }
        }
    }
}

TEST_F(CarExport, ACarWithoutExportedTexturesWritesAnEmptyMaterialLibrary) {
    Car car = fixture::exportCar();
    // Cut to at most 1519 bytes, the textures yield no pictures, so car.mtl is empty while car.obj
    // stays the same.
    for (auto& texture : car.textures)
        texture.resize(std::min<std::size_t>(texture.size(), 1519));
    CarToObj::convert(car, folder);
    EXPECT_EQ(filesInFolder(), (std::set<std::string>{"car.obj", "car.mtl", "carSettings.txt"}));
    EXPECT_EQ(readText(folder + "car.mtl"), "");
    EXPECT_EQ(readText(folder + "car.obj"), fixture::exportObj);
}

TEST_F(CarExport, AnExistingFolderIsReused) {
    fs::create_directory(folder);
    std::ofstream(folder + "notes.txt") << "mine";
    // The stale car.obj is longer than the real one, so any leftover tail after the rewrite would
    // fail the comparison. Converting twice shows a second run over its own output also works.
    std::ofstream(folder + "car.obj") << "stale and much longer than nothing at all";
    CarToObj::convert(fixture::exportCar(), folder);
    CarToObj::convert(fixture::exportCar(), folder);
    EXPECT_EQ(readText(folder + "notes.txt"), "mine");
    EXPECT_EQ(readText(folder + "car.obj"), fixture::exportObj);
}

TEST_F(CarExport, FolderThatCannotBeMadeFailsAndWritesNothing) {
    // The parent "missing" does not exist. `convert` must fail without creating parent
    // directories.
    const std::string orphan = (root / "missing" / "car05").string() + "/";
    EXPECT_THROW(CarToObj::convert(fixture::exportCar(), orphan), ksr::Error);
    EXPECT_FALSE(fs::exists(root / "missing"));

    // A regular file where the folder should be makes `convert` fail, and that file's content is
    // left as it was.
    std::ofstream(root / "car05") << "a file";
    EXPECT_THROW(CarToObj::convert(fixture::exportCar(), folder), ksr::Error);
    EXPECT_EQ(readText(root / "car05"), "a file");
}

TEST_F(CarExport, ABadCarFailsBeforeAnythingIsWritten) {
    Car car = fixture::exportCar();
    // Model 1's vertex index 3 is invalid. The check runs before the folder is made, so the folder
    // must not exist afterwards.
    car.models[1].sections[0].polygons[0].vertexIndex[0] = 3;
    EXPECT_THROW(CarToObj::convert(car, folder), ksr::Error);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CarExport, MoreWheelSlotsThanPalettesFail) {
    Car car = fixture::exportCar();
    // Resizing to 45 slots with value 0 exceeds what one paint set holds. The message names slot
    // 43 and the limit of 13.
    car.textureSlots.resize(45, 0);  // 14 exported wheel slots
    EXPECT_EQ(errorOf([&] { CarToObj::convert(car, folder); }),
              "Texture slot number 43 has no palette: a paint set holds at most 13 wheel slots");
}

}  // namespace
