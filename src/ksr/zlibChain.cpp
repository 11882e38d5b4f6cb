#include "ksr/zlibChain.h"

#include <algorithm>
#include <cassert>

#include <fmt/format.h>

#include "ksr/binary.h"

namespace ksr {

Bytes inflateChain(ByteView image, std::int32_t offset, Inflater& inflater) {
    if (offset % 2 != 0)
        fail(fmt::format("Zlibs are aligned to the nearest halfword, {} is not", offset));
    checkRange(image, offset, 12);
    const std::int64_t total = readInt(image, offset);
    const std::int64_t end = offset + total;
    Bytes result;
    std::int64_t p = std::int64_t{offset} + 8;
    do {
        checkRange(image, p, 4);
        std::int64_t n = readInt(image, static_cast<std::int32_t>(p));
        p += 4;
        if (n < 0 || n > static_cast<std::int64_t>(image.size()) - p) {
            fail(
                fmt::format("Zlib stream of {} bytes at offset 0x{:x} runs past the image's end "
                            "({} bytes)",
                            n, p, image.size()));
        }
        Bytes piece = inflater.inflate(
            image.subspan(static_cast<std::size_t>(p), static_cast<std::size_t>(n)));
        if (result.size() + piece.size() > maxInflatedBytes) {
            fail(
                fmt::format("Inflated chain at 0x{:x} exceeds {} bytes", offset, maxInflatedBytes));
        }
        result.insert(result.end(), piece.begin(), piece.end());
        p += n + (n % 2);
    } while (p < end);
    return result;
}

Bytes compressChunked(ByteView data, Deflater& deflater) {
    assert(deflater.level() == chainLevel);
    Bytes out;
    appendU32(out, 0);
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    for (std::size_t start = 0; start < data.size(); start += chainPieceSize) {
        Bytes stream =
            deflater.deflate(data.subspan(start, std::min(chainPieceSize, data.size() - start)));
        appendU32(out, static_cast<std::uint32_t>(stream.size()));
        out.insert(out.end(), stream.begin(), stream.end());
        if (out.size() % 2 != 0) out.push_back(0);
    }
    storeU32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

Bytes Binary::zlibChain(std::int32_t offset) const {
    Inflater inflater;
    return inflateChain(rom, offset, inflater);
}

}  // namespace ksr
