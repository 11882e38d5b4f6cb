// The sample ROM's cars: a procedural body of 26 parts and three low-detail bodies, a wheel and a
// few small meshes, 80 x 38 textures with patterns and three paint sets, encoded by the program's
// own encoder exactly as an imported car would be.
#include <algorithm>
#include <cmath>
#include <string>

#include "ksr/car.h"
#include "sampleRom.h"

namespace sample {

namespace {

using glm::vec2;
using glm::vec3;
using Part = ksr::PartNames;

// Adds polygons to one mesh, each corner its own vertex (the encoder merges equal vertices),
// wound so that the polygon faces the given outward direction.
struct MeshBuilder {
    // The builder only appends polygons, vertices and normals to this referenced mesh.
    ksr::Car::Model& mesh;
    // When this is false no normal is stored, and every corner's normalIndex is set to 0.
    bool withNormals;

    void polygon(int section, std::vector<vec3> corners, std::vector<vec2> uvs, vec3 outward) {
        // The normal comes from the first three corners only. For example, (0,0,0), (1,0,0),
        // (0,1,0) give (0,0,1). With outward (0,0,-1) the dot product is -1, so the order is
        // reversed. Reversing corners and uvs together keeps each uv with its own corner.
        vec3 normal = glm::cross(corners[1] - corners[0], corners[2] - corners[0]);
        if (glm::dot(normal, outward) < 0) {
            std::reverse(corners.begin(), corners.end());
            std::reverse(uvs.begin(), uvs.end());
            normal = -normal;
        }
        // Sections are grown on demand, so a high section index can be filled first. Any skipped
        // sections stay empty.
        if (mesh.sections.size() <= static_cast<std::size_t>(section))
            mesh.sections.resize(section + 1);
        ksr::Car::Polygon p;
        // Slot 3 set to 0xFFFF marks a triangle. A four-cornered polygon overwrites it in the loop
        // below.
        p.vertexIndex[3] = 0xFFFF;
        const float length = glm::length(normal);
        // A degenerate polygon with a zero-length normal falls back to straight up instead of
        // dividing by zero.
        const vec3 unit = length > 0 ? normal / length : vec3(0, 1, 0);
        // The index is read before the push, so it points at the normal about to be added. All
        // corners of the polygon share it.
        const auto normalIndex = static_cast<std::uint16_t>(mesh.normals.size());
        if (withNormals) {
            // Unit components scaled by 127 stay within a signed byte.
            mesh.normals.emplace_back(std::lround(unit.x * 127), std::lround(unit.y * 127),
                                      std::lround(unit.z * 127));
        }
        for (std::size_t t = 0; t < corners.size(); ++t) {
            p.vertexIndex[t] = static_cast<std::uint16_t>(mesh.vertices.size());
            mesh.vertices.emplace_back(std::lround(corners[t].x), std::lround(corners[t].y),
                                       std::lround(corners[t].z));
            // Texture coordinates run from 0 to 79 across and 0 to 37 down, so the rounded values
            // fit in int8.
            p.uv[t] = {static_cast<std::int8_t>(std::lround(uvs[t].x)),
                       static_cast<std::int8_t>(std::lround(uvs[t].y))};
            p.normalIndex[t] = withNormals ? normalIndex : 0;
        }
        mesh.sections[section].polygons.push_back(p);
    }

    // A four-cornered panel (corners in order around it) cut into nu x nv quads; the texture
    // spans the whole panel.
    void panel(int section, vec3 a, vec3 b, vec3 c, vec3 d, vec3 outward, int nu = 1, int nv = 1) {
        // This is bilinear interpolation: u runs along edge a–b and edge d–c, and v runs from the
        // first edge to the second. For example, at(0.5, 1) is the midpoint of d and c.
        auto at = [&](float u, float v) {
            return glm::mix(glm::mix(a, b, u), glm::mix(d, c, u), v);
        };
        for (int i = 0; i < nu; ++i) {
            for (int j = 0; j < nv; ++j) {
                const float u0 = float(i) / nu, u1 = float(i + 1) / nu;
                const float v0 = float(j) / nv, v1 = float(j + 1) / nv;
                // Each quad's uvs are its share of the full texture. With nu = 4 and i = 1, u runs
                // from 0.25 to 0.5, which maps to 19.75 and 39.5 and rounds to 20 and 40.
                polygon(section, {at(u0, v0), at(u1, v0), at(u1, v1), at(u0, v1)},
                        {{u0 * 79, v0 * 37},
                         {u1 * 79, v0 * 37},
                         {u1 * 79, v1 * 37},
                         {u0 * 79, v1 * 37}},
                        outward);
            }
        }
    }

