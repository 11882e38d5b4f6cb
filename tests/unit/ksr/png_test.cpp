/*
 * Tests ksr::Png's writer and reader. makePng output is checked byte for byte at fixed offsets,
 * its CRCs are compared with zlib's, and its image data is inflated back. The reader is fed files
 * made by the fixture helpers, not by Png. These include damaged headers, split IDAT chunks, all
 * five row filters, 8-bit indices, PLTE and tRNS variants, truncated files and oversized
 * declarations. Failures are compared as full message text through errorOf, which gives "no error"
 * when nothing throws. In every case, the first image row is the texture's last row. A shared
 * Decoder must give the same answers as a fresh read.
 */
#include "ksr/png.h"

#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/errorOf.h"
#include "support/pngBuilder.h"
#include "support/romBuilder.h"

namespace {

using ksr::Bytes;
using ksr::Car;
using ksr::Png;

// Entry i gets red i, green 31 - i, blue i and the low bit set, so a swapped channel or entry
// shows. For example, i = 2 gives 0x1000 | 0x0740 | 0x0004 | 1 = 0x1745.
Car::Palette distinctPalette() {
    Car::Palette palette;
    for (int i = 0; i < 16; ++i) {
        palette[i].value = static_cast<std::uint16_t>((i << 11) | ((31 - i) << 6) | (i << 1) | 1);
    }
    return palette;
}

// Every row differs from the others, so a flip or a shifted row shows.
Bytes distinctTexels(std::size_t rowBytes, std::size_t rows) {
    // Each byte is (r * 7 + i * 3) & 0xFF. For example, row 1, byte 2 holds 13.
    Bytes texels(rowBytes * rows);
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t i = 0; i < rowBytes; ++i)
            texels[r * rowBytes + i] = (r * 7 + i * 3) & 0xFF;
    }
    return texels;
}

Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t size) {
    // offset + size must not exceed bytes.size().
    return Bytes(bytes.begin() + offset, bytes.begin() + offset + size);
}

