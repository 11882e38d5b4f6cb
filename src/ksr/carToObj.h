// A decoded car as a car folder: carSettings.txt, car.mtl, PNG pictures and car.obj, built in
// memory and then saved.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "ksr/car.h"
#include "ksr/png.h"
#include "ksr/zlib.h"

namespace ksr {

// CarToObj's functions are spread over two files; each group below names its file.
class CarToObj {
public:
    CarToObj() = delete;

    // One file of a car folder: its name in the folder and its bytes.
    struct File {
        std::string name;
        Bytes bytes;
    };
    using Files = std::vector<File>;

    // carToObj.cpp: the folder, its settings text, pictures and material library.
    // The whole car folder: carSettings.txt, the passes of paint sets 2, 1 and 0, then car.obj,
    // in that order; a file that a later pass writes again (car.mtl) holds its last bytes and
    // takes its last place. Fails on the car's geometry or its wheel slots.
    static Files files(const Car& car);
    // Saves files(car) into folder (created when missing, one level), one file after the other
    // in their order; folder ends with a separator. car.obj is taken out first and put in place
    // whole after the others, so that a folder with a car.obj holds a whole export. Nothing is
    // written when the files cannot be built; file errors propagate as ksr::Error and leave the
    // files saved before.
    static void convert(const Car& car, const std::string& folder);

    // The text of carSettings.txt.
    static std::string settingsText(const Car& car);
    // carToObjFile.cpp: car.obj.
    // The bytes of car.obj, built in room reserved for them first (objFileBound). Fails naming
    // the model, section and polygon when a corner's vertex or normal index lies outside its
    // model, or when a group's texture slot does not exist.
    static Bytes objFile(const Car& car);
    // No car.obj is longer: the room objFile reserves.
    static std::size_t objFileBound(const Car& car);

private:
    // carToObj.cpp: the steps of files().
    // The compressed image data of each texture index, shared by the passes of one export: a
    // picture's image data depends on its texture alone, not on the palette.
    using ImageData = std::map<std::uint32_t, Png::ImageData>;

    // What one paint set's pass shares with its steps writePng and writeMaterial.
    struct MaterialPass;

    // Adds carSettings.txt: one line "index,\tname,\tvalue" per setting.
    static void writeSettings(const Car& car, Files& files);
    // Adds car.mtl and the PNG pictures of one paint set (0, 1 or 2), taking and adding to the
    // compressed textures of the export's other passes, compressed with their compressor.
    static void writeMaterials(const Car& car, int paintSet, Files& files, ImageData& imageData,
                               Deflater& deflater);
    // Adds one picture of a texture in the palette of slot n plus paletteStep, and records its
    // name as the last PNG written. Fails when n has no palette (more than 13 wheel slots).
    static void writePng(MaterialPass& pass, const Car& car, ByteView texture,
                         std::uint32_t textureIndex, int slot, int paletteStep);
    // Appends one material, naming the last PNG written, to the pass's car.mtl.
    static void writeMaterial(MaterialPass& pass, std::uint32_t textureIndex);
};

}  // namespace ksr
