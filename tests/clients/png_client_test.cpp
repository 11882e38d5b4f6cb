// The PNG reader against files libpng writes, with every filter, both bit depths, small and
// large palettes, with and without tRNS, and image data split over many IDAT chunks.
#include <png.h>
#include <zlib.h>

#include <set>

#include <gtest/gtest.h>

#include "clients/libpng.h"
#include "ksr/png.h"

namespace {

using client::Bytes;

// One file for libpng to write. filters is a libpng filter mask, alpha the tRNS entries, and
// idatBytes libpng's compression buffer. Width and height default to a car texture's 80 x 38.
struct Case {
    const char* name;
    int filters;
    int bitDepth;
    int paletteEntries;
    Bytes alpha;
    std::size_t idatBytes;
    std::uint32_t width = 80, height = 38;
};

// Names the case in test reports instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Indices that change from texel to texel and row to row, so every filter predicts something.
client::IndexedImage imageFor(const Case& c) {
    client::IndexedImage image;
    image.width = c.width;
    image.height = c.height;
    image.bitDepth = c.bitDepth;
    for (int i = 0; i < c.paletteEntries; ++i) {
        // Entry 2, for example, is (26, 65, 249); the products are cut to 8 bits by the cast.
        image.palette.push_back({static_cast<std::uint8_t>(i * 13),
                                 static_cast<std::uint8_t>(i * 29 + 7),
                                 static_cast<std::uint8_t>(255 - i * 3)});
    }
    image.alpha = c.alpha;
    // A 4-bit row can hold only 16 indices, so larger palettes are cut to 16. The 8-bit cases use
    // every entry, which reaches indices up to 255.
    const int indices = c.bitDepth == 4 ? std::min(c.paletteEntries, 16) : c.paletteEntries;
    std::vector<int> texels(c.width * c.height);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = (i * i / 7 + i / c.width * 3) % indices;
    for (std::uint32_t r = 0; r < c.height; ++r) {
        for (std::uint32_t x = 0; x < c.width; ++x) {
            const int index = texels[r * c.width + x];
            if (c.bitDepth == 8) {
                image.rows.push_back(static_cast<std::uint8_t>(index));
            } else if (x % 2 == 0) {
                image.rows.push_back(static_cast<std::uint8_t>(index << 4));
            } else {
                image.rows.back() |= static_cast<std::uint8_t>(index);
            }
        }
    }
    return image;
}

// What the reader must give: rows in texture order (last image row first), 4-bit indices.
Bytes expectedPixels(const client::IndexedImage& image) {
    const std::size_t rowBytes = image.rows.size() / image.height;
    Bytes pixels;
    // r-- > 0 walks from height - 1 down to 0 without the unsigned index wrapping.
    for (std::size_t r = image.height; r-- > 0;) {
        const std::uint8_t* row = image.rows.data() + r * rowBytes;
        if (image.bitDepth == 4) {
            pixels.insert(pixels.end(), row, row + rowBytes);
            continue;
        }
        for (std::size_t x = 0; x < image.width; x += 2) {
            // The reader must keep only the low four bits of each 8-bit index: indices 0x23 and
            // 0x4A pack to 0x3A.
            pixels.push_back(static_cast<std::uint8_t>(((row[x] & 0xF) << 4) | (row[x + 1] & 0xF)));
        }
    }
    return pixels;
}

std::vector<std::uint16_t> expectedColours(const client::IndexedImage& image) {
    std::vector<std::uint16_t> colours;
    // Always 16 colours, with missing entries black. Each colour packs into 5:5:5:1, red in bits
    // 15-11, green 10-6, blue 5-1 and opacity in bit 0, so opaque white is 0xFFFF. Only an alpha
    // of exactly 0 clears bit 0, and entries past the tRNS list count as opaque.
    for (std::size_t i = 0; i < 16; ++i) {
        const client::PaletteEntry e =
            i < image.palette.size() ? image.palette[i] : client::PaletteEntry{0, 0, 0};
        const bool opaque = i >= image.alpha.size() || image.alpha[i] != 0;
        colours.push_back(static_cast<std::uint16_t>(((e.red >> 3) << 11) | ((e.green >> 3) << 6) |
                                                     ((e.blue >> 3) << 1) | (opaque ? 1 : 0)));
    }
    return colours;
}

struct ChunkStats {
    int idatChunks = 0;
    std::set<int> filterTypes;  // of the rows as stored
};

ChunkStats statsOf(const Bytes& file, std::size_t rowBytes, std::uint32_t height) {
    ChunkStats stats;
    Bytes imageData;
    // Chunks start after the 8-byte signature. Each one is 4 bytes of length, 4 of type, its data
    // and a 4-byte CRC, hence the step of length + 12.
    for (std::size_t at = 8; at + 8 <= file.size();) {
        const std::uint32_t length =
            (file[at] << 24) | (file[at + 1] << 16) | (file[at + 2] << 8) | file[at + 3];
        if (std::equal(file.begin() + at + 4, file.begin() + at + 8, "IDAT")) {
            ++stats.idatChunks;
            imageData.insert(imageData.end(), file.begin() + at + 8,
                             file.begin() + at + 8 + length);
        }
        at += length + 12;
    }
    // Stored rows are each preceded by one filter-type byte, so the inflated data is (rowBytes +
    // 1) * height bytes.
    Bytes rows((rowBytes + 1) * height);
    uLongf size = rows.size();
    EXPECT_EQ(uncompress(rows.data(), &size, imageData.data(), imageData.size()), Z_OK);
    for (std::uint32_t r = 0; r < height; ++r)
        stats.filterTypes.insert(rows[r * (rowBytes + 1)]);
    return stats;
}

// Maps a single libpng filter flag to the filter-type byte PNG stores, 1 to 4. PNG_FILTER_NONE and
// any other mask give 0.
int filterTypeOf(int filterFlag) {
    switch (filterFlag) {
        case PNG_FILTER_SUB:
            return 1;
        case PNG_FILTER_UP:
            return 2;
        case PNG_FILTER_AVG:
            return 3;
        case PNG_FILTER_PAETH:
            return 4;
        default:
            return 0;
    }
}

class LibpngFiles : public testing::TestWithParam<Case> {};

TEST_P(LibpngFiles, ReadToTheSameTexelsAndPalette) {
    const Case& c = GetParam();
    const client::IndexedImage image = imageFor(c);
    const Bytes file = client::encode(image, {c.filters, c.idatBytes});
    const ChunkStats stats = statsOf(file, image.rows.size() / image.height, image.height);
    if (c.idatBytes < 256) {
        // The cases with a buffer under 256 bytes use 64, 100 and 50, and each must give at least
        // two IDAT chunks.
        EXPECT_GE(stats.idatChunks, 2) << "the image data should be split";
    }
    if (c.filters != PNG_ALL_FILTERS) {
        // The chosen filter only has to appear among the stored rows; other rows may carry other
        // types.
        EXPECT_TRUE(stats.filterTypes.contains(filterTypeOf(c.filters)));
    }

    const ksr::Png::Image read = ksr::Png::readPng(file, c.name);
    EXPECT_EQ(read.pixels, expectedPixels(image));
    std::vector<std::uint16_t> colours;
    for (auto colour : read.palette)
        colours.push_back(colour.value);
    EXPECT_EQ(colours, expectedColours(image));
}

INSTANTIATE_TEST_SUITE_P(
    Filters, LibpngFiles,
    testing::Values(Case{"none4", PNG_FILTER_NONE, 4, 16, {}, 8192},
                    Case{"sub4", PNG_FILTER_SUB, 4, 16, {}, 8192},
                    Case{"up4", PNG_FILTER_UP, 4, 16, {}, 8192},
                    Case{"average4", PNG_FILTER_AVG, 4, 16, {}, 8192},
                    Case{"paeth4", PNG_FILTER_PAETH, 4, 16, {}, 8192},
                    Case{"all4split", PNG_ALL_FILTERS, 4, 16, {0, 128, 0, 255, 1}, 64},
                    Case{"sub8", PNG_FILTER_SUB, 8, 256, {}, 8192},
                    Case{"paeth8trns", PNG_FILTER_PAETH, 8, 256, {255, 0, 7}, 8192},
                    Case{"up8small", PNG_FILTER_UP, 8, 4, {}, 100},
                    Case{"average4small", PNG_FILTER_AVG, 4, 4, {0, 0}, 50},
                    Case{"all8small", PNG_ALL_FILTERS, 8, 256, {}, 8192, 6, 3}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
