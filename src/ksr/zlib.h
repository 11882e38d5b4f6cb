// zlib (RFC 1950) streams, inflated and deflated whole; failures become ksr::Error with zlib's
// name for them.
#pragma once

#include <memory>

#include "base/bytes.h"

struct z_stream_s;

namespace ksr {

// Inflated output larger than this is refused, so a hostile stream cannot exhaust memory.
inline constexpr std::size_t maxInflatedBytes = std::size_t{256} << 20;

// A decompressor kept for many streams: each stream starts from a reset state, so the state
// and its window are allocated once, not once per stream.
class Inflater {
public:
    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // Inflates one complete zlib stream (window bits 15); bytes after the stream's end are
    // ignored. A failed stream leaves the inflater fit for the next one.
    Bytes inflate(ByteView stream);

private:
    struct Deleter {
        void operator()(z_stream_s* z) const;
    };
    std::unique_ptr<z_stream_s, Deleter> z_;
    bool used_ = false;
};

// A compressor at one level kept for many inputs, reset between them: its state (about 256 KiB
// at level 9) is allocated once. Each output is what zlib's one-shot compress2 gives.
class Deflater {
public:
    explicit Deflater(int level);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Deflates data into one complete zlib stream (zlib header, default window and memory
    // level, Adler-32 trailer).
    Bytes deflate(ByteView data);
    int level() const { return level_; }

private:
    struct Deleter {
        void operator()(z_stream_s* z) const;
    };
    int level_;
    std::unique_ptr<z_stream_s, Deleter> z_;
    bool used_ = false;
};

// One stream with a compressor or decompressor of its own.
Bytes inflateStream(ByteView stream);
Bytes deflateStream(ByteView data, int level);

}  // namespace ksr
