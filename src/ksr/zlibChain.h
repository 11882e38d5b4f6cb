// The ROM's compressed-block format, the zlib chain: a 32-bit total length, the 32-bit inflated
// length, then zlib streams, each after its 32-bit length and padded to an even length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/bytes.h"
#include "ksr/zlib.h"

namespace ksr {

// The size of the pieces the writer deflates one by one, and their level.
inline constexpr std::size_t chainPieceSize = 16000;
inline constexpr int chainLevel = 9;

// Inflates the chain at an even offset of image with inflater: the outputs of all its streams
// in order. Fails with the alignment message for an odd offset, naming offset and size for
// words or streams past the image's end, with zlib's name for a stream that does not inflate.
Bytes inflateChain(ByteView image, std::int32_t offset, Inflater& inflater);

// A chain of data: pieces of at most 16000 bytes, each deflated alone by deflater, which
// deflates at chainLevel.
Bytes compressChunked(ByteView data, Deflater& deflater);

}  // namespace ksr
