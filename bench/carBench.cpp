// Side-by-side timings of the car decoder and the duplicate-vertex removal:
//   Binary::getCar of a game-sized car against inflating its two chains alone, and
//   Car::removeDuplicateVertices on a 60000-vertex mesh against the quadratic search it replaces.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "support/carBlocks.h"
#include "support/quadraticDedupe.h"
#include "support/romBuilder.h"

namespace {

// Best of several runs, in seconds: the least disturbed measurement.
double best(int runs, const std::function<void()>& work) {
    double result = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        result = std::min(result, took.count());
    }
    return result;
}

void benchGetCar() {
    fixture::RomBuilder builder;
    builder.addCar(fixture::romCar(fixture::gameSizedCar(), "Bench"));
    ksr::Binary binary(builder.build());
    const auto model = static_cast<std::int32_t>(binary.carTable[0].modelStart);
    const auto textures = static_cast<std::int32_t>(binary.carTable[0].texturesStart);
    std::size_t sink = 0;
    const ksr::Car car = binary.getCar(0);
    std::size_t vertices = 0;
    for (const auto& mesh : car.models)
        vertices += mesh.vertices.size();
    // Interleaved rounds so that both sides see the same machine load.
    double inflate = 1e30, decode = 1e30;
    for (int round = 0; round < 5; ++round) {
        inflate = std::min(inflate, best(40, [&] {
                               sink += binary.zlibChain(model).size();
                               sink += binary.zlibChain(textures).size();
                           }));
        decode = std::min(decode, best(40, [&] { sink += binary.getCar(0).textures.size(); }));
    }
    std::printf(
        "getCar (%zu textures, %zu vertices): %.1f us; inflating both chains: %.1f us; "
        "ratio %.3f (limit 1.2)\n",
        car.textures.size(), vertices, decode * 1e6, inflate * 1e6, decode / inflate);
    if (sink == 0) std::printf("\n");
}

void benchDedupe() {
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

    std::vector<glm::i16vec3> reference;
    std::vector<std::int32_t> map;
    const double quadratic = best(2, [&] {
        reference = original.vertices;
        map = fixture::quadraticDedupe(reference);
    });
    ksr::Car result;
    const double hashed = best(10, [&] {
        result.models[0] = original;
        result.removeDuplicateVertices();
    });
    bool same = result.models[0].vertices == reference;
    for (std::size_t q = 0; q < original.sections[0].polygons.size(); ++q) {
        for (int t = 0; t < 4; ++t) {
            const auto before = original.sections[0].polygons[q].vertexIndex[t];
            same = same && result.models[0].sections[0].polygons[q].vertexIndex[t] == map[before];
        }
    }
    std::printf(
        "removeDuplicateVertices (60000 vertices, %zu kept): %.2f ms; quadratic search: "
        "%.1f ms; %.0f times faster (at least 50); same result: %s\n",
        reference.size(), hashed * 1e3, quadratic * 1e3, quadratic / hashed, same ? "yes" : "NO");
}

}  // namespace

int main() {
    benchGetCar();
    benchDedupe();
    return 0;
}
