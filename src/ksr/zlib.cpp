#include "ksr/zlib.h"

#include <zlib.h>

#include <climits>

#include <fmt/format.h>

namespace ksr {

namespace {

[[noreturn]] void zlibFail(int code, std::source_location where = std::source_location::current()) {
    fail(zError(code), where);
}

}  // namespace

Bytes inflateStream(ByteView stream) {
    check(stream.size() <= UINT_MAX, "Zlib stream too large");
    z_stream z{};
    if (int rc = inflateInit2(&z, 15); rc != Z_OK) zlibFail(rc);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    Bytes out(std::max<std::size_t>(stream.size() * 4, 1024));
    int rc = Z_OK;
    while (true) {
        if (z.total_out == out.size()) {
            if (out.size() >= maxInflatedBytes) {
                inflateEnd(&z);
                fail(fmt::format("Inflated data exceeds {} bytes", maxInflatedBytes));
            }
            out.resize(std::min(out.size() * 2, maxInflatedBytes));
        }
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR with output room left means the input ended before the stream did.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) break;
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_BUF_ERROR;
            break;
        }
    }
    out.resize(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) zlibFail(rc == Z_OK ? Z_BUF_ERROR : rc);
    return out;
}

Bytes deflateStream(ByteView data, int level) {
    check(data.size() <= UINT_MAX / 2, "Data too large to deflate");
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    int rc = compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level);
    if (rc != Z_OK) zlibFail(rc);
    out.resize(size);
    return out;
}

}  // namespace ksr
