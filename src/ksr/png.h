// The 4-bit indexed PNG pictures that carry a car's textures and palettes outside the ROM.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "ksr/car.h"
#include "ksr/zlib.h"

namespace ksr {

class Png {
public:
    Png() = delete;

    // zlib's default level: the level of every picture's image data.
    static constexpr int deflateLevel = 6;

    // A picture file larger than this is not read; a car's pictures are a few hundred bytes.
    static constexpr std::uint64_t maxFileBytes = std::uint64_t{16} << 20;
    // The most texels a picture may declare across and down: no texture the game holds comes
    // near it, and a larger one is refused before its image data is inflated.
    static constexpr std::uint32_t maxSide = 4096;

    // Texels are 4-bit palette indices, two to a byte, left texel in the high nibble, rows in
    // texture order (first row first). All fields are empty or 0 when the file was missing.
    struct Image {
        Bytes pixels;
        std::vector<Car::Colour> palette;     // 16 colours when the file has a PLTE chunk
        std::uint32_t width = 0, height = 0;  // texels, as the header gives them
    };

    // The whole PNG file (4-bit indexed, opaque palette, image flipped vertically) of height rows
    // of width / 2 bytes. Fails when width or height is above 255, when pixels is shorter than
    // the rows, or when the compressed image data exceeds 65535 bytes.
    static Bytes makePng(const Car::Palette& palette, ByteView pixels, std::uint32_t width,
                         std::uint32_t height);
    // The IDAT data of a picture (rows last to first, each after filter byte 0, deflated at
    // deflateLevel) with the CRC of its chunk: what the pictures of one texture in several
    // palettes share, so that it is compressed and checked once.
    struct ImageData {
        Bytes bytes;
        std::array<std::uint8_t, 4> crc{};  // of the chunk type "IDAT" and bytes
    };
    // makePng in two steps: the image data, compressed by deflater at deflateLevel, then the
    // file around it. Each fails as makePng does.
    static ImageData compressTexels(ByteView pixels, std::uint32_t width, std::uint32_t height,
                                    Deflater& deflater);
    static Bytes assemblePng(const Car::Palette& palette, const ImageData& imageData,
                             std::uint32_t width, std::uint32_t height);

    // Reads the PNG file at path, a regular file of at most maxFileBytes. A missing file prints a
    // warning and gives an empty Image.
    static Image readPng(const std::string& path);
    // The warning readPng prints for a missing file.
    static void warnMissingFile(const std::string& path);
    // Reads a PNG file held in memory; name stands for the file in messages. Accepts 4- and 8-bit
    // indexed images with any row filters and image data split over IDAT chunks; fails naming the
    // file when it is not such a PNG, when it declares more than maxSide texels across or down,
    // or when it ends early.
    static Image readPng(ByteView file, const std::string& name);

    // Texels already decoded from their image data. The pictures of one texture in several
    // palettes carry the same image data, so one decode serves them all.
    struct Decoded {
        std::uint32_t width = 0, height = 0;
        unsigned bitDepth = 0;
        Bytes imageData;
        Bytes pixels;
    };
    // What the pictures of one import share: the texels decoded from each distinct image data,
    // and one decompressor for them all.
    struct Decoder {
        std::vector<Decoded> decoded;
        Inflater inflater;
    };
    // readPng that takes the texels from decoder.decoded when an entry has the same size, bit
    // depth and image data, and adds an entry after a decode. Results and failures are those of
    // readPng.
    static Image readPng(ByteView file, const std::string& name, Decoder& decoder);

    // CRC-32 of PNG and zlib over bytes, continuing from crc (0 for a fresh one), most
    // significant byte first.
    static std::array<std::uint8_t, 4> chunkCrc(ByteView bytes, std::uint32_t crc = 0);
};

}  // namespace ksr
