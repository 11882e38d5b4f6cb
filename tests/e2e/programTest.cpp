/*
 * Helpers shared by the end-to-end tests: masking source line numbers in program output, and
 * building a test ROM whose cars, tracks and loose chain come from deterministic byte blocks.
 */
#include "e2e/programTest.h"

namespace e2e {

// Replaces the digits after each ".cpp " with N only when they run straight up to a newline:
// "a.cpp 42\n" becomes "a.cpp N\n", while "a.cpp 42 x" and digits at the very end stay unchanged.
std::string maskLineNumbers(const std::string& out) {
    std::string masked;
    std::size_t at = 0;
    while (true) {
        const std::size_t file = out.find(".cpp ", at);
        if (file == std::string::npos) break;
        std::size_t digits = file + 5, end = digits;
        while (end < out.size() && out[end] >= '0' && out[end] <= '9')
            ++end;
        masked += out.substr(at, digits - at);
        if (end > digits && end < out.size() && out[end] == '\n') {
            masked += "N";
            at = end;
        } else {
            at = digits;
        }
    }
    return masked + out.substr(at);
}

fixture::Bytes block(std::size_t size, std::uint8_t seed) {
    fixture::Bytes data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(seed + (i * 31) % 17);
    return data;
}

fixture::RomBuilder testRomBuilder(fixture::Region region) {
    fixture::RomBuilder builder(region);
    builder.setImageName("KESTRUNE E2E");
    // Each car's model and textures take the next two seeds and its palettes the value after,
    // which the next car's model reuses: 1, 2, 3 for Falcon, 3, 4, 5 for Brick, 5, 6, 7 for Comet
    // GT; tracks then take 7 to 10, sized 1000 plus their seed, so Harbour is 1007 bytes.
    std::uint8_t seed = 1;
    for (const char* name : {"Falcon", "Brick", "Comet GT"}) {
        fixture::RomCar car;
        car.name = name;
        car.modelChain = fixture::chain(block(20000, seed++));
        car.texturesChain = fixture::chain(block(3040, seed++));
        for (auto& set : car.paletteSets)
            set = fixture::Bytes(256, seed);
        builder.addCar(car);
    }
    for (const char* name : {"Harbour", "Canyon Run", "Old Town", "Glacier"}) {
        builder.addTrack({name, fixture::chain(block(1000 + seed, seed))});
        ++seed;
    }
    const auto chain = fixture::chain(block(5000, 9));
    // std::copy does not check bounds, so the image must already reach past 0x1000 plus the
    // chain's size.
    std::copy(chain.begin(), chain.end(), builder.image.begin() + 0x1000);
    return builder;
}

}  // namespace e2e
