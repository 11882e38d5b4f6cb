// The OBJ side of the import: index arithmetic, face shapes, LoD snapping, scaling, errors.
#include "ksr/carFromObj.h"

#include <cstring>

#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/tempFolder.h"

namespace {

using ksr::Car;
using ksr::CarFromObj;

// The export's origins block: vertices 1 to 8.
const std::string origins =
    "o wheel_origins\nv 1 2 3\nv 4 5 6\nv 7 8 9\nv 10 11 12\nl 1 2 3 4 1\n"
    "o light_origins\nv -1 -2 -3\nv -4 -5 -6\nv -7 -8 -9\nv -10 -11 -12\nl 5 6 7 8 5\n";

// A car folder with a settings file, so that only car.obj matters.
class ObjImport : public ::testing::Test {
protected:
    // Each fixture starts with a one-row settings file, so a read never fails for want of
    // carSettings.txt; tests about the settings overwrite it before reading.
    ObjImport() { folder.writeText("carSettings.txt", "0,\tx,\t1\n"); }

    // Runs readCar on the given OBJ text with stdout captured into output, so tests can look for
    // warnings. The catch ends the capture before rethrowing: gtest allows only one stdout capture
    // at a time, and a loop that reads again after an error would otherwise start a second.
    Car read(const std::string& obj) {
        testing::internal::CaptureStdout();
        try {
            Car car = CarFromObj::readCar(obj, folder.prefix(), "car.obj");
            output = testing::internal::GetCapturedStdout();
            return car;
        } catch (...) {
            output = testing::internal::GetCapturedStdout();
            throw;
        }
    }

