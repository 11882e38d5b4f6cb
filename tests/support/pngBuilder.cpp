/*
 * Assembles PNG files from explicit pieces. pngChunk frames any data with its length and CRC,
 * ihdrData lays out the header fields, and pngFile puts the signature in front. filterRows applies
 * one of the five filter types to raw rows, so tests can feed the reader any of them.
 */
#include "support/pngBuilder.h"

#include <zlib.h>

#include <cstdlib>
#include <stdexcept>

namespace fixture {

Bytes pngChunk(std::string_view type, const Bytes& data) {
    Bytes out;
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0L, Z_NULL, 0);
    // The CRC skips the four length bytes and covers only type and data.
    crc = crc32(crc, out.data() + 4, static_cast<uInt>(out.size() - 4));
    appendU32(out, static_cast<std::uint32_t>(crc));
    return out;
}

Bytes ihdrData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
               std::uint8_t colourType, std::uint8_t compression, std::uint8_t filter,
               std::uint8_t interlace) {
    Bytes out;
    appendU32(out, width);
    appendU32(out, height);
    out.insert(out.end(), {bitDepth, colourType, compression, filter, interlace});
    return out;
}

Bytes pngFile(const std::vector<Bytes>& chunks) {
    Bytes out(std::begin(pngSignature), std::end(pngSignature));
    for (const auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

namespace {

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Ties go to a first, then b, as the PNG Paeth predictor requires.
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

}  // namespace

Bytes filterRows(const Bytes& rows, std::size_t rowBytes, std::uint8_t filterType) {
    if (filterType > 4) throw std::invalid_argument("no such PNG filter");
    Bytes out;
    // Each step takes one row of rowBytes bytes. Predictors read the unfiltered input rows, as PNG
    // filtering is defined.
    for (std::size_t at = 0; at < rows.size(); at += rowBytes) {
        out.push_back(filterType);
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int x = rows[at + i];
            const int a = i > 0 ? rows[at + i - 1] : 0;
            const int b = at > 0 ? rows[at - rowBytes + i] : 0;
            const int c = at > 0 && i > 0 ? rows[at - rowBytes + i - 1] : 0;
            const int predictors[5] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
            // The difference wraps modulo 256. For Average (3), a = 200 and b = 100 predict 150.
            out.push_back(static_cast<std::uint8_t>(x - predictors[filterType]));
        }
    }
    return out;
}

}  // namespace fixture
