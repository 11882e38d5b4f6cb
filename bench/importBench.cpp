// Import cost: a game-sized car folder against zlib's own level-9 deflate of its two blocks
// alone, side by side, and imports whose body has 60000 vertices: with 6000 vertices in each LoD
// section under 1 second, with 40 under 0.3 seconds (medians). Exits with 1 when the import's
// chains differ from zlib's or a limit is missed.
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ksr/carFromObj.h"
#include "platform/files.h"
#include "platform/text.h"
#include "quietly.h"
#include "ratios.h"
#include "support/indexedPng.h"
#include "support/romBuilder.h"
#include "support/tempFolder.h"

namespace {

// Texels of a painted picture rather than a repeating pattern: noise over a few colours, so
// the deflate has the work a game texture gives it.
fixture::Bytes paintedTexture(int seed) {
    fixture::Bytes texture(1520);
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(seed) * 7919u;
    for (auto& byte : texture) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<std::uint8_t>(((state >> 8) & 0x33) | ((state >> 20) & 0x44));
    }
    return texture;
}

std::string number(int value, int scale) {
    return platform::formatG(double(value) / scale);
}

// Appends one group: its object and material lines, vertices on a strip two rows high, one
// normal per vertex, four texture coordinates and quads over the strip. Numbers count from the
// bases, which the call advances.
void appendGroup(std::string& obj, const std::string& object, int material, int vertices,
                 int& vertexBase, int& uvBase, int& normalBase, bool normals, int vLow, int seed) {
    obj += object + "\nusemtl " + std::to_string(material) + "\n";
    const int columns = vertices / 2;
    for (int i = 0; i < columns * 2; ++i) {
        const int x = (i % columns) * 3 + seed * 7, y = (i / columns) * 5 + seed,
                  z = (i * 13) % 900;
        obj += "v " + number(x, 256) + " " + number(y, 256) + " " + number(z, 256) + "\n";
    }
    for (int k = 0; k < 4; ++k) {
        obj += "vt " + number(k * 19, 80) + " " + number(vLow + k * 9, 38) + "\n";
    }
    if (normals) {
        for (int i = 0; i < columns * 2; ++i) {
            obj += "vn " + number(i % 127, 127) + " " + number(64, 127) + " " +
                   number(-(i % 100), 127) + "\n";
        }
    }
    auto corner = [&](int vertex, int uv) {
        const std::string v = std::to_string(vertexBase + vertex + 1);
        const std::string t = std::to_string(uvBase + uv + 1);
        return normals ? v + "/" + t + "/" + std::to_string(normalBase + vertex + 1) : v + "/" + t;
    };
    for (int q = 0; q + 1 < columns; ++q) {
        obj += "f " + corner(q, 0) + " " + corner(q + 1, 1) + " " + corner(columns + q + 1, 2) +
               " " + corner(columns + q, 3) + "\n";
    }
    vertexBase += columns * 2;
    uvBase += 4;
    if (normals) normalBase += columns * 2;
}

// A car folder as the export lays it out: 30 part textures in three paint sets, four wheels,
// 26 body sections sharing bodyVertices, three LoD sections of lodVertices each, a wheel and
// eight small meshes.
void writeCarFolder(const fixture::TempFolder& folder, int bodyVertices, int lodVertices) {
    std::string mtl;
    for (int t = 0; t < 30; ++t) {
        const int p = ksr::paletteOfSection[t];
        for (int s = 0; s < 3; ++s) {
            fixture::writeBytes(
                folder.path(fmt::format("set{}_tex{:02d}_pal{:02d}.png", s, t, p)),
                fixture::texturePng(paintedTexture(t), fixture::testPalette(t + 40 * s)));
        }
        mtl += fmt::format("newmtl {}\nillum 1\nmap_Kd set0_tex{:02d}_pal{:02d}.png\n", t, t, p);
    }
    for (int s = 0; s < 3; ++s) {
        for (int w = 0; w < 4; ++w) {
            fixture::writeBytes(
                folder.path(fmt::format("set{}_wheel_{}.png", s, w)),
                fixture::texturePng(paintedTexture(50 + w), fixture::testPalette(50 + s)));
        }
        for (const auto& [t, p] : {std::pair{19, 5}, std::pair{21, 7}}) {
            fixture::writeBytes(
                folder.path(fmt::format("set{}_tex{:02d}_pal{:02d}.png", s, t, p)),
                fixture::texturePng(paintedTexture(t), fixture::testPalette(60 + s)));
        }
    }
    folder.writeText("car.mtl", mtl);
    std::string settings;
    for (int i = 0; i < 40; ++i)
        settings += fmt::format("{},\tsetting,\t{}\n", i, platform::formatG(i * 1.5 - 3.0));
    folder.writeText("carSettings.txt", settings);

    std::string obj = "mtllib car.mtl\no wheel_origins\n";
    for (int i = 0; i < 4; ++i)
        obj += fmt::format("v {} -20 {}\n", 100 + i, 150 - i);
    obj += "l 1 2 3 4 1\no light_origins\n";
    for (int i = 0; i < 4; ++i)
        obj += fmt::format("v {} 30.5 {}\n", 50 + i, -200 + i);
    obj += "l 5 6 7 8 5\n";
    int vertexBase = 8, uvBase = 0, normalBase = 0;
    for (int s = 0; s < 29; ++s) {
        // LoD sections lie on body vertices, as the game's do.
        const int vertices = s < 26 ? (bodyVertices + 51) / 52 * 2 : lodVertices;
        appendGroup(obj, fmt::format("o 00-{:02d}-{}", s, ksr::text(ksr::PartNames(s))), s,
                    vertices, vertexBase, uvBase, normalBase, true, 0, s < 26 ? s : s - 26 + 10);
    }
    appendGroup(obj, "o 01-00", 18, 100, vertexBase, uvBase, normalBase, false, 76, 0);
    for (int m = 2; m < 10; ++m) {
        appendGroup(obj, fmt::format("o {:02d}-00", m), 14, 12, vertexBase, uvBase, normalBase,
                    false, 0, m);
    }
    folder.writeText("car.obj", obj);
}