    fixture::TempFolder folder;
    // Stdout of the latest read, kept whether it returned or threw; empty when the import printed
    // nothing.
    std::string output;
};

// n "v" lines whose vertices differ in z (1/256 steps from first).
std::string vertexLines(int n, int first = 1) {
    // Each z is (first + i) / 256, which the import scales by 256 back to the integer first + i;
    // vertexLines(12, 20) thus gives vertices whose z runs 20 to 31, so an index can be checked by
    // the vertex it points to.
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "v 0 0 " + std::to_string((first + i) / 256.0) + "\n";
    return text;
}

// Builds an expected polygon for comparisons; in these tests a triangle carries 0xFFFF as its
// fourth vertex index.
Car::Polygon polygon(std::array<std::uint16_t, 4> v, std::array<glm::i8vec2, 4> uv,
                     std::array<std::uint16_t, 4> n) {
    Car::Polygon p;
    p.vertexIndex = v;
    p.uv = uv;
    p.normalIndex = n;
    return p;
}

// The origins take OBJ vertices 1 to 8, so the grill's vertex 9 becomes index 0. Indices run
// through model 0's own list in file order: the grill's ten vertices come first, so the bonnet's
// vertex 19 becomes 10 and 30 becomes 21. Texture coordinates scale u by 80 and v by 38, so vt
// 0.0125 0 gives (1, 0) and vt 0 0.5 gives (0, 19).
TEST_F(ObjImport, IndicesCountFromTheOpenObjectsFirstVertex) {
    const Car car = read(origins + "o 00-00-grill\n" + vertexLines(10) +
                         "vt 0 0\nvt 0.0125 0\nvt 0.025 0\nvn 0 0 1\n"
                         "f 9/1/1 10/2/1 11/3/1\nf 18/1/1 17/2/1 16/3/1 15/1/1\n"
                         "o 00-01-bonnet_l\n" +
                         vertexLines(12, 20) +
                         "vt 0 0.5\nvn 0 1 0\nf 19/4/2 20/4/2 30/4/2\n"
                         "o 01-00\n" +
                         vertexLines(3) + "vt 0 0\nf 31/5/ 32/5/ 33/5/\n");
    const auto& grill = car.models[0].sections[0].polygons;
    ASSERT_EQ(grill.size(), 2u);
    EXPECT_EQ(grill[0],
              polygon({0, 1, 2, 0xFFFF}, {{{0, 0}, {1, 0}, {2, 0}, {0, 0}}}, {0, 0, 0, 0}));
    // The quad 18 17 16 15 keeps its corner order: 18 - 9 = 9 down to 6.
    EXPECT_EQ(grill[1].vertexIndex, (std::array<std::uint16_t, 4>{9, 8, 7, 6}));
    const auto& bonnet = car.models[0].sections[1].polygons;
    ASSERT_EQ(bonnet.size(), 1u);
    // Normal 2 is the bonnet's vn, model 0's second normal, hence index 1; a triangle's unused
    // fourth corner gets uv (0, 0) and normal 0.
    EXPECT_EQ(bonnet[0],
              polygon({10, 11, 21, 0xFFFF}, {{{0, 19}, {0, 19}, {0, 19}, {0, 0}}}, {1, 1, 1, 0}));
    // Model 1 starts its own list; its v below 38 is shifted by 76.
    const auto& wheel = car.models[1].sections[0].polygons;
    ASSERT_EQ(wheel.size(), 1u);
    // The corners name no normal, so every normal index is 0; the unused fourth corner's v, 0
    // before the shift, also gains 76.
    EXPECT_EQ(wheel[0],
              polygon({0, 1, 2, 0xFFFF}, {{{0, 76}, {0, 76}, {0, 76}, {0, 76}}}, {0, 0, 0, 0}));
    // Ten grill vertices and twelve bonnet ones; vertices[10] is the bonnet's first, z 20 / 256
    // scaled back to 20.
    EXPECT_EQ(car.models[0].vertices.size(), 22u);
    EXPECT_EQ(car.models[0].vertices[10], glm::i16vec3(0, 0, 20));
    // The origin blocks keep their coordinates unscaled, in the order of their v lines.
    EXPECT_EQ(car.wheelOrigins[3], glm::vec3(10, 11, 12));
    EXPECT_EQ(car.lightOrigins[1], glm::vec3(-4, -5, -6));
    // The slot list has 34 entries even though this file names no material.
    EXPECT_EQ(car.textureSlots.size(), 34u);
}

// Each case is one face line after vertices 9 to 12, which become indices 0 to 3, and two normals;
// it must make exactly one polygon in section 2 with the listed vertex and normal indices. Only
// the plain four-corner faces keep index 3; the other listed shapes come out as triangles of their
// first three corners, with 0xFFFF and normal 0 in the fourth place.
TEST_F(ObjImport, FaceShapes) {
    struct Case {
        std::string face;
        std::array<std::uint16_t, 4> vertices;
        std::array<std::uint16_t, 4> normals;
    };
    const Case cases[] = {
        {"f 9/1/1 10/2/1 11/3/1 12/4/1", {0, 1, 2, 3}, {0, 0, 0, 0}},
        {"f 9/1/1 10/2/1 11/3/1 12/4/1 9/1/1", {0, 1, 2, 0xFFFF}, {0, 0, 0, 0}},
        {"f 9/1/2 10/2/2 11/3/2", {0, 1, 2, 0xFFFF}, {1, 1, 1, 0}},
        {"f 9/1/ 10/2/ 11/3/", {0, 1, 2, 0xFFFF}, {0, 0, 0, 0}},
        {"f 9/1 10/2 11/3 12/4", {0, 1, 2, 3}, {0, 0, 0, 0}},
        {"f 9/1/2 10/2/2 11/3/2 ", {0, 1, 2, 0xFFFF}, {1, 1, 1, 0}},
        {"f 9/1/2 10/2/2 11/3/2 12/4/2 ", {0, 1, 2, 0xFFFF}, {1, 1, 1, 0}},
    };
    for (const Case& c : cases) {
        const Car car = read(origins + "o 00-02-bonnet_r\n" + vertexLines(4) +
                             "vt 0 0\nvt 0 0\nvt 0 0\nvt 0 0\nvn 1 0 0\nvn 0 1 0\n" + c.face);
        // sections.at throws rather than reading past the end if section 2 was never made.
        ASSERT_EQ(car.models[0].sections.at(2).polygons.size(), 1u) << c.face;
        const Car::Polygon& p = car.models[0].sections[2].polygons[0];
        EXPECT_EQ(p.vertexIndex, c.vertices) << c.face;
        EXPECT_EQ(p.normalIndex, c.normals) << c.face;
    }
}

// The grill's vertices at x 0, 1 and 3 become 0, 256 and 768, and the LoD1 corners snap to them;
// its normal (0, 0.9, 0.1) lies nearest (0, 1, 0), index 1. LoD2 and LoD3 are empty objects,
// present because LoD objects of a model need all of sections 26 to 28.
TEST_F(ObjImport, LoDCornersSnapToTheNearestBodyVertexAndNormal) {
    const Car car = read(origins +
                         "o 00-00-grill\nv 0 0 0\nv 1 0 0\nv 3 0 0\nvt 0 0\n"
                         "vn 1 0 0\nvn 0 1 0\nvn 0 0 1\nf 9/1/1 10/1/2 11/1/3\n"
                         "o 00-26-LoD1\nv 3 0 0\nv 2 0 0\nv 0.1 0 0\nvt 0 0\nvn 0 0.9 0.1\n"
                         "f 12/2/4 13/2/4 14/2/4\no 00-27-LoD2\no 00-28-LoD3\n");
    ASSERT_EQ(car.models[0].sections.size(), 29u);
    const auto& lod = car.models[0].sections[26].polygons;
    ASSERT_EQ(lod.size(), 1u);
    // An exact hit, then a point equidistant from vertices 1 and 3 (the earlier wins).
    EXPECT_EQ(lod[0].vertexIndex, (std::array<std::uint16_t, 4>{2, 1, 0, 0xFFFF}));
    EXPECT_EQ(lod[0].normalIndex, (std::array<std::uint16_t, 4>{1, 1, 1, 1}));
    // Snapping adds nothing: the LoD object's own v and vn lines leave model 0 with the grill's
    // three vertices and normals.
    EXPECT_EQ(car.models[0].vertices.size(), 3u);
    EXPECT_EQ(car.models[0].normals.size(), 3u);
}

// Two objects of the same LoD name each resolve their faces through their own v and vn lines: the
// first's 3, 1, 0 snap to indices 2, 1, 0 and its (1, 0, 0) to normal 0; the second's 0, 3, 1 snap
// to 0, 2, 1 and its (0, 0, 1) to normal 2. Both polygons land in section 26, in file order.
TEST_F(ObjImport, LoDSectionNamedTwiceFindsEachObjectsOwnLines) {
    const Car car = read(origins +
                         "o 00-00-grill\nv 0 0 0\nv 1 0 0\nv 3 0 0\nvt 0 0\n"
                         "vn 1 0 0\nvn 0 1 0\nvn 0 0 1\nf 9/1/1 10/1/2 11/1/3\n"
                         "o 00-26-LoD1\nv 3 0 0\nv 1 0 0\nv 0 0 0\nvt 0 0\nvn 1 0 0\n"
                         "f 12/2/4 13/2/4 14/2/4\n"
                         "o 00-26-LoD1\nv 0 0 0\nv 3 0 0\nv 1 0 0\nvt 0 0\nvn 0 0 1\n"
                         "f 15/3/5 16/3/5 17/3/5\no 00-27-LoD2\no 00-28-LoD3\n");
    const auto& lod = car.models[0].sections[26].polygons;
    ASSERT_EQ(lod.size(), 2u);
    EXPECT_EQ(lod[0].vertexIndex, (std::array<std::uint16_t, 4>{2, 1, 0, 0xFFFF}));
    EXPECT_EQ(lod[0].normalIndex, (std::array<std::uint16_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(lod[1].vertexIndex, (std::array<std::uint16_t, 4>{0, 2, 1, 0xFFFF}));
    EXPECT_EQ(lod[1].normalIndex, (std::array<std::uint16_t, 4>{2, 2, 2, 0}));
}

// A default Car whose model 0 lists are set directly tests the search helpers without a file; the
// nearest vertex is by straight-line distance, and the first of equal distances is kept.
TEST(NearestSearch, FirstOfEqualDistancesAndNoneNearerThan100000) {
    Car car;
    car.models[0].vertices = {{0, 0, 0}, {10, 0, 0}, {-10, 0, 0}, {0, 10, 0}};
    EXPECT_EQ(CarFromObj::nearestVertex(car, {0, 0, 0}), 0);
    EXPECT_EQ(CarFromObj::nearestVertex(car, {0, 0, 10}), 0);
    EXPECT_EQ(CarFromObj::nearestVertex(car, {-9, 0, 0}), 2);
    // Opposite corners of the int16 range: the far corner differs by 65535 in each axis, whose
    // squares sum past the range of a 32-bit int, yet index 1 is expected.
    car.models[0].vertices = {{-32768, -32768, -32768}, {32767, 32767, 32767}};
    EXPECT_EQ(CarFromObj::nearestVertex(car, {32767, 32767, 32766}), 1);
    EXPECT_FLOAT_EQ(CarFromObj::distance({0, 0, 0}, {3, 4, 0}), 5.0f);
    // Normals are matched by direction: (0, -100, 1) points almost along (0, -127, 0), index 2,
    // and the zero normal at index 0 is not taken.
    car.models[0].normals = {{0, 0, 0}, {0, 127, 0}, {0, -127, 0}};
    EXPECT_EQ(CarFromObj::nearestNormal(car, {0, -100, 1}), 2);
    // 45 degrees from both: the first of equal angles stays.
    car.models[0].normals = {{127, 0, 0}, {0, 127, 0}};
    EXPECT_EQ(CarFromObj::nearestNormal(car, {90, 90, 0}), 0);
}

// A quad whose lowest v is 76 is left alone. Once a triangle whose unused fourth corner has v 0
// joins it, the whole section shifts: each v of each polygon gains 76 with int8 wrap-around, so 76
// becomes 152 - 256 = -104 and the fourth corner's 0 becomes 76.
TEST(ShiftModel1Uvs, OnlyWhenSomeCornerHasVBelow38) {
    Car::ModelSection section;
    section.polygons.push_back(
        polygon({0, 1, 2, 3}, {{{0, 76}, {1, 90}, {2, 113}, {3, 100}}}, {0, 0, 0, 0}));
    const Car::ModelSection quadsOnly = section;
    // With every v at 38 or more, the section must come back unchanged.
    CarFromObj::shiftModel1Uvs(section);
    EXPECT_EQ(section, quadsOnly);

    section.polygons.push_back(
        polygon({0, 1, 2, 0xFFFF}, {{{0, 80}, {0, 80}, {0, 80}, {0, 0}}}, {0, 0, 0, 0}));
    CarFromObj::shiftModel1Uvs(section);
    EXPECT_EQ(section.polygons[0].uv,
              (std::array<glm::i8vec2, 4>{{{0, -104}, {1, -90}, {2, -67}, {3, -80}}}));
    EXPECT_EQ(section.polygons[1].uv,
              (std::array<glm::i8vec2, 4>{{{0, -100}, {0, -100}, {0, -100}, {0, 76}}}));
}

TEST(ShiftModel1Uvs, TheLowestVDecidesAt38) {
    struct Case {
        std::int8_t lowest;
        std::int8_t shiftedLowest;  // the lowest corner's v afterwards
    };
    // At the threshold, 38 leaves the section alone; 37 and -128 trigger the shift of 76, giving
    // 113 and -128 + 76 = -52, and the other corner's 60 then wraps from 136 to -120.
    const Case cases[] = {{38, 38}, {37, 113}, {-128, -52}};
    for (const Case& c : cases) {
        Car::ModelSection section;
        section.polygons.push_back(
            polygon({0, 1, 2, 3}, {{{0, 90}, {1, c.lowest}, {2, 100}, {3, 60}}}, {0, 0, 0, 0}));
        CarFromObj::shiftModel1Uvs(section);
        EXPECT_EQ(section.polygons[0].uv[1].y, c.shiftedLowest) << int(c.lowest);
        EXPECT_EQ(section.polygons[0].uv[3].y, c.lowest == c.shiftedLowest ? 60 : -120)
            << int(c.lowest);
    }
}

TEST(Scaling, VerticesNormalsAndTextureCoordinates) {
    // Texture coordinates scale by 80 in u and 38 in v, and a third field is ignored; 2 * 80 = 160
    // wraps to -96 in int8.
    EXPECT_EQ(CarFromObj::parseUv({"0.5", "1"}), glm::i8vec2(40, 38));
    EXPECT_EQ(CarFromObj::parseUv({"2", "0", "7"}), glm::i8vec2(-96, 0));
    // Vertices scale by 256 and round to nearest: 127.996 * 256 = 32766.98 gives 32767, 1.5 gives
    // 384, and 128 * 256 = 32768 comes out as -32768.
    EXPECT_EQ(CarFromObj::parseVertex({"128", "0", "0"}), glm::i16vec3(-32768, 0, 0));
    EXPECT_EQ(CarFromObj::parseVertex({"127.996", "-128", "1.5"}),
              glm::i16vec3(32767, -32768, 384));
    // Halves round away from zero.
    EXPECT_EQ(CarFromObj::parseVertex({"0.001953125", "-0.001953125", "-0.00390625"}),
              glm::i16vec3(1, -1, -1));
    // Normals scale by 127: 1.0079 gives 128, stored as -128, -1 gives -127, and -0.503937 gives
    // -64.
    EXPECT_EQ(CarFromObj::parseNormal({"1.0079", "-1", "-0.503937"}), glm::i8vec3(-128, -127, -64));
    // A value that is not a finite number, or lies far out of range, comes out as -32768 here.
    EXPECT_EQ(CarFromObj::parseVertex({"nan", "1e9", "-inf"}),
              glm::i16vec3(-32768, -32768, -32768));
}

// Section 3's vertices are OBJ 9 to 11; the stray object o foo adds vertex 12, which becomes index
// 3 of model 0, and its faces count as section 3's, giving three polygons there.
TEST_F(ObjImport, UnrecognizedObjectWarnsAndItsLinesJoinTheOpenGroup) {
    const Car car = read(origins + "o 00-03-windscreen_f\n" + vertexLines(3) +
                         "vt 0 0\nvn 0 0 1\n"
                         "f 9/1/1 10/1/1 11/1/1\no foo\nv 5 5 5\nf 12/1/1 9/1/1 10/1/1\n"
                         "f 12/1/1 10/1/1 11/1/1\n");
    // The warning goes to stdout, which read captured into output.
    EXPECT_NE(output.find("WARNING: Object o foo is not a recognized car part\n"),
              std::string::npos);
    const auto& polygons = car.models[0].sections[3].polygons;
    ASSERT_EQ(polygons.size(), 3u);
    EXPECT_EQ(polygons[1].vertexIndex, (std::array<std::uint16_t, 4>{3, 0, 1, 0xFFFF}));
    EXPECT_EQ(car.models[0].vertices.size(), 4u);
}

TEST_F(ObjImport, ModelsFrom2KeepVerticesButNoPolygonsAndGroupsAddUp) {
    const Car car = read(origins + "o 00-05-windscreen_b\n" + vertexLines(3) +
                         "vt 0 0\nvn 0 0 1\n"
                         "f 9/1/1 10/1/1 11/1/1\n"
                         "o 04-00\n" +
                         vertexLines(3) +
                         "vt 0 0\nvn 0 1 0\nf 12/2/2 13/2/2 14/2/2\n"
                         "o 00-05-windscreen_b\n" +
                         vertexLines(3, 7) +
                         "vt 0 0\nvn 1 0 0\n"
                         "f 15/3/3 16/3/3 17/3/3\n"
                         "o 05-00\n" +
                         vertexLines(3) + "vt 0 0\nf 18/4/ 19/4/ 20/4/\n");
    // Section 5 is named twice with model 4 between: the second group's vertices 15 to 17 follow
    // the first's in model 0's list as 3 to 5, and its vn, the third in the file, is model 0's
    // second normal because model 4's vn went to model 4. The highest section named, 5, makes six
    // sections.
    EXPECT_EQ(car.models[0].sections.size(), 6u);
    const auto& polygons = car.models[0].sections[5].polygons;
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_EQ(polygons[1].vertexIndex, (std::array<std::uint16_t, 4>{3, 4, 5, 0xFFFF}));
    EXPECT_EQ(polygons[1].normalIndex, (std::array<std::uint16_t, 4>{1, 1, 1, 0}));
    // Models 4 and 5 keep their three vertices each but end up with one empty section, their faces
    // dropped; model 4 also keeps its one normal.
    for (int m : {4, 5}) {
        EXPECT_EQ(car.models[m].vertices.size(), 3u);
        ASSERT_EQ(car.models[m].sections.size(), 1u);
        EXPECT_TRUE(car.models[m].sections[0].polygons.empty());
    }
    EXPECT_EQ(car.models[4].normals.size(), 1u);
}

// The settings file sets index 14, and although no mtllib line exists four wheel textures are
// made. The missing first wheel image gives a warning and eight zero bytes; slot 30 points at
// texture 0 and slot 33 at texture 3.
TEST_F(ObjImport, FileWithoutMaterialsStillGetsWheelTexturesAndSettings) {
    folder.writeText("carSettings.txt", "14,\tacceleration,\t246775\n");
    const Car car = read(origins + "o 00-00-grill\n" + vertexLines(3) +
                         "vt 0 0\nvn 0 0 1\nf 9/1/1 10/1/1 11/1/1\n");
    ASSERT_EQ(car.textures.size(), 4u);
    EXPECT_EQ(car.textures[0], ksr::Bytes(8, 0));
    EXPECT_EQ(car.textureSlots[30], 0u);
    EXPECT_EQ(car.textureSlots[33], 3u);
    EXPECT_EQ(car.settings[14], 246775.0f);
    EXPECT_NE(output.find("Warning: Failed to find file " + folder.path("set0_wheel_0.png")),
              std::string::npos);
}

TEST_F(ObjImport, CarsTheFormatCannotHoldFailNamingTheLine) {
    // Line 19 is the first line after this base.
    const std::string base =
        origins + "o 00-00-grill\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
    struct Case {
        std::string lines;
        std::string message;
    };
    const Case cases[] = {
        {"o 10-00", "Model number 10 on line 19 of car.obj is outside 0 to 9"},
        {"o 00-42-x", "Section number 42 on line 19 of car.obj is outside 0 to 41"},
        {"f 9/1/1 10/1/1 12/1/1",
         "Vertex number 12 on line 19 of car.obj is outside 9 to 11, the ones it can refer to"},
        {"f 9/2/1 10/1/1 11/1/1",
         "Texture-coordinate number 2 on line 19 of car.obj is outside 1 to 1"},
        {"f 9/1/2 10/1/1 11/1/1", "Normal number 2 on line 19 of car.obj is outside 1 to 1"},
        {"o 00-01-bonnet_l\nv 0 0 1\nv 0 0 2\nv 0 0 3\nf 12/1/ 13/1/ 14/1/",
         "Texture-coordinate number 1 on line 23 of car.obj has nothing it can refer to"},
        {"vt 0 0\nf 9/1/1 10/1/1", "Face on line 20 of car.obj has fewer than three corners"},
        {"f 9 10 11", "Corner \"9\" on line 19 of car.obj needs vertex and texture-coordinate"},
        {"o 00-26-LoD1", "car.obj has LoD objects of model 0 but not all of sections 26 to 28"},
        {"usemtl 32", "Material number 32 on line 19 of car.obj is outside 0 to 31"},
        {"o 00-34-x\nusemtl 1", "Section 34 of model 0 on line 20 of car.obj has no texture slot"},
        {"vt 0.5", "Texture coordinate on line 19 of car.obj needs 2 numbers"},
        {"v 1 2", "Vertex on line 19 of car.obj needs 3 numbers"},
        {"o light_origins\nv 1 2 3",
         "The origins object on line 19 of car.obj needs four point lines after it"},
        {"o light_origins\nv 1 2 3\nv 1 2\nv 1 1 1\nv 1 1 1",
         "Origin point on line 21 of car.obj needs three numbers"},
        {"o light_origins\nv 1 2 3\nv 1 2 3\nv 1 1 1\nv 1 1 1\nvn 0 0 1",
         "Normal on line 24 of car.obj lies outside any numbered object"},
    };
    // Messages are matched as substrings, since some carry more text after the part given, as the
    // corner message does.
    for (const Case& c : cases) {
        try {
            read(base + c.lines + "\n");
            ADD_FAILURE() << "no error for " << c.lines;
        } catch (const ksr::Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.lines << "\n  gave: " << e.what();
        }
    }
}

// A car needs at least one part, an object named "o MM-SS...". A file with none is refused
// before anything of it is read, the material library included.
TEST_F(ObjImport, AFileWithNoNumberedObjectIsNoCar) {
    // The library names an image that does not exist; the empty output required of every refused
    // case shows that nothing, the library included, was read before the refusal.
    folder.writeText("car.mtl", "newmtl 0\nmap_Kd missing.png\n");
    struct Case {
        std::string obj;
        std::string message;
    };
    const std::string none = "No car parts found in car.obj";
    // o 00 and o 0100 lack the dash between model and section numbers and count as no part, as
    // does a commented-out object line; o 10-00 is a part and fails on its model number instead.
    const Case cases[] = {
        {"", none},
        {"\n\n", none},
        {"mtllib car.mtl\n", none},
        {"mtllib nowhere.mtl\n", none},
        {origins, none},
        {"o foo\nv 1 2 3\n", none},
        {"o 00\no 0100\n", none},
        {"# o 00-00-grill\no\n", none},
        {"v 1 2 3\nvt 0 0\nf 1/1 1/1 1/1\n", none},
        {"o 00-00-grill\n", "no error"},
        {"mtllib car.mtl\no 01-00\n", "no error"},
        {"o 10-00\n", "Model number 10 on line 1 of car.obj is outside 0 to 9"},
    };
    for (const Case& c : cases) {
        std::string error = "no error";
        try {
            read(c.obj);
        } catch (const ksr::Error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.message) << c.obj;
        if (c.message == none) {
            EXPECT_EQ(output, "") << c.obj;
        }
    }
}

// A number of car.obj, car.mtl or carSettings.txt that does not convert: the file as the import
// opened it, the line and its text, then the conversion's own error, reported at the conversion.
TEST_F(ObjImport, NumbersThatDoNotConvertNameTheFileTheLineAndItsText) {
    // Line 20 of car.obj is the first line after this base.
    const std::string base = "mtllib car.mtl\n" + origins +
                             "o 00-00-grill\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
    // The suffixes of the conversion errors by target type: object and material numbers convert to
    // int, face indices to uint, coordinates and setting values to double.
    const std::string toInt = " when converting from type string to type int";
    const std::string toUint = " when converting from type string to type uint";
    const std::string toDouble = " when converting from type string to type double";
    const std::string mtl = folder.path("car.mtl"), settings = folder.path("carSettings.txt");
    struct Row {
        std::string file;  // the file whose text the row gives; car.obj gets it after base
        std::string text;
        std::string message;
    };
    // A trailing \r on the settings row is left out of its quote, and a LoD corner needs its
    // normal number, so 12/2 and 12/2/ fail on the missing field.
    const Row rows[] = {
        {"car.obj", "o xx-04-roof", "car.obj line 20: \"o xx-04-roof\": Unexpected 'x'" + toInt},
        {"car.obj", "o 00-", "car.obj line 20: \"o 00-\": Unexpected end of input" + toInt},
        {"car.obj", "usemtl Material",
         "car.obj line 20: \"usemtl Material\": Unexpected 'M'" + toInt},
        {"car.obj", "v 0 abc 0", "car.obj line 20: \"v 0 abc 0\": Unexpected 'a'" + toDouble},
        {"car.obj", "vn 0 0 -",
         "car.obj line 20: \"vn 0 0 -\": Unexpected end of input" + toDouble},
        {"car.obj", "vt u 0", "car.obj line 20: \"vt u 0\": Unexpected 'u'" + toDouble},
        {"car.obj", "f 9/1/1 x/1/1 11/1/1",
         "car.obj line 20: \"f 9/1/1 x/1/1 11/1/1\": Unexpected 'x'" + toUint},
        {"car.obj", "f 9/1/1 10/1/n 11/1/1",
         "car.obj line 20: \"f 9/1/1 10/1/n 11/1/1\": Unexpected 'n'" + toUint},
        {"car.obj", "f 9/1/1 10/one/1 11/1/1\no 00-01-bonnet_l",
         "car.obj line 20: \"f 9/1/1 10/one/1 11/1/1\": Unexpected 'o'" + toUint},
        {"car.obj", "o 00-26-LoD1\nv 0 0 0\nvt 0 0\nvn 0 1 0\nf 12/2 12/2 12/2",
         "car.obj line 24: \"f 12/2 12/2 12/2\": Unexpected end of input" + toUint},
        {"car.obj", "o 00-26-LoD1\nv 0 0 0\nvt 0 0\nvn 0 1 0\nf 12/2/ 12/2/ 12/2/",
         "car.obj line 24: \"f 12/2/ 12/2/ 12/2/\": Unexpected end of input" + toUint},
        {"car.obj", "o light_origins\nv 1 2 3\nv 1 x 3\nv 1 1 1\nv 1 1 1",
         "car.obj line 22: \"v 1 x 3\": Unexpected 'x'" + toDouble},
        {"car.mtl", "newmtl 0\nmap_Kd a.png\nnewmtl Material",
         mtl + " line 3: \"newmtl Material\": Unexpected 'M'" + toInt},
        {"carSettings.txt", "0,\tx,\t1\nabc,\tx,\t1",
         settings + " line 2: \"abc,\tx,\t1\": Unexpected 'a'" + toInt},
        {"carSettings.txt", "14,\tacceleration,\tabc\r",
         settings + " line 1: \"14,\tacceleration,\tabc\": Unexpected 'a'" + toDouble},
    };
    for (const Row& row : rows) {
        // Each row rewrites both side files, so only the row's own file holds bad text and the
        // others hold their minimal valid lines.
        folder.writeText("car.mtl", row.file == "car.mtl" ? row.text + "\n" : "newmtl 0\n");
        folder.writeText("carSettings.txt",
                         row.file == "carSettings.txt" ? row.text + "\n" : "0,\tx,\t1\n");
        try {
            // The mtllib line in base makes the import read car.mtl; rows for car.obj add their
            // text after base, the others add nothing.
            read(base + (row.file == "car.obj" ? row.text + "\n" : ""));
            ADD_FAILURE() << "no error for " << row.text;
        } catch (const ksr::Error& e) {
            EXPECT_EQ(e.what(), row.message) << row.text;
            // The error must report where the conversion failed, in platform/text.cpp, rather than
            // where the import called it.
            EXPECT_TRUE(std::string(e.file()).ends_with("platform/text.cpp"))
                << row.text << ": reported at " << e.file();
        }
    }
}

// A line of millions of bytes is quoted in its error by its beginning and its length only.
struct HugeLine {
    // The row's gtest name and all that PrintTo prints.
    const char* name;
    std::string file;           // car.obj gets the text after a base whose last line is 19
    std::string before, after;  // the text around the huge run of one character
    // The byte repeated hugeLength times between before and after.
    char fill;
    std::string quote;    // what the message quotes: the line, or its field when this names one
    std::string message;  // with the quote as "Q"
};

// Printing only the name keeps gtest from writing an eight-million-byte parameter into its output.
void PrintTo(const HugeLine& row, std::ostream* out) {
    *out << row.name;
}

// Eight million bytes, far past the 120 that a quote keeps.
constexpr std::size_t hugeLength = 8000000;
const std::string toInt = " when converting from type string to type int";

const HugeLine hugeLines[] = {
    {"MaterialNumber", "car.obj", "usemtl ", "", 'x', "",
     "car.obj line 20: Q: Unexpected 'x'" + toInt},
    {"SectionNumber", "car.obj", "o 00-", "", 'y', "",
     "car.obj line 20: Q: Unexpected 'y'" + toInt},
    {"Vertex", "car.obj", "v ", "", '1', "", "Vertex on line 20 of car.obj needs 3 numbers: Q"},
    {"OriginPoint", "car.obj", "o light_origins\nv ", "", ' ', "",
     "car.obj line 21: Q: Unexpected end of input when converting from type string to type double"},
    {"FaceOfOneCorner", "car.obj", "f ", "", '9', "",
     "Face on line 20 of car.obj has fewer than three corners: Q"},
    {"Corner", "car.obj", "f 9/1/1 10/1/1 11/1/1 ", "", 'z', "corner",
     "Corner Q on line 20 of car.obj needs vertex and texture-coordinate numbers (v/vt/vn or "
     "v/vt)"},
    {"NewMaterial", "car.mtl", "newmtl ", "", '7', "",
     "MTL line 1: Q: Overflow when converting from type string to type int"},
    {"SettingOfCommas", "carSettings.txt", "", "", ',', "",
     "SETTINGS line 1: Q: Unexpected end of input" + toInt},
    {"SettingOfOneField", "carSettings.txt", "5", "\r", '\t', "",
     "Line 1 of SETTINGS needs index, name and value: Q"},
};

// The fixture gives each row the folder and the captured read of ObjImport.
class HugeLines : public ObjImport, public testing::WithParamInterface<HugeLine> {};

// The quote of a line longer than 120 bytes, written out here as the message should give it.
std::string cutQuote(const std::string& line) {
    // Keeps the first 120 bytes and appends the length: "usemtl " followed by eight million x's is
    // quoted as its first 120 bytes, then ...", then (8000007 bytes).
    return "\"" + line.substr(0, 120) + "...\" (" + std::to_string(line.size()) + " bytes)";
}

std::string replaced(std::string text, const std::string& what, const std::string& with) {
    // Replaces the first occurrence only; text without the placeholder comes back as it was.
    const auto at = text.find(what);
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

TEST_P(HugeLines, AreQuotedByTheirBeginningAndLength) {
    const HugeLine& row = GetParam();
    const std::string base = "mtllib car.mtl\n" + origins +
                             "o 00-00-grill\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
    const std::string huge(hugeLength, row.fill);
    const std::string text = row.before + huge + row.after;
    folder.writeText("car.mtl", row.file == "car.mtl" ? text + "\n" : "newmtl 0\n");
    // A settings row is written without a line end of its own, so its last line is the huge one;
    // the files the row does not name get their minimal valid text.
    folder.writeText("carSettings.txt", row.file == "carSettings.txt" ? text : "0,\tx,\t1\n");
    // The line the message quotes, without the text of the lines before it and its line end.
    const std::string line = text.substr(text.rfind('\n') + 1);
    // The Corner row quotes the huge run alone, the corner itself; other rows quote the line cut
    // at its \r, which only SettingOfOneField has.
    const std::string quote =
        cutQuote(row.quote == "corner" ? huge : line.substr(0, line.find('\r')));
    std::string expected = replaced(row.message, "Q", quote);
    expected = replaced(expected, "MTL", folder.path("car.mtl"));
    expected = replaced(expected, "SETTINGS", folder.path("carSettings.txt"));
    try {
        read(base + (row.file == "car.obj" ? text + "\n" : ""));
        ADD_FAILURE() << "no error";
    } catch (const ksr::Error& e) {
        // The message stays under 400 bytes, and only the first 400 of each side are compared, so
        // a failure never prints megabytes.
        EXPECT_LT(std::strlen(e.what()), 400u);
        EXPECT_EQ(std::string(e.what()).substr(0, 400), expected.substr(0, 400));
    }
}

// Each instance is named by its row's name field.
INSTANTIATE_TEST_SUITE_P(Cases, HugeLines, testing::ValuesIn(hugeLines),
                         [](const auto& row) { return std::string(row.param.name); });

// v//vn: Blender writes it for a mesh without texture coordinates, which a car texture needs.
TEST_F(ObjImport, CornerWithoutTextureCoordinateSaysSo) {
    const std::string base =
        origins + "o 00-00-grill\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n";
    struct Row {
        std::string face, corner;
    };
    // An empty texture field between slashes and a corner that ends after its first slash are both
    // refused, quoting the corner as written.
    const Row rows[] = {{"f 9//1 10//1 11//1", "9//1"}, {"f 9/1/1 10/ 11/1/1", "10/"}};
    for (const Row& row : rows) {
        try {
            read(base + row.face + "\n");
            ADD_FAILURE() << "no error for " << row.face;
        } catch (const ksr::Error& e) {
            EXPECT_EQ(e.what(), "Corner \"" + row.corner +
                                    "\" on line 19 of car.obj has no texture coordinate");
        }
    }
}

TEST_F(ObjImport, AMeshHoldsAtMost65535Vertices) {
    std::string obj = "o 00-00-grill\n";
    for (int i = 0; i < 65536; ++i)
        obj += "v 0 0 0\n";
    try {
        read(obj);
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_STREQ(e.what(),
                     "Vertex on line 65537 of car.obj is one more than the 65535 a mesh can hold");
    }
}

// Every line of a valid file damaged in turn: the import either works or fails with ksr::Error.
TEST_F(ObjImport, DamagedLinesGiveErrorsNotCrashes) {
    // The valid file holds each kind of line the import reads: origins, mtllib, a quad with a
    // material, a LoD object with its three sections, and a model 1 triangle of v/vt corners.
    const std::string valid = origins + "mtllib car.mtl\no 00-00-grill\n" + vertexLines(4) +
                              "vt 0 0\nvt 0.5 1\nvn 0 0 1\nusemtl 3\nf 9/1/1 10/2/1 11/1/1 12/2/1\n"
                              "o 00-26-LoD1\nv 0 0 0\nvt 0 0\nvn 0 1 0\nf 13/3/2 13/3/2 13/3/2\n"
                              "o 00-27-LoD2\no 00-28-LoD3\no 01-00\n" +
                              vertexLines(3) + "vt 0 2\nf 14/4 15/4 16/4\n";
    folder.writeText("car.mtl", "newmtl 3\nmap_Kd missing.png\n");
    const auto lines = platform::split(valid, "\n");
    // Replacements cover empty and cut-short lines, indices out of range or at the top of uint32,
    // a material past 31, the edge sections 33 and 41, corners with no vertex number, and a LoD
    // corner without its normal.
    const std::vector<std::string> replacements = {"",
                                                   "o",
                                                   "o 00",
                                                   "o 00-",
                                                   "o -",
                                                   "v",
                                                   "v 1",
                                                   "f",
                                                   "f 1",
                                                   "f 1/1/1 99/1/1 1/1/1",
                                                   "f 4294967295/1/1 1/1/1 1/1/1",
                                                   "vt 1",
                                                   "vn",
                                                   "usemtl",
                                                   "usemtl 99",
                                                   "o 09-41",
                                                   "o 00-33",
                                                   "f //1 //1 //1",
                                                   "f 13/3/ 13/3/ 13/3/",
                                                   "mtllib"};
    int failures = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> damaged;
        for (const std::string& replacement : replacements)
            damaged.push_back(replacement);
        // Besides the fixed replacements, each line is also tried cut to its first half.
        damaged.push_back(lines[i].substr(0, lines[i].size() / 2));
        for (const std::string& line : damaged) {
            std::string obj;
            for (std::size_t j = 0; j < lines.size(); ++j)
                obj += (j == i ? line : lines[j]) + "\n";
            // Any exception other than ksr::Error escapes this catch and fails the test, as does a
            // crash.
            try {
                read(obj);
            } catch (const ksr::Error&) {
                ++failures;
            }
        }
    }
    // At least one damaged file must be refused, which shows the damage reached the import's
    // checks.
    EXPECT_GT(failures, 0);
}

// The prefix ends with a slash so a file name can be appended; a bare file name gets ./ and a file
// at the root gets /.
TEST(FolderPrefix, DirectoryPartAndASlash) {
    EXPECT_EQ(CarFromObj::folderPrefixOf("output/car05/car.obj"), "output/car05/");
    EXPECT_EQ(CarFromObj::folderPrefixOf("car.obj"), "./");
    EXPECT_EQ(CarFromObj::folderPrefixOf("/car.obj"), "/");
}

}  // namespace
