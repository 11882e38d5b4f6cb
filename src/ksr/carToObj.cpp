#include "ksr/carToObj.h"

#include <array>
#include <cassert>
#include <iterator>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "ksr/png.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ksr {

namespace {

constexpr std::size_t firstWheelSlot = 30;
constexpr std::uint16_t noFourthVertex = 0xFFFF;

std::uint64_t keyOf(glm::i16vec3 v) {
    return std::uint64_t{static_cast<std::uint16_t>(v.x)} |
           std::uint64_t{static_cast<std::uint16_t>(v.y)} << 16 |
           std::uint64_t{static_cast<std::uint16_t>(v.z)} << 32;
}
std::uint64_t keyOf(glm::i8vec2 v) {
    return std::uint64_t{static_cast<std::uint8_t>(v.x)} |
           std::uint64_t{static_cast<std::uint8_t>(v.y)} << 8;
}
std::uint64_t keyOf(glm::i8vec3 v) {
    return std::uint64_t{static_cast<std::uint8_t>(v.x)} |
           std::uint64_t{static_cast<std::uint8_t>(v.y)} << 8 |
           std::uint64_t{static_cast<std::uint8_t>(v.z)} << 16;
}

// The distinct values a group's corners use, in order of first use.
template <typename Value>
struct ValueList {
    std::vector<Value> values;
    std::unordered_map<std::uint64_t, int> positions;

    // 1-based position of value, appended when absent.
    int numberOf(Value value) {
        auto [it, added] = positions.try_emplace(keyOf(value), static_cast<int>(values.size()) + 1);
        if (added) values.push_back(value);
        return it->second;
    }
    void clear() {
        values.clear();
        positions.clear();
    }
};

struct Corner {
    int vertex = 0;
    int uv = 0;
    int normal = 0;  // 0 when the model has no normals
};

std::string g(double value) {
    return platform::formatG(value);
}

// The texts of k / divisor, each formatted once: a car's lines repeat few distinct components.
class QuotientTexts {
public:
    explicit QuotientTexts(double divisor) : divisor_(divisor) {}
    const std::string& operator()(int k) {
        auto [it, added] = texts_.try_emplace(k);
        if (added) it->second = g(k / divisor_);
        return it->second;
    }

private:
    double divisor_;
    std::unordered_map<int, std::string> texts_;
};

void appendPoint(std::string& out, const glm::vec3& p) {
    fmt::format_to(std::back_inserter(out), "v {} {} {}\n", g(p.x), g(p.y), g(p.z));
}

std::uint32_t slotTexture(const Car& car, std::size_t slot, std::size_t m, std::size_t s) {
    if (slot >= car.textureSlots.size()) {
        fail(fmt::format("Model {} section {} uses texture slot {}, but the car has {} slots", m, s,
                         slot, car.textureSlots.size()));
    }
    return car.textureSlots[slot];
}

std::string groupHeader(const Car& car, std::size_t m, std::size_t s) {
    if (m == 0) {
        return fmt::format("o {:02}-{:02}-{}\nusemtl {}\n", m, s, text(static_cast<PartNames>(s)),
                           slotTexture(car, s, m, s));
    }
    const std::uint32_t material = m == 1 ? slotTexture(car, 18, m, s) : 14;
    return fmt::format("o {:02}-{:02}\nusemtl {}\n", m, s, material);
}

// The numbering state of one car.obj: the lists of the current group and the line counts of the
// groups before it.
struct ObjWriter {
    std::string out;
    int vertexBase = 8;  // the eight origin points come first
    int uvBase = 0;
    int normalBase = 0;
    ValueList<glm::i16vec3> vertices;
    ValueList<glm::i8vec2> uvs;
    ValueList<glm::i8vec3> normals;
    QuotientTexts positionText{256}, uText{80}, vText{38}, normalText{127};

    void startGroup() {
        vertexBase += static_cast<int>(vertices.values.size());
        uvBase += static_cast<int>(uvs.values.size());
        normalBase += static_cast<int>(normals.values.size());
        vertices.clear();
        uvs.clear();
        normals.clear();
    }

    Corner corner(const Car::Model& model, const Car::Polygon& polygon, int k, std::size_t m,
                  std::size_t s, std::size_t p) {
        const std::uint16_t v = polygon.vertexIndex[k];
        if (v >= model.vertices.size()) {
            fail(
                fmt::format("Model {} section {} polygon {}: vertex index {} is outside the "
                            "model's {} vertices",
                            m, s, p, v, model.vertices.size()));
        }
        Corner c{vertexBase + vertices.numberOf(model.vertices[v]),
                 uvBase + uvs.numberOf(polygon.uv[k]), 0};
        if (!model.normals.empty()) {
            const std::uint16_t n = polygon.normalIndex[k];
            if (n >= model.normals.size()) {
                fail(
                    fmt::format("Model {} section {} polygon {}: normal index {} is outside the "
                                "model's {} normals",
                                m, s, p, n, model.normals.size()));
            }
            c.normal = normalBase + normals.numberOf(model.normals[n]);
        }
        return c;
    }

