// The ROM's compressed-block format, the zlib chain: a 32-bit total length, the 32-bit inflated
// length, then zlib streams, each after its 32-bit length and padded to an even length.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "base/blockReader.h"
#include "base/bytes.h"
#include "ksr/zlib.h"

namespace ksr {

// The size of the pieces the writer deflates one by one, and their level.
inline constexpr std::size_t chainPieceSize = 16000;
inline constexpr int chainLevel = 9;

// Where a walk of a chain's framing stopped short of the chain's end, if it did.
enum class ChainFault { none, oddOffset, header, lengthWord, stream };

struct ChainWalk {
    ChainFault fault = ChainFault::none;
    std::int64_t at = 0;      // the chain's offset, the length word or the stream that failed
    std::int64_t length = 0;  // of that stream
};

// Walks the framing of the chain at offset by its length words alone, the one walk that the
// reader and everyone who must know a chain's extent share: calls visit(start, length) for each
// stream in order until the chain's total length is passed. Stops at an odd offset, at a header
// or a length word past the image's end, or at a stream that does not fit the image. The chain's
// offsets are signed 32-bit, so no chain reaches past 2 GiB, however large the image.
template <typename Visit>
ChainWalk walkChain(ByteView image, std::int64_t offset, Visit&& visit) {
    const BlockReader reader(image.first(std::min<std::size_t>(image.size(), INT32_MAX)));
    if (offset % 2 != 0) return {ChainFault::oddOffset, offset};
    if (!reader.holds(offset, 12)) return {ChainFault::header, offset};
    const std::int64_t end = offset + reader.s32(offset);
    std::int64_t p = offset + 8;
    do {
        if (!reader.holds(p, 4)) return {ChainFault::lengthWord, p};
        const std::int64_t n = reader.s32(p);
        p += 4;
        if (n < 0 || n > reader.size() - p) return {ChainFault::stream, p, n};
        visit(p, n);
        p += n + n % 2;
    } while (p < end);
    return {};
}

// Inflates the chain at an even offset of image with inflater: the outputs of all its streams
// in order. Fails with the alignment message for an odd offset, naming offset and size for
// words or streams past the image's end, with zlib's name for a stream that does not inflate.
Bytes inflateChain(ByteView image, std::int32_t offset, Inflater& inflater);

// A chain of data: pieces of at most 16000 bytes, each deflated alone by deflater, which
// deflates at chainLevel.
Bytes compressChunked(ByteView data, Deflater& deflater);

}  // namespace ksr
