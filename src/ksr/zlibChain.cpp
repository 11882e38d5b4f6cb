// The ROM's compressed-block format: total length, inflated length, then length-prefixed zlib
// streams, each padded to an even length.
#include <fmt/format.h>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/zlib.h"

namespace ksr {

namespace {
constexpr std::size_t pieceSize = 16000;
}

Bytes Binary::zlibChain(std::int32_t offset) const {
    if (offset % 2 != 0)
        fail(fmt::format("Zlibs are aligned to the nearest halfword, {} is not", offset));
    checkRange(rom, offset, 12);
    const std::int64_t total = readInt(rom, offset);
    const std::int64_t end = offset + total;
    Bytes result;
    std::int64_t p = std::int64_t{offset} + 8;
    do {
        checkRange(rom, p, 4);
        std::int64_t n = readInt(rom, static_cast<std::int32_t>(p));
        p += 4;
        if (n < 0 || n > static_cast<std::int64_t>(rom.size()) - p) {
            fail(
                fmt::format("Zlib stream of {} bytes at offset 0x{:x} runs past the image's end "
                            "({} bytes)",
                            n, p, rom.size()));
        }
        Bytes piece = inflateStream(
            ByteView(rom).subspan(static_cast<std::size_t>(p), static_cast<std::size_t>(n)));
        if (result.size() + piece.size() > maxInflatedBytes) {
            fail(
                fmt::format("Inflated chain at 0x{:x} exceeds {} bytes", offset, maxInflatedBytes));
        }
        result.insert(result.end(), piece.begin(), piece.end());
        p += n + (n % 2);
    } while (p < end);
    return result;
}

Bytes Car::compressChunked(ByteView data) {
    Bytes out;
    appendU32(out, 0);
    appendU32(out, static_cast<std::uint32_t>(data.size()));
    for (std::size_t start = 0; start < data.size(); start += pieceSize) {
        Bytes stream =
            deflateStream(data.subspan(start, std::min(pieceSize, data.size() - start)), 9);
        appendU32(out, static_cast<std::uint32_t>(stream.size()));
        out.insert(out.end(), stream.begin(), stream.end());
        if (out.size() % 2 != 0) out.push_back(0);
    }
    storeU32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

}  // namespace ksr