// The floor of the import's compression: each 16000-byte piece of block deflated alone by
// zlib's one-shot compress2 at level 9, laid out as a chain.
fixture::Bytes zlibChainAt9(const fixture::Bytes& block) {
    std::vector<fixture::Bytes> streams;
    for (std::size_t at = 0; at < block.size(); at += 16000) {
        const std::size_t piece = std::min<std::size_t>(16000, block.size() - at);
        uLongf size = compressBound(static_cast<uLong>(piece));
        fixture::Bytes stream(size);
        compress2(stream.data(), &size, block.data() + at, static_cast<uLong>(piece), 9);
        stream.resize(size);
        streams.push_back(std::move(stream));
    }
    return fixture::chainOfStreams(streams, static_cast<std::uint32_t>(block.size()));
}

// Imports of a 60000-vertex body with lodVertices in each LoD section: prints the median and
// range of seven runs and tells whether the median stays under limit seconds.
bool largeBody(int lodVertices, double limit) {
    fixture::TempFolder folder;
    writeCarFolder(folder, 60000, lodVertices);
    std::vector<double> times;
    std::size_t vertices = 0;
    bench::quietly([&] {
        for (int r = 0; r < 7; ++r) {
            times.push_back(bench::secondsOf([&] {
                vertices =
                    ksr::CarFromObj::convert(folder.path("car.obj")).models[0].vertices.size();
            }));
        }
        return 0;
    });
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf(
        "body of %zu vertices, %d in each LoD section: import %.0f ms median, %.0f to %.0f ms "
        "over %zu runs (limit %.0f ms)\n",
        vertices, lodVertices, median * 1e3, times.front() * 1e3, times.back() * 1e3, times.size(),
        limit * 1e3);
    return median < limit;
}

}  // namespace

int main() {
    fixture::TempFolder gameSized;
    writeCarFolder(gameSized, 1300, 40);
    const std::string gameObj = gameSized.path("car.obj");
    const ksr::Car car = bench::quietly([&] { return ksr::CarFromObj::convert(gameObj); });
    const bool same = car.modelBinaryCompressed == zlibChainAt9(car.modelBinary) &&
                      car.texturesBinaryCompressed == zlibChainAt9(car.texturesBinary);
    const auto deflate = [&] {
        zlibChainAt9(car.modelBinary);
        zlibChainAt9(car.texturesBinary);
    };
    const auto [importRatios, readRatios] = bench::quietly([&] {
        const auto import = bench::sideBySide(
            7, 1, [&] { ksr::CarFromObj::convert(gameObj); }, deflate);
        const auto read = bench::sideBySide(
            7, 1,
            [&] {
                ksr::CarFromObj::readCar(platform::readText(gameObj, ksr::CarFromObj::maxTextBytes),
                                         gameSized.prefix(), "car.obj");
            },
            deflate);
        return std::pair{import, read};
    });
    std::printf(
        "game-sized car (%zu body vertices, blocks of %zu and %zu bytes) against zlib's level-9 "
        "deflate of the two blocks alone; the chains are zlib's: %s\n",
        car.models[0].vertices.size(), car.modelBinary.size(), car.texturesBinary.size(),
        same ? "yes" : "NO");
    bench::printRatios("  import", importRatios);
    bench::printRatios("  reading the folder alone", readRatios);
    const bool many = largeBody(6000, 1.0);
    const bool few = largeBody(40, 0.3);
    return same && many && few ? 0 : 1;
}
