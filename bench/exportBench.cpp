// Exporting a game-sized car against the zlib compression of its pictures' image data alone,
// side by side in one run. The PNG deflate should dominate the export.
//   exportBench [rounds]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/carToObj.h"
#include "ksr/png.h"
#include "ksr/zlib.h"
#include "platform/files.h"
#include "support/carBlocks.h"

namespace {

namespace fs = std::filesystem;
using ksr::Bytes;
using ksr::Car;

// The image data of every picture in the folder, as it was before compression.
std::vector<Bytes> pictureImageData(const std::string& folder) {
    std::vector<Bytes> pictures;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        const ksr::Png::Image image = ksr::Png::readPng(entry.path().string());
        Bytes rows;
        for (int r = ksr::textureHeight; r-- > 0;) {
            rows.push_back(0);
            rows.insert(rows.end(), image.pixels.begin() + r * 40,
                        image.pixels.begin() + r * 40 + 40);
        }
        pictures.push_back(std::move(rows));
    }
    return pictures;
}

template <typename F>
double secondsOf(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename F, typename Prepare>
double medianSeconds(int rounds, F f, Prepare prepare) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        times.push_back(secondsOf(f));
    }
    return median(times);
}

template <typename F>
double medianSeconds(int rounds, F f) {
    return medianSeconds(rounds, f, [] {});
}

// Times the export of car and its parts, and prints them with the ratio.
void benchCar(const char* title, const Car& car, int rounds) {
    const fs::path root =
        fs::temp_directory_path() / ("carvok_exportBench_" + std::to_string(getpid()));
    fs::create_directories(root);
    const std::string folder = (root / "car00").string() + "/";

    ksr::CarToObj::convert(car, folder);
    const std::vector<Bytes> pictures = pictureImageData(folder);
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.emplace_back(entry.path().filename().string(),
                           platform::readFile(entry.path().string(), ksr::maxRomBytes));
    }
    std::size_t compressedBytes = 0;
    // Export and deflate take turns, so that both meet the same machine load. The export goes
    // into a new folder each round, as a first export finds it.
    std::vector<double> exportTimes, deflateTimes;
    for (int r = 0; r < rounds; ++r) {
        const std::string freshFolder = (root / ("fresh" + std::to_string(r))).string() + "/";
        exportTimes.push_back(secondsOf([&] { ksr::CarToObj::convert(car, freshFolder); }));
        deflateTimes.push_back(secondsOf([&] {
            compressedBytes = 0;
            for (const Bytes& rows : pictures) {
                compressedBytes += ksr::deflateStream(rows, 6).size();
            }
        }));
    }
    const double exportTime = median(exportTimes), deflateTime = median(deflateTimes);
    // The same folder again: the file system must replace files whose data may still wait to be
    // written.
    const double reexportTime = medianSeconds(rounds, [&] { ksr::CarToObj::convert(car, folder); });
    int round = 0;
    const double objTime = medianSeconds(rounds, [&] { ksr::CarToObj::objText(car); });
    const double pngTime = medianSeconds(rounds, [&] {
        for (const Bytes& rows : pictures) {
            Bytes texels;
            for (int r = ksr::textureHeight; r-- > 0;) {
                texels.insert(texels.end(), rows.begin() + r * 41 + 1, rows.begin() + r * 41 + 41);
            }
            ksr::Png::makePng(car.palettes[0][0], texels, 80, 38);
        }
    });
    std::string filesFolder;
    const double filesTime = medianSeconds(
        rounds,
        [&] {
            for (const auto& [name, bytes] : files)
                platform::writeFile(filesFolder + name, bytes);
        },
        [&] {
            filesFolder = (root / ("files" + std::to_string(round++))).string() + "/";
            platform::createDirectory(filesFolder);
        });
    std::uintmax_t folderBytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        folderBytes += entry.file_size();
    fs::remove_all(root);

    std::size_t textures = 0;
    for (const Bytes& t : car.textures)
        textures += t.size() == ksr::textureBytes;
    std::printf("== %s\n", title);
    std::printf(
        "%zu pictures of %zu exported textures; image data deflated to %zu bytes; "
        "folder %ju bytes\n",
        pictures.size(), textures, compressedBytes, folderBytes);
    std::printf("export of a game-sized car, new folder:  %8.3f ms (median of %d)\n",
                exportTime * 1e3, rounds);
    std::printf("deflate of every picture's image data:   %8.3f ms\n", deflateTime * 1e3);
    std::printf("ratio export / deflate:                  %8.2f\n", exportTime / deflateTime);
    std::printf("for comparison:\n");
    std::printf("  export again into the same folder:     %8.3f ms\n", reexportTime * 1e3);
    std::printf("  car.obj text alone:                    %8.3f ms\n", objTime * 1e3);
    std::printf("  makePng of every picture, one by one:  %8.3f ms\n", pngTime * 1e3);
    std::printf("  writing the folder's %zu files alone:  %8.3f ms\n", files.size(),
                filesTime * 1e3);
}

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

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    fixture::RomBuilder builder;
    builder.addCar(fixture::romCar(fixture::gameSizedCar(), "GAME SIZED"));
    ksr::Binary rom(builder.build());
    Car car = rom.getCar(0);
    benchCar("the game-sized fixture car, read from a ROM (textures: regular ramps)", car, rounds);
    for (std::size_t t = 0; t < car.textures.size(); ++t) {
        if (car.textures[t].size() == ksr::textureBytes) {
            car.textures[t] = paintedTexture(static_cast<std::uint32_t>(t));
        }
    }
    benchCar("the same car with painted textures (areas, edges and noise)", car, rounds);
    return 0;
}
