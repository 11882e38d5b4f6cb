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

#include "ksr/car.h"
#include "ksr/carToObj.h"
#include "ksr/png.h"
#include "ksr/zlib.h"
#include "platform/files.h"

namespace {

namespace fs = std::filesystem;
using ksr::Bytes;
using ksr::Car;

// A pseudo-random sequence, so every run builds the same car.
struct Lcg {
    std::uint32_t state;
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// Painted areas with edges and some noise, like the game's 4-bit textures.
Bytes gameTexture(std::uint32_t seed) {
    Lcg random{seed};
    Bytes texture(ksr::textureBytes);
    for (int y = 0; y < ksr::textureHeight; ++y) {
        for (int x = 0; x < ksr::textureWidth; x += 2) {
            auto texel = [&](int tx) {
                const unsigned base = (tx / 9 + y / 6 + seed) % 16;
                return random.next() % 7 == 0 ? random.next() % 16 : base;
            };
            texture[y * 40 + x / 2] = static_cast<std::uint8_t>(texel(x) << 4 | texel(x + 1));
        }
    }
    return texture;
}

// 36 textures (two small ones), 34 slots, a body of 29 sections with about 1500 vertices and
// normals, four wheel meshes without normals and a few more meshes.
Car gameSizedCar() {
    Car car;
    Lcg random{7};
    for (int i = 0; i < 4; ++i) {
        car.wheelOrigins[i] = {i % 2 ? -0.7f : 0.7f, 0.3f, i < 2 ? 1.2f : -1.3f};
        car.lightOrigins[i] = {i % 2 ? -0.5f : 0.5f, 0.5f, i < 2 ? 2.1f : -2.2f};
    }
    for (int i = 0; i < ksr::settingsCount; ++i)
        car.settings[i] = 0.37f * static_cast<float>(i);
    for (std::uint32_t t = 0; t < 36; ++t) {
        car.textures.push_back(t == 9 || t == 17 ? Bytes(8, 0x11) : gameTexture(t));
    }
    for (std::uint32_t k = 0; k < 34; ++k)
        car.textureSlots.push_back(k < 30 ? k : 30 + k % 2);
    for (auto& set : car.palettes) {
        for (auto& palette : set) {
            for (auto& colour : palette)
                colour.value = static_cast<std::uint16_t>(random.next());
        }
    }
    for (int m = 0; m < 6; ++m) {
        Car::Model& model = car.models[m];
        const int sections = m == 0 ? 29 : 1;
        const int verticesPerSection = m == 0 ? 52 : 40;
        for (int v = 0; v < sections * verticesPerSection; ++v) {
            model.vertices.push_back({static_cast<std::int16_t>(random.next() % 2000 - 1000),
                                      static_cast<std::int16_t>(random.next() % 800),
                                      static_cast<std::int16_t>(random.next() % 4000 - 2000)});
        }
        if (m != 1) {
            for (int n = 0; n < 300; ++n) {
                model.normals.push_back({static_cast<std::int8_t>(random.next() % 255 - 127),
                                         static_cast<std::int8_t>(random.next() % 255 - 127),
                                         static_cast<std::int8_t>(random.next() % 255 - 127)});
            }
        }
        model.sections.resize(sections);
        for (int s = 0; s < sections; ++s) {
            for (int p = 0; p < verticesPerSection * 2 / 3; ++p) {
                Car::Polygon polygon;
                for (int k = 0; k < 4; ++k) {
                    polygon.vertexIndex[k] = static_cast<std::uint16_t>(
                        s * verticesPerSection + random.next() % verticesPerSection);
                    polygon.uv[k] = {static_cast<std::int8_t>(random.next() % 80),
                                     static_cast<std::int8_t>(random.next() % 38)};
                    polygon.normalIndex[k] = static_cast<std::uint16_t>(random.next() % 300);
                }
                if (p % 3 == 0) polygon.vertexIndex[3] = 0xFFFF;
                model.sections[s].polygons.push_back(polygon);
            }
        }
    }
    return car;
}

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

template <typename F, typename Prepare>
double medianSeconds(int rounds, F f, Prepare prepare) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename F>
double medianSeconds(int rounds, F f) {
    return medianSeconds(rounds, f, [] {});
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 31;
    const fs::path root =
        fs::temp_directory_path() / ("carvok_exportBench_" + std::to_string(getpid()));
    fs::create_directories(root);
    const std::string folder = (root / "car00").string() + "/";
    const Car car = gameSizedCar();

    ksr::CarToObj::convert(car, folder);
    const std::vector<Bytes> pictures = pictureImageData(folder);
    std::size_t compressedBytes = 0;
    // A new folder each round, as a first export finds it; then the same folder again, whose
    // files the file system must replace while their data may still wait to be written.
    int round = 0;
    std::string freshFolder;
    const double exportTime = medianSeconds(
        rounds, [&] { ksr::CarToObj::convert(car, freshFolder); },
        [&] { freshFolder = (root / ("fresh" + std::to_string(round++))).string() + "/"; });
    const double reexportTime = medianSeconds(rounds, [&] { ksr::CarToObj::convert(car, folder); });
    const double deflateTime = medianSeconds(rounds, [&] {
        compressedBytes = 0;
        for (const Bytes& rows : pictures)
            compressedBytes += ksr::deflateStream(rows, 6).size();
    });
    const double objTime = medianSeconds(rounds, [&] { ksr::CarToObj::objText(car); });
    const double pngTime = medianSeconds(rounds, [&] {
        for (const Bytes& rows : pictures) {
            ksr::Png::makePng(car.palettes[0][0], Bytes(rows.begin(), rows.begin() + 1520), 80, 38);
        }
    });
    std::uintmax_t folderBytes = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        folderBytes += entry.file_size();
    fs::remove_all(root);

    std::size_t textures = 0;
    for (const Bytes& t : car.textures)
        textures += t.size() == ksr::textureBytes;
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
    return 0;
}
