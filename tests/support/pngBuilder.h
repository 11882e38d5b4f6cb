// Builds PNG files chunk by chunk from the format, for tests of the PNG reader.
// Independent of the program's code, so a fault of the reader cannot hide in its fixtures.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "support/romBuilder.h"

namespace fixture {

inline constexpr std::uint8_t pngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// One chunk: length, type, data and its CRC-32 over type and data.
Bytes pngChunk(std::string_view type, const Bytes& data);
// The 13 data bytes of an IHDR chunk.
Bytes ihdrData(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth = 4,
               std::uint8_t colourType = 3, std::uint8_t compression = 0, std::uint8_t filter = 0,
               std::uint8_t interlace = 0);
// The signature followed by the chunks.
Bytes pngFile(const std::vector<Bytes>& chunks);
// Rows of rowBytes bytes, each filtered with filterType (0 None ... 4 Paeth, one byte per pixel)
// and preceded by its filter-type byte, as the image data holds them before compression.
Bytes filterRows(const Bytes& rows, std::size_t rowBytes, std::uint8_t filterType);

}  // namespace fixture
