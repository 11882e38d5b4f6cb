// Puts an encoded car into the ROM image's expansion area and writes the rebuilt ROM.
#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "platform/files.h"

namespace ksr {

namespace {

constexpr std::uint32_t align4(std::uint32_t x) {
    return (x + 3) & ~3u;
}

bool relocated(const CarTableEntry& e) {
    return e.modelStart >= expansionStart;
}

constexpr std::uint64_t maxImageSize = 0xFFFFFFFFull;

// Everything the insertion will read or write must lie where the format says, checked before
// the image changes, so a refused insertion leaves the image as it was.
void checkInsertion(const Binary& b, const Car& car, std::int32_t index) {
    if (index < 0 || index >= carCount) {
        fail(fmt::format("Car number {} is outside the car table (0 to {})", index, carCount - 1));
    }
    check(!car.modelBinaryCompressed.empty() && !car.texturesBinaryCompressed.empty(),
          "The car has not been encoded");
    const std::uint64_t room =
        std::uint64_t{align4(static_cast<std::uint32_t>(car.modelBinaryCompressed.size()))} +
        car.texturesBinaryCompressed.size();
    check(room < maxImageSize - expansionStart, "The car's chains do not fit a 32-bit ROM image");
    for (int k = 0; k < carCount; ++k) {
        const CarTableEntry& e = b.carTable[k];
        if (!relocated(e)) continue;
        if (e.texturesEnd < e.modelStart || e.texturesEnd > b.rom.size()) {
            fail(fmt::format(
                "Car {} in the expansion area spans 0x{:x} to 0x{:x}, outside the image "
                "of {} bytes",
                k, e.modelStart, e.texturesEnd, b.rom.size()));
        }
    }
    for (int k = 0; k < index; ++k) {
        if (b.carTable[k].texturesEnd > std::max<std::uint64_t>(b.rom.size(), expansionStart)) {
            fail(fmt::format("Car {} ends at 0x{:x}, past the image of {} bytes", k,
                             b.carTable[k].texturesEnd, b.rom.size()));
        }
    }
    const CarTableEntry& e = b.carTable[index];
    for (int s = 0; s < 3; ++s) {
        const std::uint32_t start = e.paletteSetStart[s], end = e.paletteSetEnd[s];
        if (end < start || end > b.rom.size() || end - start > car.paletteBinaries[s].size()) {
            fail(
                fmt::format("Palette set {} of car {} spans 0x{:x} to 0x{:x}: not inside the image "
                            "of {} bytes or longer than the car's {}-byte palette set",
                            s, index, start, end, b.rom.size(), car.paletteBinaries[s].size()));
        }
    }
    checkRange(b.rom, std::int64_t{b.carSettingsOffset} + std::int64_t{carSettingsSize} * index,
               carSettingsSize);
    checkRange(b.rom, b.carTableOffset, std::int64_t{carCount} * carEntrySize);
    check(b.rom.size() >= 0x101000,
          "The image is too short for the boot checksum (0x101000 bytes)");
}

void growTo(Bytes& rom, std::uint64_t size) {
    if (rom.size() < size) rom.resize(size, 0);
}

// Stat words, truncating like the game's own integer conversions; values outside int32 saturate.
std::int32_t truncated(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483648.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

std::int32_t stat(float setting, std::int64_t base, std::int64_t step) {
    return static_cast<std::int32_t>((truncated(setting) - base) / step);
}

}  // namespace

void Binary::insertCar(Car& car, std::int32_t index) {
    checkInsertion(*this, car, index);
    const auto l0 = static_cast<std::uint32_t>(car.modelBinaryCompressed.size());
    const auto l1 = static_cast<std::uint32_t>(car.texturesBinaryCompressed.size());
    CarTableEntry& e = carTable[index];
    const std::uint32_t a0 = align4(l0);
    const std::int64_t newRoom = std::int64_t{a0} + align4(l1);
    const std::int64_t oldRoom = align4(e.texturesEnd - e.modelStart);
    const std::int64_t shift = relocated(e) ? newRoom - oldRoom : newRoom;

    if (shift != 0) {
        auto move = [&](int k) {
            CarTableEntry& m = carTable[k];
            if (!relocated(m)) return;
            Bytes copy(rom.begin() + m.modelStart, rom.begin() + m.texturesEnd);
            growTo(rom, std::int64_t{m.texturesEnd} + shift);
            std::copy(copy.begin(), copy.end(), rom.begin() + (std::int64_t{m.modelStart} + shift));
            const auto s = static_cast<std::uint32_t>(shift);
            m.modelStart += s;
            m.modelEnd += s;
            m.texturesStart += s;
            m.texturesEnd += s;
        };
        if (shift > 0) {
            for (int k = carCount - 1; k > index; --k)
                move(k);
        } else {
            for (int k = index + 1; k < carCount; ++k)
                move(k);
        }
        std::uint32_t first = 0;
        for (int k = 0; k < index; ++k)
            first = std::max(first, carTable[k].texturesEnd);
        e.modelStart = align4(std::max(first, expansionStart));
    }
    e.modelEnd = e.modelStart + l0;
    e.texturesStart = e.modelStart + a0;
    e.texturesEnd = e.texturesStart + l1;

    growTo(rom, e.texturesEnd);
    std::copy(car.modelBinaryCompressed.begin(), car.modelBinaryCompressed.end(),
              rom.begin() + e.modelStart);
    std::copy(car.texturesBinaryCompressed.begin(), car.texturesBinaryCompressed.end(),
              rom.begin() + e.texturesStart);
    for (int s = 0; s < 3; ++s) {
        std::copy_n(car.paletteBinaries[s].begin(), e.paletteSetEnd[s] - e.paletteSetStart[s],
                    rom.begin() + e.paletteSetStart[s]);
    }
    // The game keeps acceleration and weight twice: as settings, and as small stat numbers in the
    // car table. These bases and steps (246775 and 23747 of acceleration, 600 and 60 kilograms)
    // turn an imported car's settings into stats on the scale of the game's own cars.
    e.accelerationStat =
        stat(car.settings[static_cast<int>(Settings::acceleration)], 246775, 23747);
    e.weightStat = stat(car.settings[static_cast<int>(Settings::kilograms)], 600, 60);
    std::copy(car.settingsBinary.begin(), car.settingsBinary.end(),
              rom.begin() + carSettingsOffset + carSettingsSize * index);
    writeCarTable();
    updateBootChecksum();
    platform::writeFileAtomically(rebuiltRomName(), rom);
}

void Binary::writeCarTable() {
    for (int k = 0; k < carCount; ++k) {
        const CarTableEntry& e = carTable[k];
        const std::int64_t base = std::int64_t{carTableOffset} + carEntrySize * k;
        storeU32(rom, base + carEntry::modelStart, e.modelStart);
        storeU32(rom, base + carEntry::modelEnd, e.modelEnd);
        storeU32(rom, base + carEntry::texturesStart, e.texturesStart);
        storeU32(rom, base + carEntry::texturesEnd, e.texturesEnd);
        storeU32(rom, base + carEntry::accelerationStat,
                 static_cast<std::uint32_t>(e.accelerationStat));
        storeU32(rom, base + carEntry::weightStat, static_cast<std::uint32_t>(e.weightStat));
    }
}

}  // namespace ksr
