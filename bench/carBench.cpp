// Side-by-side timings of the car decoder and the duplicate-vertex removal:
//   Binary::getCar of a game-sized car against zlib's own inflate of its two chains alone, and
//   Car::removeDuplicateVertices on a 60000-vertex mesh against the quadratic search it replaces.
// Exits with 1 when a result differs from its floor's or a ratio misses its limit.
#include <zlib.h>

#include <cstdio>
#include <vector>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "ratios.h"
#include "support/carBlocks.h"
#include "support/quadraticDedupe.h"
#include "support/romBuilder.h"

namespace {

// The block of the chain at offset, inflated stream by stream with zlib's one-shot uncompress:
// the floor of the chain reader, walked by the format (total length, inflated length, records).
ksr::Bytes zlibInflateChain(const ksr::Bytes& rom, std::uint32_t offset) {
    const std::uint32_t end = offset + fixture::getU32(rom, offset);
    ksr::Bytes block(fixture::getU32(rom, offset + 4));
    std::size_t filled = 0;
    for (std::uint32_t p = offset + 8; p < end;) {
        const std::uint32_t n = fixture::getU32(rom, p);
        uLongf size = static_cast<uLongf>(block.size() - filled);
        if (uncompress(block.data() + filled, &size, rom.data() + p + 4, n) != Z_OK) return {};
        filled += size;
        p += 4 + n + n % 2;
    }
    block.resize(filled);
    return block;
}

bool benchGetCar() {
    const fixture::GameCar game = fixture::gameSizedCar();
    fixture::RomBuilder builder;
    builder.addCar(fixture::romCar(game, "Bench"));
    const ksr::Bytes image = builder.build();
    ksr::Binary binary(image);
    const std::uint32_t model = binary.carTable[0].modelStart;
    const std::uint32_t textures = binary.carTable[0].texturesStart;
    std::size_t sink = 0;
    const ksr::Car car = binary.getCar(0);
    std::size_t vertices = 0;
    for (const auto& mesh : car.models)
        vertices += mesh.vertices.size();
    // The decoder keeps the model block as inflated and the textures in plain row order.
    const bool same =
        car.modelBinary == zlibInflateChain(image, model) && car.textures == game.textures;
    const bench::Ratios ratios = bench::sideBySide(
        7, 40, [&] { sink += binary.getCar(0).textures.size(); },
        [&] {
            sink += zlibInflateChain(image, model).size();
            sink += zlibInflateChain(image, textures).size();
        });
    std::printf(
        "getCar (%zu textures, %zu vertices) against zlib's inflate of its two chains; "
        "same model block and textures: %s\n",
        car.textures.size(), vertices, same ? "yes" : "NO");
    bench::printRatios("  ratio (limit 1.2)", ratios);
    if (sink == 0) std::printf("\n");
    return same && ratios.median <= 1.2;
}

bool benchDedupe() {
    // 60000 corners of an imported mesh: 15000 distinct positions, each met four times.
    ksr::Car car;
    auto& mesh = car.models[0];
    std::uint32_t state = 1;
    std::vector<glm::i16vec3> distinct;
    for (int i = 0; i < 15000; ++i) {
        distinct.emplace_back(i % 150 * 7, i / 150 * 5, (i * 37) % 400);
    }
    for (int i = 0; i < 60000; ++i) {
        state = state * 1664525u + 1013904223u;
        mesh.vertices.push_back(i < 15000 ? distinct[i] : distinct[(state >> 8) % 15000]);
    }
    mesh.sections.resize(1);
    for (std::uint16_t i = 0; i + 3 < 60000; i += 4) {
        ksr::Car::Polygon polygon;
        polygon.vertexIndex = {i, static_cast<std::uint16_t>(i + 1),
                               static_cast<std::uint16_t>(i + 2),
                               static_cast<std::uint16_t>(i + 3)};
        mesh.sections[0].polygons.push_back(polygon);
    }
    const ksr::Car::Model original = mesh;

    std::vector<glm::i16vec3> reference = original.vertices;
    const std::vector<std::int32_t> map = fixture::quadraticDedupe(reference);
    ksr::Car result;
    result.models[0] = original;
    result.removeDuplicateVertices();
    bool same = result.models[0].vertices == reference;
    for (std::size_t q = 0; q < original.sections[0].polygons.size(); ++q) {
        for (int t = 0; t < 4; ++t) {
            const auto before = original.sections[0].polygons[q].vertexIndex[t];
            same = same && result.models[0].sections[0].polygons[q].vertexIndex[t] == map[before];
        }
    }
    const bench::Ratios ratios = bench::sideBySide(
        5, 3,
        [&] {
            result.models[0] = original;
            result.removeDuplicateVertices();
        },
        [&] {
            std::vector<glm::i16vec3> vertices = original.vertices;
            fixture::quadraticDedupe(vertices);
        });
    std::printf(
        "removeDuplicateVertices (60000 vertices, %zu kept) against the quadratic "
        "search; same result: %s\n",
        reference.size(), same ? "yes" : "NO");
    bench::printRatios("  ratio (limit 0.02, 50 times faster)", ratios);
    return same && ratios.median <= 0.02;
}

}  // namespace

int main() {
    const bool getCarPassed = benchGetCar();
    const bool dedupePassed = benchDedupe();
    return getCarPassed && dedupePassed ? 0 : 1;
}
