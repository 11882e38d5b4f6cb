// The OBJ side of the import: the line loop, objects, origins, vertices, faces and the LoD snap.
#include "ksr/carFromObj.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>

#include <fmt/format.h>

#include "ksr/carFolder.h"
#include "ksr/lineSink.h"
#include "ksr/modelBlock.h"
#include "ksr/nearestSearch.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ksr {

namespace {

using platform::parseDouble;
using platform::parseInt;
using platform::parseUint;
using platform::splitFirst;
using platform::startsWith;

constexpr std::int32_t noGroup = INT_MAX;
constexpr std::int64_t sectionMax = modelBlock::modelTableSlots - 1;
constexpr int firstLoD = modelBlock::firstLoDSection;
constexpr std::uint16_t noFourthVertex = modelBlock::polygon::noVertex;
// Indices are 16 bits, and the largest marks a triangle.
constexpr std::size_t listMax = noFourthVertex;

// parseDouble, with the plain decimals the export writes ("-0.25") converted here: at most 15
// digits and no exponent make the digits and 10^k exact, so their one correctly rounded
// quotient is the value strtod gives. Anything else goes to parseDouble.
double numberOf(std::string_view field) {
    // Takes the fast path only for an optional sign, then digits with at most one point. For
    // example, "-0.25" gives digits 25, count 2 and fraction 2, so 25 / 1e2 is negated to -0.25.
    // Since fraction never exceeds count, and count is at most 15 here, the index stays inside the
    // 16 powers. Digits that overflow uint64 past 19 digits are never used, because count > 15
    // sends them to parseDouble.
    static constexpr double powersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool signed_ = !field.empty() && (field[0] == '-' || field[0] == '+');
    std::uint64_t digits = 0;
    int count = 0, fraction = 0;
    bool point = false;
    for (std::size_t at = signed_ ? 1 : 0; at < field.size(); ++at) {
        const char c = field[at];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
            ++count;
            if (point) ++fraction;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return parseDouble(field);
        }
    }
    // No digits at all ("", "-", ".") also goes to parseDouble, which keeps field[0] below safe to
    // read. The limit of 15 keeps digits below 2^53, so the conversion to double is exact.
    if (count == 0 || count > 15) return parseDouble(field);
    const double value = static_cast<double>(digits) / powersOfTen[fraction];
    // "-0" yields -0.0 here, as negating 0.0 does.
    return field[0] == '-' ? -value : value;
}

// Rounds half away from zero into int16; anything that does not fit becomes -32768.
std::int16_t scaled(std::string_view field, double factor) {
    // The !(...) form also catches NaN, which fails both comparisons. For example, "0.5" with
    // factor 256 rounds to 128, and "200" with factor 256 (51200) becomes -32768.
    const double r = platform::roundHalfAway(numberOf(field) * factor);
    if (!(r >= -32768.0 && r <= 32767.0)) return -32768;
    return static_cast<std::int16_t>(r);
}

// Keeps the low 8 bits as two's complement: -127 (0xFF81) gives 0x81 = -127, 200 gives -56, and
// the -32768 from scaled gives 0.
std::int8_t lowByte(std::int16_t value) {
    return static_cast<std::int8_t>(static_cast<std::uint8_t>(value & 0xFF));
}

// Fields is any type with at(), here platform::Fields or std::vector<std::string>; only the first
// three entries are read.
template <typename Fields>
glm::i16vec3 vertexOf(const Fields& fields) {
    using carFolder::vertexScale;
    return {scaled(fields.at(0), vertexScale), scaled(fields.at(1), vertexScale),
            scaled(fields.at(2), vertexScale)};
}

template <typename Fields>
glm::i8vec3 normalOf(const Fields& fields) {
    using carFolder::normalScale;
    return {lowByte(scaled(fields.at(0), normalScale)), lowByte(scaled(fields.at(1), normalScale)),
            lowByte(scaled(fields.at(2), normalScale))};
}

