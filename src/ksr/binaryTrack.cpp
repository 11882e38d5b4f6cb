// Building one track variation: the primary block, then the collision and mesh sections that the
// variation lists. Every table word is checked against the primary block before it is followed.
#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include <fmt/format.h>

#include "base/blockReader.h"
#include "ksr/binary.h"
#include "ksr/track.h"

namespace ksr {

namespace {

constexpr std::int64_t recordSize = 8, descriptorSize = 12;

// The header words of one kind of section in the primary block.
struct SectionKind {
    const char* name;
    std::int32_t tableWord, countWord, descriptorWord;
};
constexpr SectionKind collisionKind{"collision", 0x28, 0x2C, 0x30};
constexpr SectionKind meshKind{"mesh", 0x3C, 0x40, 0x44};

struct Tables {
    std::int32_t variationTable, variationCount, descriptorTable;
};

struct Section {
    std::int32_t chainStart;    // ROM offset
    std::int32_t headerOffset;  // inside the inflated block
};

[[noreturn]] void failPrimary(ByteView primary, const std::string& what) {
    fail(fmt::format("Track primary block ({} bytes): {}", primary.size(), what));
}

// A word of the primary block that must lie inside it.
std::int32_t word(ByteView primary, std::int64_t offset, const std::string& what) {
    if (!BlockReader(primary).holds(offset, 4)) {
        failPrimary(primary, fmt::format("{} at 0x{:x} lies past its end", what, offset));
    }
    return readInt(primary, static_cast<std::int32_t>(offset));
}

Tables readTables(ByteView primary, const SectionKind& kind) {
    const std::string name = kind.name;
    return {word(primary, kind.tableWord, name + " variation table offset"),
            word(primary, kind.countWord, name + " variation count"),
            word(primary, kind.descriptorWord, name + " descriptor table offset")};
}

void checkNotNegative(std::int32_t variation) {
    if (variation < 0) {
        fail(fmt::format("Error: Requested track variation ({}) is negative", variation));
    }
}

// The sections that a variation lists, in list order, every offset checked against the primary
// block and every chain start against the ROM. A count of zero or less lists nothing.
std::vector<Section> listedSections(ByteView primary, const SectionKind& kind, const Tables& tables,
                                    std::int32_t variation, std::int64_t base,
                                    std::size_t romSize) {
    const std::string name = kind.name;
    const std::int64_t entry = std::int64_t{tables.variationTable} + 4 * std::int64_t{variation};
    const std::int32_t record =
        word(primary, entry, fmt::format("{} variation table entry {}", name, variation));
    if (!BlockReader(primary).holds(record, recordSize)) {
        failPrimary(primary, fmt::format("{} variation {} record at 0x{:x} lies past its end", name,
                                         variation, static_cast<std::uint32_t>(record)));
    }
    const std::int32_t count = readInt(primary, record);
    const std::int32_t list = readInt(primary, record + 4);
    std::vector<Section> sections;
    if (count <= 0) return sections;
    if (!BlockReader(primary).holds(list, count, 2)) {
        failPrimary(primary,
                    fmt::format("{} section list of variation {} ({} entries at 0x{:x}, "
                                "named by the record at 0x{:x}) runs past its end",
                                name, variation, count, static_cast<std::uint32_t>(list), record));
    }
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t k = readShort(primary, list + 2 * i);
        const std::int64_t descriptor =
            std::int64_t{tables.descriptorTable} + descriptorSize * std::int64_t{k};
        if (k < 0 || !BlockReader(primary).holds(descriptor, descriptorSize)) {
            failPrimary(primary, fmt::format("{} section {} of variation {} (list entry at 0x{:x}) "
                                             "names descriptor {}, outside the descriptor table "
                                             "at 0x{:x}",
                                             name, i, variation, list + 2 * i, k,
                                             static_cast<std::uint32_t>(tables.descriptorTable)));
        }
        const auto d = static_cast<std::int32_t>(descriptor);
        const std::int32_t chainOffset = readInt(primary, d);
        const std::int64_t start = base + chainOffset;
        if (start < 0 || start >= static_cast<std::int64_t>(romSize) ||
            start > std::numeric_limits<std::int32_t>::max()) {
            const std::string at =
                start < 0 ? fmt::format("{}", start) : fmt::format("0x{:x}", start);
            fail(
                fmt::format("Track {} section {} of variation {} (descriptor {} at 0x{:x}): chain "
                            "at ROM offset {} (section base 0x{:x} + {}) lies outside the ROM "
                            "image ({} bytes)",
                            name, i, variation, k, d, at, base, chainOffset, romSize));
        }
        sections.push_back({static_cast<std::int32_t>(start), readInt(primary, d + 8)});
    }
    return sections;
}

// A primary block may list one section many times, and each section may inflate to the chain
// limit: what one variation holds is capped as a whole. No N64 track comes near it.
constexpr std::int64_t maxVariationBytes = std::int64_t{256} << 20;

template <typename T>
std::int64_t bytesOf(const std::vector<T>& list) {
    return static_cast<std::int64_t>(list.size() * sizeof(T));
}

// The memory a built section holds: its decoded tables and, for a collision section, the block it
// keeps. A mesh section's block is counted where trackData keeps it.
std::int64_t heldBytes(const TrackCollisionSection& s) {
    return bytesOf(s.data) + bytesOf(s.polygons) + bytesOf(s.vertices) + bytesOf(s.unknownA) +
           bytesOf(s.unknownB);
}

std::int64_t heldBytes(const TrackMeshSection& s) {
    std::int64_t bytes = 0;
    for (const auto& m : s.models)
        bytes += bytesOf(m.vertices) + bytesOf(m.polygons) + bytesOf(m.uvs) + bytesOf(m.colours);
    return bytes;
}

// What the variation being built holds so far; each section it lists is counted as often as it
// is listed, since each listing is kept.
struct VariationBudget {
    std::int32_t track, variation;
    std::int64_t used;

