// The track section decoders on one inflated block. Input: the 32-bit big-endian header offset,
// then the section block; both decoders read the same block.
#include <cstddef>
#include <cstdint>

#include "ksr/trackCollisionSection.h"
#include "ksr/trackMeshSection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const auto header =
        static_cast<std::int32_t>((std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
                                  (std::uint32_t{data[2]} << 8) | data[3]);
    const ksr::Bytes block(data + 4, data + size);
    try {
        const ksr::TrackMeshSection mesh(block, header);
    } catch (const ksr::Error&) {
    }
    try {
        const ksr::TrackCollisionSection collision(block, header);
    } catch (const ksr::Error&) {
    }
    return 0;
}