template <typename Fields>
glm::i8vec2 uvOf(const Fields& fields) {
    // u and v use different scales, and each is cut to its low byte like the normals.
    return {lowByte(scaled(fields.at(0), carFolder::uScale)),
            lowByte(scaled(fields.at(1), carFolder::vScale))};
}

// "o MM-SS...": an object that names a model and section, a part of the car. Other objects are
// origins or are not recognised.
bool namesCarPart(std::string_view line) {
    // "o 0-12" passes. "o wheels" fails, and so does "o -" with the dash at position 1, because
    // the search starts after "o ".
    return startsWith(line, "o ") && line.find('-', 2) != std::string_view::npos;
}

// A line of car.obj. A face is kept as its line and split again when its group is complete.
struct Line {
    std::string_view text;
    // Kept so that errors from deferred face parsing still name the face's own line, not the line
    // being read when the group closes.
    std::size_t number;  // from 1
};

// The state of one import, shared by the steps of the line loop.
struct ObjImport {
    // folderPrefix and objName are held as references, and text as a view, so all three must
    // outlive the import.
    ObjImport(std::string_view objText, const std::string& prefix, const std::string& name)
        : text(objText), folderPrefix(prefix), objName(name) {}

    std::string_view text;
    const std::string& folderPrefix;
    const std::string& objName;
    Car car;
    // Declared after text so that text is initialised first; moving this member above text would
    // build the reader over an empty view.
    platform::Lines lines{text};
    std::string_view current;  // the line being handled, without its terminator
    // Stays noGroup until the first numbered object, and returns to it after an origins object.
    // objectLine's model < 2 test is false for it, so faces outside a group are never turned into
    // polygons.
    std::int32_t model = noGroup;
    std::int32_t section = 0;
    // Bases are the OBJ numbers used before the open object, because OBJ numbers count through the
    // whole file. The counts are the open object's own entries. For example, after an object with
    // 10 vertices, the next object's first vertex is OBJ number 11.
    std::int64_t vertexBase = 0, vertexCount = 0;
    std::int64_t normalBase = 0, normalCount = 0;
    // Unlike vertices and normals, texture coordinates are not kept per model. uvs holds only the
    // open object's coordinates, and uvBase counts all earlier ones.
    std::int64_t uvBase = 0;
    std::vector<glm::i8vec2> uvs;
    // Faces wait until the group closes, so a face may use vertices, normals and coordinates
    // listed after it in the same object; the counts are complete by then.
    std::vector<Line> faces;
    // One list per LoD section, indexed by section - firstLoD. snapLoDSections later replaces
    // indices into these lists with indices into model 0.
    CarFromObj::LodVertices lodVertices;
    CarFromObj::LodNormals lodNormals;
    CarFromObj::MaterialTable mtlTextures{};
    CarFromObj::Pictures pictures;

    std::string where(std::size_t number) const {
        return fmt::format("line {} of {}", number, objName);
    }
    // lines.number is the number of the line last read, which is the one in current.
    std::string where() const { return where(lines.number); }

    // convert() for a number of the line being handled or of a face's line; a failed conversion
    // names the file, line and text.
    template <typename Convert>
    auto onLine(Convert convert) const {
        return onLine(Line{current, lines.number}, convert);
    }
    template <typename Convert>
    auto onLine(const Line& line, Convert convert) const {
        return platform::convertOnLine({objName, line.number, line.text}, convert);
    }

    // The first count fields of the text after the keyword split at blanks; fewer fail.
    platform::Fields fields(std::size_t keywordLength, std::size_t count, const char* what) const {
        // keywordLength skips "v ", "vn " or "vt ". For example, "v 1 2 3" with count 3 splits "1
        // 2 3" into three fields.
        const auto f = splitFirst(current.substr(keywordLength), " ", count);
        if (f.size < count) {
            fail(fmt::format("{} on {} needs {} numbers: {}", what, where(), count,
                             platform::quoted(current)));
        }
        return f;
    }

    // v and vn lines that follow an origins object, before the next numbered object, fail here
    // because readOrigins resets model.
    void requireGroup(const char* what) const {
        if (model == noGroup) {
            fail(fmt::format("{} on {} lies outside any numbered object", what, where()));
        }
    }

