// eco's export of a game-sized car against its floor, side by side in one run (Google
// Benchmark, repetitions interleaved): zlib's deflate of the car's distinct textures at the PNG
// level, and plain calls that make a new folder and write files of the folder's sizes into it.
// Once with the fixture's ramp textures, once with painted ones. Limits on the median ratio:
// the export into a new folder and into the folder of an earlier export (just written, and put on
// disk first) at most 1.3 times the floor, the re-exports at most 1.1 times the first export. Exits
// with 1 when the export's image data is not zlib's, a re-export leaves other bytes than a first
// one, or a limit is missed.
//   exportBench [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "floorCalls.h"
#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/carToObj.h"
#include "sideBySide.h"
#include "support/carBlocks.h"
#include "support/romBuilder.h"

namespace {

namespace fs = std::filesystem;
using bench::idatOf;
using bench::readBytes;
using ksr::Bytes;

// Painted areas with edges and some noise, like hand-drawn 4-bit textures.
Bytes paintedTexture(std::uint32_t seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    auto random = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    Bytes texture(ksr::textureBytes);
    for (int y = 0; y < ksr::textureHeight; ++y) {
        for (int x = 0; x < ksr::textureWidth; ++x) {
            const unsigned base = (x / 9 + y / 6 + seed) % 16;
            const unsigned texel = random() % 7 == 0 ? random() % 16 : base;
            std::uint8_t& byte = texture[y * 40 + x / 2];
            byte = static_cast<std::uint8_t>(x % 2 ? (byte | texel) : texel << 4);
        }
    }
    return texture;
}

// Every file of a folder by name.
std::map<std::string, Bytes> folderFiles(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename().string()] = readBytes(entry.path());
    return files;
}

// One car and what its floor needs: the rows of its distinct textures and the folder's files.
struct Subject {
    std::string kind;
    ksr::Car car;
    std::vector<Bytes> textureRows;
    std::map<std::string, Bytes> files;  // as the first export wrote them
    fs::path root;
    int folders = 0;

    fs::path newFolder() { return root / ("new" + std::to_string(folders++)); }
    std::string existingFolder() const { return (root / "existing").string() + "/"; }
};

std::vector<Subject>& subjects() {
    static std::vector<Subject> all;
    return all;
}

// The floor: zlib deflates every distinct texture, then a new folder gets the export's files.
void floorRun(benchmark::State& state, std::size_t k) {
    Subject& s = subjects()[k];
    for (auto _ : state) {
        // One compressor for the command, as the export has.
        bench::ZlibDeflate deflateOne(Z_DEFAULT_COMPRESSION);
        std::size_t compressed = 0;
        for (const Bytes& rows : s.textureRows)
            compressed += deflateOne(rows.data(), rows.size()).size();
        benchmark::DoNotOptimize(compressed);
        const fs::path folder = s.newFolder();
        if (mkdir(folder.c_str(), 0777) != 0) state.SkipWithError("mkdir");
        for (const auto& [name, bytes] : s.files) {
            const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != std::ssize(bytes))
                state.SkipWithError("write");
            ::close(fd);
        }
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}

