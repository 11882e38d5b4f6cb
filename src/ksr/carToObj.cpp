#include "ksr/carToObj.h"

#include <array>
#include <cassert>
#include <iterator>
#include <unordered_map>
#include <vector>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "ksr/modelBlock.h"
#include "ksr/png.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ksr {

namespace {

constexpr std::size_t firstWheelSlot = modelBlock::firstWheelSlot;
constexpr std::uint16_t noFourthVertex = modelBlock::polygon::noVertex;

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

// Equal values of a list share one id, the index of their first occurrence, so that a group
// merges corners by value with array lookups alone.
template <typename Value>
std::vector<std::uint32_t> firstOccurrences(const std::vector<Value>& values) {
    std::unordered_map<std::uint64_t, std::uint32_t> first;
    first.reserve(values.size());
    std::vector<std::uint32_t> ids(values.size());
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
        ids[i] = first.try_emplace(keyOf(values[i]), i).first->second;
    }
    return ids;
}

// The distinct value ids a group's corners use, in order of first use.
struct GroupList {
    std::vector<std::uint32_t> order;
    std::vector<int> number;  // id -> 1-based position in order, valid where stamp is group
    std::vector<int> stamp;
    int group = 0;

    void start(std::size_t ids) {
        order.clear();
        ++group;
        if (number.size() < ids) {
            number.resize(ids);
            stamp.resize(ids, 0);
        }
    }
    int numberOf(std::uint32_t id) {
        if (stamp[id] != group) {
            stamp[id] = group;
            order.push_back(id);
            number[id] = static_cast<int>(order.size());
        }
        return number[id];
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

// The texts of k / divisor for k in [lowest, lowest + count), each formatted once per file:
// the components of a car's lines take few distinct values.
class QuotientTexts {
public:
    QuotientTexts(double divisor, int lowest, int count)
        : divisor_(divisor), lowest_(lowest), texts_(count) {}
    std::string_view operator()(int k) {
        std::string& text = texts_[k - lowest_];
        if (text.empty()) text = g(k / divisor_);
        return text;
    }

private:
    double divisor_;
    int lowest_;
    std::vector<std::string> texts_;  // empty: not formatted yet (no number formats empty)
};

void appendPoint(fmt::memory_buffer& out, const glm::vec3& p) {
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
    fmt::memory_buffer out;
    int vertexBase = 8;  // the eight origin points come first
    int uvBase = 0;
    int normalBase = 0;
    GroupList vertices, uvs, normals;
    const Car::Model* idsOf = nullptr;  // the model whose value ids are below
    std::vector<std::uint32_t> vertexIds, normalIds;
    QuotientTexts positionText{256, -32768, 65536}, uText{80, -128, 256}, vText{38, -128, 256},
        normalText{127, -128, 256};

    void startGroup(const Car::Model& model) {
        vertexBase += static_cast<int>(vertices.order.size());
        uvBase += static_cast<int>(uvs.order.size());
        normalBase += static_cast<int>(normals.order.size());
        if (idsOf != &model) {
            idsOf = &model;
            vertexIds = firstOccurrences(model.vertices);
            normalIds = firstOccurrences(model.normals);
        }
        vertices.start(model.vertices.size());
        uvs.start(std::size_t{1} << 16);
        normals.start(model.normals.size());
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
        Corner c{vertexBase + vertices.numberOf(vertexIds[v]),
                 uvBase + uvs.numberOf(static_cast<std::uint32_t>(keyOf(polygon.uv[k]))), 0};
        if (!model.normals.empty()) {
            const std::uint16_t n = polygon.normalIndex[k];
            if (n >= model.normals.size()) {
                fail(
                    fmt::format("Model {} section {} polygon {}: normal index {} is outside the "
                                "model's {} normals",
                                m, s, p, n, model.normals.size()));
            }
            c.normal = normalBase + normals.numberOf(normalIds[n]);
        }
        return c;
    }

    void writeGroup(const Car::Model& model, const Car::ModelSection& section, std::size_t m,
                    std::size_t s) {
        startGroup(model);
        fmt::memory_buffer faces;
        auto facesOut = fmt::appender(faces);
        for (std::size_t p = 0; p < section.polygons.size(); ++p) {
            const Car::Polygon& polygon = section.polygons[p];
            const int corners = polygon.vertexIndex[3] == noFourthVertex ? 3 : 4;
            faces.push_back('f');
            for (int k = 0; k < corners; ++k) {
                const Corner c = corner(model, polygon, k, m, s, p);
                // Without a normal the corner is v/vt: OBJ has no form v/vt/ with an empty
                // normal, and readers such as tinyobjloader refuse it.
                if (c.normal) {
                    fmt::format_to(facesOut, FMT_COMPILE(" {}/{}/{}"), c.vertex, c.uv, c.normal);
                } else {
                    fmt::format_to(facesOut, FMT_COMPILE(" {}/{}"), c.vertex, c.uv);
                }
            }
            faces.push_back('\n');
        }
        auto o = fmt::appender(out);
        for (std::uint32_t id : vertices.order) {
            const glm::i16vec3 v = model.vertices[id];
            fmt::format_to(o, FMT_COMPILE("v {} {} {}\n"), positionText(v.x), positionText(v.y),
                           positionText(v.z));
        }
        for (std::uint32_t id : uvs.order) {
            fmt::format_to(o, FMT_COMPILE("vt {} {}\n"), uText(static_cast<std::int8_t>(id & 0xFF)),
                           vText(static_cast<std::int8_t>(id >> 8)));
        }
        for (std::uint32_t id : normals.order) {
            const glm::i8vec3 n = model.normals[id];
            fmt::format_to(o, FMT_COMPILE("vn {} {} {}\n"), normalText(n.x), normalText(n.y),
                           normalText(n.z));
        }
        out.append(faces);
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
    auto out = std::back_inserter(obj.out);
    fmt::format_to(out, "mtllib car.mtl\no {}\n", wheelOriginsObjectName);
    for (const auto& p : car.wheelOrigins)
        appendPoint(obj.out, p);
    fmt::format_to(out, "l 1 2 3 4 1\no {}\n", lightOriginsObjectName);
    for (const auto& p : car.lightOrigins)
        appendPoint(obj.out, p);
    fmt::format_to(out, "l 5 6 7 8 5\n");
    for (std::size_t m = 0; m < car.models.size(); ++m) {
        const Car::Model& model = car.models[m];
        for (std::size_t s = 0; s < model.sections.size(); ++s) {
            if (model.sections[s].polygons.empty()) continue;
            obj.out.append(groupHeader(car, m, s));
            obj.writeGroup(model, model.sections[s], m, s);
        }
    }
    return fmt::to_string(obj.out);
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
    const Car::Palette& colours = car.palettes[pass.paintSet][palette];
    if (!pass.imageData) {
        platform::writeFile(pass.folder + pass.lastPng,
                            Png::makePng(colours, texture, textureWidth, textureHeight));
        return;
    }
    auto [data, added] = pass.imageData->try_emplace(textureIndex);
    if (added) data->second = Png::compressTexels(texture, textureWidth, textureHeight);
    platform::writeFile(pass.folder + pass.lastPng,
                        Png::assemblePng(colours, data->second, textureWidth, textureHeight));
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
