/*
 * Writes indexed PNGs by hand. Big-endian integers and CRC-framed chunks feed indexedPng, and
 * texturePng calls it with a car texture's rows flipped. The remaining functions make seeded
 * palettes, texels and 5-5-5-1 colour values for the tests to compare against.
 */
#include "support/indexedPng.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace fixture {

namespace {

void appendU32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The CRC covers the four type bytes and the data but not the length, so type and data are joined
// first.
void appendChunk(Bytes& out, const char* type, const Bytes& data) {
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    appendU32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), typed.size())));
}

Bytes deflated(const Bytes& data) {
    // compressBound gives room for the worst case, and compress2 sets size to the bytes actually
    // written, so out is shrunk to it.
    uLongf size = compressBound(data.size());
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), data.size(), 6) != Z_OK) {
        throw std::runtime_error("compress2 failed");
    }
    out.resize(size);
    return out;
}

}  // namespace

Bytes indexedPng(std::uint32_t width, std::uint32_t height, const std::vector<Rgb>& palette,
                 const Bytes& imageRows) {
    Bytes file{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes header;
    appendU32(header, width);
    appendU32(header, height);
    // Bit depth 4 and colour type 3, then compression, filter and interlace method 0.
    header.insert(header.end(), {4, 3, 0, 0, 0});
    appendChunk(file, "IHDR", header);
    if (!palette.empty()) {
        Bytes plte;
        for (const Rgb& c : palette)
            plte.insert(plte.end(), {c.r, c.g, c.b});
        appendChunk(file, "PLTE", plte);
    }
    // Each byte holds two 4-bit texels, so an odd width loses its last column. imageRows must hold
    // height * rowBytes bytes, and nothing checks this.
    const std::size_t rowBytes = width / 2;
    Bytes raw;
    for (std::uint32_t row = 0; row < height; ++row) {
        // Filter type 0 (None) comes before every row.
        raw.push_back(0);
        const auto start = imageRows.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
        raw.insert(raw.end(), start, start + static_cast<std::ptrdiff_t>(rowBytes));
    }
    appendChunk(file, "IDAT", deflated(raw));
    appendChunk(file, "IEND", {});
    return file;
}

Bytes texturePng(const Bytes& texture, const std::vector<Rgb>& palette) {
    Bytes rows;
    // Row 37 of the texture, bytes 1480 to 1519, becomes the image's top row.
    for (int row = 37; row >= 0; --row) {
        const auto start = texture.begin() + row * 40;
        rows.insert(rows.end(), start, start + 40);
    }
    return indexedPng(80, 38, palette, rows);
}

std::vector<Rgb> testPalette(int seed) {
    std::vector<Rgb> palette;
    for (int i = 0; i < 16; ++i) {
        // Example for seed 1, i 2: red (5 + 2) % 32 * 8 = 56, green (3 + 4) * 8 = 56, blue (1 +
        // 14) * 8 = 120.
        palette.push_back({static_cast<std::uint8_t>(((seed * 5 + i) % 32) * 8),
                           static_cast<std::uint8_t>(((seed * 3 + 2 * i) % 32) * 8),
                           static_cast<std::uint8_t>(((seed + 7 * i) % 32) * 8)});
    }
    return palette;
}

std::uint16_t colourValue(Rgb rgb) {
    // Red goes in bits 11 to 15, green in 6 to 10 and blue in 1 to 5, with bit 0 set for opaque;
    // the low 3 bits of each channel are dropped.
    return static_cast<std::uint16_t>(((rgb.r >> 3) << 11) | ((rgb.g >> 3) << 6) |
                                      ((rgb.b >> 3) << 1) | 1);
}

Bytes reversedPalettePng(const Bytes& texture, const std::vector<Rgb>& palette) {
    Bytes remapped = texture;
    for (auto& texels : remapped)
        texels = static_cast<std::uint8_t>(0xFF - texels);  // both nibbles i become 15 - i
    return texturePng(remapped, std::vector<Rgb>(palette.rbegin(), palette.rend()));
}

Rgb rgbOf(std::uint16_t colour) {
    // Undoes colourValue exactly for channels that are multiples of 8; bit 0 is ignored.
    return {static_cast<std::uint8_t>(((colour >> 11) & 31) << 3),
            static_cast<std::uint8_t>(((colour >> 6) & 31) << 3),
            static_cast<std::uint8_t>(((colour >> 1) & 31) << 3)};
}

Bytes testTexture(int seed) {
    Bytes texture(1520);
    for (std::size_t i = 0; i < texture.size(); ++i)
        texture[i] =
            static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed) * 13) & 0xFF);
    return texture;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // The stream state is tested after the write, so a failure to open and a failed write both
    // throw.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace fixture