    // An axis-aligned box of five or six faces.
    void box(int section, vec3 low, vec3 high, bool bottom = true) {
        // The faces are +z, -z, +x, -x, top, and optionally the bottom. Corner order does not
        // matter, because polygon flips each face to its outward side.
        const vec3 l = low, h = high;
        panel(section, {l.x, l.y, h.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z},
              {0, 0, 1});
        panel(section, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, h.y, l.z}, {l.x, h.y, l.z},
              {0, 0, -1});
        panel(section, {h.x, l.y, l.z}, {h.x, l.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, l.z},
              {1, 0, 0});
        panel(section, {l.x, l.y, l.z}, {l.x, l.y, h.z}, {l.x, h.y, h.z}, {l.x, h.y, l.z},
              {-1, 0, 0});
        panel(section, {l.x, h.y, l.z}, {h.x, h.y, l.z}, {h.x, h.y, h.z}, {l.x, h.y, h.z},
              {0, 1, 0});
        // Callers pass false for boxes that sit on another surface: the spoiler posts and lip, the
        // roof ornament and the LoD2 cabin.
        if (bottom) {
            panel(section, {l.x, l.y, l.z}, {h.x, l.y, l.z}, {h.x, l.y, h.z}, {l.x, l.y, h.z},
                  {0, -1, 0});
        }
    }

