// Puts an encoded car into the ROM image's expansion area and writes the rebuilt ROM.
#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ksr/binary.h"
#include "ksr/bootChecksum.h"
#include "ksr/car.h"
#include "ksr/zlibChain.h"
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
    checkCarIndex(index, "Car number");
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
    for (int s = 0; s < paintSetCount; ++s) {
        const std::uint32_t start = e.paletteSetStart[s], end = e.paletteSetEnd[s];
        if (end < start || end > b.rom.size() || end - start > car.paletteBinaries[s].size()) {
            fail(
                fmt::format("Palette set {} of car {} spans 0x{:x} to 0x{:x}: not inside the image "
                            "of {} bytes or longer than the car's {}-byte palette set",
                            s, index, start, end, b.rom.size(), car.paletteBinaries[s].size()));
        }
    }
    checkRange(b.rom, b.settingsRecordOffset(index), settingsRecordBytes);
    checkRange(b.rom, b.carTableOffset, std::int64_t{carCount} * carEntrySize);
    if (b.rom.size() < checksumEnd)
        fail(fmt::format("The image is too short for the boot checksum (0x{:x} bytes)",
                         checksumEnd));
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

// Image offsets from lo up to, not including, hi.
struct Span {
    std::int64_t lo = 0, hi = 0;
};

bool overlap(Span a, Span b) {
    return a.lo < b.hi && b.lo < a.hi;
}

Span shifted(Span s, std::int64_t by) {
    return {s.lo + by, s.hi + by};
}

std::string text(Span s) {
    return fmt::format("0x{:x} to 0x{:x}", s.lo, s.hi);
}

// No complete zlib stream is shorter: a two-byte header, an empty final block and the Adler-32.
constexpr std::int64_t smallestStream = 8;

// The bytes the chain reader takes for the chain at offset, from its header to the end of its
// last stream, walked as the reader walks it. None when a word leads outside the image
// or names a stream too short to be one: no read of such a chain succeeds, so there is nothing of
// it to keep.
std::optional<Span> chainBytes(ByteView rom, std::uint32_t offset) {
    bool streams = true;
    std::int64_t last = 0;
    const ChainWalk walk = walkChain(rom, offset, [&](std::int64_t start, std::int64_t length) {
        streams = streams && length >= smallestStream;
        last = start + length;
    });
    if (walk.fault != ChainFault::none || !streams) return std::nullopt;
    return Span{offset, last};
}

// One chain of another car that the reader can walk, named for the reports.
struct Chain {
    int car;
    bool model;  // else the texture chain
    Span bytes;
    const char* kind() const { return model ? "model chain" : "texture chain"; }
};

std::vector<Chain> readableChains(ByteView rom, const CarTableEntry& e, int car) {
    std::vector<Chain> chains;
    if (auto s = chainBytes(rom, e.modelStart)) chains.push_back({car, true, *s});
    if (auto s = chainBytes(rom, e.texturesStart)) chains.push_back({car, false, *s});
    return chains;
}

// A relocated car that makes room: what it carries is the range its entry gives, widened to
// every byte its chains read, so a chain whose words run past the entry still reads after.
struct Move {
    int car;
    Span from;
    std::vector<Chain> chains;
};

struct Layout {
    std::int64_t shift = 0;
    std::vector<Move> moves;  // in the order the cars move
    Span placed;              // the new car's two chains and the bytes between them
};

Layout plan(const Binary& b, const Car& car, int index) {
    const auto l0 = static_cast<std::uint32_t>(car.modelBinaryCompressed.size());
    const auto l1 = static_cast<std::uint32_t>(car.texturesBinaryCompressed.size());
    const CarTableEntry& e = b.carTable[index];
    const std::int64_t newRoom = std::int64_t{align4(l0)} + align4(l1);
    const std::int64_t oldRoom = align4(e.texturesEnd - e.modelStart);
    Layout layout;
    layout.shift = relocated(e) ? newRoom - oldRoom : newRoom;
    std::int64_t start = e.modelStart;
    if (layout.shift != 0) {
        // Upwards from the top, downwards from the bottom, as the cars would move one by one.
        for (int step = 0; step < carCount - 1 - index; ++step) {
            const int k = layout.shift > 0 ? carCount - 1 - step : index + 1 + step;
            const CarTableEntry& m = b.carTable[k];
            if (!relocated(m)) continue;
            Move carried{k, {m.modelStart, m.texturesEnd}, readableChains(b.rom, m, k)};
            for (const Chain& c : carried.chains) {
                carried.from.lo = std::min(carried.from.lo, c.bytes.lo);
                carried.from.hi = std::max(carried.from.hi, c.bytes.hi);
            }
            layout.moves.push_back(std::move(carried));
        }
        std::uint32_t first = 0;
        for (int k = 0; k < index; ++k)
            first = std::max(first, b.carTable[k].texturesEnd);
        start = align4(std::max(first, expansionStart));
    }
    layout.placed = {start, start + align4(l0) + l1};
    return layout;
}

