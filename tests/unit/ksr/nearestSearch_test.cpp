// The LoD snap's tree searches against the plain scans they replace, on random and tie-heavy
// meshes: every answer must be the scan's, ties, duplicates, limits and NaNs included.
#include "ksr/nearestSearch.h"

#include <gtest/gtest.h>

#include <random>

#include "ksr/carFromObj.h"
#include "support/linearNearest.h"

namespace {

using ksr::Car;
using ksr::CarFromObj;
using Rng = std::mt19937;

int uniform(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}

template <typename Vector>
Vector pick(Rng& rng, const std::vector<Vector>& list) {
    return list[static_cast<std::size_t>(uniform(rng, 0, static_cast<int>(list.size()) - 1))];
}

glm::i16vec3 randomVertex(Rng& rng, int low, int high) {
    return glm::i16vec3(uniform(rng, low, high), uniform(rng, low, high), uniform(rng, low, high));
}

// A point of the lattice of spacing 4, moved by 0 or offset along each axis.
glm::i16vec3 onLattice(Rng& rng, int cells, int offset) {
    auto coordinate = [&] { return uniform(rng, -cells, cells) * 4 + uniform(rng, 0, 1) * offset; };
    return glm::i16vec3(coordinate(), coordinate(), coordinate());
}

// A mesh and the points asked about it; both are drawn again for every round.
struct VertexCase {
    const char* name;
    int rounds, maxVertices, queries;
    glm::i16vec3 (*vertex)(Rng&);
    glm::i16vec3 (*query)(Rng&);
};

const VertexCase vertexCases[] = {
    // Anywhere: many pairs lie farther apart than the 100000 limit.
    {"FullRange", 40, 800, 200, [](Rng& r) { return randomVertex(r, -32768, 32767); },
     [](Rng& r) { return randomVertex(r, -32768, 32767); }},
    // A tiny cube: duplicate points and equal distances everywhere.
    {"TinyCube", 60, 400, 200, [](Rng& r) { return randomVertex(r, -3, 3); },
     [](Rng& r) { return randomVertex(r, -5, 5); }},
    // Eight points repeated thousands of times: whole subtrees of equal points.
    {"ManyCopies", 3, 20000, 200, [](Rng& r) { return randomVertex(r, 0, 1); },
     [](Rng& r) { return randomVertex(r, -1, 2); }},
    // A lattice asked at cell centres and edge midpoints: up to eight equally near points.
    {"Lattice", 40, 600, 200, [](Rng& r) { return onLattice(r, 10, 0); },
     [](Rng& r) { return onLattice(r, 11, 2); }},
    // Sign and axis swaps of a few triples, asked near the origin: equal integer sums.
    {"SignedPermutations", 40, 300, 100,
     [](Rng& r) {
         static constexpr int bases[][3] = {{3, 4, 0}, {5, 0, 0}, {1, 2, 2}, {2, 1, 2}, {0, 3, 4}};
         const auto& b = bases[uniform(r, 0, 4)];
         const int order = uniform(r, 0, 2);
         glm::i16vec3 v(b[order], b[(order + 1) % 3], b[(order + 2) % 3]);
         for (int k = 0; k < 3; ++k)
             if (uniform(r, 0, 1)) v[k] = static_cast<std::int16_t>(-v[k]);
         return v;
     },
     [](Rng& r) { return randomVertex(r, -1, 1); }},
    // A thin slab far away, seen face-on: different integer sums round to the same float
    // distance, and the first in list order among them must win, not the smallest sum.
    {"FarSlab", 40, 600, 100,
     [](Rng& r) {
         return glm::i16vec3(uniform(r, 20000, 20001), uniform(r, 19996, 20012),
                             uniform(r, 19996, 20012));
     },
     [](Rng& r) {
         return glm::i16vec3(uniform(r, -32768, -32760), uniform(r, 20000, 20008),
                             uniform(r, 20000, 20008));
     }},
    // Opposite corners of the coordinate range, a few points straddling the limit of 100000
    // between them: often none lies within it.
    {"AtTheLimit", 200, 6, 20,
     [](Rng& r) {
         return glm::i16vec3(32767, 32767, uniform(r, 0, 3) ? uniform(r, 4780, 4795) : 32767);
     },
     [](Rng& r) { return glm::i16vec3(-32768, -32768, uniform(r, -32768, -32762)); }},
    // A car-sized body, asked about points near and inside it.
    {"Body", 3, 20000, 400,
     [](Rng& r) {
         return glm::i16vec3(uniform(r, -400, 400), uniform(r, 0, 300), uniform(r, -900, 900));
     },
     [](Rng& r) {
         return glm::i16vec3(uniform(r, -500, 500), uniform(r, -50, 350), uniform(r, -1000, 1000));
     }},
};

void PrintTo(const VertexCase& c, std::ostream* out) {
    *out << c.name;
}

class NearestVertex : public ::testing::TestWithParam<VertexCase> {};

TEST_P(NearestVertex, AnswersAsTheScanInListOrder) {
    const VertexCase& c = GetParam();
    Rng rng(12345);
    for (int round = 0; round < c.rounds; ++round) {
        // Empty and single-vertex meshes come first, then sizes at random.
        const int size = round < 2 ? round : uniform(rng, 2, c.maxVertices);
        std::vector<glm::i16vec3> vertices;
        for (int i = 0; i < size; ++i) {
            // Some vertices repeat an earlier one, at a random later place.
            vertices.push_back(i > 0 && uniform(rng, 0, 9) == 0 ? pick(rng, vertices)
                                                                : c.vertex(rng));
        }
        const ksr::NearestVertexSearch search(vertices);
        Car car;
        car.models[0].vertices = vertices;
        for (int q = 0; q < c.queries; ++q) {
            // Points of the mesh itself stop the scan at distance 0.
            const glm::i16vec3 point =
                size > 0 && uniform(rng, 0, 3) == 0 ? pick(rng, vertices) : c.query(rng);
            const std::uint16_t expected = fixture::linearNearestVertex(vertices, point);
            ASSERT_EQ(search.nearest(point), expected)
                << "round " << round << ", " << size << " vertices, point (" << point.x << ", "
                << point.y << ", " << point.z << ")";
            // The importer's own entry, on a sample of the points.
            if (q % 20 == 0) {
                ASSERT_EQ(CarFromObj::nearestVertex(car, point), expected);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, NearestVertex, ::testing::ValuesIn(vertexCases),
                         [](const auto& row) { return std::string(row.param.name); });

glm::i8vec3 randomNormal(Rng& rng, int low, int high) {
    return glm::i8vec3(uniform(rng, low, high), uniform(rng, low, high), uniform(rng, low, high));
}

struct NormalCase {
    const char* name;
    int rounds, maxNormals, queries;
    glm::i8vec3 (*normal)(Rng&);
    glm::i8vec3 (*query)(Rng&);
};

glm::i8vec3 fromSet(Rng& rng) {
    static constexpr int values[] = {-128, -127, -90, 0, 90, 127};
    return glm::i8vec3(values[uniform(rng, 0, 5)], values[uniform(rng, 0, 5)],
                       values[uniform(rng, 0, 5)]);
}

const NormalCase normalCases[] = {
    {"Random", 40, 800, 200, [](Rng& r) { return randomNormal(r, -128, 127); },
     [](Rng& r) { return randomNormal(r, -128, 127); }},
    // Short normals: zero normals, one direction at several lengths, exact ties.
    {"Short", 60, 300, 200, [](Rng& r) { return randomNormal(r, -2, 2); },
     [](Rng& r) { return randomNormal(r, -2, 2); }},
    // Axes and diagonals, -128 included: ties such as (90, 90, 0) between two axes.
    {"AxesAndDiagonals", 60, 200, 200, fromSet, fromSet},
    // A tight bundle: angles of a fraction of a degree, where the rounding decides.
    {"Bundle", 40, 600, 200,
     [](Rng& r) {
         return glm::i8vec3(uniform(r, 100, 104), uniform(r, 50, 53), uniform(r, 20, 22));
     },
     [](Rng& r) {
         return glm::i8vec3(uniform(r, 99, 105), uniform(r, 49, 54), uniform(r, 19, 23));
     }},
    // Asked from the opposite side: angles near 180 degrees.
    {"Opposite", 40, 600, 200,
     [](Rng& r) {
         return glm::i8vec3(uniform(r, 100, 104), uniform(r, 50, 53), uniform(r, 20, 22));
     },
     [](Rng& r) {
         return glm::i8vec3(uniform(r, -105, -99), uniform(r, -54, -49), uniform(r, -23, -19));
     }},
    {"AllZero", 5, 50, 20, [](Rng&) { return glm::i8vec3(0); },
     [](Rng& r) { return randomNormal(r, -1, 1); }},
    {"Body", 3, 20000, 400, [](Rng& r) { return randomNormal(r, -128, 127); },
     [](Rng& r) { return randomNormal(r, -128, 127); }},
};

void PrintTo(const NormalCase& c, std::ostream* out) {
    *out << c.name;
}

class NearestNormal : public ::testing::TestWithParam<NormalCase> {};

TEST_P(NearestNormal, AnswersAsTheScanInListOrder) {
    const NormalCase& c = GetParam();
    Rng rng(54321);
    for (int round = 0; round < c.rounds; ++round) {
        const int size = round < 2 ? round : uniform(rng, 2, c.maxNormals);
        std::vector<glm::i8vec3> normals;
        for (int i = 0; i < size; ++i) {
            normals.push_back(i > 0 && uniform(rng, 0, 9) == 0 ? pick(rng, normals)
                                                               : c.normal(rng));
        }
        const ksr::NearestNormalSearch search(normals);
        Car car;
        car.models[0].normals = normals;
        for (int q = 0; q < c.queries; ++q) {
            glm::i8vec3 normal = c.query(rng);
            const int kind = uniform(rng, 0, 5);
            if (size > 0 && kind == 0) normal = pick(rng, normals);
            if (size > 0 && kind == 1) normal = glm::i8vec3(-glm::ivec3(pick(rng, normals)));
            if (kind == 2) normal = glm::i8vec3(0);
            const std::uint16_t expected = fixture::linearNearestNormal(normals, normal);
            ASSERT_EQ(search.nearest(normal), expected)
                << "round " << round << ", " << size << " normals, normal (" << int(normal.x)
                << ", " << int(normal.y) << ", " << int(normal.z) << ")";
            if (q % 20 == 0) {
                ASSERT_EQ(CarFromObj::nearestNormal(car, normal), expected);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, NearestNormal, ::testing::ValuesIn(normalCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(NearestNormal, FirstOfEqualAnglesAndNoneForAZeroNormal) {
    const std::vector<glm::i8vec3> normals = {{0, 0, 0}, {127, 0, 0}, {0, 127, 0}, {0, 0, 0}};
    const ksr::NearestNormalSearch search(normals);
    EXPECT_EQ(search.nearest({90, 90, 0}), 1);
    EXPECT_EQ(search.nearest({0, 1, 0}), 2);
    EXPECT_EQ(search.nearest({0, 0, 0}), 0);
    EXPECT_EQ(ksr::NearestNormalSearch({{127, 0, 0}, {0, 127, 0}}).nearest({90, 90, 0}), 0);
    EXPECT_EQ(ksr::NearestNormalSearch({{0, 0, 0}}).nearest({1, 0, 0}), 0);
}

// Around the limit, seen from (-32768, -32768, -32768): a vertex at exactly 100000, one whose
// distance rounds up to 100000 as a float, one at the float just below, and the far corner.
TEST(NearestVertex, NothingAtTheLimitAfterTheRoundingWins) {
    const glm::i16vec3 corner{-32768, -32768, -32768};
    const glm::i16vec3 exactly{32416, 24320, 17152}, roundsUp{32767, 32754, 4809},
        justBelow{32765, 32683, 4936}, far{32767, 32767, 32767};
    ASSERT_EQ(CarFromObj::distance(exactly, corner), 100000.0f);
    ASSERT_EQ(CarFromObj::distance(roundsUp, corner), 100000.0f);
    ASSERT_LT(CarFromObj::distance(justBelow, corner), 100000.0f);
    EXPECT_EQ(ksr::NearestVertexSearch({far, exactly, roundsUp}).nearest(corner), 0);
    EXPECT_EQ(ksr::NearestVertexSearch({far, exactly, roundsUp, justBelow}).nearest(corner), 3);
}

// The snap goes through the searches for every LoD corner: its polygons must point where the
// scans point.
TEST(SnapLoDSections, EveryCornerAsTheScans) {
    Rng rng(777);
    Car car;
    auto& model = car.models[0];
    for (int i = 0; i < 3000; ++i) {
        model.vertices.push_back(
            glm::i16vec3(uniform(rng, -300, 300), uniform(rng, 0, 200), uniform(rng, -600, 600)));
        model.normals.push_back(randomNormal(rng, -128, 127));
    }
    model.sections.resize(29);
    CarFromObj::LodVertices lodVertices;
    CarFromObj::LodNormals lodNormals;
    for (int s = 0; s < 3; ++s) {
        for (int i = 0; i < 200; ++i) {
            lodVertices[s].push_back(i % 5 == 0 ? pick(rng, model.vertices)
                                                : glm::i16vec3(uniform(rng, -350, 350),
                                                               uniform(rng, -20, 220),
                                                               uniform(rng, -650, 650)));
            lodNormals[s].push_back(i % 7 == 0 ? glm::i8vec3(0) : randomNormal(rng, -128, 127));
        }
        for (int p = 0; p < 150; ++p) {
            Car::Polygon polygon;
            const bool triangle = p % 3 == 0;
            for (int k = 0; k < 4; ++k) {
                polygon.vertexIndex[k] =
                    triangle && k == 3 ? 0xFFFF : static_cast<std::uint16_t>(uniform(rng, 0, 199));
                polygon.normalIndex[k] =
                    triangle && k == 3 ? 0 : static_cast<std::uint16_t>(uniform(rng, 0, 199));
            }
            model.sections[26 + s].polygons.push_back(polygon);
        }
    }
    std::array<std::vector<Car::Polygon>, 3> expected;
    for (int s = 0; s < 3; ++s) {
        expected[s] = model.sections[26 + s].polygons;
        for (Car::Polygon& polygon : expected[s]) {
            for (int k = 0; k < 4; ++k) {
                if (polygon.vertexIndex[k] != 0xFFFF) {
                    polygon.vertexIndex[k] = fixture::linearNearestVertex(
                        model.vertices, lodVertices[s][polygon.vertexIndex[k]]);
                }
                polygon.normalIndex[k] = fixture::linearNearestNormal(
                    model.normals, lodNormals[s][polygon.normalIndex[k]]);
            }
        }
    }
    CarFromObj::snapLoDSections(car, lodVertices, lodNormals);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(model.sections[26 + s].polygons, expected[s]) << "section " << 26 + s;
}

}  // namespace