    // A disc of triangles facing outward, textured as a circle in the texture's middle.
    void disc(int section, vec3 centre, float radius, vec3 outward, int segments) {
        // u and v span the disc's plane. When the axis is close to vertical, (1,0,0) is used,
        // because a cross product with the y axis would be nearly zero.
        const vec3 axis = glm::normalize(outward);
        const vec3 u =
            std::abs(axis.y) < 0.9f ? glm::normalize(glm::cross(axis, {0, 1, 0})) : vec3(1, 0, 0);
        const vec3 v = glm::cross(axis, u);
        for (int s = 0; s < segments; ++s) {
            const float a0 = 6.2831853f * s / segments, a1 = 6.2831853f * (s + 1) / segments;
            const vec3 p0 = centre + radius * (std::cos(a0) * u + std::sin(a0) * v);
            const vec3 p1 = centre + radius * (std::cos(a1) * u + std::sin(a1) * v);
            // The texture circle has radius 16 and is centred on texel (40, 21).
            polygon(section, {centre, p0, p1},
                    {{40, 21},
                     {40 + 16 * std::cos(a0), 21 + 16 * std::sin(a0)},
                     {40 + 16 * std::cos(a1), 21 + 16 * std::sin(a1)}},
                    outward);
        }
    }
};

// The dimensions that make each car its own.
struct Shape {
    // z runs from the back (-halfLength) to the front (+halfLength), y is height and x is
    // sideways. The *Z fields are positions along the length.
    float halfLength, halfWidth, roofHalfWidth, bottom, belt, roof, trunk;
    float hoodZ, roofFrontZ, roofBackZ, trunkZ, wheelZ, wheelRadius;
    bool spoiler;
};

// Each dimension cycles with the index modulo a small number, so the 35 cars differ. Index 0 gives
// halfLength 950, halfWidth 420, roofHalfWidth 360, belt 290, roof 480, trunk 320, hoodZ 237.5,
// roofBackZ -332.5, trunkZ -684, wheelZ 627 and wheelRadius 150.
Shape shapeOf(int index) {
    Shape s;
    s.halfLength = 950 + 25 * (index % 7);
    s.halfWidth = 420 + 10 * (index % 5);
    s.roofHalfWidth = s.halfWidth - 60 - 5 * (index % 3);
    s.bottom = 90;
    s.belt = 290 + 10 * (index % 4);
    s.roof = 480 + 15 * (index % 6);
    s.trunk = s.belt + 30;
    s.hoodZ = s.halfLength * (0.25f + 0.02f * (index % 3));
    s.roofFrontZ = s.halfLength * 0.02f;
    s.roofBackZ = -s.halfLength * (0.35f + 0.03f * (index % 4));
    s.trunkZ = -s.halfLength * 0.72f;
    s.wheelZ = s.halfLength * 0.66f;
    s.wheelRadius = 150 + 5 * (index % 3);
    // Cars whose index modulo 3 is 1 (indices 1, 4, 7 and so on) get the low lip instead of a
    // raised spoiler.
    s.spoiler = index % 3 != 1;
    return s;
}

// The closed shell of the body with every panel in the given section, for the low-detail bodies.
void shell(MeshBuilder& b, int section, const Shape& s) {
    const float L = s.halfLength, W = s.halfWidth, R = s.roofHalfWidth;
    // yh is the height at the back of the hood, 20 above the belt.
    const float y0 = s.bottom, yb = s.belt, yh = s.belt + 20, yr = s.roof, yt = s.trunk;
    // The centre panels go front, hood, windscreen, roof, rear screen, trunk, back and underside.
    // The loop below adds the sides.
    b.panel(section, {-W, y0, L}, {W, y0, L}, {W, yb, L}, {-W, yb, L}, {0, 0, 1});
    b.panel(section, {-W, yb, L}, {W, yb, L}, {W, yh, s.hoodZ}, {-W, yh, s.hoodZ}, {0, 1, 0});
    b.panel(section, {-W, yh, s.hoodZ}, {W, yh, s.hoodZ}, {R, yr, s.roofFrontZ},
            {-R, yr, s.roofFrontZ}, {0, 1, 1});
    b.panel(section, {-R, yr, s.roofFrontZ}, {R, yr, s.roofFrontZ}, {R, yr, s.roofBackZ},
            {-R, yr, s.roofBackZ}, {0, 1, 0});
    b.panel(section, {-R, yr, s.roofBackZ}, {R, yr, s.roofBackZ}, {W, yt, s.trunkZ},
            {-W, yt, s.trunkZ}, {0, 1, -1});
    b.panel(section, {-W, yt, s.trunkZ}, {W, yt, s.trunkZ}, {W, yt, -L}, {-W, yt, -L}, {0, 1, 0});
    b.panel(section, {-W, y0, -L}, {W, y0, -L}, {W, yt, -L}, {-W, yt, -L}, {0, 0, -1});
    b.panel(section, {-W, y0, L}, {W, y0, L}, {W, y0, -L}, {-W, y0, -L}, {0, -1, 0});
    // Each side gets a front wing, a middle panel, a rear panel and one window quad from the hood
    // to the trunk. r picks the roof edge on the same side.
    for (float x : {W, -W}) {
        const vec3 out{x, 0, 0};
        b.panel(section, {x, y0, L}, {x, y0, s.hoodZ}, {x, yh, s.hoodZ}, {x, yb, L}, out);
        b.panel(section, {x, y0, s.hoodZ}, {x, y0, s.trunkZ}, {x, yt, s.trunkZ}, {x, yh, s.hoodZ},
                out);
        b.panel(section, {x, y0, s.trunkZ}, {x, y0, -L}, {x, yt, -L}, {x, yt, s.trunkZ}, out);
        const float r = x > 0 ? R : -R;
        b.panel(section, {x, yh, s.hoodZ}, {r, yr, s.roofFrontZ}, {r, yr, s.roofBackZ},
                {x, yt, s.trunkZ}, out);
    }
}

// Mesh 0: the 26 parts, then LoD1 (the shell), LoD2 (two boxes) and LoD3 (one box).
void body(ksr::Car::Model& mesh, const Shape& s) {
    MeshBuilder b{mesh, true};
    const float L = s.halfLength, W = s.halfWidth, R = s.roofHalfWidth;
    const float y0 = s.bottom, yb = s.belt, yh = s.belt + 20, yr = s.roof, yt = s.trunk;
    // yl is the top of the lower strip, 40 above the bottom. g is the inner edge of the lamps; for
    // a halfWidth of 420 it is 260.4.
    const float yl = y0 + 40, g = 0.62f * W;
    // Each part's enum value is used as its section index, so every part gets its own section.
    auto at = [](Part p) { return static_cast<int>(p); };
    // Belt height along the side, between the hood's back and the trunk's front.
    auto beltAt = [&](float z) { return yh + (yt - yh) * (s.hoodZ - z) / (s.hoodZ - s.trunkZ); };

    // The grill section takes the upper panel between the lamps and the full-width strip under
    // them. The back section below is built the same way.
    b.panel(at(Part::grill), {-g, yl, L}, {g, yl, L}, {g, yb, L}, {-g, yb, L}, {0, 0, 1}, 4, 2);
    b.panel(at(Part::grill), {-W, y0, L}, {W, y0, L}, {W, yl, L}, {-W, yl, L}, {0, 0, 1}, 6, 1);
    // Left parts sit on +x and right parts on -x.
    b.panel(at(Part::headlight_l), {g, yl, L}, {W, yl, L}, {W, yb, L}, {g, yb, L}, {0, 0, 1}, 2, 2);
    b.panel(at(Part::headlight_r), {-W, yl, L}, {-g, yl, L}, {-g, yb, L}, {-W, yb, L}, {0, 0, 1}, 2,
            2);
    // The bonnet is split at x = 0 into a left half and a right half.
    b.panel(at(Part::bonnet_l), {0, yb, L}, {W, yb, L}, {W, yh, s.hoodZ}, {0, yh, s.hoodZ},
            {0, 1, 0}, 3, 4);
    b.panel(at(Part::bonnet_r), {-W, yb, L}, {0, yb, L}, {0, yh, s.hoodZ}, {-W, yh, s.hoodZ},
            {0, 1, 0}, 3, 4);
    b.panel(at(Part::windscreen_f), {-W, yh, s.hoodZ}, {W, yh, s.hoodZ}, {R, yr, s.roofFrontZ},
            {-R, yr, s.roofFrontZ}, {0, 1, 1}, 4, 3);
    b.panel(at(Part::roof), {-R, yr, s.roofFrontZ}, {R, yr, s.roofFrontZ}, {R, yr, s.roofBackZ},
            {-R, yr, s.roofBackZ}, {0, 1, 0}, 4, 4);
    b.panel(at(Part::windscreen_b), {-R, yr, s.roofBackZ}, {R, yr, s.roofBackZ}, {W, yt, s.trunkZ},
            {-W, yt, s.trunkZ}, {0, 1, -1}, 4, 2);
    b.panel(at(Part::trunk), {-W, yt, s.trunkZ}, {W, yt, s.trunkZ}, {W, yt, -L}, {-W, yt, -L},
            {0, 1, 0}, 4, 3);
    b.panel(at(Part::back), {-g, yl, -L}, {g, yl, -L}, {g, yt, -L}, {-g, yt, -L}, {0, 0, -1}, 4, 2);
    b.panel(at(Part::back), {-W, y0, -L}, {W, y0, -L}, {W, yl, -L}, {-W, yl, -L}, {0, 0, -1}, 6, 1);
    b.panel(at(Part::taillight_l), {g, yl, -L}, {W, yl, -L}, {W, yt, -L}, {g, yt, -L}, {0, 0, -1},
            2, 2);
    b.panel(at(Part::taillight_r), {-W, yl, -L}, {-g, yl, -L}, {-g, yt, -L}, {-W, yt, -L},
            {0, 0, -1}, 2, 2);
    b.panel(at(Part::undercarriage), {-W, y0, L}, {W, y0, L}, {W, y0, -L}, {-W, y0, -L}, {0, -1, 0},
            3, 6);

    // Side 0 is +x and uses the left and front-left parts. Side 1 is -x and uses the right parts.
    for (int side = 0; side < 2; ++side) {
        const float x = side == 0 ? W : -W, r = side == 0 ? R : -R;
        const vec3 out{x, 0, 0};
        const int well = at(side == 0 ? Part::wheel_well_fl : Part::wheel_well_fr);
        const int rearWell = at(side == 0 ? Part::wheel_well_bl : Part::wheel_well_br);
        const int door = at(side == 0 ? Part::door_l : Part::door_r);
        const int windows = at(side == 0 ? Part::windows_l : Part::windows_r);
        const int mirror = at(side == 0 ? Part::wingmirror_l : Part::wingmirror_r);
        b.panel(well, {x, y0, L}, {x, y0, s.hoodZ}, {x, yh, s.hoodZ}, {x, yb, L}, out, 4, 3);
        // The door's top rear corner and the rear well's top front corner are the same point, so
        // the two panels meet without a gap.
        b.panel(door, {x, y0, s.hoodZ}, {x, y0, s.roofBackZ}, {x, beltAt(s.roofBackZ), s.roofBackZ},
                {x, yh, s.hoodZ}, out, 4, 3);
        b.panel(rearWell, {x, y0, s.roofBackZ}, {x, y0, s.trunkZ}, {x, yt, s.trunkZ},
                {x, beltAt(s.roofBackZ), s.roofBackZ}, out, 2, 3);
        b.panel(rearWell, {x, y0, s.trunkZ}, {x, y0, -L}, {x, yt, -L}, {x, yt, s.trunkZ}, out, 3,
                3);
        b.panel(windows, {x, yh, s.hoodZ}, {r, yr, s.roofFrontZ}, {r, yr, s.roofBackZ},
                {x, yt, s.trunkZ}, out, 3, 2);
        const float mx = side == 0 ? 1.0f : -1.0f;
        const float mz = s.hoodZ - 40;
        // min and max keep low below high on both sides. The mirror sticks 70 out from the side
        // and sits just behind the hood's back edge.
        b.box(mirror, {std::min(x, x + mx * 70), yh + 30, mz - 60},
              {std::max(x, x + mx * 70), yh + 75, mz});
        // Flat discs that stand in for the wheels at a distance.
        for (float z : {s.wheelZ, -s.wheelZ}) {
            // Each disc sits 8 outside the body, and its centre is at height wheelRadius, so its
            // lowest point is at y = 0.
            b.disc(at(Part::fake_wheels), {x + mx * 8, s.wheelRadius, z}, s.wheelRadius, out, 8);
        }
    }

    if (s.spoiler) {
        const float ys = yt + 110, zf = -L * 0.86f;
        // The same quad is added twice with opposite outward directions. polygon flips the second
        // one, so the wing has both a top face and a bottom face.
        b.panel(at(Part::spoiler), {-0.9f * W, ys, zf}, {0.9f * W, ys, zf}, {0.9f * W, ys + 12, -L},
                {-0.9f * W, ys + 12, -L}, {0, 1, 0}, 4, 1);
        b.panel(at(Part::spoiler), {-0.9f * W, ys, zf}, {0.9f * W, ys, zf}, {0.9f * W, ys + 12, -L},
                {-0.9f * W, ys + 12, -L}, {0, -1, 0}, 4, 1);
        // The two posts run from the trunk surface up to the wing's underside at ±0.55 of the
        // half-width.
        for (float x : {0.55f * W, -0.55f * W}) {
            b.box(at(Part::spoiler), {x - 10, yt, -L * 0.95f}, {x + 10, ys, -L * 0.9f}, false);
        }
    } else {
        // A low lip keeps the section present without standing out.
        b.box(at(Part::spoiler), {-0.8f * W, yt, -L * 0.99f}, {0.8f * W, yt + 15, -L * 0.93f},
              false);
    }
    b.box(at(Part::roof_ornament), {-15, yr, s.roofFrontZ - 160}, {15, yr + 25, s.roofFrontZ - 60},
          false);

    // The three low-detail sections come after the parts. LoD2 is the lower body box plus a cabin
    // box. LoD3 is one box up to halfway between the trunk and roof heights.
    shell(b, at(Part::LoD1), s);
    b.box(at(Part::LoD2), {-W, y0, -L}, {W, yt, L});
    b.box(at(Part::LoD2), {-R, yt, s.roofBackZ - 100}, {R, yr, s.roofFrontZ + 100}, false);
    b.box(at(Part::LoD3), {-W, y0, -L}, {W, (yt + yr) / 2, L});
}

// Mesh 1: a wheel around the x axis, at the origin; the wheel origins place it.
void wheel(ksr::Car::Model& mesh, float radius) {
    MeshBuilder b{mesh, false};
    const float half = 95;
    const int segments = 16;
    for (int s = 0; s < segments; ++s) {
        const float a0 = 6.2831853f * s / segments, a1 = 6.2831853f * (s + 1) / segments;
        // The rim is a circle in the y–z plane, so the axle lies along x.
        const vec3 p0{0, radius * std::sin(a0), radius * std::cos(a0)};
        const vec3 p1{0, radius * std::sin(a1), radius * std::cos(a1)};
        const vec3 mid = (p0 + p1) * 0.5f;
        const float u0 = 79.0f * s / segments, u1 = 79.0f * (s + 1) / segments;
        // Each tread quad faces its own edge midpoint, which is away from the axle. Its uvs use
        // texture rows 0 to 3, which wheelTexture paints as tread.
        b.polygon(0,
                  {p0 + vec3(half, 0, 0), p1 + vec3(half, 0, 0), p1 - vec3(half, 0, 0),
                   p0 - vec3(half, 0, 0)},
                  {{u0, 0}, {u1, 0}, {u1, 3}, {u0, 3}}, mid);
    }
    // The caps at ±95 use the disc's texture circle at (40, 21) with radius 16. wheelTexture draws
    // the tyre wall, spokes and hub there.
    b.disc(0, {half, 0, 0}, radius, {1, 0, 0}, segments);
    b.disc(0, {-half, 0, 0}, radius, {-1, 0, 0}, segments);
}

// Meshes 2 to 4: exhaust pipes, an aerial and a number plate.
void extras(ksr::Car& car, const Shape& s) {
    // Meshes 2 to 4 each use only section 0, and none of them store normals.
    MeshBuilder exhaust{car.models[2], false};
    exhaust.box(0, {0.5f * s.halfWidth - 30, s.bottom + 10, -s.halfLength - 60},
                {0.5f * s.halfWidth + 30, s.bottom + 50, -s.halfLength + 20});
    exhaust.box(0, {-0.5f * s.halfWidth - 30, s.bottom + 10, -s.halfLength - 60},
                {-0.5f * s.halfWidth + 30, s.bottom + 50, -s.halfLength + 20});
    MeshBuilder aerial{car.models[3], false};
    const vec3 foot{s.roofHalfWidth * 0.6f, s.roof, s.roofBackZ + 40};
    // The aerial is one thin quad added facing +x and again facing -x, so it has a face on each
    // side.
    aerial.panel(0, foot, foot + vec3(0, 0, 8), foot + vec3(0, 260, -40), foot + vec3(0, 260, -48),
                 {1, 0, 0});
    aerial.panel(0, foot, foot + vec3(0, 0, 8), foot + vec3(0, 260, -40), foot + vec3(0, 260, -48),
                 {-1, 0, 0});
    MeshBuilder plate{car.models[4], false};
    // The plate sits 2 behind the back panel, at z = -halfLength, instead of lying in the same
    // plane.
    const float z = -s.halfLength - 2;
    plate.panel(0, {-110, s.bottom + 60, z}, {110, s.bottom + 60, z}, {110, s.bottom + 110, z},
                {-110, s.bottom + 110, z}, {0, 0, -1}, 2, 1);
}

std::uint8_t texel(int value) {
    // Texel values are limited to 1 through 15, so a texel is never 0.
    return static_cast<std::uint8_t>(std::clamp(value, 1, 15));
}

// An 80 x 38 texture of 4-bit texels, left texel in the high nibble, from a texel function.
template <typename F>
ksr::Bytes texture(F colourAt) {
    // Each row is 40 bytes, two texels per byte. For example, x = 10, y = 1 is byte 45: x = 10
    // fills the high nibble and x = 11 the low nibble.
    ksr::Bytes out(ksr::textureBytes);
    for (int y = 0; y < ksr::textureHeight; ++y) {
        for (int x = 0; x < ksr::textureWidth; x += 2) {
            out[y * 40 + x / 2] =
                static_cast<std::uint8_t>((texel(colourAt(x, y)) << 4) | texel(colourAt(x + 1, y)));
        }
    }
    return out;
}

ksr::Bytes partTexture(int part, int index) {
    // stripe 1 gives the default body texture a vertical band, stripe 2 a horizontal band, and 0
    // or 3 no band.
    const int stripe = index % 4;
    switch (static_cast<Part>(part)) {
        case Part::grill:
            // Rows alternate dark and mid in blocks of three, and every tenth column is brighter
            // in the mid rows.
            return texture(
                [](int x, int y) { return (y / 3) % 2 ? 3 : 6 + (x % 10 == 0 ? 4 : 0); });
        case Part::windscreen_f:
        case Part::windscreen_b:
        case Part::windows_l:
        case Part::windows_r:
            return texture([](int x, int y) {
                // C++ % keeps the sign of (x - 2y), so abs catches values near zero on both sides.
                // This draws diagonal streaks 40 texels apart.
                const bool streak = std::abs((x - 2 * y) % 40) < 4;
                return streak ? 14 : 4 + (x + y) / 16;
            });
        case Part::headlight_l:
        case Part::headlight_r:
            return texture([](int x, int y) {
                // Doubling the y distance makes the bright spot an ellipse half as tall as it is
                // wide. Inside it, values fall from 15 at the centre to 8 at the edge.
                const int r = static_cast<int>(std::hypot(x - 40, (y - 19) * 2.0));
                return r < 30 ? 15 - r / 4 : 3;
            });
        case Part::taillight_l:
        case Part::taillight_r:
            // Every 12 rows, nine rows fall from 12 to 4 and are followed by three dark rows of 2.
            return texture([](int, int y) { return y % 12 < 9 ? 12 - y % 12 : 2; });
        case Part::undercarriage:
        case Part::fake_wheels:
            return texture([](int x, int y) { return ((x / 8 + y / 4) % 2) ? 2 : 4; });
        default:
            return texture([=](int x, int y) {
                if (x == 0 || y == 0 || x == 79 || y == 37) return 2;  // panel line
                const bool band = stripe == 1   ? (x > 34 && x < 46)
                                  : stripe == 2 ? (y > 15 && y < 22)
                                                : false;
                // Shading brightens upward: the row at y = 36 is 6 and the row at y = 1 is 12.
                // Some cells add a speckle of 1, and the band is 14.
                return band ? 14 : 6 + (37 - y) / 6 + ((x / 5 + y / 5) % 7 == 0 ? 1 : 0);
            });
    }
}

// k shifts the tread blocks and sets the spoke count. angle spans ±5 or ±6, and each period of 2
// draws one spoke, so there are 5 or 6 spokes. Adding 20 keeps fmod's argument positive.
ksr::Bytes wheelTexture(int k) {
    return texture([=](int x, int y) {
        if (y < 4) return (x / 4 + k) % 2 ? 2 : 5;  // tread blocks
        const double r = std::hypot(x - 40, y - 21);
        const double angle = std::atan2(y - 21, x - 40) * (5 + k % 2) / 3.14159265;
        if (r > 16) return 3;
        if (r > 13) return 2;                              // tyre wall
        if (r < 3) return 13;                              // hub
        return std::fmod(angle + 20, 2.0) < 0.7 ? 12 : 6;  // spokes over a dark rim
    });
}

std::uint16_t colour(double r, double g, double b) {
    auto five = [](double v) {
        return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 31));
    };
    // Red sits at bit 11, green at bit 6 and blue at bit 1, five bits each, with bit 0 set. For
    // example, colour(1, 0, 0) is 0xF801.
    return static_cast<std::uint16_t>((five(r) << 11) | (five(g) << 6) | (five(b) << 1) | 1);
}

