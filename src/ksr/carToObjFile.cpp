// CarToObj's car.obj: the groups of the car's meshes numbered as OBJ numbers them, each number
// formatted once and each line built in place.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "ksr/carFolder.h"
#include "ksr/carToObj.h"
#include "ksr/modelBlock.h"
#include "platform/text.h"

namespace ksr {

namespace {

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

// Per slot of a table of size (a power of two), the first slot to probe for key.
std::size_t slotOf(std::uint64_t key, std::size_t size) {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (size - 1);
}

// A power of two of at least twice count: room for an open-addressing table of count keys.
std::size_t tableSize(std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    return size;
}

// Equal values of a list share one id, the index of their first occurrence, so that a group
// merges corners by value with array lookups alone.
template <typename Value>
std::vector<std::uint32_t> firstOccurrences(const std::vector<Value>& values) {
    const std::size_t size = tableSize(values.size());
    std::vector<std::uint32_t> slots(size, 0);  // 0, or a first occurrence's index plus one
    std::vector<std::uint32_t> ids(values.size());
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
        const std::uint64_t key = keyOf(values[i]);
        for (std::size_t at = slotOf(key, size);; at = (at + 1) & (size - 1)) {
            if (slots[at] == 0) {
                slots[at] = i + 1;
                ids[i] = i;
                break;
            }
            if (keyOf(values[slots[at] - 1]) == key) {
                ids[i] = slots[at] - 1;
                break;
            }
        }
    }
    return ids;
}

// The distinct value ids a group's corners use, in order of first use.
struct GroupList {
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> number;  // id -> 1-based position in order; 0: not in the group

    void start(std::size_t ids) {
        for (std::uint32_t id : order)
            number[id] = 0;
        order.clear();
        if (number.size() < ids) number.resize(ids, 0);
    }
    int numberOf(std::uint32_t id) {
        std::uint32_t& n = number[id];
        if (n == 0) {
            order.push_back(id);
            n = static_cast<std::uint32_t>(order.size());
        }
        return static_cast<int>(n);
    }
};

// The distinct texture coordinates a group's corners use, in order of first use, found in a
// table kept from group to group and sized for the largest: a table of all 65536 values would
// be touched anew by every export.
struct UvList {
    std::vector<std::uint32_t> order;  // the coordinates' 16-bit keys
    std::vector<std::uint64_t> slots;  // 0, or the key plus one and, above, its number
    std::vector<std::size_t> used;     // the slots this group filled

