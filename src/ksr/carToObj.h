// Writes a decoded car as a car folder: carSettings.txt, car.mtl, PNG pictures and car.obj.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/bytes.h"
#include "ksr/car.h"

namespace ksr {

class CarToObj {
public:
    CarToObj() = delete;

    // The compressed image data of each texture index, shared by the passes of one export: a
    // picture's image data depends on its texture alone, not on the palette.
    using ImageData = std::map<std::uint32_t, Bytes>;

    // What one paint set's pass shares with its steps writePng and writeMaterial.
    struct MaterialPass {
        int paintSet = 0;
        std::string folder;
        std::string mtl;  // the text of car.mtl, written when the pass ends
        std::optional<std::uint32_t> lastMaterial;
        int wheelCounter = 0;
        std::string lastPng;
        std::set<std::string> written;   // pictures of this pass already on disk
        ImageData* imageData = nullptr;  // none: every picture compresses its texture
    };

    // Writes the whole car folder (created when missing, one level): carSettings.txt, the passes
    // of paint sets 2, 1 and 0, then car.obj. folder ends with a separator. Checks the car's
    // geometry before anything is written; file errors propagate as ksr::Error.
    static void convert(const Car& car, const std::string& folder);

    // Writes carSettings.txt: one line "index,\tname,\tvalue" per setting.
    static void writeSettings(const Car& car, const std::string& folder);
    // Writes car.mtl and the PNG pictures of one paint set (0, 1 or 2); the second form takes
    // and adds to the compressed textures of the export's other passes.
    static void writeMaterials(const Car& car, int paintSet, const std::string& folder);
    static void writeMaterials(const Car& car, int paintSet, const std::string& folder,
                               ImageData& imageData);
    // Writes one picture of a texture in the palette of slot n plus paletteStep, and records its
    // name as the last PNG written. Fails when n has no palette (more than 13 wheel slots).
    static void writePng(MaterialPass& pass, const Car& car, ByteView texture,
                         std::uint32_t textureIndex, int slot, int paletteStep);
    // Appends one material, naming the last PNG written, to the pass's car.mtl.
    static void writeMaterial(MaterialPass& pass, std::uint32_t textureIndex);

    // The text of carSettings.txt.
    static std::string settingsText(const Car& car);
    // The text of car.obj. Fails naming the model, section and polygon when a corner's vertex or
    // normal index lies outside its model, or when a group's texture slot does not exist.
    static std::string objText(const Car& car);
};

}  // namespace ksr
