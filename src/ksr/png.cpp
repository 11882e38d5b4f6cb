/*
 * Reads and writes the 4-bit indexed PNG pictures of car textures. Writing runs compressTexels,
 * which flips the rows, puts filter byte 0 before each and deflates them along with their IDAT
 * CRC. assemblePng then wraps that data in IHDR, PLTE, tRNS, tEXt and IEND chunks, and makePng
 * runs both steps. Reading runs PngReader::read: readHeader checks the IHDR fields, and walkChunks
 * gathers IDAT, PLTE and tRNS data up to IEND. The joined image data is then inflated, unfiltered,
 * flipped and packed to 4 bits, and the palette becomes Car::Colour values. A Decoder shared
 * across reads supplies one inflater and reuses texels decoded from identical image data.
 */
#include "ksr/png.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>

#include <fmt/format.h>

#include "base/blockReader.h"
#include "ksr/lineSink.h"
#include "ksr/zlib.h"
#include "platform/files.h"

namespace ksr {

namespace {

constexpr std::array<std::uint8_t, 8> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// 8 signature bytes plus IHDR's 4 length, 4 type, 13 data and 4 CRC bytes give 29; only
// headerByte's message uses it.
constexpr std::size_t headerBytes = 29;  // signature and the whole IHDR chunk
// Sixteen entries of three bytes, the most a 4-bit index can select; PLTE data beyond this is
// dropped and shorter data is zero-padded.
constexpr std::size_t paletteBytesKept = 48;
// One alpha per 4-bit index; tRNS data shorter than this is padded with 255, which colours reads
// as opaque.
constexpr std::size_t alphaValuesKept = 16;

// Entry n is the CRC-32 remainder of the byte value n, reflected polynomial 0xEDB88320.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// Computed by the compiler, so it is complete before the first call and never changes.
constexpr std::array<std::uint32_t, 256> crcTable = makeCrcTable();

// Row bytes of a PNG row: 4-bit rows of an odd width take one more byte for the last texel.
std::uint64_t rowBytesOf(std::uint64_t width, unsigned bitDepth) {
    // Rounds the bit count up to whole bytes: width 5 at depth 4 gives (20 + 7) / 8 = 3, and at
    // depth 8 gives 5.
    return (width * bitDepth + 7) / 8;
}

// The CRC of a chunk's type and data, computed by the compiler for the chunks every picture
// holds alike.
constexpr std::uint32_t crcOf(std::string_view typeAndData) {
    // Starts from all ones and inverts at the end, as chunkCrc does for a fresh CRC, so both give
    // the same value for the same bytes.
    std::uint32_t c = 0xFFFFFFFF;
    for (const char byte : typeAndData)
        c = crcTable[(c ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (c >> 8);
    return ~c;
}

// Sixteen alphas of 255, so every colour of a written picture is opaque; these bytes must match
// the ones hashed into trnsCrc.
constexpr std::string_view opaqueAlpha =
    "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
// The explicit length 30 keeps the NUL between keyword and text, where a view built from a plain
// literal would stop.
constexpr std::string_view creditText{"author\0Kestrune Carvok texture", 30};
// These CRCs cover type and data exactly as assemblePng writes them, so a change to opaqueAlpha or
// creditText needs the matching literal here changed too.
constexpr std::uint32_t trnsCrc =
    crcOf("tRNS\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
// 34 is the four type letters plus the 30 bytes of creditText, its NUL included.
constexpr std::uint32_t textCrc = crcOf({"tEXtauthor\0Kestrune Carvok texture", 34});
// IEND carries no data, so its CRC covers the type alone.
constexpr std::uint32_t iendCrc = crcOf("IEND");

void appendBytes(Bytes& out, std::string_view bytes) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    out.insert(out.end(), data, data + bytes.size());
}

// A chunk whose CRC is known.
void appendChunk(Bytes& out, std::string_view type, ByteView data, std::uint32_t crc) {
    // The length counts only the data, not the type or the CRC.
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    appendBytes(out, type);
    out.insert(out.end(), data.begin(), data.end());
    appendU32(out, crc);
}

// Packs four CRC bytes, most significant first, back into the word form that chunkCrc takes as a
// start value and appendChunk writes.
std::uint32_t wordOf(const std::array<std::uint8_t, 4>& bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | bytes[3];
}

void appendChunk(Bytes& out, std::string_view type, ByteView data) {
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    appendBytes(out, type);
    out.insert(out.end(), data.begin(), data.end());
    // The CRC is taken over the subspan from typeAt to the end of out, that is the type and data
    // just written; IHDR and PLTE use this form because their contents vary.
    const auto crc = Png::chunkCrc(ByteView(out).subspan(typeAt));
    out.insert(out.end(), crc.begin(), crc.end());
}

ByteView bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Chunk types are four letters in a valid file; anything else is shown as '?'.
std::string printableType(ByteView type) {
    std::string text;
    for (auto c : type)
        text += std::isalpha(c) ? static_cast<char>(c) : '?';
    return text;
}

// The bytes of one PNG file held in memory, read with bounds that name the file.
class PngReader {
public:
    // Keeps a view of the file and a reference to the name, so both, and the decoder, must outlive
    // the reader.
    PngReader(ByteView file, const std::string& name, Png::Decoder* decoder)
        : file_(file), name_(name), decoder_(decoder) {}

    // Runs readHeader, walkChunks and the decode in that order; each step calls fail on bad input.
    Png::Image read();

private:
    std::uint8_t headerByte(std::size_t offset) const;
    std::uint32_t headerWord(std::size_t offset) const;
    void readHeader();
    void walkChunks();
    void readChunk(std::string_view type, ByteView data, std::uint64_t at);
    Bytes decodePixels(const Bytes& imageData) const;
    Bytes pixelsOf(const Bytes& imageData) const;
    void unfilter(Bytes& rows, std::uint64_t rowBytes) const;
    std::vector<Car::Colour> colours() const;

    ByteView file_;
    const std::string& name_;
    Png::Decoder* decoder_;
    // The declared IHDR data length; walkChunks starts right after the chunk it sizes.
    std::uint32_t ihdrLength_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    unsigned bitDepth_ = 0;
    // The data of every IDAT chunk joined in file order; hasImageData_ tells a file with no IDAT
    // apart from one whose IDAT chunks are empty.
    Bytes imageData_;
    bool hasImageData_ = false;
    // Empty until a PLTE chunk arrives, then exactly paletteBytesKept bytes.
    Bytes paletteBytes_;
    // Opaque for all 16 indices unless a tRNS chunk replaces it; never shorter than 16, so colours
    // can index it for every entry.
    Bytes alpha_ = Bytes(alphaValuesKept, 255);
};

std::uint8_t PngReader::headerByte(std::size_t offset) const {
    // A header byte past the end fails with the file's length, so a truncated file is reported
    // instead of being read out of range.
    if (!BlockReader(file_).holds(static_cast<std::int64_t>(offset), 1)) {
        fail(fmt::format("PNG file {} ends after {} bytes, inside its {}-byte header", name_,
                         file_.size(), headerBytes));
    }
    return file_[offset];
}

std::uint32_t PngReader::headerWord(std::size_t offset) const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = (value << 8) | headerByte(offset + i);
    return value;
}

void PngReader::readHeader() {
    // Checks only the first four signature bytes; the size test keeps std::equal inside the file.
    if (file_.size() < 4 || !std::equal(signature.begin(), signature.begin() + 4, file_.begin())) {
        fail(fmt::format("ERROR: {} not recognised as a PNG file\n", name_));
    }
    // Offsets after the signature: IHDR length at 8, type at 12, then width 16, height 20, bit
    // depth 24, colour type 25, compression 26, filter 27 and interlace 28.
    ihdrLength_ = headerWord(8);
    width_ = headerWord(16);
    height_ = headerWord(20);
    bitDepth_ = headerByte(24);
    if (bitDepth_ != 4 && bitDepth_ != 8)
        fail(fmt::format("ERROR: Unsupported Bit Depth in {}\n", name_));
    // Colour type 3 is PNG's indexed colour, the only type accepted.
    if (headerByte(25) != 3) fail(fmt::format("ERROR: Unsupported Colour Type in {}\n", name_));
    if (headerByte(26) != 0) {
        fail(fmt::format("ERROR: Unsupported Compression method in {}\n", name_));
    }
    if (headerByte(27) != 0) fail(fmt::format("ERROR: Unsupported Filter Type in {}\n", name_));
    if (headerByte(28) != 0) fail(fmt::format("ERROR: Unsupported Interlacing in {}\n", name_));
    // With both sides at most maxSide, the row sizes and the needed byte count in decodePixels
    // stay far from overflow.
    if (width_ > Png::maxSide || height_ > Png::maxSide) {
        fail(
            fmt::format("PNG file {} declares {} x {} pixels, more than the {} x {} a picture may "
                        "have",
                        name_, width_, height_, Png::maxSide, Png::maxSide));
    }
}

void PngReader::walkChunks() {
    const BlockReader file(file_);
    // The first chunk after IHDR starts at 8 signature + 4 length + 4 type + ihdrLength_ + 4 CRC
    // bytes, which is offset 33 for the usual 13-byte IHDR.
    std::uint64_t at = std::uint64_t{ihdrLength_} + 20;
    while (true) {
        // Eight bytes hold the length and the type, so both can be read before the chunk's size is
        // checked.
        if (!file.holds(static_cast<std::int64_t>(at), 8)) {
            fail(
                fmt::format("PNG file {} ends after {} bytes without an IEND chunk (next chunk at "
                            "offset 0x{:X} ({}))",
                            name_, file_.size(), at, at));
        }
        const std::uint32_t length = file.u32(static_cast<std::int64_t>(at));
        const ByteView typeBytes = file_.subspan(at + 4, 4);
        const std::string type = printableType(typeBytes);
        // Length plus 12 covers length, type, data and CRC, and is computed in 64 bits so a length
        // near 2^32 cannot wrap.
        if (!file.holds(static_cast<std::int64_t>(at), std::int64_t{length} + 12)) {
            fail(
                fmt::format("PNG file {}: chunk {} at offset 0x{:X} ({}) claims {} bytes of data, "
                            "but only {} bytes of the file's {} follow its type",
                            name_, type, at, at, length, file_.size() - at - 8, file_.size()));
        }
        // Bytes after IEND are never looked at; a file without IEND fails when it runs out.
        if (type == "IEND") return;
        // Chunk types other than IDAT, PLTE and tRNS pass through readChunk and are ignored.
        readChunk(type, file_.subspan(at + 8, length), at);
        at += std::uint64_t{length} + 12;
    }
}

void PngReader::readChunk(std::string_view type, ByteView data, std::uint64_t at) {
    if (type == "IDAT") {
        // PNG defines the image data as the joined data of all IDAT chunks.
        imageData_.insert(imageData_.end(), data.begin(), data.end());
        hasImageData_ = true;
    } else if (type == "PLTE") {
        if (data.size() % 3 != 0) {
            fail(
                fmt::format("PNG file {}: PLTE chunk at offset 0x{:X} ({}) holds {} bytes, not "
                            "a whole number of 3-byte entries",
                            name_, at, at, data.size()));
        }
        // A later PLTE replaces an earlier one, and after the padding colours always sees 16
        // entries.
        paletteBytes_.assign(data.begin(), data.begin() + std::min(data.size(), paletteBytesKept));
        paletteBytes_.resize(paletteBytesKept, 0);
    } else if (type == "tRNS") {
        // A later tRNS replaces an earlier one; a longer one is kept whole, though colours reads
        // only its first 16 values.
        alpha_.assign(data.begin(), data.end());
        if (alpha_.size() < alphaValuesKept) alpha_.resize(alphaValuesKept, 255);
    }
}

// Undoes the row filters of PNG (None, Sub, Up, Average, Paeth) in place, top row first. Indexed
// pixels take at most one byte, so the byte to the left is always the previous byte.
void PngReader::unfilter(Bytes& rows, std::uint64_t rowBytes) const {
    // Each row is one filter byte followed by rowBytes data bytes.
    const std::uint64_t stride = rowBytes + 1;
    for (std::uint64_t r = 0; r < height_; ++r) {
        // row points past the filter byte, so row[-1] is the filter.
        std::uint8_t* row = rows.data() + r * stride + 1;
        // The row above is already unfiltered because rows go top down; the first row has none, so
        // its b and c read as 0.
        const std::uint8_t* up = r == 0 ? nullptr : row - stride;
        const unsigned filter = row[-1];
        // Rows without a filter, the ones this program writes, need no pass over their bytes.
        if (filter == 0 || rowBytes == 0) continue;
        for (std::uint64_t i = 0; i < rowBytes; ++i) {
            // a, b and c are the left, above and above-left bytes, each 0 off the image's edge, as
            // PNG defines them.
            const int a = i == 0 ? 0 : row[i - 1];
            const int b = up ? up[i] : 0;
            const int c = (i == 0 || !up) ? 0 : up[i - 1];
            int add = 0;
            switch (filter) {
                case 0:
                    break;
                case 1:
                    add = a;
                    break;
                case 2:
                    add = b;
                    break;
                case 3:
                    // Integer halving of the sum: a = 200 and b = 101 give 150.
                    add = (a + b) / 2;
                    break;
                case 4: {
                    // Picks whichever of a, b and c is nearest p = a + b - c, ties going to a,
                    // then b. For example, a = 10, b = 20 and c = 15 give p = 15 with distances 5,
                    // 5 and 0, so c is chosen.
                    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                              pc = std::abs(p - c);
                    add = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                    break;
                }
                default:
                    // Reached only when a row with data names a filter above 4.
                    fail(fmt::format("PNG file {}: row {} has the unknown filter type {}", name_, r,
                                     filter));
            }
            // The cast wraps the sum modulo 256, as PNG's filters require.
            row[i] = static_cast<std::uint8_t>(row[i] + add);
        }
    }
}

// The texels in texture order: the image's bottom row becomes the texture's first row.
Bytes PngReader::decodePixels(const Bytes& imageData) const {
    // With a Decoder its shared inflater is used; otherwise inflateStream is.
    Bytes rows = decoder_ ? decoder_->inflater.inflate(imageData) : inflateStream(imageData);
    const std::uint64_t rowBytes = rowBytesOf(width_, bitDepth_);
    // One filter byte per row: 5 texels wide at 4 bits with 2 rows needs 2 x (3 + 1) = 8 bytes.
    const std::uint64_t needed = std::uint64_t{height_} * (rowBytes + 1);
    // Checked before unfilter, which indexes rows by this size; inflated bytes beyond it are
    // ignored.
    if (rows.size() < needed) {
        fail(
            fmt::format("PNG file {}: image data inflates to {} bytes, but {} rows of {} bytes "
                        "with their filter bytes need {}",
                        name_, rows.size(), height_, rowBytes, needed));
    }
    unfilter(rows, rowBytes);
    // Output rows always pack two texels per byte, whatever the file's bit depth.
    const std::uint64_t outRowBytes = rowBytesOf(width_, 4);
    Bytes pixels;
    pixels.reserve(height_ * outRowBytes);
    // Counts r down from height_ - 1 to 0, bottom image row first.
    for (std::uint64_t r = height_; r-- > 0;) {
        const std::uint8_t* row = rows.data() + r * (rowBytes + 1) + 1;
        if (bitDepth_ == 4) {
            // 4-bit rows already hold two indices per byte with the left one in the high nibble,
            // so they are copied unchanged.
            pixels.insert(pixels.end(), row, row + rowBytes);
            continue;
        }
        // Each 8-bit index keeps its low 4 bits.
        for (std::uint64_t x = 0; x < width_; x += 2) {
            // An odd width leaves the last byte's low nibble 0: width 3 with indices 1, 2 and 3
            // gives bytes 0x12 and 0x30.
            const std::uint8_t low = x + 1 < width_ ? row[x + 1] & 0x0F : 0;
            pixels.push_back(static_cast<std::uint8_t>(((row[x] & 0x0F) << 4) | low));
        }
    }
    return pixels;
}

std::vector<Car::Colour> PngReader::colours() const {
    std::vector<Car::Colour> palette;
    // One colour per 3 bytes, so the palette is empty without a PLTE chunk and has 16 entries with
    // one.
    for (std::size_t k = 0; 3 * k < paletteBytes_.size(); ++k) {
        const unsigned r = paletteBytes_[3 * k], g = paletteBytes_[3 * k + 1],
                       b = paletteBytes_[3 * k + 2];
        // Any alpha other than 0 counts as opaque; only 0 clears the low bit.
        const unsigned opaque = alpha_[k] != 0 ? 1 : 0;
        // Keeps the top 5 bits of each channel at bits 11, 6 and 1, with opacity in bit 0. For
        // example, r 255, g 0, b 8 and alpha 255 give (31 << 11) | (1 << 1) | 1 = 0xF803.
        palette.push_back({static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) |
                                                      ((b >> 3) << 1) | opaque)});
    }
    return palette;
}

// decodePixels, or the texels an earlier decode of the same image data gave.
Bytes PngReader::pixelsOf(const Bytes& imageData) const {
    if (!decoder_) return decodePixels(imageData);
    // A linear search comparing size, depth and the whole image data; a hit skips the inflate and
    // unfilter steps.
    for (const Png::Decoded& earlier : decoder_->decoded) {
        if (earlier.width == width_ && earlier.height == height_ && earlier.bitDepth == bitDepth_ &&
            earlier.imageData == imageData) {
            return earlier.pixels;
        }
    }
    Bytes pixels = decodePixels(imageData);
    // Stores copies of the image data and texels for later reads through the same decoder.
    decoder_->decoded.push_back({width_, height_, bitDepth_, imageData, pixels});
    return pixels;
}

Png::Image PngReader::read() {
    readHeader();
    walkChunks();
    Png::Image image;
    // Without IDAT chunks, pixels stays empty while width and height still come from the header.
    if (hasImageData_) image.pixels = pixelsOf(imageData_);
    image.palette = colours();
    image.width = width_;
    image.height = height_;
    return image;
}

}  // namespace

