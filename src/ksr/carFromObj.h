// Builds a car from a car folder: car.obj, its material library, the PNG pictures and
// carSettings.txt, as the export writes them. Every failure is a ksr::Error; nothing is written.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ksr/car.h"
#include "ksr/png.h"

namespace ksr {

class CarFromObj {
public:
    static constexpr int materialCount = 32;
    // The OBJ, MTL and settings files of a car are far below this; it keeps a wrong file (a
    // device, a disk image) from being read whole.
    static constexpr std::uint64_t maxTextBytes = std::uint64_t{64} << 20;
    // Per material number, the path its picture is opened under; empty when it has none.
    using MaterialTable = std::array<std::string, materialCount>;
    using LodVertices = std::array<std::vector<glm::i16vec3>, 3>;
    using LodNormals = std::array<std::vector<glm::i8vec3>, 3>;
    // The pictures one import has read, by the path they were opened under, so that a picture
    // read for its texels, its palette and as a sibling is read once, and the texels decoded
    // from each distinct image data. A missing file is never held: each request for it warns.
    // Also what the pictures gave: per paint set and palette number the pictures whose palettes
    // went there, and the textures that stand in for missing pictures.
    struct Pictures {
        std::unordered_map<std::string, Png::Image> byPath;
        Png::Decoder decoder;
        struct Supplied {
            std::string picture;
            Car::Palette palette;
        };
        struct PaletteSupply {
            // In the order they were first read, each picture once: its palette is the same
            // every time, and a car that binds one picture a million times holds it once.
            std::vector<Supplied> pictures;
            std::string kept;  // whose palette the car holds now; empty when none of them gave it
        };
        std::array<std::array<PaletteSupply, 8>, paintSetCount> paletteSupplies;
        // Texture index -> the missing picture whose placeholder it holds.
        std::unordered_map<std::size_t, std::string> missingTextures;
    };

    CarFromObj() = delete;

    // carFromObj.cpp: the OBJ file, its objects, points and faces.
    // Imports and encodes: reads the OBJ file at path and the files of its folder, checks the car
    // against what the ROM format holds, then has the car encode its ROM blocks
    // (Car::generateBinaries), so the car comes back ready to insert. Errors name the OBJ line
    // where there is one.
    static Car convert(const std::string& path);
    // Everything convert does except the encoding (Car::generateBinaries), over the OBJ text
    // already in memory; objName names the file in messages.
    static Car readCar(std::string_view objText, const std::string& folderPrefix,
                       const std::string& objName);
    // The directory part of the OBJ path followed by "/".
    static std::string folderPrefixOf(const std::string& objPath);

    // carFromObjMaterials.cpp: the material library, the pictures and their palettes, and the
    // settings file.
    // Material table of a library's text; fileName names the library in messages. folderPrefix
    // is put in front of every relative picture name; an absolute one is taken as written.
    static MaterialTable readMtl(std::string_view text, const std::string& fileName,
                                 const std::string& folderPrefix);
    // Reads the library named by an "mtllib " line and appends the 32 material textures.
    static MaterialTable loadMaterialLibrary(Car& car, const std::string& name,
                                             const std::string& folderPrefix, Pictures& pictures);
    // Binds the open group to a material: model 0 sets the slot and the section's palette in
    // all three paint sets (from the picture and its set1/set2 siblings), model 1 slot 18.
    static void bindMaterial(Car& car, std::int32_t model, std::int32_t section,
                             std::int32_t material, const MaterialTable& table, Pictures& pictures);
    // Wheel textures and slots 30 to 33, palettes 2, 5 and 7 from fixed names, palette indices.
    // The last pictures are read here: then each palette whose pictures disagree with the one
    // the car keeps gets a warning that names them.
    static void loadFixedPictures(Car& car, const std::string& folderPrefix, Pictures& pictures);
    // Fills Car::settings from the "index, name, value" lines of text; an index outside 0..39
    // fails. fileName names the settings file in messages.
    static void readCarSettings(std::string_view text, const std::string& fileName, Car& car);

    // carFromObj.cpp: the numbers of the OBJ lines, the LoD snap and the wheel's texture
    // coordinates.
    // Three number fields scaled to the ROM's integers (x 256, x 127, u x 80 and v x 38).
    static glm::i16vec3 parseVertex(const std::vector<std::string>& fields);
    static glm::i8vec3 parseNormal(const std::vector<std::string>& fields);
    static glm::i8vec2 parseUv(const std::vector<std::string>& fields);

    // Re-points the polygons of sections 26 to 28 of model 0 from the LoD lists to the nearest
    // vertices and normals of model 0.
    static void snapLoDSections(Car& car, const LodVertices& lodVertices,
                                const LodNormals& lodNormals);
    // Index of the first of the nearest vertices of model 0; 0 when none is nearer than 100000.
    static std::uint16_t nearestVertex(const Car& car, glm::i16vec3 point);
    // Index of the first normal of model 0 at the smallest angle; 0 when none is found.
    static std::uint16_t nearestNormal(const Car& car, glm::i8vec3 normal);
    static float distance(glm::i16vec3 a, glm::i16vec3 b);
    // When any corner has v below 38, adds 76 to every v of the section (wrapping as int8).
    static void shiftModel1Uvs(Car::ModelSection& section);
};

}  // namespace ksr