Bytes text(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

Bytes inflated(const Bytes& stream, std::size_t size) {
    // The 16 spare bytes let a stream that inflates slightly longer than expected still succeed,
    // so the caller's size check reports it instead of a zlib buffer error.
    Bytes out(size + 16);
    uLongf got = out.size();
    EXPECT_EQ(uncompress(out.data(), &got, stream.data(), stream.size()), Z_OK);
    out.resize(got);
    return out;
}

using fixture::errorOf;

// A valid 4-bit file of the given rows (texture order), built without the code under test.
Bytes handMadePng(const Bytes& texels, std::uint32_t width, std::uint32_t height,
                  std::vector<Bytes> extraChunksBeforeIdat = {}) {
    // Two 4-bit indices share a byte, so callers pass even widths.
    const std::size_t rowBytes = width / 2;
    Bytes rows;
    // Rows are copied from the last texture row down to row 0, because the file's first row is the
    // texture's last.
    for (std::size_t r = height; r-- > 0;) {
        rows.insert(rows.end(), texels.begin() + r * rowBytes, texels.begin() + (r + 1) * rowBytes);
    }
    // Extra chunks go between IHDR and IDAT, where PLTE and tRNS belong.
    std::vector<Bytes> chunks = {fixture::pngChunk("IHDR", fixture::ihdrData(width, height))};
    for (auto& c : extraChunksBeforeIdat)
        chunks.push_back(c);
    chunks.push_back(
        fixture::pngChunk("IDAT", fixture::zlibStream(fixture::filterRows(rows, rowBytes, 0))));
    chunks.push_back(fixture::pngChunk("IEND", {}));
    return fixture::pngFile(chunks);
}

// The layout is as follows. The 8-byte signature comes first. IHDR takes 25 bytes from offset 8.
// PLTE takes 60 bytes from 33, with 48 bytes of data for 16 entries of 3. tRNS takes 28 bytes from
// 93. IDAT's length is at 121, its type at 125 and its n bytes of data at 129. tEXt takes 42 bytes
// from 133 + n, and IEND takes 12 bytes from 175 + n. That makes 187 + n bytes in all.
TEST(PngWriter, WritesTheChunksOfAn80By38Texture) {
    const Bytes file = Png::makePng(distinctPalette(), distinctTexels(40, 38), 80, 38);
    const std::uint32_t n = fixture::getU32(file, 121);
    ASSERT_EQ(file.size(), 187 + n);
    EXPECT_EQ(slice(file, 0, 8),
              Bytes(std::begin(fixture::pngSignature), std::end(fixture::pngSignature)));
    // The IHDR data gives width 0x50 = 80, height 0x26 = 38, bit depth 4 and colour type 3
    // (indexed). Compression, filter and interlace are all zero, and the chunk's CRC follows.
    EXPECT_EQ(slice(file, 8, 25),
              (Bytes{0, 0, 0,    0x0D, 'I', 'H', 'D', 'R', 0,    0,    0,    0x50, 0,
                     0, 0, 0x26, 4,    3,   0,   0,   0,   0xA1, 0x44, 0x01, 0x42}));
    EXPECT_EQ(slice(file, 33, 8), (Bytes{0, 0, 0, 0x30, 'P', 'L', 'T', 'E'}));
    Bytes trns{0, 0, 0, 0x10, 't', 'R', 'N', 'S'};
    // Alpha is 0xFF for all 16 entries, so every entry is written as opaque.
    trns.insert(trns.end(), 16, 0xFF);
    trns.insert(trns.end(), {0xCD, 0x21, 0xB2, 0x94});
    EXPECT_EQ(slice(file, 93, 28), trns);
    EXPECT_EQ(slice(file, 125, 4), text("IDAT"));
    // Only the start of the tEXt chunk is checked: its length and the keyword "author" with its
    // terminating NUL.
    EXPECT_EQ(slice(file, 133 + n, 15),
              (Bytes{0, 0, 0, 0x1E, 't', 'E', 'X', 't', 'a', 'u', 't', 'h', 'o', 'r', 0}));
    EXPECT_EQ(slice(file, 175 + n, 12),
              (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngWriter, EveryChunkCrcMatchesZlib) {
    const Bytes file = Png::makePng(distinctPalette(), distinctTexels(40, 38), 80, 38);
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence the step of
    // length + 12. The CRC covers the type and the data, which is why length + 4 bytes are hashed
    // from at + 4.
    for (std::size_t at = 8; at < file.size();) {
        const std::uint32_t length = fixture::getU32(file, at);
        const uLong crc = crc32(0, file.data() + at + 4, length + 4);
        EXPECT_EQ(fixture::getU32(file, at + 8 + length), crc) << "chunk at " << at;
        at += length + 12;
    }
}

TEST(PngWriter, ChunkCrcIsTheCrc32OfPngAndContinues) {
    const Bytes check = text("123456789");
    // These are the four bytes of the CRC-32 of the nine ASCII digits, most significant byte
    // first.
    EXPECT_EQ(Png::chunkCrc(check), (std::array<std::uint8_t, 4>{0xCB, 0xF4, 0x39, 0x26}));
    const auto first = Png::chunkCrc(ksr::ByteView(check).first(4));
    // The CRC of the first four bytes is put back together as a big-endian integer, the byte order
    // chunkCrc returns. Passed back as the starting value, it continues over the other five bytes
    // and must equal the one-pass result.
    const std::uint32_t partial =
        (std::uint32_t{first[0]} << 24) | (first[1] << 16) | (first[2] << 8) | first[3];
    EXPECT_EQ(Png::chunkCrc(ksr::ByteView(check).subspan(4), partial), Png::chunkCrc(check));
}

TEST(PngWriter, ImageDataIsTheTextureFlippedInRowsOfFilterNone) {
    const Bytes texels = distinctTexels(40, 38);
    const Bytes file = Png::makePng(distinctPalette(), texels, 80, 38);
    const std::uint32_t n = fixture::getU32(file, 121);
    // 1558 bytes is 38 rows of 1 filter byte plus 40 texel bytes.
    const Bytes rows = inflated(slice(file, 129, n), 1558);
    ASSERT_EQ(rows.size(), 1558u);
    for (std::size_t r = 0; r < 38; ++r) {
        EXPECT_EQ(rows[r * 41], 0) << "row " << r;
        // Image row r holds texture row 37 - r. For example, image row 0 holds texture bytes 1480
        // to 1519.
        EXPECT_EQ(slice(rows, r * 41 + 1, 40), slice(texels, (37 - r) * 40, 40)) << "row " << r;
    }
    // The stream must match zlib's default level byte for byte, which pins the writer's
    // compression settings.
    EXPECT_EQ(slice(file, 129, n), fixture::zlibStream(rows, Z_DEFAULT_COMPRESSION))
        << "deflated as zlib's default level does";
}

TEST(PngWriter, PaletteKeepsTheFiveBitsOfEachChannelAndIsOpaque) {
    Car::Palette palette = distinctPalette();
    // 0xFFFF has every channel at 31, which is written as 31 << 3 = 0xF8. 0x0000 is written as
    // zeros.
    palette[0].value = 0xFFFF;
    palette[1].value = 0x0000;
    palette[2].value = 0x8421;  // red 16, green 16, blue 16, alpha 1
    const Bytes file = Png::makePng(palette, distinctTexels(40, 38), 80, 38);
    // Offset 41 is the first PLTE entry (33 + 8). Each 5-bit channel is shifted left by 3, so 16
    // becomes 0x80.
    EXPECT_EQ(slice(file, 41, 9), (Bytes{0xF8, 0xF8, 0xF8, 0, 0, 0, 0x80, 0x80, 0x80}));
    // Offset 101 is the tRNS data (93 + 8). Every alpha is 0xFF, even for entry 1, whose low bit
    // is 0.
    EXPECT_EQ(slice(file, 101, 16), Bytes(16, 0xFF));

    const Png::Image image = Png::readPng(file, "colours.png");
    ASSERT_EQ(image.palette.size(), 16u);
    EXPECT_EQ(image.palette[0].value, 0xFFFF);
    // The reader sets the low bit from the opaque tRNS alpha, so 0x0000 comes back as 0x0001.
    // Entries that already had the bit set come back unchanged.
    EXPECT_EQ(image.palette[1].value, 0x0001);
    EXPECT_EQ(image.palette[2].value, 0x8421);
}

TEST(PngWriter, SizesAbove255Fail) {
    struct Case {
        std::uint32_t width, height;
        bool fails;
    };
    // A width or height of 256 fails. 255 does not fail, and neither does an empty 0 x 0 texture.
    for (const Case& c : {Case{256, 38, true}, Case{80, 256, true}, Case{255, 2, false},
                          Case{2, 255, false}, Case{0, 0, false}}) {
        // (width + 1) / 2 rounds odd widths up to whole bytes. For example, 255 x 2 needs 128 x 2
        // = 256 bytes.
        const Bytes texels((c.width + 1) / 2 * c.height);
        const std::string error =
            errorOf([&] { Png::makePng(distinctPalette(), texels, c.width, c.height); });
        EXPECT_EQ(error, c.fails ? "Given texture size unhandled by ksr.Png" : "no error")
            << c.width << " x " << c.height;
    }
}

TEST(PngWriter, ImageDataAbove65535BytesFails) {
    // assemblePng takes data that is already compressed. 65536 bytes fail, while 65535 bytes give
    // the usual 187 bytes plus the data.
    EXPECT_EQ(errorOf([] { Png::assemblePng(distinctPalette(), {Bytes(65536)}, 80, 38); }),
              "PNG too big for me buas");
    EXPECT_EQ(Png::assemblePng(distinctPalette(), {Bytes(65535)}, 80, 38).size(), 187u + 65535);
}

TEST(PngWriter, TexelsShorterThanTheRowsFail) {
    // At two texels a byte, 80 x 38 needs 40 x 38 = 1520 bytes, and the message names both counts.
    EXPECT_EQ(errorOf([] { Png::makePng(distinctPalette(), Bytes(1519), 80, 38); }),
              "PNG texels hold 1519 bytes, but 80 x 38 texels need 1520");
}

TEST(PngReader, ReadsBackWhatTheWriterWrote) {
    const Bytes texels = distinctTexels(40, 38);
    const Car::Palette palette = distinctPalette();
    const Png::Image image = Png::readPng(Png::makePng(palette, texels, 80, 38), "back.png");
    EXPECT_EQ(image.pixels, texels);
    EXPECT_EQ(std::vector<Car::Colour>(palette.begin(), palette.end()), image.palette);
}

TEST(PngReader, ReadsAFileFromDiskAndWarnsWhenItIsMissing) {
    // The process id in the folder name keeps test processes that run at the same time apart.
    const auto dir =
        std::filesystem::temp_directory_path() / ("carvok_png_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "tex.png").string();
    const Bytes texels = distinctTexels(40, 38);
    const Bytes file = Png::makePng(distinctPalette(), texels, 80, 38);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), file.size());
    EXPECT_EQ(Png::readPng(path).pixels, texels);

    const std::string missing = (dir / "missing.png").string();
    testing::internal::CaptureStdout();
    // A missing file gives a warning on stdout and an empty image, not an error.
    const Png::Image image = Png::readPng(missing);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Warning: Failed to find file " + missing + "\n");
    EXPECT_TRUE(image.pixels.empty());
    EXPECT_TRUE(image.palette.empty());
    std::filesystem::remove_all(dir);
}

TEST(PngReader, HeaderChecksReportTheFirstFaultInOrder) {
    struct Case {
        std::vector<std::pair<std::size_t, std::uint8_t>> changes;
        std::string message;
    };
    // Each change sets one byte of the file. Bytes 0 to 3 are the start of the signature. IHDR
    // data starts at 16 with width and height, so 24 is bit depth, 25 colour type, 26 compression,
    // 27 filter and 28 interlace. When several fields are bad, the message is the first in that
    // order.
    const std::vector<Case> cases = {
        {{{0, 0x88}}, "ERROR: h.png not recognised as a PNG file\n"},
        {{{3, 'g'}}, "ERROR: h.png not recognised as a PNG file\n"},
        {{{24, 2}}, "ERROR: Unsupported Bit Depth in h.png\n"},
        {{{24, 16}}, "ERROR: Unsupported Bit Depth in h.png\n"},
        {{{25, 2}}, "ERROR: Unsupported Colour Type in h.png\n"},
        {{{26, 1}}, "ERROR: Unsupported Compression method in h.png\n"},
        {{{27, 1}}, "ERROR: Unsupported Filter Type in h.png\n"},
        {{{28, 1}}, "ERROR: Unsupported Interlacing in h.png\n"},
        {{{28, 1}, {25, 0}, {24, 1}}, "ERROR: Unsupported Bit Depth in h.png\n"},
        {{{28, 1}, {26, 1}}, "ERROR: Unsupported Compression method in h.png\n"},
        {{{4, 0}, {5, 0}, {6, 0}, {7, 0}}, "no error"},
    };
    // A 4 x 3 texture is stored as 2-byte rows of 4-bit indices.
    const Bytes good = handMadePng(distinctTexels(2, 3), 4, 3);
    for (const Case& c : cases) {
        Bytes file = good;
        for (auto [at, value] : c.changes)
            file[at] = value;
        EXPECT_EQ(errorOf([&] { Png::readPng(file, "h.png"); }), c.message) << c.message;
    }
    EXPECT_EQ(errorOf([] {
                  // A three-byte file, shorter than the signature, gets the same message as a
                  // wrong signature.
                  Png::readPng(Bytes{0x89, 0x50, 0x4E}, "h.png");
              }),
              "ERROR: h.png not recognised as a PNG file\n");
}

TEST(PngReader, EightBitIndicesKeepTheirLowNibble) {
    // Each byte holds one index here, 80 to a row. rows[0] = 0x1F tests that the high nibble is
    // dropped.
    Bytes rows(80 * 38);
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = static_cast<std::uint8_t>(i * 17);
    rows[0] = 0x1F;
    const Bytes file = fixture::pngFile(
        {fixture::pngChunk("IHDR", fixture::ihdrData(80, 38, 8)),
         fixture::pngChunk("IDAT", fixture::zlibStream(fixture::filterRows(rows, 80, 0))),
         fixture::pngChunk("IEND", {})});
    const Png::Image image = Png::readPng(file, "eight.png");
    ASSERT_EQ(image.pixels.size(), 1520u);
    // Image row 0 is the texture's last row.
    EXPECT_EQ(image.pixels[37 * 40] >> 4, 0xF);
    for (std::size_t r = 0; r < 38; ++r) {
        for (std::size_t i = 0; i < 40; ++i) {
            const std::size_t at = (37 - r) * 80 + 2 * i;
            // Two 8-bit indices pack into one texture byte as their low nibbles, the first in the
            // high half, and the rows are flipped.
            const int expected = ((rows[at] & 0xF) << 4) | (rows[at + 1] & 0xF);
            ASSERT_EQ(image.pixels[r * 40 + i], expected) << r << " " << i;
        }
    }
}

// Entry i has red 8 * (i % 32), green 0x10 and blue 0xFF.
Bytes plteOf(std::size_t entries) {
    Bytes plte;
    for (std::size_t i = 0; i < entries; ++i) {
        plte.insert(plte.end(), {static_cast<std::uint8_t>(8 * (i % 32)), 0x10, 0xFF});
    }
    return plte;
}

std::uint16_t colourOf(std::size_t i, bool opaque) {
    // This is the matching 16-bit colour: red i % 32, green 0x10 >> 3 = 2, blue 0xFF >> 3 = 31,
    // and the low bit for opacity.
    return static_cast<std::uint16_t>(((i % 32) << 11) | (2 << 6) | (31 << 1) | (opaque ? 1 : 0));
}

TEST(PngReader, PaletteAndTransparencyChunks) {
    struct Case {
        std::string name;
        std::vector<Bytes> chunks;
        std::vector<std::uint16_t> palette;
    };
    std::vector<std::uint16_t> fourEntries, sixteen, someClear;
    for (std::size_t i = 0; i < 16; ++i) {
        // Entries past a short PLTE read as 0x0001, a zero colour with the opaque bit set.
        fourEntries.push_back(i < 4 ? colourOf(i, true) : 0x0001);
        sixteen.push_back(colourOf(i, true));
        someClear.push_back(colourOf(i, i != 1 && i != 3));
    }
    // The alphas for entries 0 to 3 are 255, 0, 1 and 0. Entries 1 and 3 become clear. Alpha 1
    // still counts as opaque, and entries past the tRNS data stay opaque.
    Bytes alpha{255, 0, 1, 0};
    const std::vector<Case> cases = {
        {"4 entries", {fixture::pngChunk("PLTE", plteOf(4))}, fourEntries},
        {"256 entries", {fixture::pngChunk("PLTE", plteOf(256))}, sixteen},
        {"tRNS 0 clears",
         {fixture::pngChunk("PLTE", plteOf(16)), fixture::pngChunk("tRNS", alpha)},
         someClear},
        {"later PLTE wins",
         {fixture::pngChunk("PLTE", plteOf(2)), fixture::pngChunk("PLTE", plteOf(16))},
         sixteen},
        {"no PLTE", {}, {}},
    };
    for (const Case& c : cases) {
        const Png::Image image =
            Png::readPng(handMadePng(distinctTexels(2, 2), 4, 2, c.chunks), "p.png");
        std::vector<std::uint16_t> got;
        for (auto colour : image.palette)
            got.push_back(colour.value);
        EXPECT_EQ(got, c.palette) << c.name;
    }
}

TEST(PngReader, SkipsAncillaryChunksAndIgnoresCrcs) {
    const Bytes texels = distinctTexels(2, 3);
    Bytes file =
        handMadePng(texels, 4, 3, {fixture::pngChunk("tEXt", text(std::string_view("a\0b", 3)))});
    // Break every CRC and add a chunk after the image data.
    for (std::size_t at = 8; at < file.size();) {
        const std::uint32_t length = fixture::getU32(file, at);
        // The CRC of the chunk at offset at sits at at + 8 + length, and flipping its first byte
        // breaks it.
        file[at + 8 + length] ^= 0xFF;
        at += length + 12;
    }
    const Bytes tail = fixture::pngChunk("zTXt", text("x"));
    // The last 12 bytes are IEND, so the zTXt chunk lands after the image data and before IEND.
    file.insert(file.end() - 12, tail.begin(), tail.end());
    EXPECT_EQ(Png::readPng(file, "crc.png").pixels, texels);
}

TEST(PngReader, UndoesEveryRowFilter) {
    // 8-bit and 4-bit images whose rows change from texel to texel and from row to row.
    for (std::uint8_t depth : {8, 4}) {
        const std::uint32_t width = 12, height = 5;
        // At 12 texels wide, a row is 12 bytes at 8 bits and 6 bytes at 4 bits.
        const std::size_t rowBytes = width * depth / 8;
        const Bytes rows = distinctTexels(rowBytes, height);
        // PNG filter types 0 to 4 are none, sub, up, average and Paeth. Each one is used on every
        // row of its file.
        for (std::uint8_t filter = 0; filter <= 4; ++filter) {
            const Bytes file = fixture::pngFile(
                {fixture::pngChunk("IHDR", fixture::ihdrData(width, height, depth)),
                 fixture::pngChunk(
                     "IDAT", fixture::zlibStream(fixture::filterRows(rows, rowBytes, filter))),
                 fixture::pngChunk("IEND", {})});
            const Png::Image image = Png::readPng(file, "f.png");
            Bytes expected;
            for (std::size_t r = height; r-- > 0;) {
                for (std::size_t i = 0; i < width / 2; ++i) {
                    // At depth 4 the texture bytes are the rows flipped. At depth 8, pairs of
                    // indices pack their low nibbles into one byte.
                    expected.push_back(depth == 4 ? rows[r * rowBytes + i]
                                                  : ((rows[r * rowBytes + 2 * i] & 0xF) << 4) |
                                                        (rows[r * rowBytes + 2 * i + 1] & 0xF));
                }
            }
            EXPECT_EQ(image.pixels, expected)
                << "depth " << int(depth) << " filter " << int(filter);
        }
    }
}

TEST(PngReader, JoinsImageDataSplitOverIdatChunks) {
    const Bytes texels = distinctTexels(40, 38);
    Bytes rows;
    for (std::size_t r = 38; r-- > 0;)
        rows.insert(rows.end(), texels.begin() + r * 40, texels.begin() + r * 40 + 40);
    const Bytes stream = fixture::zlibStream(fixture::filterRows(rows, 40, 0));
    std::vector<Bytes> chunks = {fixture::pngChunk("IHDR", fixture::ihdrData(80, 38))};
    // The stream is cut into 100-byte slices, the last one shorter.
    for (std::size_t at = 0; at < stream.size(); at += 100) {
        chunks.push_back(fixture::pngChunk(
            "IDAT", slice(stream, at, std::min<std::size_t>(100, stream.size() - at))));
    }
    // More than three chunks here means IHDR plus at least three IDAT chunks.
    ASSERT_GT(chunks.size(), 3u);
    chunks.push_back(fixture::pngChunk("IEND", {}));
    EXPECT_EQ(Png::readPng(fixture::pngFile(chunks), "split.png").pixels, texels);
}

// Files that share image data with a different header, or differ only in their palette: each
// reads through the list of earlier decodes exactly as it reads alone, on a first and a later
// request.
TEST(PngReader, EarlierDecodesServeOnlyTheSameSizeDepthAndImageData) {
    const Bytes texels = distinctTexels(40, 38);
    ksr::Deflater deflater(Png::deflateLevel);
    // The stream is compressed at the writer's level. The count at the end relies on files 0 to 2
    // carrying the same image data.
    const Bytes stream = Png::compressTexels(texels, 80, 38, deflater).bytes;
    auto file = [&](std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                    const Bytes& data) {
        return fixture::pngFile({fixture::pngChunk("IHDR", fixture::ihdrData(width, height, depth)),
                                 fixture::pngChunk("IDAT", data), fixture::pngChunk("IEND", {})});
    };
    Car::Palette other = distinctPalette();
    other[3].value = 0x0841;
    // Files 3, 5 and 6 fail. Their errors must read the same whether the file is read alone or
    // through the decoder.
    const std::vector<Bytes> files = {
        Png::makePng(distinctPalette(), texels, 80, 38),
        Png::makePng(other, texels, 80, 38),
        file(80, 38, 4, stream),
        file(40, 38, 4, stream),  // rows that begin at other bytes: an unknown filter
        file(40, 38, 8, stream),  // the same rows read as 8-bit indices
        file(80, 38, 8, stream),  // too short for 8-bit rows
        file(80, 39, 4, stream),  // one row too many
        Png::makePng(distinctPalette(), distinctTexels(40, 37), 80, 37),
    };
    Png::Decoder decoder;
    // The second pass reads every file again once the decoder holds entries, so answers served
    // from the list are checked against fresh reads.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::string name = fmt::format("p{}.png", i);
            Png::Image alone, listed;
            const std::string error = errorOf([&] { alone = Png::readPng(files[i], name); });
            EXPECT_EQ(errorOf([&] { listed = Png::readPng(files[i], name, decoder); }), error)
                << pass << " " << i;
            EXPECT_EQ(listed.pixels, alone.pixels) << pass << " " << i;
            EXPECT_EQ(listed.palette, alone.palette) << pass << " " << i;
            EXPECT_EQ(listed.width, alone.width) << pass << " " << i;
            EXPECT_EQ(listed.height, alone.height) << pass << " " << i;
        }
    }
    // The three entries are the 80 x 38 4-bit stream shared by files 0 to 2, despite file 1's
    // other palette; the same stream read as 40 x 38 at 8 bits; and the 37-row picture. None of
    // the failing files adds an entry.
    EXPECT_EQ(decoder.decoded.size(), 3u);  // stream as 4 and as 8 bits, and the 37-row picture
}

