// Procedural sample tracks: a closed road with kerbs and verges on a grass plain, trees,
// buildings with glass, a lake and a start gantry, split into mesh sections that the variations
// combine differently. Geometry is made in drawing axes (x and z on the ground, y up) and stored
// as the game stores it: drawing (X, Y, Z) is stored (Z, X, Y).
#include <cmath>
#include <cstdint>
#include <numbers>

#include "sampleRom.h"
#include "support/trackBlocks.h"

namespace sample {

namespace {

using fixture::Bytes;
using Rgba = std::array<std::uint8_t, 4>;

struct Vec {
    float x = 0, y = 0, z = 0;
};
Vec operator+(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec operator-(Vec a, Vec b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vec operator*(Vec a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float dot(Vec a, Vec b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Projects onto the ground plane and normalises. A vertical or zero vector has no horizontal
// direction, so +x is returned rather than dividing by zero.
Vec flat(Vec a) {
    const float n = std::hypot(a.x, a.z);
    return n > 0 ? Vec{a.x / n, 0, a.z / n} : Vec{1, 0, 0};
}
const Vec up{0, 1, 0};

// A small deterministic generator, so every build of the sample ROM is the same.
struct Random {
    // Each next() advances this, so every draw shifts all later ones and the order of calls fixes
    // the whole output.
    std::uint32_t state;
    // Linear congruential step; unsigned arithmetic wraps modulo 2^32. The low 8 bits are dropped,
    // leaving values below 2^24.
    std::uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // Values from 0 to 0.9999 in steps of 1/10000.
    float unit() { return static_cast<float>(next() % 10000) / 10000.0f; }
    // Integer from -range to range; e.g. range 12 takes next() % 25 and subtracts 12, giving -12
    // to 12.
    int spread(int range) { return static_cast<int>(next() % (2 * range + 1)) - range; }
};

std::uint8_t clampByte(int v) {
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}
// One random offset shifts all three channels alike, so only brightness changes; alpha is kept.
// Each call uses one draw.
Rgba vary(Rgba c, Random& random, int amount) {
    const int d = random.spread(amount);
    return {clampByte(c[0] + d), clampByte(c[1] + d), clampByte(c[2] + d), c[3]};
}

// One mesh model: every corner gets its own vertex, UV and colour, all with the same index.
struct ModelMaker {
    // Vertices, UVs and colours grow in lockstep, so one index addresses all three.
    fixture::MeshModel model;

    // Returns the count before the push as the new index. Drawing (x, y, z) is stored (z, x, y),
    // rounded to 16 bits. UVs repeat every 1024 ground units, e.g. x = 2500 gives u = 452, while
    // fmod keeps the sign, so x = -300 gives u = -300.
    std::uint16_t corner(Vec p, Rgba colour) {
        const auto index = static_cast<std::uint16_t>(model.vertices.size());
        auto s16 = [](float v) { return static_cast<std::int16_t>(std::lround(v)); };
        model.vertices.push_back({s16(p.z), s16(p.x), s16(p.y)});
        model.uvs.push_back({s16(std::fmod(p.x, 1024.0f)), s16(std::fmod(p.z, 1024.0f))});
        model.colours.push_back(colour);
        return index;
    }
    // Corners in either winding; the polygon is turned to face the side `facing` points to.
    void polygon(std::vector<Vec> p, std::vector<Rgba> c, Vec facing) {
        // If the normal of the first three corners points away from facing, swapping the second
        // and last corners reverses the winding (a,b,c,d becomes a,d,c,b; a,b,c becomes a,c,b).
        // Colours are swapped alike so each stays with its corner.
        if (dot(cross(p[1] - p[0], p[2] - p[0]), facing) < 0) {
            std::swap(p[1], p[p.size() - 1]);
            std::swap(c[1], c[c.size() - 1]);
        }
        fixture::MeshPolygon polygon;
        // unknown1 receives the corner count; the shown callers pass three or four corners.
        polygon.unknown1 = static_cast<std::uint16_t>(p.size());
        // Slot 3 is overwritten only when a fourth corner exists, so triangles keep 0xFFFF there.
        polygon.vertexIndex[3] = 0xFFFF;
        polygon.uvIndex[3] = 0xFFFF;
        polygon.colourIndex[3] = 0xFFFF;
        for (std::size_t k = 0; k < p.size(); ++k) {
            const std::uint16_t i = corner(p[k], c[k]);
            polygon.vertexIndex[k] = polygon.uvIndex[k] = polygon.colourIndex[k] = i;
        }
        model.polygons.push_back(polygon);
    }
    void quad(Vec a, Vec b, Vec c, Vec d, Rgba colour, Vec facing) {
        polygon({a, b, c, d}, {colour, colour, colour, colour}, facing);
    }
    // An axis-aligned box without a bottom, each face with its own shade.
    void box(Vec lo, Vec hi, Rgba colour) {
        // Offsets each RGB channel by d, clamped to 0..255, keeping alpha.
        auto shade = [&](int d) {
            return Rgba{clampByte(colour[0] + d), clampByte(colour[1] + d),
                        clampByte(colour[2] + d), colour[3]};
        };
        // Each side face's facing vector runs from the box centre to that face, e.g. (0, 0, lo.z -
        // c.z) for the lo.z face, which is negative when lo.z < hi.z.
        const Vec c = (lo + hi) * 0.5f;
        quad({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z},
             shade(30), up);
        quad({lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
             shade(-20), Vec{0, 0, lo.z} - Vec{0, 0, c.z});
        quad({lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z},
             shade(-10), Vec{0, 0, hi.z} - Vec{0, 0, c.z});
        quad({lo.x, lo.y, lo.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {lo.x, hi.y, lo.z},
             shade(0), Vec{lo.x, 0, 0} - Vec{c.x, 0, 0});
        quad({hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z},
             shade(-30), Vec{hi.x, 0, 0} - Vec{c.x, 0, 0});
    }
    // A cone of `sides` triangles around the y axis, apex colour lighter than the rim.
    void cone(float baseY, float radius, float apexY, int sides, Rgba rim, Rgba apex) {
        // Each triangle joins neighbouring rim points to the apex on the axis. Its facing is the
        // outward horizontal direction of the rim edge's midpoint tilted up by 0.3, so the front
        // side faces outward and slightly upward.
        const float step = 2 * std::numbers::pi_v<float> / static_cast<float>(sides);
        for (int k = 0; k < sides; ++k) {
            const Vec a{radius * std::cos(step * k), baseY, radius * std::sin(step * k)};
            const Vec b{radius * std::cos(step * (k + 1)), baseY,
                        radius * std::sin(step * (k + 1))};
            polygon({a, b, {0, apexY, 0}}, {rim, rim, apex}, flat(a + b) + Vec{0, 0.3f, 0});
        }
    }
};

// A placement word that truncates to `units` drawing units, with a remainder to drop.
std::int32_t placement(int units, Random& random) {
    const int remainder = static_cast<int>(random.next() % 2048);
    // Truncating division by 2048 returns units: the random 0..2047 remainder goes away from zero,
    // e.g. units 3 with remainder 500 gives 6644 and units -3 gives -6644. For units 0 the
    // remainder's parity picks its sign. One draw per call.
    return units * 2048 +
           (units < 0 || (units == 0 && remainder % 2 != 0) ? -remainder : remainder);
}

struct Placed {
    // Index into the models vector handed to section().
    std::size_t model;
    Vec at;  // drawing units
};

// Each placement uses three draws, in stored Z, X, Y order, with coordinates first truncated to
// whole units. tag goes to byte28, while byte29 and headerOffset are fixed for every section.
fixture::SectionBlock section(const std::vector<fixture::MeshModel>& models,
                              const std::vector<Placed>& placed, std::uint8_t tag, Random& random) {
    fixture::MeshSection spec;
    spec.models = models;
    for (const auto& p : placed) {
        // Stored placement order is (Z, X, Y) of the drawing axes, like the vertices.
        spec.entries.push_back({p.model, placement(static_cast<int>(p.at.z), random),
                                placement(static_cast<int>(p.at.x), random),
                                placement(static_cast<int>(p.at.y), random)});
    }
    spec.byte28 = tag;
    spec.byte29 = 0x40;
    spec.headerOffset = 0x20;
    const auto block = fixture::meshBlock(spec);
    return {block.bytes, block.header};
}

struct Shape {
    const char* name;
    float radiusX, radiusZ;
    float squareness;  // 2: an ellipse; larger: towards a rounded rectangle
    float wobble;      // three bulges along the loop
    float hill;        // height of the road's crest
    Vec lake;          // half extents of the lake inside the loop (y unused)
    // Seeds the main generator; seed + 1 seeds the ground's separate generator.
    std::uint32_t seed;
};

// centre() reduces segment indices modulo this, so segment 96 is segment 0 and the loop closes.
constexpr int segments = 96;
constexpr float roadHalf = 160, kerb = 40, verge = 220;
// Signed lateral offsets of the six cross-section lines: -420, -200, -160, 160, 200, 420.
// Consecutive lines bound verge, kerb, asphalt, kerb and verge.
const float across[6] = {-roadHalf - kerb - verge, -roadHalf - kerb,       -roadHalf, roadHalf,
                         roadHalf + kerb,          roadHalf + kerb + verge};

Vec centre(const Shape& shape, int segment) {
    // segment must be non-negative, because % keeps the sign; edge() adds segments before
    // subtracting one for this reason.
    const float t =
        2 * std::numbers::pi_v<float> * static_cast<float>(segment % segments) / segments;
    // Raises |v| to 2/squareness, keeping the sign. At 2 the loop is a plain ellipse. At 5, cos =
    // 0.5 becomes about 0.76, pushing points outward towards a rounded rectangle.
    auto bend = [&](float v) {
        return std::copysign(std::pow(std::fabs(v), 2.0f / shape.squareness), v);
    };
    // r gives three bulges per lap, while height swings from 0 to hill once per lap.
    const float r = 1 + shape.wobble * std::sin(3 * t);
    const float height = shape.hill * 0.5f * (1 + std::sin(t + 0.7f));
    return {shape.radiusX * r * bend(std::cos(t)), height, shape.radiusZ * r * bend(std::sin(t))};
}

// The cross-section point `k` (0 to 5, outer verge to outer verge) at a segment.
Vec edge(const Shape& shape, int segment, int k) {
    // Forward is the horizontal central difference of the neighbouring segments. side is forward
    // turned about y, e.g. forward +x gives side +z, so positive offsets stay on one side all
    // round the loop.
    const Vec forward = flat(centre(shape, segment + 1) - centre(shape, segment + segments - 1));
    const Vec side{-forward.z, 0, forward.x};
    return centre(shape, segment) + side * across[k];
}

// Each segment makes five bands with four jitter draws each, a dash on even segments and two
// skirts down to y = -10. Segment s + 1 = 96 wraps to 0, closing the loop.
fixture::MeshModel roadModel(const Shape& shape, Random& random) {
    ModelMaker m;
    const Rgba grass{70, 140, 55, 255}, asphalt{88, 88, 96, 255};
    const Rgba red{200, 30, 30, 255}, white{235, 235, 235, 255};
    for (int s = 0; s < segments; ++s) {
        for (int k = 0; k < 5; ++k) {
            const Vec a = edge(shape, s, k), b = edge(shape, s, k + 1);
            const Vec c = edge(shape, s + 1, k + 1), d = edge(shape, s + 1, k);
            // Band 2 is asphalt, bands 1 and 3 are kerbs alternating red and white by segment, and
            // bands 0 and 4 are grass verge.
            Rgba base = k == 2 ? asphalt : (k == 1 || k == 3) ? (s % 2 ? red : white) : grass;
            m.polygon({a, b, c, d},
                      {vary(base, random, 12), vary(base, random, 12), vary(base, random, 12),
                       vary(base, random, 12)},
                      up);
        }
        if (s % 2 == 0) {  // centre line dashes, just above the asphalt
            const Vec lift{0, 2, 0};
            const Vec mid0 = centre(shape, s) + lift, mid1 = centre(shape, s + 1) + lift;
            // Half-width 8 makes each dash 16 units wide.
            const Vec side = flat(edge(shape, s, 3) - edge(shape, s, 2)) * 8;
            m.quad(mid0 - side, mid0 + side, mid1 + side, mid1 - side, {250, 220, 60, 255}, up);
        }
        for (int k : {0, 5}) {  // embankment skirts down to the plain
            const Vec a = edge(shape, s, k), b = edge(shape, s + 1, k);
            // a - centre points outward through either edge, so both skirts face away from the
            // road.
            const Vec facing = flat(a - centre(shape, s));
            m.quad(a, b, {b.x, -10, b.z}, {a.x, -10, a.z}, {95, 75, 50, 255}, facing);
        }
    }
    return m.model;
}

fixture::MeshModel groundModel(Random& random) {
    ModelMaker m;
    constexpr int cells = 10;
    // A 9600-unit square from -4800 to 4800, split into 960-unit cells in a two-tone checker.
    constexpr float size = 9600, cell = size / cells;
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const float x = -size / 2 + cell * i, z = -size / 2 + cell * j;
            const Rgba base = (i + j) % 2 ? Rgba{60, 120, 45, 255} : Rgba{72, 132, 50, 255};
            m.polygon({{x, 0, z}, {x + cell, 0, z}, {x + cell, 0, z + cell}, {x, 0, z + cell}},
                      {vary(base, random, 10), vary(base, random, 10), vary(base, random, 10),
                       vary(base, random, 10)},
                      up);
        }
    }
    return m.model;
}

fixture::MeshModel treeModel(bool pine) {
    ModelMaker m;
    // Trunk 30 wide and 90 tall; the cone bases at 70 and 80 start below its top.
    m.box({-15, 0, -15}, {15, 90, 15}, {110, 75, 40, 255});
    if (pine) {
        m.cone(70, 100, 260, 7, {25, 85, 40, 255}, {60, 130, 70, 255});
        m.cone(190, 70, 360, 7, {30, 95, 45, 255}, {75, 150, 80, 255});
    } else {
        m.cone(80, 130, 300, 6, {50, 120, 35, 255}, {120, 190, 70, 255});
    }
    return m.model;
}

fixture::MeshModel houseModel(Rgba walls) {
    ModelMaker m;
    // Walls are 240 by 150 by 180. The two roof slopes overhang by 10 and meet at a ridge along x
    // at y 230. The end triangles, apex 225, close the gables at x = ±120.
    m.box({-120, 0, -90}, {120, 150, 90}, walls);
    const Rgba roof{150, 50, 40, 255};
    m.quad({-130, 150, -100}, {130, 150, -100}, {130, 230, 0}, {-130, 230, 0}, roof, {0, 1, -1});
    m.quad({-130, 150, 100}, {130, 150, 100}, {130, 230, 0}, {-130, 230, 0}, roof, {0, 1, 1});
    m.polygon({{-120, 150, -90}, {-120, 150, 90}, {-120, 225, 0}}, {walls, walls, walls},
              {-1, 0, 0});
    m.polygon({{120, 150, -90}, {120, 150, 90}, {120, 225, 0}}, {walls, walls, walls}, {1, 0, 0});
    return m.model;
}

// Stepped seating with a translucent glass canopy, facing -z.
fixture::MeshModel grandstandModel() {
    ModelMaker m;
    // Step k spans z 40k to 40k+40 and rises to 40 + 40k, so the seating climbs from 40 to 160
    // towards +z. Posts at z 160 to 180 hold the canopy at 320.
    for (int step = 0; step < 4; ++step) {
        const float z = 40.0f * step;
        m.box({-400, 0, z}, {400, 40.0f + 40.0f * step, z + 40}, {170, 170, 180, 255});
    }
    m.box({-410, 0, 160}, {-390, 320, 180}, {60, 60, 70, 255});
    m.box({390, 0, 160}, {410, 320, 180}, {60, 60, 70, 255});
    const Rgba glass{150, 200, 255, 110};
    // The canopy is emitted twice with opposite facings, so one copy faces up and the other down.
    m.quad({-410, 320, -20}, {410, 320, -20}, {410, 320, 180}, {-410, 320, 180}, glass, up);
    m.quad({-410, 320, -20}, {410, 320, -20}, {410, 320, 180}, {-410, 320, 180}, glass, {0, -1, 0});
    return m.model;
}

fixture::MeshModel lakeModel(Vec half, Random& random) {
    ModelMaker m;
    constexpr int sides = 24;
    const float step = 2 * std::numbers::pi_v<float> / sides;
    // 24 wedges of an ellipse with radii half.x and half.z. Each has a dark bed at y 0, using one
    // draw, and translucent water 6 above with a lighter, more opaque centre.
    for (int k = 0; k < sides; ++k) {
        const Vec a{half.x * std::cos(step * k), 0, half.z * std::sin(step * k)};
        const Vec b{half.x * std::cos(step * (k + 1)), 0, half.z * std::sin(step * (k + 1))};
        const Rgba bed = vary({30, 50, 90, 255}, random, 10);
        m.polygon({a, b, {0, 0, 0}}, {bed, bed, {20, 35, 70, 255}}, up);
        const Vec lift{0, 6, 0};
        const Rgba water{60, 120, 210, 130};
        m.polygon({a + lift, b + lift, lift}, {water, water, {90, 150, 230, 170}}, up);
    }
    return m.model;
}

// Two posts and a chequered banner across the road at the start line.
fixture::MeshModel gantryModel(const Shape& shape) {
    ModelMaker m;
    // Posts stand on the outer kerb lines, offsets ±200, at segment 0. forward is along turned
    // about y. The banner spans y 240 to 290 in 12 alternating squares, each emitted for both
    // facings.
    const Vec left = edge(shape, 0, 1), right = edge(shape, 0, 4);
    const Vec along = flat(edge(shape, 0, 4) - edge(shape, 0, 1));
    const Vec forward{along.z, 0, -along.x};
    for (Vec post : {left, right})
        m.box(post + Vec{-15, 0, -15}, post + Vec{15, 300, 15}, {200, 200, 200, 255});
    constexpr int squares = 12;
    for (int k = 0; k < squares; ++k) {
        const Vec a = left + (right - left) * (static_cast<float>(k) / squares) + Vec{0, 240, 0};
        const Vec b =
            left + (right - left) * (static_cast<float>(k + 1) / squares) + Vec{0, 240, 0};
        const Rgba colour = k % 2 ? Rgba{20, 20, 20, 255} : Rgba{240, 240, 240, 255};
        for (float side : {1.0f, -1.0f}) {
            m.quad(a, b, b + Vec{0, 50, 0}, a + Vec{0, 50, 0}, colour, forward * side);
        }
    }
    return m.model;
}

// Horizontal test only. Returns false within margin of any even segment's centre point (48
// samples), or inside the lake ellipse grown by 150 per axis. e.g. a 1500 by 800 lake rejects
// (1600, 0) because (1600/1650)^2 < 1.
bool clearOfRoad(const Shape& shape, Vec at, float margin) {
    for (int s = 0; s < segments; s += 2) {
        const Vec d = centre(shape, s) - at;
        if (std::hypot(d.x, d.z) < margin) return false;
    }
    const float lx = at.x / (shape.lake.x + 150), lz = at.z / (shape.lake.z + 150);
    return lx * lx + lz * lz > 1;
}

std::vector<Placed> treePlaces(const Shape& shape, Random& random) {
    std::vector<Placed> placed;
    // Up to 60 trees from at most 400 tries. Each try draws a segment, a side (+side direction for
    // about 70% of tries) and a distance of 650 to 1550. A spot is kept when clear by 560 and
    // within ±4500, inside the ground. Rejected tries still consume draws.
    for (int tries = 0; tries < 400 && placed.size() < 60; ++tries) {
        const int s = static_cast<int>(random.next() % segments);
        const float sign = random.unit() < 0.7f ? 1.0f : -1.0f;
        const float out = sign * (650 + 900 * random.unit());
        const Vec side = flat(edge(shape, s, 5) - edge(shape, s, 0));
        const Vec at = centre(shape, s) + side * out;
        if (!clearOfRoad(shape, at, 560) || std::fabs(at.x) > 4500 || std::fabs(at.z) > 4500) {
            continue;
        }
        // Model 0 is the broad tree and 1 the pine. y -3 matches the ground's height.
        placed.push_back({random.next() % 2, {at.x, -3, at.z}});
    }
    return placed;
}

std::vector<Placed> buildingPlaces(const Shape& shape, Random& random) {
    std::vector<Placed> placed;
    // Up to 8 houses from 200 tries on a ring of radius 3200 to 4200, each kept when clear by 900.
    // Index 1 or 2 picks a house colour. The grandstand, model 0, is always appended last.
    for (int tries = 0; tries < 200 && placed.size() < 8; ++tries) {
        const float angle = 2 * std::numbers::pi_v<float> * random.unit();
        const float r = 3200 + 1000 * random.unit();
        const Vec at{r * std::cos(angle), -3, r * std::sin(angle)};
        if (clearOfRoad(shape, at, 900)) placed.push_back({1 + random.next() % 2, at});
    }
    // The grandstand sits outside the road at a quarter of the loop, its seats facing the road.
    const Vec road = centre(shape, segments / 4);
    // flat(road) points from the origin out through the quarter-loop road point, so the stand sits
    // 670 from the centre line: the 420 outer verge plus 250.
    Vec stand = road + flat(road) * (roadHalf + kerb + verge + 250);
    stand.y = -3;
    placed.push_back({0, stand});
    return placed;
}

fixture::SectionBlock roadCollision(const Shape& shape, Random& random) {
    fixture::CollisionSection spec;
    for (int s = 0; s < segments; ++s) {
        // Vertex 6*s + k is cross-section point k of segment s, and its last two fields hold s and
        // -k. Verge points get surface 2 and the grass colour with 2 in alpha; the others get
        // surface 1, grey, alpha 0.
        for (int k = 0; k < 6; ++k) {
            const Vec p = edge(shape, s, k);
            const std::uint8_t surface = k == 0 || k == 5 ? 2 : 1;
            const Rgba colour = surface == 1 ? Rgba{90, 90, 96, 0} : Rgba{70, 140, 55, surface};
            spec.vertices.push_back({p.z, p.x, p.y, colour, static_cast<std::int16_t>(s),
                                     static_cast<std::int16_t>(-k)});
        }
    }
    for (int s = 0; s < segments; ++s) {
        // next wraps 95 to 0, so the last band reuses segment 0's vertices. Polygon attributes are
        // 1 for asphalt and 2 otherwise, then s % 4.
        const int next = (s + 1) % segments;
        for (int k = 0; k < 5; ++k) {
            const auto v = [&](int seg, int col) {
                return static_cast<std::uint16_t>(6 * seg + col);
            };
            spec.polygons.push_back(
                {{v(s, k), v(s, k + 1), v(next, k + 1), v(next, k)},
                 {static_cast<std::uint8_t>(k == 2 ? 1 : 2), static_cast<std::uint8_t>(s % 4)}});
        }
        // One unknownA entry per segment: the stored (Z, X) bounds of the outer verge point at s
        // and the opposite one at next, with 0 and 400 as the third and sixth values. One random
        // word goes to unknownB.
        const Vec a = edge(shape, s, 0), b = edge(shape, next, 5);
        auto s16 = [](float f) { return static_cast<std::int16_t>(std::lround(f)); };
        spec.unknownA.push_back({s16(std::fmin(a.z, b.z)), s16(std::fmin(a.x, b.x)), 0,
                                 s16(std::fmax(a.z, b.z)), s16(std::fmax(a.x, b.x)), 400});
        spec.unknownB.push_back(random.next());
    }
    spec.headerOffset = 0x10;
    const auto block = fixture::collisionBlock(spec);
    return {block.bytes, block.header};
}

// Barrier walls along the outer edges of both verges.
fixture::SectionBlock wallCollision(const Shape& shape) {
    fixture::CollisionSection spec;
    for (int s = 0; s < segments; ++s) {
        // Order per segment is k 0 bottom, k 0 top, k 5 bottom, k 5 top, tops 150 up, so vertex
        // 4*s + 2*side + top is the one used below.
        for (int k : {0, 5}) {
            const Vec p = edge(shape, s, k);
            spec.vertices.push_back({p.z, p.x, p.y, {200, 200, 200, 0}, 0, 0});
            spec.vertices.push_back({p.z, p.x, p.y + 150, {200, 200, 200, 0}, 0, 1});
        }
    }
    for (int s = 0; s < segments; ++s) {
        const int next = (s + 1) % segments;
        for (int side = 0; side < 2; ++side) {
            const auto v = [&](int seg, int top) {
                return static_cast<std::uint16_t>(4 * seg + 2 * side + top);
            };
            // One wall quad per segment and side, with attributes {3, 0}. No draws are used, and
            // headerOffset is not set here, unlike roadCollision.
            spec.polygons.push_back({{v(s, 0), v(next, 0), v(next, 1), v(s, 1)}, {3, 0}});
        }
    }
    const auto block = fixture::collisionBlock(spec);
    return {block.bytes, block.header};
}

fixture::RomTrack track(const Shape& shape) {
    // One step at a time, so the generator's draws never depend on argument evaluation order.
    Random random{shape.seed};
    // The ground draws from its own generator, so its jitter leaves the main sequence unchanged.
    Random ground{shape.seed + 1};
    fixture::TrackContent spec;
    // A braced list is evaluated left to right, so the road is built before the ground.
    std::vector<fixture::MeshModel> models = {roadModel(shape, random), groundModel(ground)};
    // Section 0 holds the road at the origin and the ground 3 below. Later sections draw from
    // random in this statement order, so reordering them changes every later detail.
    spec.meshSections.push_back(section(models, {{0, {0, 0, 0}}, {1, {0, -3, 0}}}, 0, random));
    models = {treeModel(false), treeModel(true)};
    std::vector<Placed> placed = treePlaces(shape, random);
    spec.meshSections.push_back(section(models, placed, 1, random));
    models = {grandstandModel(), houseModel({220, 210, 180, 255}),
              houseModel({200, 180, 160, 255})};
    placed = buildingPlaces(shape, random);
    spec.meshSections.push_back(section(models, placed, 2, random));
    models = {lakeModel(shape.lake, random), gantryModel(shape)};
    spec.meshSections.push_back(section(models, {{0, {0, -1, 0}}, {1, {0, 0, 0}}}, 3, random));
    spec.collisionSections.push_back(roadCollision(shape, random));
    spec.collisionSections.push_back(wallCollision(shape));
    // Full scenery; the bare road among trees; buildings, lake and gantry without trees.
    spec.meshVariations = {{0, 1, 2, 3}, {0, 1}, {0, 2, 3}};
    // Variation 1 drops the wall section; the other two keep road and walls.
    spec.collisionVariations = {{0, 1}, {0}, {0, 1}};
    spec.primaryLength = 0x1F3;
    return fixture::romTrack(shape.name, fixture::trackParts(spec));
}

}  // namespace

std::vector<fixture::RomTrack> tracks() {
    // Three loops: an ellipse without a hill, a wobbly ellipse with a 420 crest, and a round loop
    // whose squareness of 5 bends it towards a rounded square. Each has its own lake and seed.
    const Shape shapes[] = {
        {"Sample Oval Raceway", 2600, 1700, 2, 0.0f, 0, {1500, 0, 800}, 11},
        {"Sample Hill Circuit", 2300, 2000, 2, 0.12f, 420, {900, 0, 700}, 23},
        {"Sample Lakeside Loop", 2400, 2400, 5, 0.0f, 60, {1500, 0, 1500}, 37},
    };
    std::vector<fixture::RomTrack> result;
    for (const auto& shape : shapes)
        result.push_back(track(shape));
    return result;
}

}  // namespace sample