    void spend(std::int64_t bytes, const SectionKind& kind, std::size_t section) {
        used += bytes;
        if (used <= maxVariationBytes) return;
        fail(
            fmt::format("Track {} variation {}: its sections decode to {} bytes by {} section {}, "
                        "more than the {} bytes ({} MiB) one variation may hold",
                        track, variation, used, kind.name, section, maxVariationBytes,
                        maxVariationBytes >> 20));
    }
};

VariationBudget budgetOf(const Track& track, ByteView trackData, std::int32_t index,
                         std::int32_t variation) {
    std::int64_t used = static_cast<std::int64_t>(trackData.size() - track.primaryData.size());
    for (const auto& s : track.collisionSections)
        used += heldBytes(s);
    for (const auto& s : track.meshSections)
        used += heldBytes(s);
    return {index, variation, used};
}

// A section is named by its chain and its header in the chain's block. Listed again, it is the
// same section: it is copied, not inflated and decoded anew.
using Place = std::pair<std::int32_t, std::int32_t>;

}  // namespace

Track Binary::getTrack(std::int32_t index, std::int32_t variation, const TrackFileSink& save) {
    const auto count = static_cast<std::int64_t>(trackNames().size());
    if (count == 0)
        fail(fmt::format("Track index {} is outside the track list, which is empty", index));
    if (index < 0 || index >= count) {
        fail(fmt::format("Track index {} is outside 0 to {}", index, count - 1));
    }
    checkNotNegative(variation);
    const std::int64_t entry = std::int64_t{trackTableOffset} +
                               std::int64_t{trackEntrySize} * index + trackEntry::dataStart;
    const std::uint32_t start = readUint(rom, static_cast<std::int32_t>(entry));
    if (!BlockReader(rom).holds(start, 4) || start > std::numeric_limits<std::int32_t>::max()) {
        fail(
            fmt::format("Track {}: primary chain at ROM offset 0x{:x} lies outside the ROM image "
                        "({} bytes)",
                        index, start, rom.size()));
    }
    const auto chainStart = static_cast<std::int32_t>(start);
    const std::int64_t base = std::int64_t{chainStart} + readInt(rom, chainStart);
    if (base < 0 || base > static_cast<std::int64_t>(rom.size())) {
        fail(
            fmt::format("Track {}: primary chain at ROM offset 0x{:x} gives its length as {} "
                        "bytes, which ends outside the ROM image ({} bytes)",
                        index, start, base - chainStart, rom.size()));
    }

    trackIndex = index;
    trackData = zlibChain(chainStart);
    save("primaryZlib", trackData);
    Track track(trackData);
    loadCollisionSections(track, variation, static_cast<std::int32_t>(base));
    loadMeshSections(track, variation, static_cast<std::int32_t>(base));
    save("myTrackData", trackData);
    return track;
}

