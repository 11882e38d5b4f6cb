// The PNG reader on arbitrary bytes: it must return or fail with ksr::Error, never read outside
// the data.
#include <cstddef>
#include <cstdint>

#include "ksr/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        auto image = ksr::Png::readPng(ksr::ByteView(data, size), "fuzz.png");
        (void)image;
    } catch (const ksr::Error&) {
    }
    return 0;
}