std::array<std::uint8_t, 4> Png::chunkCrc(ByteView bytes, std::uint32_t crc) {
    // Inverting the start undoes the final inversion of an earlier result, so passing a previous
    // CRC continues it over more bytes; 0 gives the usual all-ones start.
    std::uint32_t c = ~crc;
    for (auto byte : bytes)
        c = crcTable[(c ^ byte) & 0xFF] ^ (c >> 8);
    c = ~c;
    // Most significant byte first, the order in which PNG stores a CRC.
    return {static_cast<std::uint8_t>(c >> 24), static_cast<std::uint8_t>(c >> 16),
            static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)};
}

Png::ImageData Png::compressTexels(ByteView pixels, std::uint32_t width, std::uint32_t height,
                                   Deflater& deflater) {
    check(width <= 255 && height <= 255, "Given texture size unhandled by ksr.Png");
    const std::size_t rowBytes = rowBytesOf(width, 4);
    // Bytes past the height rows are ignored.
    if (pixels.size() < rowBytes * height) {
        fail(fmt::format("PNG texels hold {} bytes, but {} x {} texels need {}", pixels.size(),
                         width, height, rowBytes * height));
    }
    // The texture's last row becomes the image's top row.
    Bytes rows;
    rows.reserve(height * (rowBytes + 1));
    for (std::size_t r = height; r-- > 0;) {
        // Filter byte 0 on every row means the reader's unfilter skips these rows.
        rows.push_back(0);
        rows.insert(rows.end(), pixels.begin() + r * rowBytes, pixels.begin() + (r + 1) * rowBytes);
    }
    assert(deflater.level() == deflateLevel);
    ImageData data{deflater.deflate(rows), {}};
    // The CRC of the type alone, packed back into a word, is continued over the compressed bytes,
    // giving the CRC of type plus data without joining them in one buffer.
    data.crc = chunkCrc(data.bytes, wordOf(chunkCrc(bytesOf("IDAT"))));
    return data;
}