TEST(PngReader, AFileCutAnywhereFailsNamingTheFile) {
    const Bytes file = Png::makePng(distinctPalette(), distinctTexels(40, 38), 80, 38);
    // Every prefix, from 0 bytes up to one byte short of the whole file, must fail with the file's
    // name in the message.
    for (std::size_t size = 0; size < file.size(); ++size) {
        const Bytes cut = slice(file, 0, size);
        const std::string error = errorOf([&] { Png::readPng(cut, "cut.png"); });
        EXPECT_NE(error.find("cut.png"), std::string::npos) << size << ": " << error;
    }
    // 29 bytes are the 8-byte signature plus IHDR's length, type and 13 data bytes, not counting
    // its CRC.
    EXPECT_EQ(errorOf([&] { Png::readPng(slice(file, 0, 20), "cut.png"); }),
              "PNG file cut.png ends after 20 bytes, inside its 29-byte header");
}

TEST(PngReader, AnyDamagedByteGivesAnImageOrAFailedCheck) {
    // A 4 x 3 file with a 48-byte PLTE and a tRNS chunk, so that damage can reach every kind of
    // chunk.
    const Bytes good = handMadePng(
        distinctTexels(2, 3), 4, 3,
        {fixture::pngChunk("PLTE", Bytes(48, 7)), fixture::pngChunk("tRNS", Bytes{0, 9})});
    // Every byte is set to 0, 0x7F and 0xFF in turn. readPng may return an image or throw
    // ksr::Error, and any other exception ends the test as a failure.
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (std::uint8_t value : {0x00, 0x7F, 0xFF}) {
            Bytes file = good;
            file[at] = value;
            try {
                Png::readPng(file, "flip.png");
            } catch (const ksr::Error&) {
            }
        }
    }
}

