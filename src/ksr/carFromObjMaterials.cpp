// The non-geometry side of the import: material library, pictures, palettes and settings.
#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "ksr/carFromObj.h"
#include "ksr/png.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ksr {

namespace {

using platform::parseInt;
using platform::split;
using platform::startsWith;

constexpr std::size_t placeholderBytes = 8;

// The decoded picture at path, decoded on its first request; nullptr after the warning when the
// file is missing.
const Png::Image* pictureAt(CarFromObj::Pictures& pictures, const std::string& path) {
    auto& byPath = pictures.byPath;
    if (const auto known = byPath.find(path); known != byPath.end()) return &known->second;
    if (!platform::exists(path)) {
        Png::readPng(path);  // its warning
        return nullptr;
    }
    Png::Image image =
        Png::readPng(platform::readFile(path, Png::maxFileBytes), path, pictures.decoded);
    return &byPath.emplace(path, std::move(image)).first->second;
}

// The texels of a picture that supplies a texture. A missing picture gives the 8-byte zero
// placeholder the encoder describes as such; an empty texture would shift every later one.
Bytes textureOf(CarFromObj::Pictures& pictures, const std::string& path) {
    const Png::Image* image = pictureAt(pictures, path);
    if (!image) return Bytes(placeholderBytes, 0);
    if (image->width != textureWidth || image->height != textureHeight) {
        fail(fmt::format("Picture {} is {} x {} texels; a car texture is {} x {}", path,
                         image->width, image->height, textureWidth, textureHeight));
    }
    if (image->pixels.size() != textureBytes) {
        fail(fmt::format("Picture {} holds {} bytes of texels; an {} x {} texture holds {}", path,
                         image->pixels.size(), textureWidth, textureHeight, textureBytes));
    }
    return image->pixels;
}

// A picture's 16 colours into target; a missing picture or one without a palette leaves the
// target as it was.
void takePalette(CarFromObj::Pictures& pictures, Car::Palette& target, const std::string& path) {
    const Png::Image* image = pictureAt(pictures, path);
    if (!image || image->palette.size() < target.size()) return;
    std::copy_n(image->palette.begin(), target.size(), target.begin());
}

}  // namespace

CarFromObj::MaterialTable CarFromObj::readMtl(const std::string& path,
                                              const std::string& folderPrefix) {
    const std::vector<std::string> lines = platform::readLines(path, maxTextBytes);
    MaterialTable table{};
    std::int32_t material = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (startsWith(line, "newmtl ")) {
            material = parseInt(split(line, " ")[1]);
            if (material < 0 || material >= materialCount) {
                fail(fmt::format("Material number {} on line {} of {} is outside 0 to {}", material,
                                 i + 1, path, materialCount - 1));
            }
        }
        if (startsWith(line, "map_Kd ")) {
            table[material] = folderPrefix + platform::chomp(split(line, "map_Kd ")[1]);
        }
    }
    return table;
}

CarFromObj::MaterialTable CarFromObj::loadMaterialLibrary(Car& car, const std::string& name,
                                                          const std::string& folderPrefix) {
    Pictures pictures;
    return loadMaterialLibrary(car, name, folderPrefix, pictures);
}

CarFromObj::MaterialTable CarFromObj::loadMaterialLibrary(Car& car, const std::string& name,
                                                          const std::string& folderPrefix,
                                                          Pictures& pictures) {
    const MaterialTable table =
        platform::isAbsolute(name) ? readMtl(name, "") : readMtl(folderPrefix + name, folderPrefix);
    for (const std::string& picture : table) {
        car.textures.push_back(picture.empty() ? Bytes(placeholderBytes, 0)
                                               : textureOf(pictures, picture));
    }
    return table;
}

void CarFromObj::bindMaterial(Car& car, std::int32_t model, std::int32_t section,
                              std::int32_t material, const MaterialTable& table) {
    Pictures pictures;
    bindMaterial(car, model, section, material, table, pictures);
}

void CarFromObj::bindMaterial(Car& car, std::int32_t model, std::int32_t section,
                              std::int32_t material, const MaterialTable& table,
                              Pictures& pictures) {
    check(material >= 0 && material < materialCount, "Material number outside 0 to 31");
    if (model == 1) {
        car.textureSlots.at(18) = static_cast<std::uint32_t>(material);
        return;
    }
    if (model != 0) return;
    check(section >= 0 && static_cast<std::size_t>(section) < car.textureSlots.size(),
          "Section of model 0 without a texture slot");
    car.textureSlots[section] = static_cast<std::uint32_t>(material);
    const std::string& picture = table[material];
    if (picture.empty()) return;
    const int p = paletteOfSection[section];
    std::printf("Palette %d from texture: %s\n", p, picture.c_str());
    takePalette(pictures, car.palettes[0][p], picture);
    for (int s = 1; s <= 2; ++s) {
        const std::string sibling = siblingPicture(picture, s);
        if (!sibling.empty() && platform::exists(sibling)) {
            takePalette(pictures, car.palettes[s][p], sibling);
        } else {
            car.palettes[s][p] = car.palettes[0][p];
        }
    }
}

void CarFromObj::loadFixedPictures(Car& car, const std::string& folderPrefix) {
    Pictures pictures;
    loadFixedPictures(car, folderPrefix, pictures);
}

void CarFromObj::loadFixedPictures(Car& car, const std::string& folderPrefix, Pictures& pictures) {
    if (car.textureSlots.size() < 34) car.textureSlots.resize(34);
    for (int i = 0; i < 4; ++i) {
        car.textures.push_back(
            textureOf(pictures, folderPrefix + fmt::format("set0_wheel_{}.png", i)));
        car.textureSlots[30 + i] = static_cast<std::uint32_t>(car.textures.size() - 1);
    }
    const int wheel = paletteOfSection[30];
    for (int s = 0; s < 3; ++s) {
        takePalette(pictures, car.palettes[s][wheel],
                    folderPrefix + fmt::format("set{}_wheel_0.png", s));
    }
    // The second palettes of the headlight and taillight textures.
    for (const int slot : {19, 21}) {
        const int p = paletteOfSection[slot] + 1;
        for (int s = 0; s < 3; ++s) {
            takePalette(pictures, car.palettes[s][p],
                        folderPrefix + fmt::format("set{}_tex{:02d}_pal{:02d}.png", s,
                                                   car.textureSlots[slot], p));
        }
    }
    for (int i = 0; i < 8; ++i)
        car.modelPaletteIndex[i] = i;
}

void CarFromObj::readCarSettings(const std::string& path, Car& car) {
    const std::vector<std::string> lines = platform::readLines(path, maxTextBytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto fields = split(lines[i], ",");
        if (fields.size() < 3) {
            fail(fmt::format("Line {} of {} needs index, name and value: \"{}\"", i + 1, path,
                             lines[i]));
        }
        const std::int32_t index = parseInt(fields[0]);
        if (index < 0 || index >= settingsCount) {
            fail(fmt::format("Setting index {} on line {} of {} is outside 0 to {}", index, i + 1,
                             path, settingsCount - 1));
        }
        car.settings[index] = static_cast<float>(platform::parseDouble(platform::trim(fields[2])));
    }
}

std::string CarFromObj::siblingPicture(const std::string& path, int paintSet) {
    if (path.size() < 20) return {};
    std::string sibling = path;
    sibling.replace(path.size() - 20, 4, fmt::format("set{}", paintSet));
    return sibling;
}

}  // namespace ksr
