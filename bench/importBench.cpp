// Import cost: a game-sized car folder against the level-9 deflate of its two blocks alone, and
// an import whose body has 60000 vertices, which must take less than 2 seconds.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ksr/carFromObj.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/indexedPng.h"
#include "support/tempFolder.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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
// 26 body sections sharing bodyVertices, three LoD sections, a wheel and eight small meshes.
void writeCarFolder(const fixture::TempFolder& folder, int bodyVertices) {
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
        const int vertices = s < 26 ? (bodyVertices + 51) / 52 * 2 : 40;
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

struct Timing {
    double import = 0, deflate = 0, read = 0;
    std::size_t vertices = 0, modelBytes = 0, textureBytes = 0;
};

// Best of runs: the import of the folder, and the level-9 chains of the blocks it produced.
Timing measure(const fixture::TempFolder& folder, int runs) {
    Timing best{1e9, 1e9, 1e9};
    // The import's palette lines would drown the figures.
    std::fflush(stdout);
    const int console = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        ksr::Car car = ksr::CarFromObj::convert(folder.path("car.obj"));
        best.import = std::min(best.import, secondsSince(start));
        start = Clock::now();
        ksr::CarFromObj::readCar(
            platform::readLines(folder.path("car.obj"), ksr::CarFromObj::maxTextBytes),
            folder.prefix(), "car.obj");
        best.read = std::min(best.read, secondsSince(start));
        start = Clock::now();
        const auto model = ksr::Car::compressChunked(car.modelBinary);
        const auto textures = ksr::Car::compressChunked(car.texturesBinary);
        best.deflate = std::min(best.deflate, secondsSince(start));
        best.vertices = car.models[0].vertices.size();
        best.modelBytes = car.modelBinary.size();
        best.textureBytes = car.texturesBinary.size();
    }
    std::fflush(stdout);
    dup2(console, 1);
    close(null);
    close(console);
    return best;
}

}  // namespace

int main() {
    fixture::TempFolder gameSized, large;
    writeCarFolder(gameSized, 1300);
    writeCarFolder(large, 60000);
    const Timing game = measure(gameSized, 5);
    const Timing big = measure(large, 3);
    std::printf(
        "game-sized car (%zu body vertices, blocks of %zu and %zu bytes):\n"
        "  import %.1f ms (reading the folder %.1f ms), level-9 deflate of the two blocks "
        "alone %.1f ms, ratio %.2f\n",
        game.vertices, game.modelBytes, game.textureBytes, game.import * 1e3, game.read * 1e3,
        game.deflate * 1e3, game.import / game.deflate);
    std::printf(
        "body of %zu vertices: import %.1f ms (reading the folder %.1f ms; limit 2000 ms)\n",
        big.vertices, big.import * 1e3, big.read * 1e3);
    return big.import < 2.0 ? 0 : 1;
}
