/*
 * Tests the export of a ksr::Car to a folder: CarToObj builds the OBJ text into a buffer sized up
 * front by objFileBound, the settings text, the material library and the paint-set pictures,
 * collects them in save order, and convert checks the car before writing them into a folder. Text
 * tests compare fixture cars with expected texts, and one walks every possible component value
 * through the number formatting. The CarExport fixture gives each test its own temporary root,
 * named by process id and test name, and deletes it afterwards; its tests check what lands on
 * disk, the reuse of existing folders and that failures leave the disk as it was.
 */
#include "ksr/carToObj.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "ksr/binary.h"
#include "ksr/png.h"
#include "platform/text.h"
#include "support/carBlocks.h"
#include "support/errorOf.h"
#include "support/exportCar.h"
#include "support/romBuilder.h"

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

std::string objText(const Car& car) {
    const ksr::Bytes file = CarToObj::objFile(car);
    return std::string(file.begin(), file.end());
}

using fixture::errorOf;

class CarExport : public testing::Test {
protected:
    // Only root is created; folder is left for convert to make, and several tests depend on it
    // being absent.
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("carvok_export_" + std::to_string(getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        // folder ends in a slash because tests build file paths by appending names to it.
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
    EXPECT_EQ(objText(fixture::exportCar()), fixture::exportObj);
}

TEST(CarObj, SectionsPastThePartNamesAreNamedByNumber) {
    Car car = fixture::exportCar();
    // Section 29 copies section 4 and gets slot 0; having no part name, its group is named with
    // its number.
    car.models[0].sections.resize(30);
    car.models[0].sections[29] = car.models[0].sections[4];
    car.textureSlots[29] = 0;
    EXPECT_NE(objText(car).find("\no 00-29-cast(PartNames)29\nusemtl 0\n"), std::string::npos);
}

TEST(CarObj, IndicesOutsideTheCarFailNamingWhere) {
    struct Case {
        std::string name;
        void (*damage)(Car&);
        std::string message;
    };
    // Each case breaks one index or shrinks the slot list, and the error text must name the model,
    // section and polygon or slot exactly.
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
        EXPECT_EQ(errorOf([&] { objText(car); }), c.message) << c.name;
    }
}

// A car whose numbers take their longest texts and whose corners share nothing: every corner
// of its many polygons has a line of each list, and the face lines carry numbers of six digits.
Car longestTextsCar() {
    Car car;
    car.wheelOrigins.fill(glm::vec3(-1.23456789e38f));
    car.lightOrigins.fill(glm::vec3(-1.1e-30f));
    car.textureSlots.assign(34, 4294967295u);
    Car::Model& body = car.models[0];
    // 15 sections of 1000 quads with four fresh vertices each give 60000 vertices, within a 16-bit
    // index.
    body.sections.resize(15);
    for (auto& section : body.sections) {
        for (int p = 0; p < 1000; ++p) {
            Car::Polygon polygon;
            for (int k = 0; k < 4; ++k) {
                const auto i = static_cast<std::uint16_t>(body.vertices.size());
                // Within a group no two corners share a value. Components k / 256 of eight
                // decimals, normals k / 127 of nine.
                const int j = i % 4000;
                body.vertices.push_back({-1, -1, static_cast<std::int16_t>(-1 - j)});
                body.normals.push_back({-1, static_cast<std::int8_t>(-1 - j / 128),
                                        static_cast<std::int8_t>(-1 - j % 128)});
                polygon.vertexIndex[k] = i;
                polygon.normalIndex[k] = i;
                polygon.uv[k] = {static_cast<std::int8_t>(-1 - j % 128),
                                 static_cast<std::int8_t>(-1 - j / 128)};
            }
            section.polygons.push_back(polygon);
        }
    }
    return car;
}

// The text never outgrows the room reserved before it is built, and that room stays within a
// few times the text.
TEST(CarObj, TheTextFitsTheRoomReservedForIt) {
    fixture::RomBuilder builder;
    builder.addCar(fixture::romCar(fixture::gameSizedCar(), "GAME SIZED"));
    testing::internal::CaptureStdout();
    ksr::Binary rom(builder.build());
    // Building the ROM fixture writes to stdout; capturing it keeps the test output quiet.
    testing::internal::GetCapturedStdout();
    struct Case {
        std::string name;
        Car car;
    };
    Case cases[] = {
        {"hand-made", fixture::exportCar()},
        {"game-sized", rom.getCar(0)},
        {"longest texts", longestTextsCar()},
        {"no groups", Car()},
    };
    for (const Case& c : cases) {
        const ksr::Bytes file = CarToObj::objFile(c.car);
        const std::size_t bound = CarToObj::objFileBound(c.car);
        // Capacity equal to the bound shows the buffer was reserved once and never grew; the
        // second check keeps the bound from overshooting.
        EXPECT_EQ(file.capacity(), bound) << c.name << ": " << file.size() << " bytes";
        EXPECT_LE(bound, 4 * file.size()) << c.name;
    }
}

// Every value a vertex, texture coordinate or normal component can take is written as %g
// writes its quotient: one group whose corners use them all, in order.
TEST(CarObj, EveryComponentValueIsWrittenAsPrintfWritesIt) {
    Car car;
    car.textureSlots.assign(34, 0);
    Car::Model& body = car.models[0];
    body.sections.resize(1);
    // Every 16-bit value once, with all three components equal, so each v line repeats one number.
    for (int i = 0; i < 65536; ++i)
        body.vertices.push_back(glm::i16vec3(static_cast<std::int16_t>(i - 32768)));
    for (int j = 0; j < 256; ++j)
        body.normals.push_back(glm::i8vec3(static_cast<std::int8_t>(j - 128)));
    // Triangles of consecutive corners wrap past 65535 to 0 and 1; those repeated corners add no
    // lines, since exactly 65536 v and 65536 vt lines are expected before the normals.
    for (int i = 0; i < 65536 + 2; i += 3) {
        Car::Polygon p;
        for (int k = 0; k < 3; ++k) {
            const int c = (i + k) % 65536;
            p.vertexIndex[k] = static_cast<std::uint16_t>(c);
            p.normalIndex[k] = static_cast<std::uint16_t>(c % 256);
            // As c runs from 0 to 65535 the uv pair takes every pair of signed bytes once.
            p.uv[k] = {static_cast<std::int8_t>(c & 0xFF), static_cast<std::int8_t>(c >> 8)};
        }
        p.vertexIndex[3] = fixture::triangle;
        body.sections[0].polygons.push_back(p);
    }
    const std::vector<std::string> lines = platform::split(objText(car), "\n");
    auto g = [](double value) { return platform::formatG(value); };
    const auto group = std::find(lines.begin(), lines.end(), "o 00-00-grill");
    ASSERT_NE(group, lines.end());
    // Skipping 2 passes the o line and its usemtl line.
    std::size_t at = static_cast<std::size_t>(group - lines.begin()) + 2;  // after usemtl
    std::size_t mismatches = 0;
    for (int i = 0; i < 65536; ++i, ++at) {
        // Vertices are expected divided by 256, texture coordinates by 80 and 38, normals by 127.
        const std::string k = g((i - 32768) / 256.0);
        mismatches += lines.at(at) != "v " + k + " " + k + " " + k;
    }
    for (int i = 0; i < 65536; ++i, ++at) {
        mismatches += lines.at(at) != "vt " + g(static_cast<std::int8_t>(i & 0xFF) / 80.0) + " " +
                                          g(static_cast<std::int8_t>(i >> 8) / 38.0);
    }
    for (int j = 0; j < 256; ++j, ++at) {
        const std::string k = g((j - 128) / 127.0);
        mismatches += lines.at(at) != "vn " + k + " " + k + " " + k;
    }
    EXPECT_EQ(mismatches, 0u);
    EXPECT_EQ(lines.at(at).substr(0, 2), "f ");
}

TEST(CarSettings, OneLinePerSettingWithItsNameAndValue) {
    const std::vector<std::string> lines =
        platform::split(CarToObj::settingsText(fixture::exportCar()), "\n");
    // 40 settings, each line ending in a newline, so splitting leaves an empty 41st item; a line
    // is index, name and %g value separated by a comma and a tab.
    ASSERT_EQ(lines.size(), 41u);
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

    // The three text files plus every picture the fixture lists for paint sets 0 to 2.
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
                // Written palette colours have their lowest bit set, so each is compared with the
                // fixture colour OR 1.
                EXPECT_EQ(image.palette[i].value, fixture::exportColour(s, picture.palette, i) | 1)
                    << name << " colour " << i;
            }
        }
    }
}

