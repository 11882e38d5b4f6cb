// Writes the seed corpora of the fuzz targets from the sample ROM's cars and tracks and the test
// fixtures' game-style car: makeSeeds DIR writes DIR/<target>/<seed>. Seeds stay small.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ksr/binary.h"
#include "ksr/carFromBinaries.h"
#include "ksr/carToObj.h"
#include "romInput.h"
#include "sampleRom.h"
#include "support/carBlocks.h"
#include "support/importableCar.h"
#include "support/trackBlocks.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// Largest seed, in bytes, that save writes; the exported-car seed also sizes its set of pictures
// against it.
constexpr std::size_t maxSeed = 60000;

// Output directory, set from the command line in main before any call to save.
fs::path root;

// Writes bytes to root/target/name, creating the folders as needed; a seed over maxSeed is
// reported on stderr and not written.
void save(const std::string& target, const std::string& name, const Bytes& bytes) {
    if (bytes.size() > maxSeed) {
        std::fprintf(stderr, "skipped %s/%s: %zu bytes\n", target.c_str(), name.c_str(),
                     bytes.size());
        return;
    }
    fs::create_directories(root / target);
    std::ofstream(root / target / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    std::printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

// The value as the four bytes fixture::appendU32 writes; used as the leading header word of a
// section seed.
Bytes be32(std::uint32_t value) {
    Bytes out;
    fixture::appendU32(out, value);
    return out;
}

struct TrackBlocks {
    Bytes primary;
    std::vector<fixture::SectionBlock> collision, mesh;
};

// Descriptor count of one kind: one more than the highest index any variation lists.
std::size_t descriptorCount(const Bytes& primary, std::uint32_t tableWord) {
    // The word at tableWord points to a table of variation records, and the next word holds their
    // count. Each record holds n and the offset of n two-byte indices, read high byte first.
    // Indices 0, 3 and 1 give 4; no variations give 0. primary.at throws when an index offset runs
    // past the block.
    const std::uint32_t table = fixture::getU32(primary, tableWord);
    const std::uint32_t count = fixture::getU32(primary, tableWord + 4);
    std::size_t highest = 0;
    for (std::uint32_t v = 0; v < count; ++v) {
        const std::uint32_t record = fixture::getU32(primary, table + 4 * v);
        const std::uint32_t n = fixture::getU32(primary, record);
        const std::uint32_t list = fixture::getU32(primary, record + 4);
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::size_t k = (primary.at(list + 2 * i) << 8) | primary.at(list + 2 * i + 1);
            highest = std::max(highest, k + 1);
        }
    }
    return highest;
}

// Builds an image holding every sample track, then reads each track back. Its start is the word at
// 0x14 of its table entry, base is start plus the word stored at start, and the primary block is
// the zlib chain at start. The 12-byte descriptors are found through the word 8 past 0x28
// (collision) or 0x3C (mesh); each gives a chain offset from base at +0 and a header word at +8.
std::vector<TrackBlocks> sampleTracks() {
    fixture::RomBuilder builder;
    for (const auto& track : sample::tracks())
        builder.addTrack(track);
    const Bytes image = builder.build();
    ksr::Binary rom(image);
    std::vector<TrackBlocks> result;
    for (std::size_t t = 0; t < sample::tracks().size(); ++t) {
        const std::uint32_t start =
            fixture::getU32(image, builder.trackEntry(static_cast<int>(t)) + 0x14);
        const std::uint32_t base = start + fixture::getU32(image, start);
        TrackBlocks blocks;
        blocks.primary = rom.zlibChain(static_cast<std::int32_t>(start));
        for (auto [word, into] :
             {std::pair{0x28u, &blocks.collision}, std::pair{0x3Cu, &blocks.mesh}}) {
            const std::uint32_t descriptors = fixture::getU32(blocks.primary, word + 8);
            for (std::size_t k = 0; k < descriptorCount(blocks.primary, word); ++k) {
                const std::uint32_t d = descriptors + 12 * static_cast<std::uint32_t>(k);
                const std::uint32_t chain = base + fixture::getU32(blocks.primary, d);
                into->push_back({rom.zlibChain(static_cast<std::int32_t>(chain)),
                                 fixture::getU32(blocks.primary, d + 8)});
            }
        }
        result.push_back(std::move(blocks));
    }
    return result;
}

Bytes carBlockSeed(const Bytes& model, const Bytes& textures) {
    // Two length bytes, high byte first, as carBlockFuzz reads them, followed by the model and
    // textures blocks.
    Bytes out{static_cast<std::uint8_t>(model.size() >> 8),
              static_cast<std::uint8_t>(model.size())};
    out.insert(out.end(), model.begin(), model.end());
    out.insert(out.end(), textures.begin(), textures.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeSeeds DIR\n");
        return 2;
    }
    root = argv[1];
    const auto game = fixture::gameBlocks(fixture::typicalGameCar());
    const auto romCar = fixture::romCar(fixture::typicalGameCar(), "Typical");
    const auto tracks = sampleTracks();

    save("carBlockFuzz", "typical-car", carBlockSeed(game.model, game.textures));
    // The three sample tracks differ in their numbers only; the first one's small blocks serve.
    const TrackBlocks& track = tracks[0];
    auto sectionSeed = [](const fixture::SectionBlock& s) {
        Bytes seed = be32(s.header);
        seed.insert(seed.end(), s.bytes.begin(), s.bytes.end());
        return seed;
    };
    for (std::size_t k = 0; k < track.collision.size(); ++k)
        save("trackSectionFuzz", "collision-" + std::to_string(k), sectionSeed(track.collision[k]));
    // Starts at 1, so mesh section 0 gets no seed.
    for (std::size_t k = 1; k < track.mesh.size(); ++k)
        save("trackSectionFuzz", "mesh-" + std::to_string(k), sectionSeed(track.mesh[k]));

    // A romFuzz input of records: the model and textures blocks, the palette sets joined in order,
    // and the settings record. The same records are written again with flags 0x02.
    fuzzrom::Input car;
    car.records.push_back({fuzzrom::model, game.model});
    car.records.push_back({fuzzrom::textures, game.textures});
    Bytes palettes;
    for (const auto& set : romCar.paletteSets)
        palettes.insert(palettes.end(), set.begin(), set.end());
    car.records.push_back({fuzzrom::palettes, palettes});
    car.records.push_back({fuzzrom::settings, romCar.settings});
    save("romFuzz", "typical-car", fuzzrom::write(car));
    car.flags = 0x02;  // byte-swapped
    save("romFuzz", "typical-car-byte-swapped", fuzzrom::write(car));

    // The sample track with its small sections: descriptor k names the k-th section given, so
    // the large first mesh section gives way to a copy of the second.
    // Each descriptor's header offset is set to that of the block it now names.
    fuzzrom::Input small;
    Bytes primary = track.primary;
    // An empty primary record goes in first so that it holds index 0; its bytes are filled in at
    // the end, after add has patched the descriptors.
    small.records.push_back({fuzzrom::primary, {}});
    auto add = [&](fuzzrom::Kind kind, std::uint32_t tableWord, const fixture::SectionBlock& s,
                   std::uint32_t k) {
        // tableWord 0x30 and 0x44 are the descriptor-table words 0x28 + 8 and 0x3C + 8 read in
        // sampleTracks, so this writes the header word at +8 of descriptor k. The indices used
        // below need track to have at least two collision and four mesh sections.
        fixture::putU32(primary, fixture::getU32(primary, tableWord) + 12 * k + 8, s.header);
        small.records.push_back({kind, s.bytes});
    };
    // Descriptors 0 and 1 both take collision section 1.
    add(fuzzrom::collision, 0x30, track.collision[1], 0);
    add(fuzzrom::collision, 0x30, track.collision[1], 1);
    add(fuzzrom::mesh, 0x44, track.mesh[1], 0);
    for (std::uint32_t k : {1, 2, 3})
        add(fuzzrom::mesh, 0x44, track.mesh[k], k);
    small.records[0].bytes = primary;
    save("romFuzz", "sample-track", fuzzrom::write(small));

    // A car in the shape the import rebuilds, exported as the export writes it; its OBJ file cut
    // at a line end and as many paint-set-0 pictures as the seed's size allows.
    const fixture::GameCar importable = fixture::importableGameCar();
    const auto importableBlocks = fixture::gameBlocks(importable);
    const auto importableRom = fixture::romCar(importable, "Importable");
    const ksr::Car decoded = ksr::CarFromBinaries::convert(
        importableBlocks.model, importableBlocks.textures, importableRom.settings,
        importableRom.paletteSets[0], importableRom.paletteSets[1], importableRom.paletteSets[2]);
    // The export writes into root/exported-car; the files are read back as records, and the folder
    // is removed before the seed is saved.
    const fs::path folder = root / "exported-car";
    fs::create_directories(folder);
    ksr::CarToObj::convert(decoded, folder.string() + "/");
    fuzzrom::Input exported;
    auto file = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    };
    Bytes obj = file(folder / "car.obj");
    // Kept to at most 24000 bytes, then trimmed back to the last newline: a file cut mid-line
    // loses that partial line, and any bytes after the final newline are dropped too.
    obj.resize(std::min<std::size_t>(obj.size(), 24000));
    while (!obj.empty() && obj.back() != '\n')
        obj.pop_back();
    exported.records.push_back({0, obj});
    exported.records.push_back({1, file(folder / "car.mtl")});
    exported.records.push_back({2, file(folder / "carSettings.txt")});
    // Each picture record is its file name, a zero byte and the PNG bytes; set1 and set2 pictures
    // are left out. directory_iterator gives no fixed order, so which pictures fit can differ
    // between runs.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".png") || name.starts_with("set1") || name.starts_with("set2"))
            continue;
        Bytes record(name.begin(), name.end());
        record.push_back(0);
        const Bytes png = file(entry.path());
        record.insert(record.end(), png.begin(), png.end());
        // Serialises the records so far on every pass and adds a picture only while that size,
        // plus the record, plus 3 stays under maxSeed.
        if (fuzzrom::write(exported).size() + record.size() + 3 < maxSeed)
            exported.records.push_back({3, record});
    }
    fs::remove_all(folder);
    save("objImportFuzz", "exported-car", fuzzrom::write(exported));
    return 0;
}
