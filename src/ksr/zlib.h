// One-shot zlib (RFC 1950) inflate and deflate; failures become ksr::Error with zlib's name.
#pragma once

#include "base/bytes.h"

namespace ksr {

// Inflated output larger than this is refused, so a hostile stream cannot exhaust memory.
inline constexpr std::size_t maxInflatedBytes = std::size_t{256} << 20;

// Inflates one complete zlib stream (window bits 15); bytes after the stream's end are ignored.
Bytes inflateStream(ByteView stream);

// Deflates data into one complete zlib stream at the given level.
Bytes deflateStream(ByteView data, int level);

}  // namespace ksr