// The folder is built whole in memory, in the order it is saved, and saving writes just that.
TEST_F(CarExport, TheFilesAreBuiltInTheOrderTheySave) {
    const Car car = fixture::exportCar();
    const CarToObj::Files files = CarToObj::files(car);
    ASSERT_GE(files.size(), 3u);
    EXPECT_EQ(files.front().name, "carSettings.txt");
    EXPECT_EQ(files[files.size() - 2].name, "car.mtl");
    EXPECT_EQ(files.back().name, "car.obj");
    std::set<std::string> names;
    char paintSet = '2';
    // Files between the settings and the material library are pictures; character 3 of each name
    // is its paint-set digit, which must not rise and must end at 0.
    for (std::size_t i = 1; i + 2 < files.size(); ++i) {
        // Paint sets 2, 1, 0 in turn: the set digit never rises.
        EXPECT_LE(files[i].name[3], paintSet) << files[i].name;
        paintSet = files[i].name[3];
    }
    EXPECT_EQ(paintSet, '0');
    CarToObj::convert(car, folder);
    for (const CarToObj::File& file : files) {
        // Names must be unique and each saved file must match its in-memory bytes exactly.
        EXPECT_TRUE(names.insert(file.name).second) << file.name << " twice";
        EXPECT_EQ(readText(folder + file.name), std::string(file.bytes.begin(), file.bytes.end()))
            << file.name;
    }
    EXPECT_EQ(filesInFolder(), names);
}

