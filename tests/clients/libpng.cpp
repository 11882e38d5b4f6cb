/*
 * Decodes and encodes PNGs entirely in memory through libpng, with callbacks in place of file I/O:
 * reads draw bytes from a Bytes buffer through a Reading cursor, writes append to an output Bytes.
 * Each libpng call sequence runs in a helper that returns false when libpng longjmps back to its
 * setjmp. The public decode and encode turn that false into std::runtime_error, so the exception
 * is thrown only after the longjmp has already landed.
 */
#include "clients/libpng.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace client {

namespace {

// at is the offset of the next byte handed to libpng; it only grows.
struct Reading {
    const Bytes* file;
    std::size_t at;
};

void readBytes(png_structp png, png_bytep out, png_size_t size) {
    auto* r = static_cast<Reading*>(png_get_io_ptr(png));
    // Example: a 33-byte file with at 29 and a request for 8 bytes gives 37 > 33, so png_error
    // longjmps to decodeOrFail's setjmp and this function never returns.
    if (r->at + size > r->file->size()) png_error(png, "read past the end of the file");
    std::memcpy(out, r->file->data() + r->at, size);
    r->at += size;
}

void writeBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Output goes to a vector, so there is nothing to flush.
void flush(png_structp) {}

// libpng reports errors by longjmp; nothing with a destructor lives in these frames.
bool decodeOrFail(const Bytes& file, IndexedImage& image, char* message) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Reading reading{&file, 0};
    // setjmp returns 0 when first called, and nonzero when any later libpng call in this function
    // fails, including readBytes' png_error. The fixed message fits decode's 64-byte buffer.
    if (setjmp(png_jmpbuf(png))) {
        std::strcpy(message, "libpng refused the file");
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &reading, readBytes);
    png_read_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.bitDepth = png_get_bit_depth(png, info);
    image.colourType = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    // Nonzero only when the file has a PLTE chunk; otherwise palette stays empty.
    if (png_get_PLTE(png, info, &palette, &entries)) {
        for (int i = 0; i < entries; ++i) {
            image.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
        }
    }
    png_bytep alpha = nullptr;
    int alphaCount = 0;
    if (png_get_tRNS(png, info, &alpha, &alphaCount, nullptr)) {
        image.alpha.assign(alpha, alpha + alphaCount);
    }
    // No transforms are set, so rows keep their stored packing: at 4 bits, 80 texels take 40
    // bytes.
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    image.rows.resize(rowBytes * image.height);
    for (std::uint32_t r = 0; r < image.height; ++r) {
        // Rows go into one contiguous buffer, top row first, each rowBytes after the last.
        png_read_row(png, image.rows.data() + r * rowBytes, nullptr);
    }
    // Reads the chunks after the image data up to IEND, so a file that ends after its image data
    // still fails.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// palette and rows belong to encode's frame, not this one. libpng keeps pointers into both until
// png_write_png, and this frame holds no object with a destructor for the longjmp to skip.
bool encodeOrFail(const IndexedImage& image, const EncodeOptions& options, Bytes& out,
                  std::vector<png_color>& palette, std::vector<png_bytep>& rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, writeBytes, flush);
    // The colour type is always palette; image.colourType is ignored.
    png_set_IHDR(png, info, image.width, image.height, image.bitDepth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    for (const auto& e : image.palette)
        palette.push_back({e.red, e.green, e.blue});
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!image.alpha.empty()) {
        png_set_tRNS(png, info, image.alpha.data(), static_cast<int>(image.alpha.size()), nullptr);
    }
    // filters is a mask of PNG_FILTER_* flags; with more than one set, libpng chooses among them
    // for each row.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
    // The compression buffer bounds each IDAT chunk, so 64 bytes splits the data over many chunks.
    png_set_compression_buffer_size(png, options.idatBytes);
    // The stride comes from the buffer size, so rows must hold height rows of equal length.
    const std::size_t rowBytes = image.rows.size() / image.height;
    for (std::uint32_t r = 0; r < image.height; ++r) {
        rows.push_back(const_cast<png_bytep>(image.rows.data() + r * rowBytes));
    }
    png_set_rows(png, info, rows.data());
    // Writes the header, PLTE, tRNS, every row and IEND in one call, with no transforms.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

IndexedImage decode(const Bytes& file) {
    IndexedImage image;
    char message[64];
    if (!decodeOrFail(file, image, message)) throw std::runtime_error(message);
    return image;
}

Bytes encode(const IndexedImage& image, const EncodeOptions& options) {
    Bytes out;
    std::vector<png_color> palette;
    std::vector<png_bytep> rows;
    if (!encodeOrFail(image, options, out, palette, rows)) {
        throw std::runtime_error("libpng could not encode the image");
    }
    return out;
}

}  // namespace client
