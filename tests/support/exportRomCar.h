// The typical game car of the car block fixtures, given the texture slots of a whole car, and
// the car folder that its export must give, worked out by hand from the fixture's values.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "support/carBlocks.h"

namespace fixture {

// printf's %g, as the car folder writes numbers.
inline std::string g(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// The typical game car with 34 texture slots: slots 0 to 5 as before, 18 (the wheel's) showing
// texture 3, wheel slots 30 and 31 showing textures 4 and 0, the rest the 8-byte texture 1.
inline GameCar exportedGameCar() {
    GameCar car = typicalGameCar();
    car.slots.resize(34, 1);
    car.slots[18] = 3;
    car.slots[30] = 4;
    car.slots[31] = 0;
    return car;
}

// Picture name -> texture index and palette number, the same in every paint set.
inline const std::map<std::string, std::pair<int, int>> exportedPictures = {
    {"tex00_pal00", {0, 0}},  // slot 0
    {"wheel_0", {0, 2}},      // slot 31: texture 0 comes before texture 4
    {"tex02_pal00", {2, 0}},  // slot 1
    {"tex03_pal01", {3, 1}},  // slot 3
    {"tex03_pal02", {3, 2}},  // slot 18
    {"tex04_pal00", {4, 0}},  // slot 4
    {"tex04_pal01", {4, 1}},  // slot 5
    {"wheel_1", {4, 2}},      // slot 30
};

inline std::string exportedObj() {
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

inline const char* exportedMtl =
    "newmtl 0\nillum 1\nmap_Kd set0_tex00_pal00.png\n"
    "newmtl 2\nillum 1\nmap_Kd set0_tex02_pal00.png\n"
    "newmtl 3\nillum 1\nmap_Kd set0_tex03_pal01.png\n"
    "newmtl 4\nillum 1\nmap_Kd set0_tex04_pal00.png\n";

}  // namespace fixture
