// The car decoder on raw model and texture blocks, then the encoder on every car it accepts, whose
// blocks must decode again. Input: a 16-bit big-endian model block length, the model block, and
// the texture block as the rest.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ksr/carFromBinaries.h"

namespace {

const ksr::Bytes settingsRecord(160, 0x3F);
const ksr::Bytes paletteSet(256, 0x5A);

ksr::Car decode(ksr::Bytes model, ksr::Bytes textures) {
    return ksr::CarFromBinaries::convert(std::move(model), std::move(textures), settingsRecord,
                                         paletteSet, paletteSet, paletteSet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t split =
        std::min<std::size_t>((std::size_t{data[0]} << 8) | data[1], size - 2);
    ksr::Bytes model(data + 2, data + 2 + split), textures(data + 2 + split, data + size);
    ksr::Car car;
    try {
        car = decode(std::move(model), std::move(textures));
    } catch (const ksr::Error&) {
        return 0;
    }
    try {
        car.generateBinaries();
    } catch (const ksr::Error&) {
        return 0;
    }
    // What the encoder writes, the decoder reads.
    try {
        decode(car.modelBinary, car.texturesBinary);
    } catch (const ksr::Error& e) {
        std::fprintf(stderr, "encoded car does not decode: %s\n", e.what());
        std::abort();
    }
    return 0;
}
