// A small hand-made decoded car for the export tests, and what its car folder must hold. Every
// expectation is worked out by hand from the values below, never by the exporter.
#pragma once

#include <map>
#include <string>

#include "ksr/car.h"

namespace fixture {

inline constexpr std::uint16_t triangle = 0xFFFF;

// Bytes of texture t: distinct for every texture and every row.
inline ksr::Bytes exportTexture(std::size_t t) {
    ksr::Bytes texture(ksr::textureBytes);
    for (std::size_t i = 0; i < texture.size(); ++i)
        texture[i] = (t * 37 + i * 11 + i / 40) & 0xFF;
    return texture;
}

// Colour i of palette p of paint set s: red s * 8 + p, green i, blue 31 - i, alpha bit clear for
// odd i (the export writes every entry opaque).
inline std::uint16_t exportColour(int s, int p, int i) {
    return static_cast<std::uint16_t>(((s * 8 + p) << 11) | (i << 6) | ((31 - i) << 1) |
                                      (i % 2 == 0));
}

inline ksr::Car::Polygon polygon(std::array<std::uint16_t, 4> vertices,
                                 std::array<glm::i8vec2, 4> uv,
                                 std::array<std::uint16_t, 4> normals) {
    return {vertices, uv, normals};
}

// Model 0: sections 1 (bonnet_l: a quad and a triangle) and 4 (roof), the others empty;
// model 1 without normals; model 2 with normals, section 1 only. Texture slots: see
// exportPictures.
inline ksr::Car exportCar() {
    ksr::Car car;
    car.wheelOrigins = {glm::vec3{1.5f, 2, 3}, {-1.5f, 2, 3}, {1.5f, 2, -3}, {-1.5f, 2, -3}};
    car.lightOrigins = {glm::vec3{0.25f, 1, 4}, {-0.25f, 1, 4}, {0.25f, 1, -4}, {-0.25f, 1, -4}};
    for (int i = 0; i < ksr::settingsCount; ++i)
        car.settings[i] = 0.5f * i;
    car.settings[10] = 1234567.0f;
    car.settings[39] = 0.00001f;

    ksr::Car::Model& body = car.models[0];
    // Vertex 3 repeats vertex 0 and normal 2 repeats normal 0.
    body.vertices = {{384, 0, -256}, {0, 256, 0}, {-1, 0, 0}, {384, 0, -256}, {256, 256, 256}};
    body.normals = {{127, 0, 0}, {0, -64, 0}, {127, 0, 0}};
    body.sections.resize(5);
    body.sections[1].polygons = {
        polygon({0, 1, 2, 3}, {glm::i8vec2{1, 0}, {0, 38}, {1, 0}, {40, 19}}, {0, 1, 2, 0}),
        // The fourth corner of a triangle holds values that must not appear anywhere.
        polygon({4, 1, 0, triangle}, {glm::i8vec2{2, 0}, {0, 38}, {1, 0}, {99, 99}}, {1, 0, 0, 7}),
    };
    body.sections[4].polygons = {polygon({0, 4, 1, 2}, {}, {0, 0, 0, 0})};

    ksr::Car::Model& model1 = car.models[1];
    model1.vertices = {{0, 0, 512}, {256, 0, 0}, {0, -256, 0}};
    model1.sections.resize(1);
    model1.sections[0].polygons = {
        polygon({0, 1, 2, triangle}, {glm::i8vec2{80, 0}, {0, -38}, {80, 0}, {}}, {})};

    ksr::Car::Model& model2 = car.models[2];
    model2.vertices = {{0, 0, 0}};
    model2.normals = {{0, 0, 127}};
    model2.sections.resize(2);
    model2.sections[1].polygons = {polygon({0, 0, 0, 0}, {}, {0, 0, 0, 0})};

    // Textures 0 and 2 to 7 and 100 are exported; texture 1 is too small; 8 to 99 are empty.
    car.textures.resize(101);
    for (std::size_t t : {0, 2, 3, 4, 5, 6, 7, 100})
        car.textures[t] = exportTexture(t);
    car.textures[1] = ksr::Bytes(100, 0x11);
    car.textureSlots.assign(34, 1);
    car.textureSlots[0] = 0;
    car.textureSlots[2] = 0;
    car.textureSlots[3] = 6;
    car.textureSlots[4] = 0;
    car.textureSlots[5] = 100;
    car.textureSlots[14] = 0;
    car.textureSlots[18] = 3;
    car.textureSlots[19] = 2;
    car.textureSlots[21] = 4;
    car.textureSlots[30] = 7;
    car.textureSlots[31] = 5;
    car.textureSlots[32] = 0;

    for (int s = 0; s < 3; ++s) {
        for (int p = 0; p < 8; ++p) {
            for (int i = 0; i < 16; ++i)
                car.palettes[s][p][i].value = exportColour(s, p, i);
        }
    }
    return car;
}

struct Picture {
    std::size_t texture;
    int palette;
};

// The pictures of one paint set, by file name: wheels numbered by texture index, then slot.
inline std::map<std::string, Picture> exportPictures(int s) {
    const std::string set = "set" + std::to_string(s) + "_";
    return {
        {set + "tex00_pal00.png", {0, 0}},    {set + "tex00_pal01.png", {0, 1}},  // slot 14
        {set + "wheel_0.png", {0, 2}},                                            // slot 32
        {set + "tex02_pal04.png", {2, 4}},    {set + "tex02_pal05.png", {2, 5}},  // slot 19
        {set + "tex03_pal02.png", {3, 2}},                                        // slot 18
        {set + "tex04_pal06.png", {4, 6}},    {set + "tex04_pal07.png", {4, 7}},  // slot 21
        {set + "wheel_1.png", {5, 2}},                                            // slot 31
        {set + "tex06_pal01.png", {6, 1}},                                        // slot 3
        {set + "wheel_2.png", {7, 2}},                                            // slot 30
        {set + "tex100_pal01.png", {100, 1}},                                     // slot 5
    };
}

inline const char* exportMtl =
    "newmtl 0\nillum 1\nmap_Kd set0_tex00_pal00.png\n"
    "newmtl 2\nillum 1\nmap_Kd set0_tex02_pal04.png\n"
    "newmtl 3\nillum 1\nmap_Kd set0_tex03_pal02.png\n"
    "newmtl 4\nillum 1\nmap_Kd set0_tex04_pal06.png\n"
    "newmtl 6\nillum 1\nmap_Kd set0_tex06_pal01.png\n"
    "newmtl 100\nillum 1\nmap_Kd set0_tex100_pal01.png\n";

// carSettings.txt: setting i is 0.5 i, but 10 (1234567, six digits) and 39 (0.00001, in
// exponent form below 0.0001).
inline const char* exportSettings =
    "0,\tfrontWheelsForwardsBackwardsOffset,\t0\n"
    "1,\trearWheelsForwardsBackwardsOffset,\t0.5\n"
    "2,\tfrontWheelsLeftRightOffset,\t1\n"
    "3,\trearWheelsLeftRightOffset,\t1.5\n"
    "4,\tfrontWheelsVerticalOffset,\t2\n"
    "5,\trearWheelsVerticalOffset,\t2.5\n"
    "6,\tunknown6,\t3\n"
    "7,\tunknown7,\t3.5\n"
    "8,\tunknown8,\t4\n"
    "9,\tunknown9,\t4.5\n"
    "10,\tkilograms,\t1.23457e+06\n"
    "11,\tunknown11,\t5.5\n"
    "12,\tunknown12,\t6\n"
    "13,\tunknown13,\t6.5\n"
    "14,\tacceleration,\t7\n"
    "15,\tunknown15,\t7.5\n"
    "16,\tunknown16,\t8\n"
    "17,\tunknown17,\t8.5\n"
    "18,\tunknown18,\t9\n"
    "19,\tunknown19,\t9.5\n"
    "20,\tunknown20,\t10\n"
    "21,\tunknown21,\t10.5\n"
    "22,\tunknown22,\t11\n"
    "23,\tgear1Ratio,\t11.5\n"
    "24,\tgear2Ratio,\t12\n"
    "25,\tgear3Ratio,\t12.5\n"
    "26,\tgear4Ratio,\t13\n"
    "27,\tgear5Ratio,\t13.5\n"
    "28,\tgear6Ratio,\t14\n"
    "29,\tgear7Ratio,\t14.5\n"
    "30,\tunknown30,\t15\n"
    "31,\tunknown31,\t15.5\n"
    "32,\tunknown32,\t16\n"
    "33,\tunknown33,\t16.5\n"
    "34,\tunknown34,\t17\n"
    "35,\tunknown35,\t17.5\n"
    "36,\tunknown36,\t18\n"
    "37,\tunknown37,\t18.5\n"
    "38,\tunknown38,\t19\n"
    "39,\tunknown39,\t1e-05\n";

inline const char* exportObj =
    "mtllib car.mtl\n"
    "o wheel_origins\n"
    "v 1.5 2 3\nv -1.5 2 3\nv 1.5 2 -3\nv -1.5 2 -3\n"
    "l 1 2 3 4 1\n"
    "o light_origins\n"
    "v 0.25 1 4\nv -0.25 1 4\nv 0.25 1 -4\nv -0.25 1 -4\n"
    "l 5 6 7 8 5\n"
    "o 00-01-bonnet_l\n"
    "usemtl 1\n"
    "v 1.5 0 -1\nv 0 1 0\nv -0.00390625 0 0\nv 1 1 1\n"
    "vt 0.0125 0\nvt 0 1\nvt 0.5 0.5\nvt 0.025 0\n"
    "vn 1 0 0\nvn 0 -0.503937 0\n"
    "f 9/1/1 10/2/2 11/1/1 9/3/1\n"
    "f 12/4/2 10/2/1 9/1/1\n"
    "o 00-04-roof\n"
    "usemtl 0\n"
    "v 1.5 0 -1\nv 1 1 1\nv 0 1 0\nv -0.00390625 0 0\n"
    "vt 0 0\n"
    "vn 1 0 0\n"
    "f 13/5/3 14/5/3 15/5/3 16/5/3\n"
    "o 01-00\n"
    "usemtl 3\n"
    "v 0 0 2\nv 1 0 0\nv 0 -1 0\n"
    "vt 1 0\nvt 0 -1\n"
    "f 17/6 18/7 19/6\n"
    "o 02-01\n"
    "usemtl 14\n"
    "v 0 0 0\n"
    "vt 0 0\n"
    "vn 0 0 1\n"
    "f 20/8/4 20/8/4 20/8/4 20/8/4\n";

// What the export holds: shapes (2 origin objects and 4 groups), "v", "vt", "vn" and "f" lines.
inline constexpr int exportGroups = 4, exportVertices = 20, exportUvs = 8, exportNormals = 4,
                     exportFaces = 5;

}  // namespace fixture