// The moves and the placement assume that the relocated cars lie in car order without overlap.
// Where that fails so that a moved car or the new one would land on a chain of a car that stays,
// or a moved car below the expansion area, the insertion is refused before anything changes.
void checkLayout(const Binary& b, int index, const Layout& layout) {
    std::vector<Chain> kept;
    for (int k = 0; k < carCount; ++k) {
        const bool moves = std::any_of(layout.moves.begin(), layout.moves.end(),
                                       [&](const Move& m) { return m.car == k; });
        if (k == index || moves) continue;
        const auto chains = readableChains(b.rom, b.carTable[k], k);
        kept.insert(kept.end(), chains.begin(), chains.end());
    }
    std::int64_t end = layout.placed.hi;
    for (const Move& m : layout.moves) {
        const Span to = shifted(m.from, layout.shift);
        end = std::max(end, to.hi);
        if (to.lo < std::int64_t{expansionStart}) {
            fail(fmt::format(
                "Inserting car {} would move car {} ({}) by {} bytes, below the expansion area "
                "at 0x{:x}",
                index, m.car, text(m.from), layout.shift, expansionStart));
        }
        for (const Chain& c : kept) {
            if (!overlap(to, c.bytes)) continue;
            fail(
                fmt::format("Inserting car {} would move car {} ({}) to {}, over the {} of car "
                            "{} ({})",
                            index, m.car, text(m.from), text(to), c.kind(), c.car, text(c.bytes)));
        }
    }
    for (const Chain& c : kept) {
        if (!overlap(layout.placed, c.bytes)) continue;
        fail(fmt::format("Inserting car {} would place it at {}, over the {} of car {} ({})", index,
                         text(layout.placed), c.kind(), c.car, text(c.bytes)));
    }
    for (const Move& m : layout.moves) {
        for (const Chain& c : m.chains) {
            const Span to = shifted(c.bytes, layout.shift);
            if (!overlap(layout.placed, to)) continue;
            fail(fmt::format(
                "Inserting car {} would place it at {}, over the {} of car {} (moved to {})", index,
                text(layout.placed), c.kind(), c.car, text(to)));
        }
    }
    if (end > static_cast<std::int64_t>(maxImageSize)) {
        fail(
            fmt::format("Inserting car {} would grow the ROM image to {} bytes, past what its "
                        "32-bit offsets reach",
                        index, end));
    }
}

// The header and the boot code the cartridge's boot chip runs from, below the checksummed code.
constexpr Span bootArea{0, checksumStart};

// A range the replaced car's palette sets and settings record must not be written over, named
// for the report.
struct Held {
    Span bytes;
    std::string what;
    bool moved = false;  // a chain that lands there when its car moves

    std::string describe() const {
        const std::string at = text(bytes);
        return moved ? fmt::format("{} (moved to {})", what, at) : fmt::format("{} ({})", what, at);
    }
};

