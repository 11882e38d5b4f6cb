/*
 * Builds expansion-area test images and compares ROM images. storedChain makes chains of fixed
 * length from level-0 streams. relocate copies such chains for the given cars into a RomBuilder
 * image from 0xFE0000 and rewrites their table bounds. firstChangeBelowExpansion compares two
 * images below that address after masking every byte an insertion may change.
 */
#include "support/expansionArea.h"

#include <algorithm>
#include <stdexcept>

namespace fixture {

Bytes storedChain(bool model, std::uint8_t seed) {
    // A stored stream adds 11 bytes to its data, the chain 12 more.
    Bytes data(model ? storedModelChain - 23 : storedTexturesChain - 23);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(seed * 13 + i * 7);
    Bytes out = chain(data, data.size(), 0);
    // Throws std::runtime_error if the chain's length differs from the expected size.
    if (out.size() != (model ? storedModelChain : storedTexturesChain)) {
        throw std::runtime_error("stored chain of unexpected length");
    }
    return out;
}

std::map<int, RelocatedCar> relocate(RomBuilder& builder, const std::vector<int>& order) {
    std::map<int, RelocatedCar> cars;
    std::uint32_t at = expansionArea;
    for (int car : order) {
        // Seeds 2 car + 1 and 2 car + 2 give each car its own model and texture data.
        RelocatedCar placed{at, storedChain(true, static_cast<std::uint8_t>(2 * car + 1)),
                            storedChain(false, static_cast<std::uint8_t>(2 * car + 2))};
        // Grows the image to cover this car's room but never shrinks it.
        builder.image.resize(std::max<std::size_t>(builder.image.size(), at + relocatedRoom));
        std::copy(placed.model.begin(), placed.model.end(), builder.image.begin() + at);
        std::copy(placed.textures.begin(), placed.textures.end(),
                  builder.image.begin() + placed.texturesStart());
        const std::uint32_t entry = builder.carEntry(car);
        // Bounds words: model start, model end, texture start (equal to the model end) and texture
        // end.
        putU32(builder.image, entry + 0x14, at);
        putU32(builder.image, entry + 0x18, at + storedModelChain);
        putU32(builder.image, entry + 0x1C, placed.texturesStart());
        putU32(builder.image, entry + 0x20, at + relocatedRoom);
        cars.emplace(car, std::move(placed));
        at += relocatedRoom;
    }
    builder.image.resize(std::max<std::size_t>(at, builder.image.size()));
    return cars;
}

std::int64_t firstChangeBelowExpansion(const Bytes& before, const Bytes& after, Region region,
                                       int replaced) {
    // Only offsets below both the before image's end and the expansion area are compared.
    const std::size_t limit = std::min<std::size_t>(before.size(), expansionArea);
    // A shortened image counts as changed at its own end.
    if (after.size() < limit) return static_cast<std::int64_t>(after.size());
    // Starts from the after bytes and copies before's bytes over each allowed range, so those
    // ranges never differ.
    Bytes masked(after.begin(), after.begin() + limit);
    const auto keep = [&](std::size_t from, std::size_t to) {
        to = std::min(to, limit);
        if (from < to) std::copy(before.begin() + from, before.begin() + to, masked.begin() + from);
    };
    const Tables tables = tablesOf(region);
    keep(0x10, 0x18);
    for (int k = 0; k < 35; ++k)
        keep(tables.carTable + 128 * k + 0x14, tables.carTable + 128 * k + 0x24);
    const std::uint32_t entry = tables.carTable + 128 * replaced;
    keep(entry, entry + 128);
    keep(tables.carSettings + 160 * replaced, tables.carSettings + 160 * (replaced + 1));
    for (int s = 0; s < 3; ++s)
        keep(getU32(before, entry + 0x24 + 8 * s), getU32(before, entry + 0x28 + 8 * s));
    const auto diff = std::mismatch(masked.begin(), masked.end(), before.begin());
    return diff.first == masked.end() ? -1 : diff.first - masked.begin();
}

}  // namespace fixture