// 16 shades of a base colour, from near black to near white.
ksr::Car::Palette shades(double r, double g, double b) {
    ksr::Car::Palette out{};
    for (int i = 0; i < 16; ++i) {
        const double t = i / 15.0;
        // dark reaches the full base colour at t = 0.625, then light blends toward white. Shade 0
        // is black, and shade 15 is base + 0.6 × (1 - base).
        const double dark = std::min(1.0, t * 1.6), light = std::max(0.0, t * 1.6 - 1.0);
        out[i].value = colour(r * dark + light * (1 - r), g * dark + light * (1 - g),
                              b * dark + light * (1 - b));
    }
    return out;
}

ksr::Car::PaintSet paintSet(int index, int set) {
    // This converts a hue to RGB at a fixed chroma of 0.85. The hue steps 47° per car and 127° per
    // paint set. For index 0, set 1 gives 127° → sector 2.12, so green is 0.85 and blue is about
    // 0.099.
    const double hue = std::fmod(index * 47.0 + set * 127.0, 360.0) / 60.0;
    const double c = 0.85, x = c * (1 - std::abs(std::fmod(hue, 2.0) - 1));
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    ksr::Car::PaintSet out;
    out[0] = shades(r, g, b);              // body
    out[1] = shades(0.25, 0.35, 0.5);      // glass and dark trim
    out[2] = shades(0.45, 0.45, 0.47);     // tyres and rims
    out[3] = shades(r, g, b);              // low-detail bodies
    out[4] = shades(1.0, 0.95, 0.7);       // headlights
    out[5] = shades(0.7, 0.7, 0.75);       // chrome
    out[6] = shades(0.9, 0.1, 0.05);       // taillights
    // The accent palette uses the complement of the body colour.
    out[7] = shades(1 - r, 1 - g, 1 - b);  // accents
    return out;
}

