// The zlib chain reader on arbitrary bytes placed in an otherwise empty image.
#include <cstddef>
#include <cstdint>

#include "ksr/binary.h"

namespace {
constexpr std::size_t chainAt = 0x83000;  // just past the NTSC car table
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ksr::Binary rom = [] {
        ksr::Bytes image(chainAt);
        image[0] = 0x80;
        image[0x3E] = 'E';
        return ksr::Binary(image);
    }();
    rom.rom.resize(chainAt);
    rom.rom.insert(rom.rom.end(), data, data + size);
    for (std::int32_t offset : {static_cast<std::int32_t>(chainAt), static_cast<std::int32_t>(chainAt + 1)}) {
        try {
            auto block = rom.zlibChain(offset);
            (void)block;
        } catch (const ksr::Error&) {
        }
    }
    return 0;
}
