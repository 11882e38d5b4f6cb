// libpng as a reference client: decodes and encodes indexed PNGs in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace client {

using Bytes = std::vector<std::uint8_t>;

struct PaletteEntry {
    std::uint8_t red, green, blue;
    bool operator==(const PaletteEntry&) const = default;
};

struct IndexedImage {
    std::uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    std::vector<PaletteEntry> palette;
    Bytes alpha;  // tRNS entries; empty when the file has none
    Bytes rows;   // the image rows as stored, top row first, packed as the bit depth says
};

// Decodes with libpng; throws std::runtime_error with libpng's message when it refuses the file.
IndexedImage decode(const Bytes& file);

struct EncodeOptions {
    int filters;                   // PNG_FILTER_NONE ... PNG_ALL_FILTERS
    std::size_t idatBytes = 8192;  // libpng's buffer, so the largest IDAT chunk
};

// Encodes with libpng (image rows top row first, packed as the bit depth says).
Bytes encode(const IndexedImage& image, const EncodeOptions& options);

}  // namespace client
