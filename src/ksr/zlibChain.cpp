/*
 * Reads and writes the zlib chain. inflateChain lets walkChain find each stream and inflates it
 * with one reused Inflater, joining the outputs under the same size cap. compressChunked writes
 * the framing that the walk reads, storing a zero total length first and filling it in once every
 * piece is written.
 */
#include "ksr/zlibChain.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "ksr/binary.h"

namespace ksr {

Bytes inflateChain(ByteView image, std::int32_t offset, Inflater& inflater) {
    Bytes result;
    const ChainWalk walk = walkChain(image, offset, [&](std::int64_t start, std::int64_t length) {
        Bytes piece = inflater.inflate(
            image.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
        // The cap applies to the sum, since each stream alone was only checked against it on its
        // own.
        if (result.size() + piece.size() > maxInflatedBytes) {
            fail(
                fmt::format("Inflated chain at 0x{:x} exceeds {} bytes", offset, maxInflatedBytes));
        }
        result.insert(result.end(), piece.begin(), piece.end());
    });
    // A stream that fails to inflate has already thrown inside visit, so only framing faults reach
    // here; each case throws.
    switch (walk.fault) {
        case ChainFault::none:
            break;
        case ChainFault::oddOffset:
            fail(fmt::format("Zlibs are aligned to the nearest halfword, {} is not", offset));
        case ChainFault::header:
            failRange(image, walk.at, 12);
        case ChainFault::lengthWord:
            failRange(image, walk.at, 4);
        case ChainFault::stream:
            fail(
                fmt::format("Zlib stream of {} bytes at offset 0x{:x} runs past the image's end "
                            "({} bytes)",
                            walk.length, walk.at, image.size()));
    }
    return result;
}

Bytes compressChunked(ByteView data, Deflater& deflater) {
    assert(deflater.level() == chainLevel);
    Bytes out;
    // A zero placeholder for the total length, which is known only at the end; the inflated length
    // follows it.
    appendU32(out, 0);
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    // Example: 40000 bytes become pieces of 16000, 16000 and 8000; empty data writes only the two
    // header words.
    for (std::size_t start = 0; start < data.size(); start += chainPieceSize) {
        Bytes stream =
            deflater.deflate(data.subspan(start, std::min(chainPieceSize, data.size() - start)));
        appendU32(out, static_cast<std::uint32_t>(stream.size()));
        out.insert(out.end(), stream.begin(), stream.end());
        // The padding keeps the next length word even, matching the walk's step of n + n % 2.
        if (out.size() % 2 != 0) out.push_back(0);
    }
    // The total counts the header and the padding, so the walk's end, offset plus this word, falls
    // right after the last stream.
    storeU32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

Bytes Binary::zlibChain(std::int32_t offset) const {
    Inflater inflater;
    return inflateChain(rom, offset, inflater);
}

}  // namespace ksr