    template <typename List>
    void append(List& list, const typename List::value_type& value, const char* what) {
        // Capping every list at listMax keeps each index below noFourthVertex, so a real index
        // never reads as the triangle marker.
        if (list.size() >= listMax) {
            fail(fmt::format("{} on {} is one more than the {} a mesh can hold", what, where(),
                             listMax));
        }
        list.push_back(value);
    }

    // Depends only on the section number, not on the model.
    bool lod() const { return section >= firstLoD && section <= modelBlock::lastLoDSection; }

    // Without a single part the import would write a car with no body and say nothing.
    bool hasCarPart() const {
        // Uses its own reader over the whole text, so the main loop's position and line numbers
        // are untouched.
        platform::Lines all{text};
        for (std::string_view line; all.read(line);) {
            if (namesCarPart(line)) return true;
        }
        return false;
    }

    void run() {
        if (!hasCarPart()) fail(fmt::format("No car parts found in {}", objName));
        // The slots must exist before any usemtl line, since bindMaterial writes
        // textureSlots[section].
        car.textureSlots.assign(modelBlock::importedSlotCount, 0);
        // Lines with other keywords, such as comments or "s", are skipped. "v " needs its blank,
        // so "vn" and "vt" lines do not match it.
        while (lines.read(current)) {
            const std::string_view line = current;
            if (startsWith(line, "o ")) {
                objectLine(line);
            } else if (startsWith(line, "v ")) {
                vertexLine();
            } else if (startsWith(line, "vn ")) {
                normalLine();
            } else if (startsWith(line, "vt ")) {
                const auto& f = fields(3, 2, "Texture coordinate");
                uvs.push_back(onLine([&] { return uvOf(f); }));
            } else if (startsWith(line, "f ")) {
                faceLine(line);
            } else if (startsWith(line, "mtllib ")) {
                // loadMaterialLibrary appends that library's textures to the car at once. A second
                // mtllib line replaces the table used by later usemtl lines.
                mtlTextures = CarFromObj::loadMaterialLibrary(
                    car, std::string(splitFirst(line, " ", 2)[1]), folderPrefix, pictures);
            } else if (startsWith(line, "usemtl ")) {
                materialLine(line);
            }
        }
        finish();
    }

    void objectLine(std::string_view line) {
        // Faces must become polygons before numberedObject moves model, section and the bases,
        // because indexOf resolves them against the open object. Only models 0 and 1 get polygons;
        // faces collected for other models are dropped.
        if (model < 2) {
            processFaces(lod());
            faces.clear();
        }
        // For "o 0-12", this gives parts "0" and "12". Text without a dash gives one part, which
        // is matched by prefix against the origins names.
        const auto parts = splitFirst(line.substr(2), "-", 2);
        if (parts.size >= 2) {
            numberedObject(onLine([&] { return parseInt(parts[0]); }),
                           onLine([&] { return parseInt(parts[1]); }));
        } else if (startsWith(parts[0], wheelOriginsObjectName)) {
            readOrigins(car.wheelOrigins);
        } else if (startsWith(parts[0], lightOriginsObjectName)) {
            readOrigins(car.lightOrigins);
        } else {
            print("WARNING: Object {} is not a recognized car part\n", untilNul(line));
        }
    }

    void numberedObject(std::int32_t newModel, std::int32_t newSection) {
        // Both numbers are checked before any state changes, so a failure leaves the previous
        // group as it was.
        if (newModel < 0 || newModel >= modelCountMax) {
            fail(fmt::format("Model number {} on {} is outside 0 to {}", newModel, where(),
                             modelCountMax - 1));
        }
        if (newSection < 0 || newSection > sectionMax) {
            fail(fmt::format("Section number {} on {} is outside 0 to {}", newSection, where(),
                             sectionMax));
        }
        model = newModel;
        section = newSection;
        auto& sections = car.models[model].sections;
        // Sections may appear in any order; naming section 12 first creates empty sections 0 to
        // 11.
        if (static_cast<std::size_t>(section) >= sections.size()) sections.resize(section + 1);
        // The bases advance by the previous object's counts only now, which is why processFaces
        // has already run for it.
        vertexBase += vertexCount;
        normalBase += normalCount;
        uvBase += static_cast<std::int64_t>(uvs.size());
        vertexCount = 0;
        normalCount = 0;
        uvs.clear();
        faces.clear();
    }

