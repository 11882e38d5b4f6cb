// Writes a synthetic sample ROM for users and tests who have no game ROM.
#include <cstdio>
#include <fstream>

#include "sampleRom.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeSampleRom OUTPUT.z64\n");
        return 2;
    }
    const auto image = sample::image();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()),
              static_cast<std::streamsize>(image.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
