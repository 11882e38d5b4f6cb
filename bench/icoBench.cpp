// ico of a game-sized car against its floor, side by side in one run (Google Benchmark,
// repetitions interleaved): the car folder an export wrote is imported in place of car 0 of a
// 16 MiB image and the rebuilt ROM written, against zlib's level-9 deflate of the car's two
// blocks in 16000-byte pieces, zlib's inflate of the image data of its distinct pictures, and
// plain calls that write a ROM file of the same size beside the target, put it on disk and
// rename it over the target. Limit on the median ratio: 1.5. Exits with 1 when the car's
// chains are not zlib's, the rebuilt ROM on disk is not the image, or the limit is missed.
//   icoBench [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "floorCalls.h"
#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/carFromObj.h"
#include "ksr/carToObj.h"
#include "sideBySide.h"
#include "support/carBlocks.h"
#include "support/importableCar.h"
#include "support/romBuilder.h"

namespace {

namespace fs = std::filesystem;
using bench::idatOf;
using bench::readBytes;
using ksr::Bytes;

constexpr std::size_t romSize = std::size_t{16} << 20;
constexpr std::size_t pieceSize = 16000;

// One inflate stream for every picture of a run.
class ZlibInflate {
public:
    ZlibInflate() { inflateInit(&z_); }
    ~ZlibInflate() { inflateEnd(&z_); }
    std::size_t operator()(const Bytes& stream, Bytes& out) {
        inflateReset(&z_);
        z_.next_in = const_cast<Bytef*>(stream.data());
        z_.avail_in = static_cast<uInt>(stream.size());
        z_.next_out = out.data();
        z_.avail_out = static_cast<uInt>(out.size());
        inflate(&z_, Z_FINISH);
        return z_.total_out;
    }

private:
    z_stream z_{};
};

// The chain of a block as the floor makes it: zlib's level-9 streams of its pieces, laid out as
// the format says.
Bytes floorChain(bench::ZlibDeflate& deflateOne, const Bytes& block) {
    std::vector<Bytes> streams;
    for (std::size_t at = 0; at < block.size(); at += pieceSize)
        streams.push_back(deflateOne(block.data() + at, std::min(pieceSize, block.size() - at)));
    return fixture::chainOfStreams(streams, static_cast<std::uint32_t>(block.size()));
}

struct Subject {
    fs::path root;  // the working directory: the car folder and the rebuilt ROM
    std::string obj;
    std::unique_ptr<ksr::Binary> rom;
    Bytes modelBlock, texturesBlock;  // as the import encodes them
    std::vector<Bytes> imageData;     // of the distinct pictures
    std::size_t romBytes = 0;
    std::string rebuilt;
};

Subject& subject() {
    static Subject s;
    return s;
}

void ico(benchmark::State& state) {
    Subject& s = subject();
    for (auto _ : state) {
        bench::quietly([&] {
            ksr::Car car = ksr::CarFromObj::convert(s.obj);
            s.rom->insertCar(car, 0);
            return 0;
        });
    }
}

void floorRun(benchmark::State& state) {
    Subject& s = subject();
    const Bytes image = s.rom->rom;
    Bytes rows(64 * 1024);
    for (auto _ : state) {
        // One compressor and one decompressor for the command, as the import has.
        bench::ZlibDeflate deflateOne(9);
        ZlibInflate inflateOne;
        std::size_t bytes = 0;
        for (const Bytes& data : s.imageData)
            bytes += inflateOne(data, rows);
        bytes += floorChain(deflateOne, s.modelBlock).size();
        bytes += floorChain(deflateOne, s.texturesBlock).size();
        benchmark::DoNotOptimize(bytes);
        // A target of its own, so that the rebuilt ROM on disk is the import's.
        const std::string target = s.rebuilt + ".floor", temporary = target + ".part";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 || ::write(fd, image.data(), image.size()) != std::ssize(image) ||
            ::fsync(fd) != 0 || ::close(fd) != 0 ||
            std::rename(temporary.c_str(), target.c_str()) != 0) {
            state.SkipWithError("write");
        }
    }
}

// The car folder and the image to import it into, and what the floor needs; false when the
// imported car's chains are not zlib's own level-9 chains of its blocks.
bool prepare() {
    Subject& s = subject();
    s.root = fs::temp_directory_path() / ("carvok_icoBench_" + std::to_string(getpid()));
    fs::remove_all(s.root);
    fs::create_directories(s.root);
    fs::current_path(s.root);
    fixture::RomBuilder builder(fixture::Region::NTSC, romSize);
    builder.addCar(fixture::romCar(fixture::importableGameCar(), "GAME SIZED"));
    s.rom = bench::quietly([&] { return std::make_unique<ksr::Binary>(builder.build()); });
    ksr::CarToObj::convert(s.rom->getCar(0), (s.root / "car00").string() + "/");
    s.obj = (s.root / "car00" / "car.obj").string();
    std::set<Bytes> distinct;
    for (const auto& entry : fs::directory_iterator(s.root / "car00")) {
        if (entry.path().extension() == ".png") distinct.insert(idatOf(readBytes(entry.path())));
    }
    s.imageData.assign(distinct.begin(), distinct.end());
    const ksr::Car car = bench::quietly([&] { return ksr::CarFromObj::convert(s.obj); });
    s.modelBlock = car.modelBinary;
    s.texturesBlock = car.texturesBinary;
    // The first import moves car 0 into the expansion area; those after it keep it there.
    ksr::Car first = bench::quietly([&] { return ksr::CarFromObj::convert(s.obj); });
    s.rom->insertCar(first, 0);
    s.rebuilt = (s.root / s.rom->rebuiltRomName()).string();
    s.romBytes = s.rom->rom.size();
    bench::ZlibDeflate deflateOne(9);
    const bool same = car.modelBinaryCompressed == floorChain(deflateOne, s.modelBlock) &&
                      car.texturesBinaryCompressed == floorChain(deflateOne, s.texturesBlock);
    std::printf(
        "rebuilt ROM of %zu bytes; blocks of %zu and %zu bytes; %zu distinct pictures; the "
        "chains are zlib's: %s\n",
        s.romBytes, s.modelBlock.size(), s.texturesBlock.size(), s.imageData.size(),
        same ? "yes" : "NO");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    bool ok = prepare();
    using Run = void (*)(benchmark::State&);
    const std::pair<const char*, Run> runs[] = {{"floor", floorRun}, {"ico", ico}};
    for (const auto& [name, run] : runs) {
        // Each run writes and puts on disk a 16 MiB file: few a repetition, many repetitions.
        benchmark::RegisterBenchmark(name, run)->Iterations(3)->UseRealTime()->Unit(
            benchmark::kMillisecond);
    }
    bench::RepetitionTimes times;
    bench::runInterleaved(argc, argv, times);

    std::printf("\n");
    bench::printLoad();
    const bool whole = readBytes(subject().rebuilt) == subject().rom->rom;
    std::printf("the rebuilt ROM on disk is the image: %s\n", whole ? "yes" : "NO");
    ok = whole && ok;
    ok = bench::withinLimit("ico / floor", times.ratios("ico", "floor"), 1.5) && ok;
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(subject().root);
    return ok ? 0 : 1;
}
