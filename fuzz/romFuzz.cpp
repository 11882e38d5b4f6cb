// The whole ROM path on a synthetic image whose blocks come from the fuzzer (see romInput.h): the
// image is laid out and brought into a byte order, then built, its names listed, every car
// decoded, every variation of every track built and the raw extraction run. Failed checks are the
// only expected way out.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/track.h"
#include "romInput.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;

// These cap how many tracks buildTracks and the extraction visit, whatever trackNames reports, and
// how many variations are tried on each track.
constexpr int maxTracks = 4;
constexpr int maxVariations = 16;
// The primary block's words at these offsets hold where its collision and mesh descriptor tables
// start, and pointDescriptors follows them there.
constexpr std::uint32_t collisionDescriptorWord = 0x30, meshDescriptorWord = 0x44;

// Read once, when the program starts.
const bool verbose = std::getenv("CARVOK_FUZZ_VERBOSE") != nullptr;

// Only a ksr::Error is swallowed, so one failed check does not stop the later steps. Any other
// exception propagates out of the fuzz entry.
template <typename F>
void attempt(F&& step) {
    try {
        step();
    } catch (const ksr::Error& e) {
        if (verbose) std::fprintf(stderr, "failed check: %s\n", e.what());
    }
}

// The work directory: the extraction writes its files below it. On tmpfs where there is one.
const fs::path& workDirectory() {
    // Built once, on the first call. The atexit handler calls workDirectory again and gets this
    // same path back.
    static const fs::path dir = [] {
        const fs::path base = fs::is_directory("/dev/shm") ? "/dev/shm" : fs::temp_directory_path();
        std::string pattern = (base / "carvok_romFuzz_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        // Makes the current directory the work directory, so files the steps write under relative
        // paths land inside it.
        fs::current_path(pattern);
        std::atexit([] { fs::remove_all(workDirectory()); });
        // The program's progress lines would only slow the fuzzer down; CARVOK_FUZZ_VERBOSE keeps
        // them, to see how far an input gets.
        if (!verbose && std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return dir;
}

// Collects the blocks named by the records before the image is built. primaryRaw marks a primary
// that is already a chain, which keeps its descriptors as they are.
struct Layout {
    fixture::RomCar car;
    Bytes primary;
    bool primaryRaw = false;
    std::vector<Bytes> collisionChains, meshChains;
};

// A raw record is its own chain. An empty one gives chainOfStreams({}, 0) instead of passing chain
// an empty block.
Bytes chainOf(const fuzzrom::Input::Record& record) {
    if (record.kind & fuzzrom::rawChain) return record.bytes;
    return record.bytes.empty() ? fixture::chainOfStreams({}, 0)
                                : fixture::chain(record.bytes, 16000, 1);
}

// Descriptor k of each kind names the k-th section chain of that kind, counted from the end of
// the primary chain, so mutated section blocks reach their decoders.
void pointDescriptors(Bytes& primary, std::uint32_t tableWord,
                      const std::vector<std::uint32_t>& at) {
    // Returns when the primary is too short to hold the table word. With tableWord 0x44, the
    // primary needs at least 0x48 bytes.
    if (primary.size() < std::size_t{tableWord} + 4) return;
    const std::uint64_t table = fixture::getU32(primary, tableWord);
    for (std::size_t k = 0; k < at.size(); ++k) {
        // Descriptors are 12 bytes apart. Any descriptor that would end past the primary is
        // skipped: with a table at 100 in a 120-byte primary, k=0 (100) and k=1 (112) are written,
        // and k=2 (124) is skipped.
        const std::uint64_t descriptor = table + 12 * k;
        if (descriptor + 4 <= primary.size()) fixture::putU32(primary, descriptor, at[k]);
    }
}

// Collision chains come first, then mesh chains, each padded to an even length. Their offsets
// count from the start of sections: chains of 5 and 8 bytes sit at 0 and 6, and the first mesh
// chain sits at 14.
Bytes trackBlob(Layout& layout) {
    Bytes sections;
    std::vector<std::uint32_t> collisionAt, meshAt;
    for (const auto& c : layout.collisionChains) {
        collisionAt.push_back(static_cast<std::uint32_t>(sections.size()));
        sections.insert(sections.end(), c.begin(), c.end());
        if (sections.size() % 2) sections.push_back(0);
    }
    for (const auto& c : layout.meshChains) {
        meshAt.push_back(static_cast<std::uint32_t>(sections.size()));
        sections.insert(sections.end(), c.begin(), c.end());
        if (sections.size() % 2) sections.push_back(0);
    }
    Bytes blob;
    // A raw primary goes in unchanged and its descriptors are not rewritten. It is only padded to
    // an even length.
    if (layout.primaryRaw) {
        blob = layout.primary;
        if (blob.size() % 2) blob.push_back(0);
    } else {
        // The descriptors are written into the inflated primary before it is chained, so the
        // decoder finds them after inflating it.
        pointDescriptors(layout.primary, collisionDescriptorWord, collisionAt);
        pointDescriptors(layout.primary, meshDescriptorWord, meshAt);
        blob = layout.primary.empty() ? fixture::chainOfStreams({}, 0)
                                      : fixture::chain(layout.primary, 16000, 1);
    }
    // The sections follow the primary's chain directly, which is why their offsets are counted
    // from its end.
    blob.insert(blob.end(), sections.begin(), sections.end());
    return blob;
}

// The defaults give the car a name, zeroed palettes and 160 zeroed settings bytes even when no
// record sets them. A later model, textures or primary record replaces an earlier one, while
// collision and mesh records add chains.
Bytes buildImage(const fuzzrom::Input& input) {
    Layout layout;
    layout.car.name = "FUZZ CAR";
    layout.car.paletteSets.fill(Bytes(256, 0));
    layout.car.settings.assign(160, 0);
    for (const auto& record : input.records) {
        const Bytes& bytes = record.bytes;
        // The raw bit is masked off, so raw and compressed records of one kind share a case. Patch
        // and cut records fall to default here and are handled after the build.
        switch (record.kind & ~fuzzrom::rawChain) {
            case fuzzrom::model:
                layout.car.modelChain = chainOf(record);
                break;
            case fuzzrom::textures:
                layout.car.texturesChain = chainOf(record);
                break;
            case fuzzrom::palettes:
                // The sets are filled in order, 256 bytes each, and a short record leaves the rest
                // as it was. For example, 300 bytes fill set 0 and the first 44 bytes of set 1.
                for (std::size_t s = 0; s < 3; ++s) {
                    for (std::size_t i = 0; i < 256 && 256 * s + i < bytes.size(); ++i)
                        layout.car.paletteSets[s][i] = bytes[256 * s + i];
                }
                break;
            case fuzzrom::settings:
                // Only the first 160 bytes count. A shorter record leaves the remaining settings
                // bytes untouched.
                std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 160),
                            layout.car.settings.begin());
                break;
            case fuzzrom::primary:
                layout.primary = bytes;
                layout.primaryRaw = (record.kind & fuzzrom::rawChain) != 0;
                break;
            case fuzzrom::collision:
                layout.collisionChains.push_back(chainOf(record));
                break;
            case fuzzrom::mesh:
                layout.meshChains.push_back(chainOf(record));
                break;
            default:
                break;
        }
    }
    // The smallest image the layout allows: the builder grows it to the data's end.
    fixture::RomBuilder builder(input.flags & 1 ? fixture::Region::PAL : fixture::Region::NTSC,
                                0x40);
    builder.addCar(layout.car);
    builder.addTrack({"FUZZ TRACK", trackBlob(layout)});
    Bytes image = builder.build();
    // Patches and cuts apply in record order on the built image. The empty check keeps the modulo
    // away from a zero size after a cut to 0. An offset of 2500 in a 1000-byte image lands at 500,
    // and bytes past the end are dropped.
    for (const auto& record : input.records) {
        if (record.kind == fuzzrom::patch && record.bytes.size() > 4 && !image.empty()) {
            const std::size_t at = fixture::getU32(record.bytes, 0) % image.size();
            for (std::size_t i = 4; i < record.bytes.size() && at + i - 4 < image.size(); ++i)
                image[at + i - 4] = record.bytes[i];
        } else if (record.kind == fuzzrom::cut && record.bytes.size() >= 4) {
            // A cut only shortens the image. A length beyond the image leaves it as it is.
            image.resize(std::min<std::size_t>(image.size(), fixture::getU32(record.bytes, 0)));
        }
    }
    // The value of bits 1-2 picks the byte order. Value 3 gives the image a zero first byte, the
    // flags' unknown-first-byte case.
    switch ((input.flags >> 1) & 3) {
        case 1:
            return fixture::byteSwapped(image);
        case 2:
            return fixture::littleEndian(image);
        case 3:
            if (!image.empty()) image[0] = 0x00;
            return image;
        default:
            return image;
    }
}

// The track's debug files would only be written over and over.
void ignoreFiles(const std::string&, ksr::ByteView) {}

// Variation -1 is built first. Then variations 0 to 15 are tried, and the loop stops at the first
// failure with the requested-variation message, which it takes as the end of the variations. Any
// other failure moves on to the next variation.
void buildTracks(ksr::Binary& rom, std::size_t count) {
    for (int t = 0; t < static_cast<int>(count) && t < maxTracks; ++t) {
        attempt([&] { rom.getTrack(t, -1, ignoreFiles); });
        for (int v = 0; v < maxVariations; ++v) {
            try {
                rom.getTrack(t, v, ignoreFiles);
                if (verbose) std::fprintf(stderr, "track %d variation %d built\n", t, v);
            } catch (const ksr::Error& e) {
                if (verbose) std::fprintf(stderr, "track %d variation %d: %s\n", t, v, e.what());
                if (std::string(e.what()).starts_with("Error: Requested track variation")) break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& work = workDirectory();
    const fuzzrom::Input input = fuzzrom::parse(data, size);
    std::optional<ksr::Binary> rom;
    // When the Binary constructor fails, rom stays empty and the input ends here.
    attempt([&] { rom.emplace(buildImage(input)); });
    if (!rom) return 0;

    std::size_t tracks = 0;
    attempt([&] { rom->carNames(); });
    // tracks stays 0 when trackNames fails, so no track is built or extracted.
    attempt([&] { tracks = rom->trackNames().size(); });
    for (int k = 0; k < ksr::carCount; ++k) {
        attempt([&] {
            rom->getCar(k);
            if (verbose) std::fprintf(stderr, "car %d decoded\n", k);
        });
    }
    buildTracks(*rom, tracks);

    // Each input gets a fresh out directory, and it is removed afterwards so extracted files do
    // not pile up across inputs.
    const fs::path out = work / "out";
    fs::create_directory(out);
    const std::string dir = out.string() + "/";
    for (int k = 0; k < ksr::carCount; ++k)
        attempt([&] { rom->extractCar(k, dir); });
    for (int t = 0; t < static_cast<int>(tracks) && t < maxTracks; ++t)
        attempt([&] { rom->extractTrack(t, dir); });
    fs::remove_all(out);

    return 0;
}
