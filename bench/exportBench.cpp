// Exporting a game-sized car against zlib's own compression of its pictures' image data alone,
// side by side in one run. The PNG deflate should dominate the export. Exits with 1 when the
// pictures' image data is not zlib's at its default level.
//   exportBench [rounds]
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/carToObj.h"
#include "ksr/png.h"
#include "platform/files.h"
#include "ratios.h"
#include "support/carBlocks.h"

namespace {

namespace fs = std::filesystem;
using ksr::Bytes;
using ksr::Car;

// zlib's one-shot stream of data at its default level, the level PNG writers use.
Bytes zlibDefault(const Bytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()),
              Z_DEFAULT_COMPRESSION);
    out.resize(size);
    return out;
}

// The joined IDAT data of a PNG file, walked by the format (signature, then length, type, data
// and CRC per chunk).
Bytes idatOf(const Bytes& png) {
    Bytes data;
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = fixture::getU32(png, at);
        if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "IDAT") {
            data.insert(data.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        }
        at += 12 + length;
    }
    return data;
}

struct Picture {
    Bytes imageData;  // as the file holds it, compressed
    Bytes rows;       // inflated: a filter byte and 40 bytes of texels per row
};

// The image data of every picture in the folder, read with zlib alone.
std::vector<Picture> picturesOf(const std::string& folder) {
    std::vector<Picture> pictures;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".png") continue;
        Picture picture{idatOf(platform::readFile(entry.path().string(), ksr::Png::maxFileBytes)),
                        Bytes(ksr::textureHeight * 41)};
        uLongf size = static_cast<uLongf>(picture.rows.size());
        uncompress(picture.rows.data(), &size, picture.imageData.data(),
                   static_cast<uLong>(picture.imageData.size()));
        picture.rows.resize(size);
        pictures.push_back(std::move(picture));
    }
    return pictures;
}

// The floor: every picture's rows deflated by zlib alone; the compressed bytes in all.
std::size_t deflateAll(const std::vector<Picture>& pictures) {
    std::size_t bytes = 0;
    for (const Picture& picture : pictures)
        bytes += zlibDefault(picture.rows).size();
    return bytes;
}

// The export of car and its parts, each side by side with the floor; false when the pictures'
// image data is not zlib's own.
bool benchCar(const char* title, const Car& car, int rounds) {
    const fs::path root =
        fs::temp_directory_path() / ("carvok_exportBench_" + std::to_string(getpid()));
    fs::create_directories(root);
    const std::string folder = (root / "car00").string() + "/";

    ksr::CarToObj::convert(car, folder);
    const std::vector<Picture> pictures = picturesOf(folder);
    bool same = !pictures.empty();
    for (const Picture& picture : pictures)
        same = same && picture.imageData == zlibDefault(picture.rows);
    std::vector<std::pair<std::string, Bytes>> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.emplace_back(entry.path().filename().string(),
                           platform::readFile(entry.path().string(), ksr::maxRomBytes));
    }
    const std::size_t compressedBytes = deflateAll(pictures);
    const auto deflate = [&] { deflateAll(pictures); };
    // A new folder each round, as a first export finds it.
    int round = 0;
    auto freshFolder = [&] { return (root / ("fresh" + std::to_string(round++))).string() + "/"; };
    const bench::Ratios exportRatios = bench::sideBySide(
        rounds, 1, [&] { ksr::CarToObj::convert(car, freshFolder()); }, deflate);
    // The same folder again: the file system must replace files whose data may still wait to be
    // written.
    const bench::Ratios reexportRatios = bench::sideBySide(
        rounds, 1, [&] { ksr::CarToObj::convert(car, folder); }, deflate);
    const bench::Ratios objRatios = bench::sideBySide(
        rounds, 1, [&] { ksr::CarToObj::objText(car); }, deflate);
    const bench::Ratios pngRatios = bench::sideBySide(
        rounds, 1,
        [&] {
            for (const Picture& picture : pictures) {
                Bytes texels;
                for (int r = ksr::textureHeight; r-- > 0;) {
                    texels.insert(texels.end(), picture.rows.begin() + r * 41 + 1,
                                  picture.rows.begin() + r * 41 + 41);
                }
                ksr::Png::makePng(car.palettes[0][0], texels, 80, 38);
            }
        },
        deflate);
    const bench::Ratios filesRatios = bench::sideBySide(
        rounds, 1,
        [&] {
            const std::string filesFolder = freshFolder();
            platform::createDirectory(filesFolder);
            for (const auto& [name, bytes] : files)
                platform::writeFile(filesFolder + name, bytes);
        },
        deflate);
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
        "folder %ju bytes; the image data is zlib's at its default level: %s\n",
        pictures.size(), textures, compressedBytes, folderBytes, same ? "yes" : "NO");
    bench::printRatios("export into a new folder / zlib's deflate of every picture's image data",
                       exportRatios);
    std::printf("for comparison, against the same deflate:\n");
    bench::printRatios("  export again into the same folder", reexportRatios);
    bench::printRatios("  car.obj text alone", objRatios);
    bench::printRatios("  makePng of every picture, one by one", pngRatios);
    const std::string filesTitle =
        "  a new folder and its " + std::to_string(files.size()) + " files written alone";
    bench::printRatios(filesTitle.c_str(), filesRatios);
    return same;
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
    bool same = benchCar("the game-sized fixture car, read from a ROM (textures: regular ramps)",
                         car, rounds);
    for (std::size_t t = 0; t < car.textures.size(); ++t) {
        if (car.textures[t].size() == ksr::textureBytes) {
            car.textures[t] = paintedTexture(static_cast<std::uint32_t>(t));
        }
    }
    same = benchCar("the same car with painted textures (areas, edges and noise)", car, rounds) &&
           same;
    return same ? 0 : 1;
}