void settings(ksr::Car& car, int index, const Shape& s) {
    using S = ksr::Settings;
    auto set = [&](S which, float value) { car.settings[static_cast<int>(which)] = value; };
    // Every setting first gets a value from 1.0 to 1.6, so entries not set below still hold
    // numbers.
    for (int i = 0; i < ksr::settingsCount; ++i)
        car.settings[i] = 0.1f * static_cast<float>(i % 7) + 1.0f;
    set(S::frontWheelsForwardsBackwardsOffset, s.wheelZ);
    set(S::rearWheelsForwardsBackwardsOffset, -s.wheelZ);
    set(S::frontWheelsLeftRightOffset, s.halfWidth - 10);
    set(S::rearWheelsLeftRightOffset, s.halfWidth - 5);
    set(S::frontWheelsVerticalOffset, s.wheelRadius);
    set(S::rearWheelsVerticalOffset, s.wheelRadius);
    set(S::kilograms, 880.0f + static_cast<float>((index * 53) % 260));
    set(S::acceleration, 246775.0f + static_cast<float>(1 + index % 8) * 23747.0f + 100.0f);
    // There are 5 or 6 gears, each 0.72 times the one before, and the unused slots of the seven
    // are 0. Index 0 gives 3.1, 2.232, 1.607, 1.157, 0.833, 0, 0. This relies on the seven gear
    // ratios following gear1Ratio in order.
    const float first = 3.1f + 0.08f * static_cast<float>(index % 5);
    const int gears = 5 + index % 2;
    for (int g = 0; g < 7; ++g) {
        const float ratio = g < gears ? first * std::pow(0.72f, static_cast<float>(g)) : 0.0f;
        car.settings[static_cast<int>(S::gear1Ratio) + g] = ratio;
    }
}