    void writeGroup(const Car::Model& model, const Car::ModelSection& section, std::size_t m,
                    std::size_t s) {
        startGroup();
        std::string faces;
        auto facesOut = std::back_inserter(faces);
        for (std::size_t p = 0; p < section.polygons.size(); ++p) {
            const Car::Polygon& polygon = section.polygons[p];
            const int corners = polygon.vertexIndex[3] == noFourthVertex ? 3 : 4;
            faces += 'f';
            for (int k = 0; k < corners; ++k) {
                const Corner c = corner(model, polygon, k, m, s, p);
                // Without a normal the corner is v/vt: OBJ has no form v/vt/ with an empty
                // normal, and readers such as tinyobjloader refuse it.
                if (c.normal) {
                    fmt::format_to(facesOut, " {}/{}/{}", c.vertex, c.uv, c.normal);
                } else {
                    fmt::format_to(facesOut, " {}/{}", c.vertex, c.uv);
                }
            }
            faces += '\n';
        }
        auto o = std::back_inserter(out);
        for (const auto& v : vertices.values) {
            fmt::format_to(o, "v {} {} {}\n", positionText(v.x), positionText(v.y),
                           positionText(v.z));
        }
        for (const auto& t : uvs.values)
            fmt::format_to(o, "vt {} {}\n", uText(t.x), vText(t.y));
        for (const auto& n : normals.values) {
            fmt::format_to(o, "vn {} {} {}\n", normalText(n.x), normalText(n.y), normalText(n.z));
        }
        out += faces;
    }
};

}  // namespace

std::string CarToObj::settingsText(const Car& car) {
    std::string out;
    for (int i = 0; i < settingsCount; ++i) {
        out += fmt::format("{},\t{},\t{}\n", i, text(static_cast<Settings>(i)), g(car.settings[i]));
    }
    return out;
}

std::string CarToObj::objText(const Car& car) {
    ObjWriter obj;
    obj.out = fmt::format("mtllib car.mtl\no {}\n", wheelOriginsObjectName);
    for (const auto& p : car.wheelOrigins)
        appendPoint(obj.out, p);
    obj.out += fmt::format("l 1 2 3 4 1\no {}\n", lightOriginsObjectName);
    for (const auto& p : car.lightOrigins)
        appendPoint(obj.out, p);
    obj.out += "l 5 6 7 8 5\n";
    for (std::size_t m = 0; m < car.models.size(); ++m) {
        const Car::Model& model = car.models[m];
        for (std::size_t s = 0; s < model.sections.size(); ++s) {
            if (model.sections[s].polygons.empty()) continue;
            obj.out += groupHeader(car, m, s);
            obj.writeGroup(model, model.sections[s], m, s);
        }
    }
    return obj.out;
}

void CarToObj::writeSettings(const Car& car, const std::string& folder) {
    platform::writeFile(folder + "carSettings.txt", settingsText(car));
}

void CarToObj::writePng(MaterialPass& pass, const Car& car, ByteView texture,
                        std::uint32_t textureIndex, int slot, int paletteStep) {
    if (slot < 0 || static_cast<std::size_t>(slot) >= paletteOfSection.size()) {
        fail(
            fmt::format("Texture slot number {} has no palette: a paint set holds at most {} "
                        "wheel slots",
                        slot, paletteOfSection.size() - firstWheelSlot));
    }
    const int palette = paletteOfSection[slot] + paletteStep;
    pass.lastPng =
        static_cast<std::size_t>(slot) < firstWheelSlot
            ? fmt::format("set{}_tex{:02}_pal{:02}.png", pass.paintSet, textureIndex, palette)
            : fmt::format("set{}_wheel_{}.png", pass.paintSet, slot - firstWheelSlot);
    // A second slot with the same texture and palette would write the same bytes again.
    if (!pass.written.insert(pass.lastPng).second) return;
    auto [data, added] = pass.imageData->try_emplace(textureIndex);
    if (added) data->second = Png::compressTexels(texture, textureWidth, textureHeight);
    platform::writeFile(pass.folder + pass.lastPng,
                        Png::assemblePng(car.palettes[pass.paintSet][palette], data->second,
                                         textureWidth, textureHeight));
}

void CarToObj::writeMaterial(MaterialPass& pass, std::uint32_t textureIndex) {
    pass.mtl += fmt::format("newmtl {}\nillum 1\nmap_Kd {}\n", textureIndex, pass.lastPng);
}

void CarToObj::writeMaterials(const Car& car, int paintSet, const std::string& folder) {
    ImageData imageData;
    writeMaterials(car, paintSet, folder, imageData);
}

void CarToObj::writeMaterials(const Car& car, int paintSet, const std::string& folder,
                              ImageData& imageData) {
    assert(paintSet >= 0 && paintSet < 3);
    MaterialPass pass;
    pass.paintSet = paintSet;
    pass.folder = folder;
    pass.imageData = &imageData;
    for (std::uint32_t t = 0; t < car.textures.size(); ++t) {
        const Bytes& texture = car.textures[t];
        if (texture.size() != textureBytes) continue;
        for (std::size_t k = 0; k < car.textureSlots.size(); ++k) {
            if (car.textureSlots[k] != t) continue;
            // Wheel numbers follow texture index first, slot second.
            const int n = k < firstWheelSlot
                              ? static_cast<int>(k)
                              : static_cast<int>(firstWheelSlot) + pass.wheelCounter++;
            writePng(pass, car, texture, t, n, 0);
            if (pass.lastMaterial != t) {
                if (k < firstWheelSlot) writeMaterial(pass, t);
                pass.lastMaterial = t;
            }
            // The left headlight and taillight slots also get a picture in the next palette.
            if (k == 19 || k == 21) writePng(pass, car, texture, t, static_cast<int>(k), 1);
        }
    }
    platform::writeFile(folder + "car.mtl", pass.mtl);
}

void CarToObj::convert(const Car& car, const std::string& folder) {
    // Built first, so that a car whose indices do not fit leaves the folder untouched.
    const std::string obj = objText(car);
    if (!platform::isDirectory(folder)) platform::createDirectory(folder);
    writeSettings(car, folder);
    ImageData imageData;
    for (int paintSet : {2, 1, 0})
        writeMaterials(car, paintSet, folder, imageData);
    platform::writeFile(folder + "car.obj", obj);
}

}  // namespace ksr
