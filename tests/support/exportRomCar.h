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

// carSettings.txt: setting i of the fixture car is 1.5 i - 3.
inline const char* exportedSettings =
    "0,\tfrontWheelsForwardsBackwardsOffset,\t-3\n"
    "1,\trearWheelsForwardsBackwardsOffset,\t-1.5\n"
    "2,\tfrontWheelsLeftRightOffset,\t0\n"
    "3,\trearWheelsLeftRightOffset,\t1.5\n"
    "4,\tfrontWheelsVerticalOffset,\t3\n"
    "5,\trearWheelsVerticalOffset,\t4.5\n"
    "6,\tunknown6,\t6\n"
    "7,\tunknown7,\t7.5\n"
    "8,\tunknown8,\t9\n"
    "9,\tunknown9,\t10.5\n"
    "10,\tkilograms,\t12\n"
    "11,\tunknown11,\t13.5\n"
    "12,\tunknown12,\t15\n"
    "13,\tunknown13,\t16.5\n"
    "14,\tacceleration,\t18\n"
    "15,\tunknown15,\t19.5\n"
    "16,\tunknown16,\t21\n"
    "17,\tunknown17,\t22.5\n"
    "18,\tunknown18,\t24\n"
    "19,\tunknown19,\t25.5\n"
    "20,\tunknown20,\t27\n"
    "21,\tunknown21,\t28.5\n"
    "22,\tunknown22,\t30\n"
    "23,\tgear1Ratio,\t31.5\n"
    "24,\tgear2Ratio,\t33\n"
    "25,\tgear3Ratio,\t34.5\n"
    "26,\tgear4Ratio,\t36\n"
    "27,\tgear5Ratio,\t37.5\n"
    "28,\tgear6Ratio,\t39\n"
    "29,\tgear7Ratio,\t40.5\n"
    "30,\tunknown30,\t42\n"
    "31,\tunknown31,\t43.5\n"
    "32,\tunknown32,\t45\n"
    "33,\tunknown33,\t46.5\n"
    "34,\tunknown34,\t48\n"
    "35,\tunknown35,\t49.5\n"
    "36,\tunknown36,\t51\n"
    "37,\tunknown37,\t52.5\n"
    "38,\tunknown38,\t54\n"
    "39,\tunknown39,\t55.5\n";

}  // namespace fixture