// A car's name joins makes[index % 7] and models[index / 7], so the 35 cars cover every pair
// exactly once.
const char* const makes[7] = {"Astra",   "Borrel",  "Caldor", "Dunmore",
                              "Everton", "Fenwick", "Garrow"};
const char* const models[5] = {"Sprint", "GT", "Turbo", "Rally", "Coupe"};

ksr::Car car(int index) {
    ksr::Car car;
    const Shape s = shapeOf(index);
    body(car.models[0], s);
    wheel(car.models[1], s.wheelRadius);
    extras(car, s);
    // 30 part textures, two placeholders, then the four wheel textures, which the display-list
    // copies take as the last four.
    for (int k = 0; k < 30; ++k)
        car.textures.push_back(partTexture(k, index));
    // The two 8-byte placeholders sit at positions 30 and 31. The slot list skips them, mapping
    // slots 0 to 29 to themselves and slots 30 to 33 to the wheel textures at 32 to 35.
    car.textures.push_back(ksr::Bytes(8, 0x11));
    car.textures.push_back(ksr::Bytes(8, 0x22));
    for (int k = 0; k < 4; ++k)
        car.textures.push_back(wheelTexture(k + index));
    for (std::uint32_t k = 0; k < 34; ++k)
        car.textureSlots.push_back(k < 30 ? k : k + 2);
    for (int set = 0; set < 3; ++set)
        car.palettes[set] = paintSet(index, set);
    const float w = s.halfWidth - 10, y = s.wheelRadius, z = s.wheelZ;
    // The order is front left, front right, rear left, rear right. These match the wheel offsets
    // written in settings.
    car.wheelOrigins = {vec3{w, y, z}, vec3{-w, y, z}, vec3{w, y, -z}, vec3{-w, y, -z}};
    const float lx = 0.8f * s.halfWidth;
    // The headlights sit 60 below the belt at the front, and the taillights 60 below the trunk at
    // the back.
    car.lightOrigins = {vec3{lx, s.belt - 60, s.halfLength}, vec3{-lx, s.belt - 60, s.halfLength},
                        vec3{lx, s.trunk - 60, -s.halfLength},
                        vec3{-lx, s.trunk - 60, -s.halfLength}};
    settings(car, index, s);
    // generateBinaries runs last, after every field it encodes has been filled. cars() reads only
    // its output binaries and the settings array.
    car.generateBinaries();
    return car;
}

}  // namespace