std::vector<Held> heldRanges(const Binary& b, int index, const Layout& layout) {
    const auto size = static_cast<std::int64_t>(b.rom.size());
    std::vector<Held> held;
    const auto hold = [&](Span bytes, std::string what) { held.push_back({bytes, what}); };
    hold(bootArea, "the ROM's header and boot code");
    for (int k = 0; k < carCount; ++k) {
        if (k == index) continue;
        const CarTableEntry& e = b.carTable[k];
        const std::int64_t entry = b.carEntryOffset(k);
        hold({entry, entry + carEntrySize}, fmt::format("the table entry of car {}", k));
        const std::int64_t record = b.settingsRecordOffset(k);
        hold({record, record + settingsRecordBytes},
             fmt::format("the settings record of car {}", k));
        for (int s = 0; s < paintSetCount; ++s) {
            const std::int64_t start = e.paletteSetStart[s];
            hold({start, std::max(start, std::min(start + paletteSetBytes, size))},
                 fmt::format("palette set {} of car {}", s, k));
        }
        const auto move = std::find_if(layout.moves.begin(), layout.moves.end(),
                                       [&](const Move& m) { return m.car == k; });
        if (move == layout.moves.end()) {
            for (const Chain& c : readableChains(b.rom, e, k))
                hold(c.bytes, fmt::format("the {} of car {}", c.kind(), k));
            continue;
        }
        // A moving car's chains are held where they land: its old place is free after the move.
        for (const Chain& c : move->chains) {
            held.push_back({shifted(c.bytes, layout.shift),
                            fmt::format("the {} of car {}", c.kind(), k), true});
        }
    }
    // After the other entries, so that one of them is named where it is the one written over.
    hold({b.carTableOffset, b.carEntryOffset(carCount)}, "the car table");
    hold(layout.placed, "its new chains");
    return held;
}

// The palette sets and the settings record go where the replaced car's entry and index say; a
// damaged entry can point them at the data of another car or of the game, which is refused before
// anything changes. Below 0x1000 lie only the header and the boot code, refused as a whole. From
// 0x1000 on the game's code and data lie together with no bound between them in the image, the
// car table, the settings records and the game's own palette sets among them, so there only the
// data named above is refused; the boot checksum, computed after every write, covers the rest.
void checkOwnPlaces(const Binary& b, int index, const Layout& layout) {
    const CarTableEntry& e = b.carTable[index];
    std::vector<std::pair<Span, std::string>> written;
    for (int s = 0; s < paintSetCount; ++s) {
        const Span palette{e.paletteSetStart[s], e.paletteSetEnd[s]};
        if (palette.lo < palette.hi) written.push_back({palette, fmt::format("palette set {}", s)});
    }
    const std::int64_t record = b.settingsRecordOffset(index);
    written.push_back({{record, record + settingsRecordBytes}, "settings record"});
    const std::vector<Held> held = heldRanges(b, index, layout);
    for (const auto& [bytes, name] : written) {
        for (const Held& h : held) {
            if (!overlap(bytes, h.bytes)) continue;
            fail(fmt::format("Inserting car {} would write its {} at {}, over {}", index, name,
                             text(bytes), h.describe()));
        }
    }
}

// Fails unless the bytes below the expansion area are the same in both images outside the
// given spans.
void checkBelowExpansion(const Bytes& before, const Bytes& after, std::vector<Span> changeable,
                         int index) {
    const std::int64_t limit =
        std::min<std::int64_t>(expansionStart, static_cast<std::int64_t>(before.size()));
    std::sort(changeable.begin(), changeable.end(), [](Span a, Span b) { return a.lo < b.lo; });
    std::int64_t at = 0;
    const auto same = [&](std::int64_t to) {
        if (to <= at) return;
        // memcmp says whether the bytes agree at the speed of memory; only a difference is
        // searched byte by byte.
        if (std::memcmp(before.data() + at, after.data() + at, static_cast<std::size_t>(to - at)) ==
            0) {
            return;
        }
        const auto diff =
            std::mismatch(before.begin() + at, before.begin() + to, after.begin() + at);
        fail(
            fmt::format("Inserting car {} would change the ROM at 0x{:x}, below the expansion "
                        "area and outside that car's table entry, settings record and palettes",
                        index, diff.first - before.begin()));
    };
    for (const Span s : changeable) {
        same(std::min(s.lo, limit));
        at = std::max(at, s.hi);
    }
    same(limit);
}