    // The four point lines after an origins object: two characters skipped, three numbers.
    void readOrigins(std::array<glm::vec3, 4>& origins) {
        // Saved because reading the four point lines advances lines.number, and the error should
        // name the object's line.
        const std::size_t objectLine = lines.number;
        for (auto& origin : origins) {
            if (!lines.read(current)) {
                fail(fmt::format("The origins object on {} needs four point lines after it",
                                 where(objectLine)));
            }
            // The first two characters are skipped without checking what they are. Values go
            // through parseDouble unscaled, as floats.
            const auto f =
                current.size() < 2 ? platform::Fields{} : splitFirst(current.substr(2), " ", 3);
            if (f.size < 3) {
                fail(fmt::format("Origin point on {} needs three numbers: {}", where(),
                                 platform::quoted(current)));
            }
            origin = onLine([&] {
                return glm::vec3(static_cast<float>(parseDouble(f[0])),
                                 static_cast<float>(parseDouble(f[1])),
                                 static_cast<float>(parseDouble(f[2])));
            });
        }
        // The four point lines take up four OBJ vertex numbers, so later objects' vertex numbers
        // still line up.
        vertexBase += 4;
        model = noGroup;
    }

    void vertexLine() {
        requireGroup("Vertex");
        const auto& f = fields(2, 3, "Vertex");
        const auto v = onLine([&] { return vertexOf(f); });
        if (lod()) {
            // A LoD section's vertices go to its own list instead of the model's, and still count
            // toward vertexCount for OBJ numbering.
            append(lodVertices[section - firstLoD], v, "Vertex");
        } else {
            append(car.models[model].vertices, v, "Vertex");
        }
        ++vertexCount;
    }

    void normalLine() {
        requireGroup("Normal");
        const auto& f = fields(3, 3, "Normal");
        const auto n = onLine([&] { return normalOf(f); });
        if (lod()) {
            append(lodNormals[section - firstLoD], n, "Normal");
        } else {
            append(car.models[model].normals, n, "Normal");
        }
        ++normalCount;
    }

    void faceLine(std::string_view line) {
        // Only the number of corners is checked now; the corners themselves are parsed when the
        // group closes.
        if (splitFirst(line.substr(2), " ", 3).size < 3) {
            fail(fmt::format("Face on {} has fewer than three corners: {}", where(),
                             platform::quoted(line)));
        }
        // Stores a view into the import text, valid as long as that text is.
        faces.push_back({line, lines.number});
    }

    void materialLine(std::string_view line) {
        const std::string_view field = splitFirst(line, " ", 2)[1];
        const std::int32_t material = onLine([&] { return parseInt(field); });
        // model may still be noGroup here; bindMaterial ignores models other than 0 and 1.
        if (material < 0 || material >= CarFromObj::materialCount) {
            fail(fmt::format("Material number {} on {} is outside 0 to {}", material, where(),
                             CarFromObj::materialCount - 1));
        }
        // Model 0 section numbers index the texture slots directly, so sections past the imported
        // slots cannot take a material.
        if (model == 0 && section >= modelBlock::importedSlotCount) {
            fail(fmt::format("Section {} of model 0 on {} has no texture slot (0 to {})", section,
                             where(), modelBlock::importedSlotCount - 1));
        }
        CarFromObj::bindMaterial(car, model, section, material, mtlTextures, pictures);
    }

    // Fails unless number lies in first..last, the numbers the corner can address.
    void checkNumber(const char* what, std::int64_t number, std::int64_t first, std::int64_t last,
                     const Line& line) const {
        if (number >= first && number <= last) return;
        // last < first happens when the open object has no entries of that kind.
        if (last < first) {
            fail(fmt::format("{} number {} on {} has nothing it can refer to", what, number,
                             where(line.number)));
        }
        fail(fmt::format("{} number {} on {} is outside {} to {}, the ones it can refer to", what,
                         number, where(line.number), first, last));
    }

