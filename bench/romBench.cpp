// Loading a ROM image against a plain read of the same file, and reading a zlib chain against
// zlib's own one-shot inflate of the same streams. Compare the pairs side by side in one run.
// Exits with 1, before timing anything, when the code under test gives another result.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "support/romBuilder.h"

namespace {

namespace fs = std::filesystem;

// 32 << 20 is 33554432 bytes; both load benchmarks count this many bytes per iteration whatever
// the byte order.
constexpr std::size_t romSize = std::size_t{32} << 20;

// Fills size bytes from a linear congruential generator started at seed, keeping the top byte of
// each state modulo spread. Spread 256 gives every byte value; spread 16 gives only 0 to 15, which
// compresses well. The same seed always gives the same bytes.
fixture::Bytes noise(std::size_t size, std::uint32_t seed, int spread) {
    fixture::Bytes data(size);
    for (auto& b : data) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>((seed >> 24) % spread);
    }
    return data;
}

const fixture::Bytes& bigEndianImage() {
    // Built once, on the first call. The generated bytes overwrite the builder's image from
    // 0x200000 to its end, because romSize - 0x200000 bytes are copied there.
    static const fixture::Bytes image = [] {
        fixture::RomBuilder builder(fixture::Region::NTSC, romSize);
        auto data = noise(romSize - 0x200000, 7, 256);
        std::copy(data.begin(), data.end(), builder.image.begin() + 0x200000);
        return builder.build();
    }();
    return image;
}

// The image in the byte order of `order` (0 big-endian, 1 byte-swapped, 2 little-endian).
const std::string& romFile(int order) {
    static std::string paths[3];
    // An empty path marks an order whose file has not been written yet, so each file is written at
    // most once per process. Order must be 0, 1 or 2 to stay inside paths.
    if (paths[order].empty()) {
        const auto& image = bigEndianImage();
        const fixture::Bytes file = order == 0   ? image
                                    : order == 1 ? fixture::byteSwapped(image)
                                                 : fixture::littleEndian(image);
        paths[order] =
            (fs::temp_directory_path() / ("carvok_bench_" + std::to_string(order) + ".z64"))
                .string();
        std::ofstream(paths[order], std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()),
                   static_cast<std::streamsize>(file.size()));
    }
    return paths[order];
}

// Keeps the three load lines of every iteration off the benchmark's report.
class QuietStdout {
public:
    // saved_ is duplicated from descriptor 1 before stdout is flushed and reopened, so the
    // destructor can point descriptor 1 back at the console. The flush sends pending lines to the
    // console before the redirect.
    QuietStdout() : saved_(dup(1)) {
        std::fflush(stdout);
        std::freopen("/dev/null", "w", stdout);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }

private:
    int saved_;
};

// The floor for loadBinary: the same file is opened, sized with fseek and ftell, and read whole
// into a vector, with no conversion.
void plainRead(benchmark::State& state) {
    const std::string& path = romFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::fseek(file, 0, SEEK_END);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::ftell(file)));
        std::fseek(file, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
            state.SkipWithError("read");
        std::fclose(file);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * romSize));
}

void loadBinary(benchmark::State& state) {
    const std::string& path = romFile(static_cast<int>(state.range(0)));
    // Constructed before the loop, so the redirect costs nothing inside the timed iterations.
    QuietStdout quiet;
    for (auto _ : state) {
        ksr::Binary binary(path);
        benchmark::DoNotOptimize(binary.rom.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * romSize));
}

// A game-sized block: texture-like data of 240 KB, cut into 16000-byte streams.
struct ChainFixture {
    ChainFixture() {
        // 240000 bytes with values 0 to 15, cut into 16000-byte pieces, give 15 streams; std::min
        // only matters for a shorter last piece.
        block = noise(240000, 3, 16);
        for (std::size_t at = 0; at < block.size(); at += 16000) {
            streams.push_back(fixture::zlibStream(fixture::Bytes(
                block.begin() + at, block.begin() + std::min(block.size(), at + 16000))));
        }
        fixture::RomBuilder builder;
        // offset is where the builder put the chain. The image is loaded once here, with its
        // output silenced, so the benchmarks time only the chain reading.
        offset = static_cast<std::int32_t>(builder.place(fixture::chainOfStreams(streams, 240000)));
        QuietStdout quiet;
        binary = std::make_unique<ksr::Binary>(ksr::Bytes(builder.build()));
    }
    fixture::Bytes block;
    std::vector<fixture::Bytes> streams;
    std::int32_t offset;
    std::unique_ptr<ksr::Binary> binary;
};

// Built on first use; sameResults calls it before any benchmark runs, so the set-up is never
// timed.
const ChainFixture& chainFixture() {
    static const ChainFixture fixture;
    return fixture;
}

void zlibChain(benchmark::State& state) {
    const auto& f = chainFixture();
    for (auto _ : state) {
        auto block = f.binary->zlibChain(f.offset);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.block.size()));
}

void zlibUncompress(benchmark::State& state) {
    const auto& f = chainFixture();
    for (auto _ : state) {
        std::vector<std::uint8_t> block(f.block.size());
        std::size_t at = 0;
        for (const auto& stream : f.streams) {
            // size starts as the room left in block, and uncompress replaces it with the bytes it
            // wrote, so at advances by each stream's output: after 15 streams of 16000 bytes, at
            // reaches 240000.
            uLongf size = static_cast<uLongf>(block.size() - at);
            if (uncompress(block.data() + at, &size, stream.data(),
                           static_cast<uLong>(stream.size())) != Z_OK) {
                state.SkipWithError("uncompress");
            }
            at += size;
        }
        benchmark::DoNotOptimize(block.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.block.size()));
}

// The loaded image in every byte order, and the chain read back, against what they must be.
bool sameResults() {
    bool same = chainFixture().binary->zlibChain(chainFixture().offset) == chainFixture().block;
    QuietStdout quiet;
    // The && stops loading further byte orders after the first mismatch.
    for (int order = 0; order < 3; ++order)
        same = same && ksr::Binary(romFile(order)).rom == bigEndianImage();
    return same;
}

}  // namespace

// DenseRange(0, 2) passes 0, 1 and 2 as state.range(0), giving one run per byte order of romFile.
BENCHMARK(plainRead)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(loadBinary)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(zlibUncompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(zlibChain)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    // Checked before Initialize, so a wrong result ends the program before anything is timed; the
    // check also writes the three files and builds the chain fixture.
    if (!sameResults()) {
        std::fprintf(stderr, "The ROM image or the chain reads back differently\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
