// Plain calls for the benchmarks' floors and checks: zlib, files and PNG image data handled with
// zlib, the C library and the format alone, never with the code under test.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

#include <zlib.h>

#include "base/bytes.h"
#include "support/romBuilder.h"

namespace bench {

// A whole file; empty when it cannot be opened.
inline ksr::Bytes readBytes(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ksr::Bytes bytes;
    if (!file) return bytes;
    std::uint8_t buffer[1 << 16];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return bytes;
}

// The joined IDAT data of a PNG file, walked by the format.
inline ksr::Bytes idatOf(const ksr::Bytes& png) {
    ksr::Bytes data;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = fixture::getU32(png, at);
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT")
            data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    return data;
}

// One deflate stream at a fixed level kept for every input of a floor run, as the fastest plain
// use of zlib does.
class ZlibDeflate {
public:
    explicit ZlibDeflate(int level) { deflateInit(&z_, level); }
    ~ZlibDeflate() { deflateEnd(&z_); }
    ZlibDeflate(const ZlibDeflate&) = delete;
    ZlibDeflate& operator=(const ZlibDeflate&) = delete;

    ksr::Bytes operator()(const std::uint8_t* data, std::size_t size) {
        deflateReset(&z_);
        ksr::Bytes out(deflateBound(&z_, static_cast<uLong>(size)));
        z_.next_in = const_cast<Bytef*>(data);
        z_.avail_in = static_cast<uInt>(size);
        z_.next_out = out.data();
        z_.avail_out = static_cast<uInt>(out.size());
        deflate(&z_, Z_FINISH);
        out.resize(z_.total_out);
        return out;
    }

private:
    z_stream z_{};
};

}  // namespace bench