void exportNew(benchmark::State& state, std::size_t k) {
    Subject& s = subjects()[k];
    for (auto _ : state) {
        const fs::path folder = s.newFolder();
        ksr::CarToObj::convert(s.car, folder.string() + "/");
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}

void exportExisting(benchmark::State& state, std::size_t k) {
    Subject& s = subjects()[k];
    for (auto _ : state)
        ksr::CarToObj::convert(s.car, s.existingFolder());
}

// The re-export a user meets a while after the last one: its files are on disk by then, not only
// in memory, so whatever drops their blocks pays for it.
void exportOverFilesOnDisk(benchmark::State& state, std::size_t k) {
    Subject& s = subjects()[k];
    const int folder = ::open(s.existingFolder().c_str(), O_RDONLY | O_DIRECTORY);
    for (auto _ : state) {
        state.PauseTiming();
        if (syncfs(folder) != 0) state.SkipWithError("syncfs");
        state.ResumeTiming();
        ksr::CarToObj::convert(s.car, s.existingFolder());
    }
    ::close(folder);
}

// For comparison: the car.obj text alone.
void objText(benchmark::State& state, std::size_t k) {
    const Subject& s = subjects()[k];
    for (auto _ : state)
        benchmark::DoNotOptimize(ksr::CarToObj::objFile(s.car).size());
}

// The first export, into the folder the re-exports reuse, and the floor's image data: the
// distinct image data of its pictures, inflated by zlib. False when a picture's image data is
// not zlib's own deflate of its rows.
bool prepare(Subject& s) {
    s.root = fs::temp_directory_path() /
             ("carvok_exportBench_" + std::to_string(getpid()) + "_" + s.kind);
    fs::remove_all(s.root);
    fs::create_directories(s.root);
    ksr::CarToObj::convert(s.car, s.existingFolder());
    s.files = folderFiles(s.existingFolder());
    std::set<Bytes> imageData;
    for (const auto& [name, bytes] : s.files) {
        if (name.ends_with(".png")) imageData.insert(idatOf(bytes));
    }
    bool same = !imageData.empty();
    bench::ZlibDeflate deflateOne(Z_DEFAULT_COMPRESSION);
    for (const Bytes& data : imageData) {
        Bytes rows(ksr::textureHeight * 41);
        uLongf size = static_cast<uLongf>(rows.size());
        same = same &&
               uncompress(rows.data(), &size, data.data(), static_cast<uLong>(data.size())) == Z_OK;
        rows.resize(size);
        same = same && deflateOne(rows.data(), rows.size()) == data;
        s.textureRows.push_back(std::move(rows));
    }
    std::printf(
        "%s: %zu files, pictures of %zu distinct textures; their image data is zlib's: %s\n",
        s.kind.c_str(), s.files.size(), s.textureRows.size(), same ? "yes" : "NO");
    return same;
}

}  // namespace

int main(int argc, char** argv) {
    fixture::RomBuilder builder;
    builder.addCar(fixture::romCar(fixture::gameSizedCar(), "GAME SIZED"));
    ksr::Binary rom = bench::quietly([&] { return ksr::Binary(builder.build()); });
    for (const char* kind : {"ramps", "painted"}) {
        subjects().emplace_back();
        subjects().back().kind = kind;
        subjects().back().car = rom.getCar(0);
    }
    std::vector<Bytes>& painted = subjects().back().car.textures;
    for (std::size_t t = 0; t < painted.size(); ++t) {
        if (painted[t].size() == ksr::textureBytes)
            painted[t] = paintedTexture(static_cast<std::uint32_t>(t));
    }
    bool ok = true;
    for (Subject& s : subjects())
        ok = prepare(s) && ok;

    for (std::size_t k = 0; k < subjects().size(); ++k) {
        const std::string kind = subjects()[k].kind;
        using Run = void (*)(benchmark::State&, std::size_t);
        const std::pair<std::string, Run> runs[] = {
            {"floor/", floorRun},
            {"eco new folder/", exportNew},
            {"eco existing folder/", exportExisting},
            {"eco over files on disk/", exportOverFilesOnDisk},
            {"car.obj text/", objText}};
        for (const auto& [name, run] : runs) {
            // Few exports a repetition, and many repetitions: thousands of files made and
            // removed in a row would have the file system hunt for free inodes, which no user
            // meets.
            benchmark::RegisterBenchmark((name + kind).c_str(), run, k)
                ->Iterations(50)
                ->UseRealTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    bench::RepetitionTimes times;
    bench::runInterleaved(argc, argv, times);

    std::printf("\n");
    bench::printLoad();
    for (Subject& s : subjects()) {
        const bool same = folderFiles(s.existingFolder()) == s.files;
        std::printf("%s: the re-exports left the first export's bytes: %s\n", s.kind.c_str(),
                    same ? "yes" : "NO");
        ok = same && ok;
        // Subject, floor and the limit on their ratio.
        const std::tuple<std::string, std::string, double> limits[] = {
            {"eco new folder", "floor", 1.3},
            {"eco existing folder", "floor", 1.3},
            {"eco existing folder", "eco new folder", 1.1},
            {"eco over files on disk", "floor", 1.3},
            {"eco over files on disk", "eco new folder", 1.1}};
        for (const auto& [subject, floor, limit] : limits) {
            const std::string what = subject + " / " + floor + " (" + s.kind + ")";
            ok = bench::withinLimit(what.c_str(),
                                    times.ratios(subject + "/" + s.kind, floor + "/" + s.kind),
                                    limit) &&
                 ok;
        }
        fs::remove_all(s.root);
    }
    return ok ? 0 : 1;
}