TEST_F(CarExport, ACarWithoutExportedTexturesWritesAnEmptyMaterialLibrary) {
    Car car = fixture::exportCar();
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
    // A stale car.obj longer than nothing must be replaced whole while unrelated files survive;
    // the second convert runs over the first one's output.
    std::ofstream(folder + "car.obj") << "stale and much longer than nothing at all";
    CarToObj::convert(fixture::exportCar(), folder);
    CarToObj::convert(fixture::exportCar(), folder);
    EXPECT_EQ(readText(folder + "notes.txt"), "mine");
    EXPECT_EQ(readText(folder + "car.obj"), fixture::exportObj);
}

TEST_F(CarExport, FolderThatCannotBeMadeFailsAndWritesNothing) {
    // The folder's parent is missing, and convert must fail without creating it.
    const std::string orphan = (root / "missing" / "car05").string() + "/";
    EXPECT_THROW(CarToObj::convert(fixture::exportCar(), orphan), ksr::Error);
    EXPECT_FALSE(fs::exists(root / "missing"));

    // A plain file sits where the folder should be; convert fails and leaves the file's contents
    // alone.
    std::ofstream(root / "car05") << "a file";
    EXPECT_THROW(CarToObj::convert(fixture::exportCar(), folder), ksr::Error);
    EXPECT_EQ(readText(root / "car05"), "a file");
}

TEST_F(CarExport, ABadCarFailsBeforeAnythingIsWritten) {
    Car car = fixture::exportCar();
    // Index 3 lies outside model 1's vertices; the check must run before the folder is made.
    car.models[1].sections[0].polygons[0].vertexIndex[0] = 3;
    EXPECT_THROW(CarToObj::convert(car, folder), ksr::Error);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CarExport, MoreWheelSlotsThanPalettesFail) {
    Car car = fixture::exportCar();
    car.textureSlots.resize(45, 0);  // 14 exported wheel slots
    // Slot 43 is the first with no palette, and the error stops the export before the folder
    // exists.
    EXPECT_EQ(errorOf([&] { CarToObj::convert(car, folder); }),
              "Texture slot number 43 has no palette: a paint set holds at most 13 wheel slots");
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