    // OBJ number n of a list that ends with the open object's count entries: the position in
    // the list, counting from the open object's first entry. A LoD section named by two objects
    // holds both in its list, and each object's corners still find their own lines.
    std::uint16_t indexOf(const char* what, std::string_view field, std::int64_t base,
                          std::int64_t count, std::size_t listSize, const Line& line) const {
        const std::int64_t n = onLine(line, [&] { return parseUint(field); });
        // start is the list position of the open object's first entry. For example, if model 0 has
        // an object of 4 vertices (base 0) and then one of 3 (base 4), the list size is 7 and
        // start is 4. OBJ number 5 then maps to 5 - 4 - 1 + 4 = 4, and numbers 1 to 7 are
        // accepted. The result fits 16 bits because the list is capped at listMax.
        const std::int64_t start = static_cast<std::int64_t>(listSize) - count;
        checkNumber(what, n, base + 1 - start, base + count, line);
        return static_cast<std::uint16_t>(n - base - 1 + start);
    }

    std::uint16_t vertexIndexOf(std::string_view field, bool lodGroup, const Line& line) const {
        const std::size_t size =
            lodGroup ? lodVertices[section - firstLoD].size() : car.models[model].vertices.size();
        return indexOf("Vertex", field, vertexBase, vertexCount, size, line);
    }

    // An empty field gives 0; a LoD corner needs a number, which the snap replaces.
    std::uint16_t normalIndexOf(std::string_view field, bool lodGroup, const Line& line) const {
        // An empty normal field occurs for v/vt and v/vt/ corners.
        if (!lodGroup && field.empty()) return 0;
        const std::size_t size =
            lodGroup ? lodNormals[section - firstLoD].size() : car.models[model].normals.size();
        return indexOf("Normal", field, normalBase, normalCount, size, line);
    }

    glm::i8vec2 uvAt(std::string_view field, const Line& line) const {
        // Returns the coordinate itself, not an index. Only the open object's coordinates can be
        // named: uvBase + 1 to uvBase + uvs.size().
        const std::int64_t n = onLine(line, [&] { return parseUint(field); });
        checkNumber("Texture-coordinate", n, uvBase + 1,
                    uvBase + static_cast<std::int64_t>(uvs.size()), line);
        return uvs[static_cast<std::size_t>(n - uvBase - 1)];
    }

    // The collected faces become polygons of the open group.
    void processFaces(bool lodGroup) {
        // Callers call this only while model is 0 or 1, so car.models[model] and the resized
        // sections vector are valid here.
        auto& polygons = car.models[model].sections[section].polygons;
        for (const Line& face : faces) {
            // Splitting into at most 5 fields makes a fourth field mean a quad only when it is the
            // last one and is not empty. A trailing blank after three corners leaves an empty
            // fourth field, which gives a triangle. Five or more corners give size 5 and are read
            // as a triangle of the first three.
            const auto corners = splitFirst(face.text.substr(2), " ", 5);
            const bool quad = corners.size == 4 && !corners[3].empty();
            Car::Polygon p;
            p.vertexIndex[3] = noFourthVertex;
            for (int k = 0; k < (quad ? 4 : 3); ++k) {
                // v/vt/vn, v/vt/ or v/vt: the exporter writes a corner without a normal as
                // v/vt, the form other OBJ readers accept.
                const auto numbers = splitFirst(corners[k], "/", 3);
                if (numbers.size < 2) {
                    fail(
                        fmt::format("Corner {} on {} needs vertex and texture-coordinate "
                                    "numbers (v/vt/vn or v/vt)",
                                    platform::quoted(corners[k]), where(face.number)));
                }
                p.vertexIndex[k] = vertexIndexOf(numbers[0], lodGroup, face);
                if (numbers[1].empty()) {
                    fail(fmt::format("Corner {} on {} has no texture coordinate",
                                     platform::quoted(corners[k]), where(face.number)));
                }
                p.uv[k] = uvAt(numbers[1], face);
                p.normalIndex[k] = normalIndexOf(numbers.size > 2 ? numbers[2] : std::string_view(),
                                                 lodGroup, face);
            }
            // Polygons are appended, so two objects with the same model and section add to one
            // polygon list.
            polygons.push_back(p);
        }
    }

