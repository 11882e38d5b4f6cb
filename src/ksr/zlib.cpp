/*
 * Wraps zlib's inflate and deflate in reusable objects, each owning one z_stream that is reset
 * between calls, and turns every zlib failure into ksr::Error with zlib's own message. Inflater
 * grows its output by doubling up to maxInflatedBytes. Deflater sizes its output once with
 * deflateBound and finishes in a single call. The free functions build a fresh object for each
 * stream.
 */
#include "ksr/zlib.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include <fmt/format.h>

namespace ksr {

namespace {

// zError turns the code into zlib's name for it, and the caller's location is passed on to fail.
[[noreturn]] void zlibFail(int code, std::source_location where = std::source_location::current()) {
    fail(zError(code), where);
}

}  // namespace

void Inflater::Deleter::operator()(z_stream_s* z) const {
    inflateEnd(z);
    delete z;
}

Inflater::Inflater() : z_(new z_stream{}) {
    if (int rc = inflateInit2(z_.get(), 15); rc != Z_OK) {
        delete z_.release();  // nothing to end
        zlibFail(rc);
    }
}

Inflater::~Inflater() = default;

Bytes Inflater::inflate(ByteView stream) {
    check(stream.size() <= UINT_MAX, "Zlib stream too large");
    z_stream& z = *z_;
    // Only a used stream is reset, since a freshly initialised one needs none; the reset also
    // restarts total_out at zero, which the buffer arithmetic below relies on.
    if (used_) {
        if (int rc = inflateReset(&z); rc != Z_OK) zlibFail(rc);
    }
    used_ = true;
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    // The first guess is four times the input, at least 1024 bytes: a 100-byte stream starts with
    // 1024 bytes, a 1000-byte one with 4000.
    Bytes out(std::max<std::size_t>(stream.size() * 4, 1024));
    int rc = Z_OK;
    while (true) {
        // When the buffer is full it doubles, capped at the limit; a full buffer already at the
        // limit refuses the stream.
        if (z.total_out == out.size()) {
            if (out.size() >= maxInflatedBytes) {
                fail(fmt::format("Inflated data exceeds {} bytes", maxInflatedBytes));
            }
            out.resize(std::min(out.size() * 2, maxInflatedBytes));
        }
        // Recomputed every round because a resize may move the buffer.
        z.next_out = out.data() + z.total_out;
        z.avail_out = static_cast<uInt>(out.size() - z.total_out);
        rc = ::inflate(&z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) break;
        // Z_BUF_ERROR with output room left means the input ended before the stream did.
        if (rc != Z_OK && !(rc == Z_BUF_ERROR && z.avail_out == 0)) break;
        // All input consumed, room left, yet no stream end: the input was cut short.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            rc = Z_BUF_ERROR;
            break;
        }
    }
    if (rc != Z_STREAM_END) zlibFail(rc == Z_OK ? Z_BUF_ERROR : rc);
    // total_out counts only this stream's output since the reset, so the buffer is cut to exactly
    // what was written.
    out.resize(z.total_out);
    return out;
}

void Deflater::Deleter::operator()(z_stream_s* z) const {
    deflateEnd(z);
    delete z;
}

Deflater::Deflater(int level) : level_(level), z_(new z_stream{}) {
    // The parameters of compress2, so that each stream is byte for byte the one it makes.
    if (int rc = deflateInit(z_.get(), level); rc != Z_OK) {
        delete z_.release();  // nothing to end
        zlibFail(rc);
    }
}

Deflater::~Deflater() = default;

Bytes Deflater::deflate(ByteView data) {
    // Half of UINT_MAX leaves room for deflateBound's overhead to fit the uInt avail_out.
    check(data.size() <= UINT_MAX / 2, "Data too large to deflate");
    z_stream& z = *z_;
    if (used_) {
        if (int rc = deflateReset(&z); rc != Z_OK) zlibFail(rc);
    }
    used_ = true;
    // deflateBound is room enough for the whole stream in one call with Z_FINISH.
    Bytes out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = ::deflate(&z, Z_FINISH);
    // Z_OK would mean the output ran out before the end, so it is reported as a buffer error.
    if (rc != Z_STREAM_END) zlibFail(rc == Z_OK ? Z_BUF_ERROR : rc);
    out.resize(z.total_out);
    return out;
}

Bytes inflateStream(ByteView stream) {
    return Inflater().inflate(stream);
}

Bytes deflateStream(ByteView data, int level) {
    return Deflater(level).deflate(data);
}

}  // namespace ksr