    void start(std::size_t corners) {
        for (std::size_t at : used)
            slots[at] = 0;
        used.clear();
        order.clear();
        if (slots.size() < tableSize(corners)) slots.assign(tableSize(corners), 0);
    }
    int numberOf(std::uint32_t key) {
        for (std::size_t at = slotOf(key, slots.size());; at = (at + 1) & (slots.size() - 1)) {
            const std::uint64_t slot = slots[at];
            if (slot == 0) {
                order.push_back(key);
                used.push_back(at);
                slots[at] = (key + 1) | std::uint64_t{order.size()} << 32;
                return static_cast<int>(order.size());
            }
            if ((slot & 0xFFFFFFFF) == key + 1) return static_cast<int>(slot >> 32);
        }
    }
};

// The room each text of the number tables below takes, the longest and some to spare: lines
// copy the texts at this fixed size.
constexpr std::size_t paddedText = 16;

// The texts of base + 1 to base + count, the numbers of a group's list entries, each formatted
// once for all the corners that use it.
class NumberTexts {
public:
    void number(int base, std::size_t count) {
        if (lengths_.size() <= count) {
            lengths_.resize(count + 1);
            chars_.resize((count + 1) * width);
        }
        for (std::size_t p = 1; p <= count; ++p) {
            char* text = &chars_[p * width];
            const int n = base + static_cast<int>(p);
            lengths_[p] =
                static_cast<std::uint8_t>(std::to_chars(text, text + width, n).ptr - text);
        }
    }
    std::string_view operator[](std::uint32_t p) const { return {&chars_[p * width], lengths_[p]}; }

private:
    static constexpr std::size_t width = paddedText;  // more than the digits of the largest int
    std::vector<std::uint8_t> lengths_;
    std::vector<char> chars_;
};

// A corner's entries in its group's lists, numbered from 1; normal 0 when the model has none.
struct Corner {
    int vertex = 0;
    int uv = 0;
    int normal = 0;
};

std::string g(double value) {
    return platform::formatG(value);
}

// What %g writes for k / divisor where that lies between 10^-4 and 10^6, the range of %g's
// fixed style: six significant digits, trailing zeros and point removed. The digits come from
// long division, rounded on the exact quotient: a quotient of these small integers that is not
// a tie lies so far from one that the double printf would round rounds the same way, and a tie
// goes to even as printf rounds it. Far cheaper than printf, which the tests compare with for
// every value the car's components can take.
std::string quotientG(int k, int divisor) {
    if (k == 0) return "0";
    std::uint64_t rest = static_cast<std::uint64_t>(k < 0 ? -std::int64_t{k} : k);
    const auto d = static_cast<std::uint64_t>(divisor);
    // Digits of the quotient from its integer part on, the point after `whole` of them.
    char digits[32];
    int count = 0, whole = 0, significant = 0;
    const std::uint64_t integer = rest / d;
    rest %= d;
    if (integer > 0) {
        const auto end = std::to_chars(digits, digits + sizeof digits, integer).ptr;
        count = whole = significant = static_cast<int>(end - digits);
    }
    while (significant < 7) {
        rest *= 10;
        digits[count++] = static_cast<char>('0' + rest / d);
        rest %= d;
        if (significant > 0 || digits[count - 1] != '0') ++significant;
    }
    // The seventh significant digit and the rest below it decide the sixth.
    const int next = digits[--count] - '0';
    const bool up = next > 5 || (next == 5 && (rest != 0 || (digits[count - 1] - '0') % 2 == 1));
    for (int i = count - 1; up && i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
        if (i == 0) {  // 9.99999 and the like carry into a new leading digit
            std::memmove(digits + 1, digits, static_cast<std::size_t>(count));
            digits[0] = '1';
            ++count;
            ++whole;
        }
    }
    std::string text = k < 0 ? "-" : "";
    text.append(whole > 0 ? std::string_view(digits, static_cast<std::size_t>(whole)) : "0");
    int last = count;
    while (last > whole && digits[last - 1] == '0')
        --last;
    if (last > whole) {
        text += '.';
        text.append(digits + whole, static_cast<std::size_t>(last - whole));
    }
    return text;
}

// The texts of format(k) for k in [lowest, lowest + count), each formatted once per file: the
// components of a car's lines take few distinct values. The room of the texts is touched only
// where a value is used.
class QuotientTexts {
public:
    // The longest text of k / 256 for a 16-bit k, or of k / 127, k / 80, k / 38 for an 8-bit k,
    // is 11 characters (-0.00390625).
    static constexpr std::size_t width = paddedText;
    using Format = std::string (*)(int k);

    QuotientTexts(Format format, int lowest, int count)
        : format_(format),
          lowest_(lowest),
          lengths_(static_cast<std::size_t>(count), 0),
          chars_(std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(count) * width)) {}
    std::string_view operator()(int k) {
        const auto i = static_cast<std::size_t>(k - lowest_);
        char* text = &chars_[i * width];
        if (lengths_[i] == 0) {
            const std::string formatted = format_(k);
            lengths_[i] = static_cast<std::uint8_t>(std::min(formatted.size(), width));
            std::memset(text, 0, width);
            std::memcpy(text, formatted.data(), lengths_[i]);
        }
        return {text, lengths_[i]};
    }

private:
    Format format_;
    int lowest_;
    std::vector<std::uint8_t> lengths_;  // 0: not formatted yet (no number formats empty)
    std::unique_ptr<char[]> chars_;
};

// One line of car.obj built in place, then appended whole. It has room for the longest, a face
// of four corners of three 10-digit numbers each (134 characters), and for the padding of the
// last text copied.
class Line {
public:
    void clear() { at_ = chars_; }
    void put(char c) { *at_++ = c; }
    // A text at the start of paddedText readable bytes, as the number tables keep them: one
    // copy of a fixed size is far cheaper than one of the text's own length.
    void putPadded(std::string_view text) {
        std::memcpy(at_, text.data(), paddedText);
        at_ += text.size();
    }
    void put(std::string_view text) {
        std::memcpy(at_, text.data(), text.size());
        at_ += text.size();
    }
    std::string_view text() const { return {chars_, static_cast<std::size_t>(at_ - chars_)}; }

private:
    char chars_[134 + paddedText];
    char* at_ = chars_;
};

