// PNG pictures of car textures: 4-bit indexed images with a palette of 16 colours.
#pragma once

#include <string>
#include <vector>

#include "ksr/car.h"

namespace ksr {

class Png {
public:
    struct Image {
        Bytes pixels;
        std::vector<Car::Colour> palette;
    };
    // A missing file prints "Warning: Failed to find file <path>" and returns an empty Image.
    static Image readPng(const std::string& path);
};

}  // namespace ksr