std::vector<fixture::RomCar> cars() {
    std::vector<fixture::RomCar> out;
    for (int index = 0; index < 35; ++index) {
        ksr::Car c = car(index);
        fixture::RomCar rom;
        rom.name = std::string(makes[index % 7]) + " " + models[index / 7];
        rom.modelChain = c.modelBinaryCompressed;
        rom.texturesChain = c.texturesBinaryCompressed;
        for (int set = 0; set < 3; ++set)
            rom.paletteSets[set] = c.paletteBinaries[set];
        rom.settings.assign(c.settingsBinary.begin(), c.settingsBinary.end());
        const auto acceleration =
            static_cast<std::int32_t>(c.settings[static_cast<int>(ksr::Settings::acceleration)]);
        const auto kilograms =
            static_cast<std::int32_t>(c.settings[static_cast<int>(ksr::Settings::kilograms)]);
        // Integer division inverts the values chosen in settings. Acceleration gives the stat n
        // from 1 to 8. Weight from 880 to 1139 kg gives (kg - 600) / 60, a stat from 4 to 8.
        rom.accelerationStat = (acceleration - 246775) / 23747;
        rom.weightStat = (kilograms - 600) / 60;
        out.push_back(std::move(rom));
    }
    return out;
}

}  // namespace sample