    void finish() {
        // The last group has no following "o " line to close it.
        if (model < 2) processFaces(lod());
        faces.clear();
        const std::size_t model0Sections = car.models[0].sections.size();
        // model 0's sections vector reaches past firstLoD only through LoD objects. A size that
        // covers some but not all LoD sections fails; for example, a size of firstLoD + 1 holds
        // only the first.
        if (model0Sections > firstLoD && model0Sections <= modelBlock::lastLoDSection) {
            fail(fmt::format("{} has LoD objects of model 0 but not all of sections {} to {}",
                             objName, firstLoD, modelBlock::lastLoDSection));
        }
        // Runs after every group has been read, since snapping needs model 0's complete vertex and
        // normal lists.
        CarFromObj::snapLoDSections(car, lodVertices, lodNormals);
        if (!car.models[1].sections.empty()) {
            CarFromObj::shiftModel1Uvs(car.models[1].sections[0]);
        }
        // Fixed pictures come after the material library's textures and need the slots the usemtl
        // lines set.
        CarFromObj::loadFixedPictures(car, folderPrefix, pictures);
        const std::string settings = folderPrefix + "carSettings.txt";
        CarFromObj::readCarSettings(platform::readText(settings, CarFromObj::maxTextBytes),
                                    settings, car);
    }
};

// The encoder takes a missing picture's placeholder anywhere but as the last texture; refused
// there, the report names the picture, which is what the user can mend.
void encode(Car& car, const CarFromObj::Pictures& pictures) {
    try {
        // Errors are caught only to add the picture's name. When the last texture is not a
        // placeholder, or there are no textures, the original error is rethrown unchanged.
        car.generateBinaries();
    } catch (const Error& refusal) {
        const auto missing = pictures.missingTextures.find(car.textures.size() - 1);
        if (car.textures.empty() || missing == pictures.missingTextures.end()) throw;
        throw Error(fmt::format("{}; texture {} stands in for the missing picture {}",
                                refusal.what(), missing->first, missing->second),
                    refusal);
    }
}

}  // namespace

Car CarFromObj::convert(const std::string& path) {
    // text must outlive import, whose views and face lines all point into it.
    const std::string text = platform::readText(path, maxTextBytes);
    const std::string folderPrefix = folderPrefixOf(path);
    ObjImport import(text, folderPrefix, path);
    import.run();
    encode(import.car, import.pictures);
    return std::move(import.car);
}

Car CarFromObj::readCar(std::string_view objText, const std::string& folderPrefix,
                        const std::string& objName) {
    ObjImport import(objText, folderPrefix, objName);
    import.run();
    return std::move(import.car);
}

std::string CarFromObj::folderPrefixOf(const std::string& objPath) {
    const std::string directory = platform::directoryOf(objPath);
    // For example, "cars/a/car.obj" becomes "cars/a/". A directory already ending in either
    // separator is returned as it is.
    if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) {
        return directory;
    }
    return directory + "/";
}

// The vector overloads use std::vector::at, so fewer than three fields (two for parseUv) throw
// std::out_of_range.
glm::i16vec3 CarFromObj::parseVertex(const std::vector<std::string>& fields) {
    return vertexOf(fields);
}

glm::i8vec3 CarFromObj::parseNormal(const std::vector<std::string>& fields) {
    return normalOf(fields);
}

glm::i8vec2 CarFromObj::parseUv(const std::vector<std::string>& fields) {
    return uvOf(fields);
}