// The promise behind every insertion, checked on the result before it is written: every chain of
// another car that the reader could walk holds the same bytes where its entry points now, and
// below the expansion area only the replaced car's own places, the moved cars' bounds and the
// boot checksum changed.
void checkOtherCars(const Bytes& before, const std::array<CarTableEntry, carCount>& was,
                    const Binary& b, int index, const Layout& layout) {
    for (int k = 0; k < carCount; ++k) {
        if (k == index) continue;
        for (const Chain& c : readableChains(before, was[k], k)) {
            const std::int64_t now =
                c.model ? b.carTable[k].modelStart : b.carTable[k].texturesStart;
            const std::int64_t length = c.bytes.hi - c.bytes.lo;
            if (now + length <= static_cast<std::int64_t>(b.rom.size()) &&
                std::equal(before.begin() + c.bytes.lo, before.begin() + c.bytes.hi,
                           b.rom.begin() + now)) {
                continue;
            }
            fail(fmt::format("Inserting car {} would change the {} of car {} ({})", index, c.kind(),
                             k, text(c.bytes)));
        }
    }
    const std::int64_t entry = b.carEntryOffset(index);
    const std::int64_t record = b.settingsRecordOffset(index);
    std::vector<Span> changeable = {{crc1Offset, crc2Offset + 4},
                                    {entry, entry + carEntrySize},
                                    {record, record + settingsRecordBytes}};
    for (int s = 0; s < paintSetCount; ++s)
        changeable.push_back({was[index].paletteSetStart[s], was[index].paletteSetEnd[s]});
    for (const Move& m : layout.moves) {
        const std::int64_t bounds = b.carEntryOffset(m.car);
        changeable.push_back({bounds + carEntry::modelStart, bounds + carEntry::texturesEnd + 4});
    }
    checkBelowExpansion(before, b.rom, std::move(changeable), index);
}

}  // namespace

void Binary::insertCar(Car& car, std::int32_t index) {
    placeCar(car, index);
    saveRebuiltRom({});
}

void Binary::placeCar(Car& car, std::int32_t index) {
    checkInsertion(*this, car, index);
    const Layout layout = plan(*this, car, index);
    checkLayout(*this, index, layout);
    checkOwnPlaces(*this, index, layout);
    // Moves copy from the image as it was, so no car is overwritten before it has moved, whatever
    // order the cars lie in; the result is compared with it before anything is written.
    romBefore.assign(rom.begin(), rom.end());
    const Bytes& before = romBefore;
    const auto was = carTable;

    for (const Move& m : layout.moves) {
        const Span to = shifted(m.from, layout.shift);
        growTo(rom, to.hi);
        std::copy(before.begin() + m.from.lo, before.begin() + m.from.hi, rom.begin() + to.lo);
        CarTableEntry& moved = carTable[m.car];
        const auto s = static_cast<std::uint32_t>(layout.shift);
        moved.modelStart += s;
        moved.modelEnd += s;
        moved.texturesStart += s;
        moved.texturesEnd += s;
    }
    const auto l0 = static_cast<std::uint32_t>(car.modelBinaryCompressed.size());
    const auto l1 = static_cast<std::uint32_t>(car.texturesBinaryCompressed.size());
    CarTableEntry& e = carTable[index];
    e.modelStart = static_cast<std::uint32_t>(layout.placed.lo);
    e.modelEnd = e.modelStart + l0;
    e.texturesStart = e.modelStart + align4(l0);
    e.texturesEnd = e.texturesStart + l1;

    growTo(rom, e.texturesEnd);
    std::copy(car.modelBinaryCompressed.begin(), car.modelBinaryCompressed.end(),
              rom.begin() + e.modelStart);
    std::copy(car.texturesBinaryCompressed.begin(), car.texturesBinaryCompressed.end(),
              rom.begin() + e.texturesStart);
    for (int s = 0; s < paintSetCount; ++s) {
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
              rom.begin() + settingsRecordOffset(index));
    writeCarTable();
    updateBootChecksum();
    try {
        checkOtherCars(before, was, *this, index, layout);
    } catch (const Error&) {
        rom.swap(romBefore);
        carTable = was;
        throw;
    }
}

void Binary::saveRebuiltRom(const std::string& folder) const {
    platform::writeFileAtomically((std::filesystem::path(folder) / rebuiltRomName()).string(), rom);
}

void Binary::writeCarTable() {
    for (int k = 0; k < carCount; ++k) {
        const CarTableEntry& e = carTable[k];
        const std::int64_t base = carEntryOffset(k);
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