TEST(PngReader, LengthsThatDoNotFitFailClearly) {
    // Three rows of 2 bytes with filter 0 inflate to 9 bytes.
    const Bytes idat =
        fixture::pngChunk("IDAT", fixture::zlibStream(fixture::filterRows(Bytes(6), 2, 0)));
    const Bytes ihdr = fixture::pngChunk("IHDR", fixture::ihdrData(4, 3));
    const Bytes iend = fixture::pngChunk("IEND", {});
    Bytes claimsTooMuch = fixture::pngFile({ihdr, idat, iend});
    // Offset 33 is the IDAT length field, right after the 25-byte IHDR.
    fixture::putU32(claimsTooMuch, 33, 1000);
    Bytes badFilter = fixture::filterRows(Bytes(6), 2, 0);
    // filterRows gives 3-byte rows (a filter byte and 2 data bytes), so byte 3 is row 1's filter
    // byte. 5 lies beyond PNG's filter types 0 to 4.
    badFilter[3] = 5;
    struct Case {
        std::string name;
        Bytes file;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"claims too much", claimsTooMuch,
         "PNG file d.png: chunk IDAT at offset 0x21 (33) claims 1000 bytes of data, but only " +
             std::to_string(idat.size() - 8 + iend.size()) + " bytes of the file's " +
             std::to_string(claimsTooMuch.size()) + " follow its type"},
        {"no IEND", fixture::pngFile({ihdr, idat}),
         "PNG file d.png ends after " + std::to_string(33 + idat.size()) +
             " bytes without an IEND chunk (next chunk at offset 0x" +
             fmt::format("{:X}", 33 + idat.size()) + " (" + std::to_string(33 + idat.size()) +
             "))"},
        {"short image data",
         fixture::pngFile({fixture::pngChunk("IHDR", fixture::ihdrData(4, 4)), idat, iend}),
         "PNG file d.png: image data inflates to 9 bytes, but 4 rows of 2 bytes with their filter "
         "bytes need 12"},
        {"PLTE not whole entries",
         fixture::pngFile({ihdr, fixture::pngChunk("PLTE", Bytes(47)), idat, iend}),
         "PNG file d.png: PLTE chunk at offset 0x21 (33) holds 47 bytes, not a whole number of "
         "3-byte entries"},
        {"unknown filter",
         fixture::pngFile({ihdr, fixture::pngChunk("IDAT", fixture::zlibStream(badFilter)), iend}),
         "PNG file d.png: row 1 has the unknown filter type 5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { Png::readPng(c.file, "d.png"); }), c.message) << c.name;
    }
}