std::string pointLineOf(const glm::vec3& p) {
    return fmt::format("v {} {} {}\n", g(p.x), g(p.y), g(p.z));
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
    const std::uint32_t material =
        m == 1 ? slotTexture(car, carFolder::model1Slot, m, s) : carFolder::laterModelsMaterial;
    return fmt::format("o {:02}-{:02}\nusemtl {}\n", m, s, material);
}

void append(Bytes& out, std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    out.insert(out.end(), bytes, bytes + text.size());
}

// The numbering state of one car.obj: the lists of the current group and the line counts of the
// groups before it.
struct ObjWriter {
    Bytes out;
    int vertexBase = 8;  // the eight origin points come first
    int uvBase = 0;
    int normalBase = 0;
    GroupList vertices, normals;
    UvList uvs;
    const Car::Model* idsOf = nullptr;  // the model whose value ids are below
    std::vector<std::uint32_t> vertexIds, normalIds;
    std::vector<Corner> groupCornerList;  // of the open group's polygons in order
    NumberTexts vertexNumbers, uvNumbers, normalNumbers;
    QuotientTexts positionText{[](int k) { return quotientG(k, carFolder::vertexScale); }, -32768,
                               65536},
        uText{[](int k) { return quotientG(k, carFolder::uScale); }, -128, 256},
        vText{[](int k) { return quotientG(k, carFolder::vScale); }, -128, 256},
        normalText{[](int k) { return quotientG(k, carFolder::normalScale); }, -128, 256};

    void startGroup(const Car::Model& model, std::size_t corners) {
        vertexBase += static_cast<int>(vertices.order.size());
        uvBase += static_cast<int>(uvs.order.size());
        normalBase += static_cast<int>(normals.order.size());
        if (idsOf != &model) {
            idsOf = &model;
            vertexIds = firstOccurrences(model.vertices);
            normalIds = firstOccurrences(model.normals);
        }
        vertices.start(model.vertices.size());
        uvs.start(corners);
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
        Corner c{vertices.numberOf(vertexIds[v]),
                 uvs.numberOf(static_cast<std::uint32_t>(keyOf(polygon.uv[k]))), 0};
        if (!model.normals.empty()) {
            const std::uint16_t n = polygon.normalIndex[k];
            if (n >= model.normals.size()) {
                fail(
                    fmt::format("Model {} section {} polygon {}: normal index {} is outside the "
                                "model's {} normals",
                                m, s, p, n, model.normals.size()));
            }
            c.normal = normals.numberOf(normalIds[n]);
        }
        return c;
    }

    void writeGroup(const Car::Model& model, const Car::ModelSection& section, std::size_t m,
                    std::size_t s) {
        std::size_t groupCorners = 0;
        for (const Car::Polygon& p : section.polygons)
            groupCorners += p.vertexIndex[3] == noFourthVertex ? 3 : 4;
        startGroup(model, groupCorners);
        groupCornerList.clear();
        for (std::size_t p = 0; p < section.polygons.size(); ++p) {
            const Car::Polygon& polygon = section.polygons[p];
            for (int k = 0; k < (polygon.vertexIndex[3] == noFourthVertex ? 3 : 4); ++k)
                groupCornerList.push_back(corner(model, polygon, k, m, s, p));
        }
        Line line;
        auto threeTexts = [&](std::string_view keyword, QuotientTexts& texts, auto v) {
            line.clear();
            line.put(keyword);
            line.putPadded(texts(v.x));
            line.put(' ');
            line.putPadded(texts(v.y));
            line.put(' ');
            line.putPadded(texts(v.z));
            line.put('\n');
            append(out, line.text());
        };
        for (std::uint32_t id : vertices.order)
            threeTexts("v ", positionText, model.vertices[id]);
        for (std::uint32_t id : uvs.order) {
            line.clear();
            line.put("vt ");
            line.putPadded(uText(static_cast<std::int8_t>(id & 0xFF)));
            line.put(' ');
            line.putPadded(vText(static_cast<std::int8_t>(id >> 8)));
            line.put('\n');
            append(out, line.text());
        }
        for (std::uint32_t id : normals.order)
            threeTexts("vn ", normalText, model.normals[id]);
        vertexNumbers.number(vertexBase, vertices.order.size());
        uvNumbers.number(uvBase, uvs.order.size());
        normalNumbers.number(normalBase, normals.order.size());
        const Corner* c = groupCornerList.data();
        for (const Car::Polygon& polygon : section.polygons) {
            line.clear();
            line.put('f');
            for (int k = 0; k < (polygon.vertexIndex[3] == noFourthVertex ? 3 : 4); ++k, ++c) {
                line.put(' ');
                line.putPadded(vertexNumbers[c->vertex]);
                line.put('/');
                line.putPadded(uvNumbers[c->uv]);
                // Without a normal the corner is v/vt: OBJ has no form v/vt/ with an empty
                // normal, and readers such as tinyobjloader refuse it.
                if (c->normal) {
                    line.put('/');
                    line.putPadded(normalNumbers[c->normal]);
                }
            }
            line.put('\n');
            append(out, line.text());
        }
    }
};

