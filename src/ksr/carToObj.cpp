#include "ksr/carToObj.h"

#include <algorithm>
#include <cassert>
#include <optional>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "ksr/carFolder.h"
#include "ksr/modelBlock.h"
#include "ksr/png.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ksr {

namespace {

constexpr std::size_t firstWheelSlot = modelBlock::firstWheelSlot;
// The material lines of one texture: "newmtl", its index of at most ten digits, "illum 1" and
// "map_Kd" with a part picture's name of at most 28 characters. Only part slots (0 to 29) name
// a material, one each at most.
constexpr std::size_t materialLines = 7 + 10 + 1 + 8 + 7 + 28 + 1;
constexpr std::size_t maxMaterials = 30;

}  // namespace

// What one paint set's pass shares with its steps writePng and writeMaterial.
struct CarToObj::MaterialPass {
    int paintSet = 0;
    Files* files = nullptr;  // the folder so far: the pass adds its pictures and car.mtl
    std::string mtl;         // the text of car.mtl, added when the pass ends
    std::optional<std::uint32_t> lastMaterial;
    int wheelCounter = 0;
    std::string lastPng;
    std::set<std::string> written;  // pictures of this pass already added
    ImageData* imageData = nullptr;
    Deflater* deflater = nullptr;  // compresses what imageData lacks
};

std::string CarToObj::settingsText(const Car& car) {
    std::string out;
    for (int i = 0; i < settingsCount; ++i) {
        out += fmt::format("{},\t{},\t{}\n", i, text(static_cast<Settings>(i)),
                           platform::formatG(car.settings[i]));
    }
    return out;
}

namespace {

// files with name holding bytes, as writing the file again leaves the folder: the file's bytes
// are the last ones, in the place of the last write.
void put(CarToObj::Files& files, std::string name, Bytes bytes) {
    std::erase_if(files, [&](const CarToObj::File& f) { return f.name == name; });
    files.push_back({std::move(name), std::move(bytes)});
}

Bytes bytesOf(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return Bytes(bytes, bytes + text.size());
}

}  // namespace

void CarToObj::writeSettings(const Car& car, Files& files) {
    put(files, "carSettings.txt", bytesOf(settingsText(car)));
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
            ? carFolder::partPicture(pass.paintSet, textureIndex, palette)
            : carFolder::wheelPicture(pass.paintSet, slot - static_cast<int>(firstWheelSlot));
    // A second slot with the same texture and palette would write the same bytes again.
    if (!pass.written.insert(pass.lastPng).second) return;
    const Car::Palette& colours = car.palettes[pass.paintSet][palette];
    auto [data, added] = pass.imageData->try_emplace(textureIndex);
    if (added) {
        data->second = Png::compressTexels(texture, textureWidth, textureHeight, *pass.deflater);
    }
    // Picture names differ from pass to pass by their paint set.
    pass.files->push_back(
        {pass.lastPng, Png::assemblePng(colours, data->second, textureWidth, textureHeight)});
}

void CarToObj::writeMaterial(MaterialPass& pass, std::uint32_t textureIndex) {
    pass.mtl += fmt::format("newmtl {}\nillum 1\nmap_Kd {}\n", textureIndex, pass.lastPng);
}

void CarToObj::writeMaterials(const Car& car, int paintSet, Files& files, ImageData& imageData,
                              Deflater& deflater) {
    assert(paintSet >= 0 && paintSet < paintSetCount);
    MaterialPass pass;
    pass.paintSet = paintSet;
    pass.files = &files;
    pass.mtl.reserve(std::min(car.textures.size(), maxMaterials) * materialLines);
    pass.imageData = &imageData;
    pass.deflater = &deflater;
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
            if (carFolder::hasSecondPalette(k))
                writePng(pass, car, texture, t, static_cast<int>(k), 1);
        }
    }
    put(files, "car.mtl", bytesOf(pass.mtl));
}

CarToObj::Files CarToObj::files(const Car& car) {
    // First, so that a car whose indices do not fit fails with that before anything else.
    Bytes obj = objFile(car);
    Files files;
    writeSettings(car, files);
    ImageData imageData;
    Deflater deflater(Png::deflateLevel);
    // The last paint set first: car.mtl keeps the bytes of paint set 0's pass.
    for (int paintSet = paintSetCount - 1; paintSet >= 0; --paintSet)
        writeMaterials(car, paintSet, files, imageData, deflater);
    put(files, "car.obj", std::move(obj));
    return files;
}

void CarToObj::convert(const Car& car, const std::string& folder) {
    // Built whole first, so that a car that cannot be exported leaves the folder untouched.
    const Files built = files(car);
    if (!platform::isDirectory(folder)) platform::createDirectory(folder);
    // car.obj goes last: the import starts from it, so a folder where it is missing is one an
    // export did not finish, and one where it is there holds the whole export.
    std::vector<platform::FileInFolder> save;
    save.reserve(built.size());
    for (const File& file : built) {
        if (file.name != "car.obj") save.push_back({file.name, file.bytes});
    }
    const File& obj = built.back();
    assert(obj.name == "car.obj");
    platform::writeFilesCompletedBy(folder, save, {obj.name, obj.bytes});
}

}  // namespace ksr
