// Plain reads for the benchmarks' floors and checks: files and PNG image data read with the C
// library and the format alone, never with the code under test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include "base/bytes.h"
#include "support/romBuilder.h"

namespace bench {

// A whole file; empty when it cannot be opened.
inline ksr::Bytes readBytes(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ksr::Bytes bytes;
    if (!file) return bytes;
    std::uint8_t buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

// The joined IDAT data of a PNG file, walked by the format.
inline ksr::Bytes idatOf(const ksr::Bytes& png) {
    ksr::Bytes data;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = fixture::getU32(png, at);
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT")
            data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    return data;
}

}  // namespace bench