Bytes Png::assemblePng(const Car::Palette& palette, const ImageData& imageData, std::uint32_t width,
                       std::uint32_t height) {
    check(width <= 255 && height <= 255, "Given texture size unhandled by ksr.Png");
    // Kept word for word, misspelling included: users' scripts match the message.
    check(imageData.bytes.size() <= 65535, "PNG too big for me buas");
    Bytes out;
    // 187 bytes is everything but the image data: 8 signature, 25 IHDR, 60 PLTE, 28 tRNS, 12 IDAT,
    // 42 tEXt and 12 IEND.
    out.reserve(187 + imageData.bytes.size());
    out.assign(signature.begin(), signature.end());
    // Width and height fill the first 8 bytes, followed by bit depth 4, colour type 3, and
    // compression, filter and interlace 0, the values readHeader accepts.
    std::array<std::uint8_t, 13> header{0, 0, 0, 0, 0, 0, 0, 0, 4, 3, 0, 0, 0};
    storeU32(header, 0, width);
    storeU32(header, 4, height);
    appendChunk(out, "IHDR", header);

    // Entries past palette.size() stay 0, so PLTE always holds 16 entries.
    std::array<std::uint8_t, 48> plte{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Shifting each 5-bit channel left by 3 fills the top bits of a byte, and the reader's >>
        // 3 gives the same value back.
        plte[3 * i] = static_cast<std::uint8_t>(palette[i].red() << 3);
        plte[3 * i + 1] = static_cast<std::uint8_t>(palette[i].green() << 3);
        plte[3 * i + 2] = static_cast<std::uint8_t>(palette[i].blue() << 3);
    }
    appendChunk(out, "PLTE", plte);
    // The fixed chunks use CRCs computed at compile time, while the IDAT CRC comes from
    // compressTexels.
    appendChunk(out, "tRNS", bytesOf(opaqueAlpha), trnsCrc);
    appendChunk(out, "IDAT", imageData.bytes, wordOf(imageData.crc));
    appendChunk(out, "tEXt", bytesOf(creditText), textCrc);
    appendChunk(out, "IEND", {}, iendCrc);
    return out;
}

Bytes Png::makePng(const Car::Palette& palette, ByteView pixels, std::uint32_t width,
                   std::uint32_t height) {
    // A fresh deflater for each call; compressTexels and assemblePng called separately let one
    // compressed image serve several palettes.
    Deflater deflater(deflateLevel);
    return assemblePng(palette, compressTexels(pixels, width, height, deflater), width, height);
}

Png::Image Png::readPng(ByteView file, const std::string& name) {
    return PngReader(file, name, nullptr).read();
}

Png::Image Png::readPng(ByteView file, const std::string& name, Decoder& decoder) {
    return PngReader(file, name, &decoder).read();
}

Png::Image Png::readPng(const std::string& path) {
    const std::optional<Bytes> file = platform::readFileIfPresent(path, maxFileBytes);
    // Only an absent result counts as missing; it prints the warning and returns an Image with
    // every field empty or 0.
    if (!file) {
        warnMissingFile(path);
        return {};
    }
    // The path serves as the file's name in messages.
    return readPng(*file, path);
}

void Png::warnMissingFile(const std::string& path) {
    print("Warning: Failed to find file {}\n", path);
}

}  // namespace ksr