void Binary::loadCollisionSections(Track& track, std::int32_t variation, std::int32_t base) {
    checkNotNegative(variation);
    const ByteView primary(trackData);
    const Tables tables = readTables(primary, collisionKind);
    if (variation >= tables.variationCount) {
        fail(
            fmt::format("Error: Requested track variation ({}) is greater than number available: "
                        "{}",
                        variation, tables.variationCount));
    }
    const std::vector<Section> sections =
        listedSections(primary, collisionKind, tables, variation, base, rom.size());
    VariationBudget budget = budgetOf(track, trackData, trackIndex, variation);
    auto& built = track.collisionSections;
    std::map<Place, std::size_t> byPlace;
    std::map<std::int32_t, std::size_t> byChain;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& section = sections[i];
        const Place place{section.chainStart, section.headerOffset};
        if (const auto same = byPlace.find(place); same != byPlace.end()) {
            budget.spend(heldBytes(built[same->second]), collisionKind, i);
            TrackCollisionSection copy = built[same->second];
            built.push_back(std::move(copy));
            continue;
        }
        const auto chain = byChain.find(section.chainStart);
        Bytes block =
            chain != byChain.end() ? built[chain->second].data : zlibChain(section.chainStart);
        budget.spend(bytesOf(block), collisionKind, i);
        track.addCollisionSection(std::move(block), section.headerOffset);
        budget.spend(heldBytes(built.back()) - bytesOf(built.back().data), collisionKind, i);
        byPlace.emplace(place, built.size() - 1);
        byChain.emplace(section.chainStart, built.size() - 1);
    }
}

void Binary::loadMeshSections(Track& track, std::int32_t variation, std::int32_t base) {
    checkNotNegative(variation);
    // The whole list is read while trackData is still the bare primary block, before it grows.
    const ByteView primary(trackData);
    const Tables tables = readTables(primary, meshKind);
    // A variation past the mesh sections' count fails with these words and nothing more, as it
    // always has: users' scripts match them.
    check(variation < tables.variationCount, "Enforcement failed");
    const std::vector<Section> sections =
        listedSections(primary, meshKind, tables, variation, base, rom.size());
    VariationBudget budget = budgetOf(track, trackData, trackIndex, variation);
    auto& built = track.meshSections;
    std::map<Place, std::size_t> byPlace;
    // Where in trackData each chain's block was first appended, and its length.
    std::map<std::int32_t, std::pair<std::size_t, std::size_t>> byChain;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Section& section = sections[i];
        trackData.resize((trackData.size() + 15) / 16 * 16, 0);
        const std::size_t at = trackData.size();
        std::size_t length = 0;
        if (const auto chain = byChain.find(section.chainStart); chain != byChain.end()) {
            length = chain->second.second;
            budget.spend(static_cast<std::int64_t>(length), meshKind, i);
            trackData.resize(at + length);
            std::copy_n(trackData.begin() + chain->second.first, length, trackData.begin() + at);
        } else {
            const Bytes block = zlibChain(section.chainStart);
            length = block.size();
            budget.spend(static_cast<std::int64_t>(length), meshKind, i);
            trackData.insert(trackData.end(), block.begin(), block.end());
            byChain.emplace(section.chainStart, std::make_pair(at, length));
        }
        const Place place{section.chainStart, section.headerOffset};
        if (const auto same = byPlace.find(place); same != byPlace.end()) {
            budget.spend(heldBytes(built[same->second]), meshKind, i);
            TrackMeshSection copy = built[same->second];
            built.push_back(std::move(copy));
            continue;
        }
        track.addMeshSection(ByteView(trackData).subspan(at, length), section.headerOffset);
        budget.spend(heldBytes(built.back()), meshKind, i);
        byPlace.emplace(place, built.size() - 1);
    }
}

}  // namespace ksr