// The longest texts of the lines of car.obj: a float as %g writes it (-1.23457e+38), a vertex
// component k / 256 (-0.00390625), a texture coordinate v / 38 (-0.0263158), a normal component
// k / 127 (-0.00787402), and a group's object and material lines with a section number and a
// texture index of ten digits.
constexpr std::size_t floatText = 12, positionText = 11, uvText = 10, normalText = 11;
constexpr std::size_t pointLine = 2 + 3 * floatText + 3;
constexpr std::size_t vertexLine = 2 + 3 * positionText + 3, uvLine = 3 + 2 * uvText + 2,
                      normalLine = 3 + 3 * normalText + 3;
constexpr std::size_t groupHeaderLines = 64;
constexpr std::size_t originsLines = 15 + 2 * (16 + 4 * pointLine + 12);

std::size_t digitsOf(std::size_t value) {
    std::size_t digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

}  // namespace

std::size_t CarToObj::objFileBound(const Car& car) {
    // Every corner adds at most one line to each list of its group, so the corners bound the
    // lines, and with the eight origin points the numbers in the face lines.
    std::size_t corners = 0;
    for (const Car::Model& model : car.models) {
        for (const Car::ModelSection& section : model.sections) {
            for (const Car::Polygon& p : section.polygons)
                corners += p.vertexIndex[3] == noFourthVertex ? 3 : 4;
        }
    }
    const std::size_t cornerText = 1 + 3 * digitsOf(8 + corners) + 2;
    std::size_t bound = originsLines;
    for (const Car::Model& model : car.models) {
        for (const Car::ModelSection& section : model.sections) {
            if (section.polygons.empty()) continue;
            std::size_t groupCorners = 0;
            for (const Car::Polygon& p : section.polygons)
                groupCorners += p.vertexIndex[3] == noFourthVertex ? 3 : 4;
            bound += groupHeaderLines + section.polygons.size() * 2 + groupCorners * cornerText;
            bound += std::min(groupCorners, model.vertices.size()) * vertexLine;
            bound += std::min(groupCorners, std::size_t{1} << 16) * uvLine;
            bound += std::min(groupCorners, model.normals.size()) * normalLine;
        }
    }
    return bound;
}

Bytes CarToObj::objFile(const Car& car) {
    ObjWriter obj;
    obj.out.reserve(objFileBound(car));
    append(obj.out, fmt::format("mtllib car.mtl\no {}\n", wheelOriginsObjectName));
    for (const auto& p : car.wheelOrigins)
        append(obj.out, pointLineOf(p));
    append(obj.out, fmt::format("l 1 2 3 4 1\no {}\n", lightOriginsObjectName));
    for (const auto& p : car.lightOrigins)
        append(obj.out, pointLineOf(p));
    append(obj.out, "l 5 6 7 8 5\n");
    for (std::size_t m = 0; m < car.models.size(); ++m) {
        const Car::Model& model = car.models[m];
        for (std::size_t s = 0; s < model.sections.size(); ++s) {
            if (model.sections[s].polygons.empty()) continue;
            append(obj.out, groupHeader(car, m, s));
            obj.writeGroup(model, model.sections[s], m, s);
        }
    }
    return std::move(obj.out);
}

}  // namespace ksr