namespace {

template <typename Vector>
std::uint64_t keyOf(Vector v) {
    // Each component goes through uint16 (int8 sign-extends, so -1 becomes 0xFFFF), giving
    // distinct vectors distinct keys with the top 16 bits zero.
    auto bits = [](auto c) { return static_cast<std::uint64_t>(static_cast<std::uint16_t>(c)); };
    return bits(v.x) | bits(v.y) << 16 | bits(v.z) << 32;
}

// A search result per distinct value: LoD corners share their points.
template <typename Vector, typename Search>
std::uint16_t remembered(std::unordered_map<std::uint64_t, std::uint16_t>& known, Vector v,
                         Search search) {
    // Inserts a 0 first and runs the search only for a new key, so each distinct point or normal
    // is searched once, however many LoD corners share it.
    const auto [at, added] = known.try_emplace(keyOf(v), 0);
    if (added) at->second = search(v);
    return at->second;
}

}  // namespace

void CarFromObj::snapLoDSections(Car& car, const LodVertices& lodVertices,
                                 const LodNormals& lodNormals) {
    // The LoD polygons are still in model 0's sections; only their indices point into the LoD
    // lists until this loop runs.
    auto& sections = car.models[0].sections;
    // No LoD sections, nothing to search for.
    if (sections.size() <= static_cast<std::size_t>(firstLoD)) return;
    // Each search is built once over model 0's lists and reused for all three LoD sections.
    const NearestVertexSearch vertices(car.models[0].vertices);
    const NearestNormalSearch normals(car.models[0].normals);
    std::unordered_map<std::uint64_t, std::uint16_t> vertexOf, normalOf;
    auto vertexSearch = [&vertices](glm::i16vec3 v) { return vertices.nearest(v); };
    auto normalSearch = [&normals](glm::i8vec3 n) { return normals.nearest(n); };
    // Bounded by both the three LoD lists and the sections that exist.
    for (std::size_t i = 0; i < 3 && firstLoD + i < sections.size(); ++i) {
        for (Car::Polygon& p : sections[firstLoD + i].polygons) {
            for (int k = 0; k < 4; ++k) {
                if (p.vertexIndex[k] != noFourthVertex) {
                    // A check on every corner guards the LoD list lookup, so a bad index fails
                    // with a message instead of reading past the list.
                    check(p.vertexIndex[k] < lodVertices[i].size(),
                          "A LoD polygon refers to a vertex outside its LoD list");
                    p.vertexIndex[k] =
                        remembered(vertexOf, lodVertices[i][p.vertexIndex[k]], vertexSearch);
                }
                check(p.normalIndex[k] < lodNormals[i].size(),
                      "A LoD polygon refers to a normal outside its LoD list");
                p.normalIndex[k] =
                    remembered(normalOf, lodNormals[i][p.normalIndex[k]], normalSearch);
            }
        }
    }
}

std::uint16_t CarFromObj::nearestVertex(const Car& car, glm::i16vec3 point) {
    // Builds a new search for each call; snapLoDSections builds one instead for the whole snap.
    return NearestVertexSearch(car.models[0].vertices).nearest(point);
}

std::uint16_t CarFromObj::nearestNormal(const Car& car, glm::i8vec3 normal) {
    return NearestNormalSearch(car.models[0].normals).nearest(normal);
}

float CarFromObj::distance(glm::i16vec3 a, glm::i16vec3 b) {
    // 64-bit sums: far-apart points would overflow a 32-bit sum of squares.
    const std::int64_t dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // The sum of squares goes through double so sqrt works on the exact integer; only the result
    // is narrowed to float.
    return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy + dz * dz)));
}

void CarFromObj::shiftModel1Uvs(Car::ModelSection& section) {
    // A single corner with v below 38 shifts the whole section. For example, v = 10 becomes 86,
    // and v = 60 becomes 136, which wraps to -120.
    bool low = false;
    for (const Car::Polygon& p : section.polygons) {
        for (const auto& uv : p.uv)
            low = low || uv.y < 38;
    }
    if (!low) return;
    for (Car::Polygon& p : section.polygons) {
        for (auto& uv : p.uv)
            uv.y = static_cast<std::int8_t>(static_cast<std::uint8_t>(uv.y + 76));
    }
}

}  // namespace ksr