// A picture may declare at most 4096 texels across and down. A larger one is refused from its
// header alone: image data that is no zlib stream at all shows that nothing was inflated.
TEST(PngReader, DeclaredSizeAbove4096FailsBeforeTheImageDataIsInflated) {
    // Forty 0xFF bytes are not a zlib stream, so inflating them fails with zlib's "data error".
    const Bytes notZlib = fixture::pngChunk("IDAT", Bytes(40, 0xFF));
    // Nine zero bytes make a valid stream that falls short of every size in the table.
    const Bytes shortRows = fixture::pngChunk("IDAT", fixture::zlibStream(Bytes(9)));
    const Bytes iend = fixture::pngChunk("IEND", {});
    auto declaring = [&](std::uint32_t width, std::uint32_t height, const Bytes& idat) {
        return fixture::pngFile({fixture::pngChunk("IHDR", fixture::ihdrData(width, height)),
                                 fixture::pngChunk("PLTE", Bytes(48)), idat, iend});
    };
    struct Case {
        std::uint32_t width, height;
        const Bytes& idat;
        std::string message;
    };
    const auto tooLarge = [](const std::string& size) {
        return "PNG file big.png declares " + size +
               " pixels, more than the 4096 x 4096 a picture may have";
    };
    // 4096 x 4096 is accepted. With short rows it reaches the length check, which needs 4096 x
    // (2048 + 1) = 8392704 bytes. With notZlib it reaches inflation. A larger width or height is
    // refused with the size message, whatever the data.
    const Case cases[] = {
        {4096, 4096, shortRows,
         "PNG file big.png: image data inflates to 9 bytes, but 4096 rows of 2048 bytes with "
         "their filter bytes need 8392704"},
        {4096, 4096, notZlib, "data error"},
        {4097, 1, notZlib, tooLarge("4097 x 1")},
        {1, 4097, notZlib, tooLarge("1 x 4097")},
        {16384, 32000, notZlib, tooLarge("16384 x 32000")},
        {16384, 32000, shortRows, tooLarge("16384 x 32000")},
        {0xFFFFFFFF, 0xFFFFFFFF, notZlib, tooLarge("4294967295 x 4294967295")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { Png::readPng(declaring(c.width, c.height, c.idat), "big.png"); }),
                  c.message)
            << c.width << " x " << c.height;
    }
}

}  // namespace
