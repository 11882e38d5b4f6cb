// Indexed-colour PNG files built byte by byte with zlib, for the import tests. Independent of the
// program's own PNG code, so a fault there cannot hide in the fixture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
};

// A PNG of colour type 3, bit depth 4, no filter; imageRows holds the rows top to bottom,
// width / 2 bytes each. An empty palette leaves out the PLTE chunk.
Bytes indexedPng(std::uint32_t width, std::uint32_t height, const std::vector<Rgb>& palette,
                 const Bytes& imageRows);

// A car texture (80 x 38 texels, rows from the texture's first) as the PNG the export writes:
// the texture's last row is the image's top row.
Bytes texturePng(const Bytes& texture, const std::vector<Rgb>& palette);

// The same picture to the eye as texturePng(texture, palette) for a palette of 16 colours, saved
// as an editor that reorders palettes saves it: the palette reversed, every texel remapped to it.
Bytes reversedPalettePng(const Bytes& texture, const std::vector<Rgb>& palette);

// 16 colours derived from seed, each channel a multiple of 8 so it survives 5-bit storage.
std::vector<Rgb> testPalette(int seed);
// The RGBA 5-5-5-1 value an opaque palette entry reads back as.
std::uint16_t colourValue(Rgb rgb);
// An RGBA 5-5-5-1 value's colour, each channel's 5 bits at the top of its byte.
Rgb rgbOf(std::uint16_t colour);
// 1520 bytes of texels derived from seed.
Bytes testTexture(int seed);

void writeBytes(const std::string& path, const Bytes& bytes);

}  // namespace fixture
