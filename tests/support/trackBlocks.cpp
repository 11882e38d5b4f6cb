/*
 * Builds, byte by byte, the inflated blocks of a track for tests: mesh and collision section
 * blocks, and a primary block whose variation tables and descriptors point into the section
 * chains. Each builder reserves space by growing the buffer, records the offsets it hands out and
 * fills header words afterwards with putU32, so each stored offset is where its table really
 * landed. trackParts turns every SectionBlock into a chain and concatenates them, collision chains
 * first. It passes each chain's starting offset to appendKind for the descriptor.
 * pointDescriptorAt and romTrack then work on the resulting TrackParts.
 */
#include "support/trackBlocks.h"

#include <algorithm>
#include <stdexcept>

namespace fixture {

namespace {

// The header words each kind writes (0x28 to 0x30 for collision, 0x3C to 0x44 for meshes) lie
// inside this span.
constexpr std::size_t primaryHeaderSize = 0x68;

void appendS16(Bytes& bytes, std::int16_t value) {
    appendU16(bytes, static_cast<std::uint16_t>(value));
}

// Appends the four tables at the current end, with no padding between them. Into the model header
// it writes an (offset, count) pair per table at +0, +8, +16 and +24. Entry sizes are 6 bytes per
// vertex, 32 per polygon and 4 per UV or colour. For example, 3 vertices make 18 bytes, so the
// polygon table starts 18 bytes after the vertex table.
void appendMeshTables(Bytes& out, const MeshModel& model, std::uint32_t modelHeader) {
    putU32(out, modelHeader + 0, static_cast<std::uint32_t>(out.size()));
    putU32(out, modelHeader + 4, static_cast<std::uint32_t>(model.vertices.size()));
    for (const auto& v : model.vertices) {
        for (auto c : v)
            appendS16(out, c);
    }
    putU32(out, modelHeader + 8, static_cast<std::uint32_t>(out.size()));
    putU32(out, modelHeader + 12, static_cast<std::uint32_t>(model.polygons.size()));
    for (const auto& p : model.polygons) {
        appendU16(out, p.unknown0);
        appendU16(out, p.unknown1);
        out.insert(out.end(), p.unknown2.begin(), p.unknown2.end());
        for (auto i : p.vertexIndex)
            appendU16(out, i);
        for (auto i : p.uvIndex)
            appendU16(out, i);
        for (auto i : p.colourIndex)
            appendU16(out, i);
    }
    putU32(out, modelHeader + 16, static_cast<std::uint32_t>(out.size()));
    putU32(out, modelHeader + 20, static_cast<std::uint32_t>(model.uvs.size()));
    for (const auto& uv : model.uvs) {
        appendS16(out, uv[0]);
        appendS16(out, uv[1]);
    }
    putU32(out, modelHeader + 24, static_cast<std::uint32_t>(out.size()));
    putU32(out, modelHeader + 28, static_cast<std::uint32_t>(model.colours.size()));
    for (const auto& c : model.colours)
        out.insert(out.end(), c.begin(), c.end());
}

// Writes a 16-byte entry: the named model's header offset, then x, y and z as two's-complement
// words. .at throws out_of_range when entry.model is not an index into the section's models.
void putEntry(Bytes& out, std::size_t at, const MeshEntry& entry, const MeshBlock& block) {
    putU32(out, at, block.modelHeaders.at(entry.model));
    putU32(out, at + 4, static_cast<std::uint32_t>(entry.x));
    putU32(out, at + 8, static_cast<std::uint32_t>(entry.y));
    putU32(out, at + 12, static_cast<std::uint32_t>(entry.z));
}

void alignTo4(Bytes& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

struct KindLayout {
    // Offsets within the primary block: one record and one index list per variation, in variation
    // order.
    std::uint32_t variationTable = 0, descriptors = 0;
    std::vector<std::uint32_t> records, lists;
};

// Writes one kind's variation table, records, index lists and descriptors; the header words go
// to tableWord, tableWord + 4 and tableWord + 8.
KindLayout appendKind(Bytes& out, std::size_t tableWord,
                      const std::vector<std::vector<std::int16_t>>& variations,
                      const std::vector<SectionBlock>& blocks,
                      const std::vector<std::uint32_t>& chainOffsets) {
    KindLayout layout;
    layout.variationTable = static_cast<std::uint32_t>(out.size());
    // The table is reserved first and each word is filled with its record's offset as that record
    // is laid out. Worked example, starting at 0x68 with two variations listing 3 and 1 indices:
    // table at 0x68, records at 0x70 and 0x78, lists at 0x80 (6 bytes padded to 0x88) and 0x88
    // (padded to 0x8C), descriptors at 0x8C.
    out.resize(out.size() + 4 * variations.size());
    for (std::size_t v = 0; v < variations.size(); ++v) {
        layout.records.push_back(static_cast<std::uint32_t>(out.size()));
        putU32(out, layout.variationTable + 4 * v, layout.records.back());
        out.resize(out.size() + 8);
    }
    for (std::size_t v = 0; v < variations.size(); ++v) {
        layout.lists.push_back(static_cast<std::uint32_t>(out.size()));
        putU32(out, layout.records[v], static_cast<std::uint32_t>(variations[v].size()));
        putU32(out, layout.records[v] + 4, layout.lists.back());
        for (auto k : variations[v])
            appendS16(out, k);
        alignTo4(out);
    }
    layout.descriptors = static_cast<std::uint32_t>(out.size());
    // Each descriptor is 12 bytes: chain offset, an unused word, header offset. chainOffsets needs
    // an entry per block, and trackParts passes exactly one per block.
    for (std::size_t d = 0; d < blocks.size(); ++d) {
        appendU32(out, chainOffsets[d]);
        appendU32(out, 0x5A5A5A5A);  // not used
        appendU32(out, blocks[d].header);
    }
    putU32(out, tableWord, layout.variationTable);
    putU32(out, tableWord + 4, static_cast<std::uint32_t>(variations.size()));
    putU32(out, tableWord + 8, layout.descriptors);
    return layout;
}

}  // namespace

MeshBlock meshBlock(const MeshSection& section) {
    // The count minus one is stored in one byte at header + 30, which bounds the count. With 256
    // entries the byte holds 255.
    if (section.entries.empty() || section.entries.size() > 256) {
        throw std::invalid_argument("a mesh section has 1 to 256 entries");
    }
    MeshBlock block;
    Bytes& out = block.bytes;
    out.assign(section.headerOffset, 0xEE);
    block.header = section.headerOffset;
    out.resize(out.size() + 32);
    block.furtherEntries = static_cast<std::uint32_t>(out.size());
    // Layout example: headerOffset 4, 3 entries and 1 model put the header at 4, the further
    // entries at 36, the model header at 68 and the tables at 100.
    out.resize(out.size() + 16 * (section.entries.size() - 1));
    for (std::size_t m = 0; m < section.models.size(); ++m) {
        block.modelHeaders.push_back(static_cast<std::uint32_t>(out.size()));
        out.resize(out.size() + 32);
    }
    for (std::size_t m = 0; m < section.models.size(); ++m) {
        appendMeshTables(out, section.models[m], block.modelHeaders[m]);
    }
    const std::size_t h = block.header;
    putU32(out, h, 0x11111111);  // the first 8 header bytes are not used
    putU32(out, h + 4, 0x22222222);
    putEntry(out, h + 8, section.entries[0], block);
    // An override changes only the stored word; the further entries are still written at
    // block.furtherEntries.
    putU32(out, h + 24, section.furtherEntriesWord.value_or(block.furtherEntries));
    out[h + 28] = section.byte28;
    out[h + 29] = section.byte29;
    out[h + 30] = static_cast<std::uint8_t>(section.entries.size() - 1);
    out[h + 31] = 0x33;
    for (std::size_t e = 1; e < section.entries.size(); ++e) {
        putEntry(out, block.furtherEntries + 16 * (e - 1), section.entries[e], block);
    }
    return block;
}

CollisionBlock collisionBlock(const CollisionSection& section) {
    CollisionBlock block;
    Bytes& out = block.bytes;
    out.assign(section.headerOffset, 0xCC);
    block.header = section.headerOffset;
    out.resize(out.size() + 32);
    // Each of the four tables gets an (offset, count) pair at header + 8t, written as the table
    // starts. Entry sizes are 10 bytes per polygon, 20 per vertex, 12 per unknownA entry and 4 per
    // unknownB entry, with no padding.
    const std::size_t counts[4] = {section.polygons.size(), section.vertices.size(),
                                   section.unknownA.size(), section.unknownB.size()};
    for (int t = 0; t < 4; ++t) {
        block.tables[t] = static_cast<std::uint32_t>(out.size());
        putU32(out, block.header + 8 * t, block.tables[t]);
        putU32(out, block.header + 8 * t + 4, static_cast<std::uint32_t>(counts[t]));
        switch (t) {
            case 0:
                for (const auto& p : section.polygons) {
                    for (auto i : p.vertexIndex)
                        appendU16(out, i);
                    out.insert(out.end(), p.unknown.begin(), p.unknown.end());
                }
                break;
            case 1:
                for (const auto& v : section.vertices) {
                    appendFloat(out, v.x);
                    appendFloat(out, v.y);
                    appendFloat(out, v.z);
                    out.insert(out.end(), v.bytes12to15.begin(), v.bytes12to15.end());
                    appendS16(out, v.unknown0);
                    appendS16(out, v.unknown1);
                }
                break;
            case 2:
                for (const auto& a : section.unknownA) {
                    for (auto value : a)
                        appendS16(out, value);
                }
                break;
            default:
                for (auto value : section.unknownB)
                    appendU32(out, value);
                break;
        }
    }
    return block;
}

TrackParts trackParts(const TrackContent& spec) {
    TrackParts parts;
    std::vector<std::uint32_t> collisionChains, meshChains;
    for (const auto& block : spec.collisionSections) {
        // Offsets count from the start of sectionChains. romTrack places that right after the
        // primary chain.
        collisionChains.push_back(static_cast<std::uint32_t>(parts.sectionChains.size()));
        const Bytes c = chain(block.bytes);
        parts.sectionChains.insert(parts.sectionChains.end(), c.begin(), c.end());
    }
    for (const auto& block : spec.meshSections) {
        meshChains.push_back(static_cast<std::uint32_t>(parts.sectionChains.size()));
        const Bytes c = chain(block.bytes);
        parts.sectionChains.insert(parts.sectionChains.end(), c.begin(), c.end());
    }

    Bytes& out = parts.primary;
    out.assign(primaryHeaderSize, 0xA5);  // every header byte not listed below is unused
    KindLayout collision =
        appendKind(out, 0x28, spec.collisionVariations, spec.collisionSections, collisionChains);
    KindLayout mesh = appendKind(out, 0x3C, spec.meshVariations, spec.meshSections, meshChains);
    // Only pads; a primary longer than primaryLength is kept whole.
    if (out.size() < spec.primaryLength) out.resize(spec.primaryLength, 0);

    PrimaryLayout& layout = parts.layout;
    layout.collisionVariationTable = collision.variationTable;
    layout.collisionDescriptors = collision.descriptors;
    layout.collisionRecords = collision.records;
    layout.collisionLists = collision.lists;
    layout.meshVariationTable = mesh.variationTable;
    layout.meshDescriptors = mesh.descriptors;
    layout.meshRecords = mesh.records;
    layout.meshLists = mesh.lists;
    return parts;
}

Bytes zeroChain(std::size_t mib, const Bytes& head) {
    constexpr std::size_t piece = 1 << 20;
    // head must fit inside the first MiB.
    if (mib == 0 || head.size() > piece) throw std::invalid_argument("a zero chain of 1 MiB up");
    Bytes first(piece, 0);
    std::copy(head.begin(), head.end(), first.begin());
    // The all-zero MiB is compressed once, and resize copies that stream into every later place.
    // mib 3 gives {first, zeros, zeros} with a length of 3145728.
    const Bytes zeros = zlibStream(Bytes(piece, 0));
    std::vector<Bytes> streams = {zlibStream(first)};
    streams.resize(mib, zeros);
    return chainOfStreams(streams, static_cast<std::uint32_t>(mib * piece));
}

void pointDescriptorAt(TrackParts& parts, std::uint32_t descriptors, std::size_t d,
                       const Bytes& chain) {
    // The offset is taken before the insert, so it is where the new chain begins. Any chain the
    // descriptor named before stays in sectionChains.
    putU32(parts.primary, descriptors + 12 * d,
           static_cast<std::uint32_t>(parts.sectionChains.size()));
    parts.sectionChains.insert(parts.sectionChains.end(), chain.begin(), chain.end());
}

RomTrack romTrack(const std::string& name, const Bytes& primary, const Bytes& sectionChains) {
    // The primary block is chained, but sectionChains is appended as it is, since it already holds
    // chains.
    RomTrack track{name, chain(primary)};
    track.blob.insert(track.blob.end(), sectionChains.begin(), sectionChains.end());
    return track;
}

}  // namespace fixture
