// Binary::getCar: finds a car's data through its table entry and hands it to the decoder.
#include <fmt/format.h>

#include "base/blockReader.h"
#include "ksr/binary.h"
#include "ksr/carFromBinaries.h"
#include "ksr/zlibChain.h"

namespace ksr {

// Reads the entry's words from the image as it is now rather than from the carTable copy.
Car Binary::getCar(std::int32_t index) {
    checkCarIndex(index);
    const std::int64_t entry = carEntryOffset(index);
    checkRange(rom, entry, carEntrySize);
    const auto word = [&](int field) {
        return readUint(rom, static_cast<std::int32_t>(entry + field));
    };
    const std::uint32_t modelStart = word(carEntry::modelStart);
    const std::uint32_t texturesStart = word(carEntry::texturesStart);

    const std::int64_t record = settingsRecordOffset(index);
    const BlockReader image(rom);
    // The settings record and each palette set are checked against the image first, so that each
    // subspan taken from rom stays inside it.
    if (!image.holds(record, settingsRecordBytes)) {
        fail(
            fmt::format("Car {}: settings record at 0x{:x} ({} bytes) lies outside the ROM image "
                        "of {} bytes",
                        index, record, settingsRecordBytes, rom.size()));
    }
    // The palette views point into rom, so the image must not change until convert returns.
    std::array<ByteView, paintSetCount> paletteSets;
    for (int s = 0; s < paintSetCount; ++s) {
        const std::int64_t start = word(carEntry::paletteSetStart[s]);
        if (!image.holds(start, paletteSetBytes)) {
            fail(
                fmt::format("Car {}: palette set {} at 0x{:x} ({} bytes) lies outside the ROM "
                            "image of {} bytes",
                            index, s, start, paletteSetBytes, rom.size()));
        }
        paletteSets[s] = ByteView(rom).subspan(static_cast<std::size_t>(start), paletteSetBytes);
    }

    // Chain failures keep their own messages.
    Inflater inflater;
    // Both chains share one Inflater and are inflated in order, the model first, then the
    // textures.
    Bytes model = inflateChain(rom, static_cast<std::int32_t>(modelStart), inflater);
    Bytes textures = inflateChain(rom, static_cast<std::int32_t>(texturesStart), inflater);
    try {
        return CarFromBinaries::convert(
            std::move(model), std::move(textures),
            ByteView(rom).subspan(static_cast<std::size_t>(record), settingsRecordBytes),
            paletteSets[0], paletteSets[1], paletteSets[2]);
    } catch (const Error& e) {
        // A decoding failure is thrown again with the car index in front, as in "Car 3: ...", and
        // reports this line as its location.
        fail(fmt::format("Car {}: {}", index, e.what()));
    }
}

}  // namespace ksr
