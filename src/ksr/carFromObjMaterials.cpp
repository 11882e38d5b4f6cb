// The non-geometry side of the import: material library, pictures, palettes and settings.
#include <algorithm>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ksr/carFolder.h"
#include "ksr/carFromObj.h"
#include "ksr/lineSink.h"
#include "ksr/modelBlock.h"
#include "ksr/png.h"
#include "platform/files.h"
#include "platform/text.h"

namespace ksr {

namespace {

using platform::parseInt;
using platform::splitFirst;
using platform::startsWith;

// The size of the all-zero texture used for a material without a picture and for a missing
// picture.
constexpr std::size_t placeholderBytes = 8;

// The decoded picture at path, read and decoded on its first request; nullptr when the file is
// missing, after the warning unless quiet.
const Png::Image* pictureAt(CarFromObj::Pictures& pictures, const std::string& path,
                            bool quiet = false) {
    auto& byPath = pictures.byPath;
    // Entries are keyed by the path string as given, so two spellings of one file are read twice.
    // Pointers into the unordered_map stay valid as later pictures are added.
    if (const auto known = byPath.find(path); known != byPath.end()) return &known->second;
    const std::optional<Bytes> file = platform::readFileIfPresent(path, Png::maxFileBytes);
    if (!file) {
        // Nothing is cached for a missing file, so each later request reads and warns again. quiet
        // is for probing siblings that may not exist.
        if (!quiet) Png::warnMissingFile(path);
        return nullptr;
    }
    // One decoder serves every picture of the import.
    Png::Image image = Png::readPng(*file, path, pictures.decoder);
    return &byPath.emplace(path, std::move(image)).first->second;
}

// The texels of a picture that supplies a texture, which must have a car texture's size.
const Bytes& texelsOf(const Png::Image& image, const std::string& path) {
    if (image.width != textureWidth || image.height != textureHeight) {
        fail(fmt::format("Picture {} is {} x {} texels; a car texture is {} x {}", path,
                         image.width, image.height, textureWidth, textureHeight));
    }
    if (image.pixels.size() != textureBytes) {
        fail(fmt::format("Picture {} holds {} bytes of texels; an {} x {} texture holds {}", path,
                         image.pixels.size(), textureWidth, textureHeight, textureBytes));
    }
    // Returns a reference into the picture cache; car.textures.push_back copies it.
    return image.pixels;
}

// Appends the texture of a picture. A missing picture gives the 8-byte zero placeholder the
// encoder describes as such (an empty texture would shift every later one), remembered with
// the picture's path.
void appendTexture(CarFromObj::Pictures& pictures, Car& car, const std::string& path) {
    const Png::Image* image = pictureAt(pictures, path);
    if (!image) {
        // The key is the index the placeholder is about to take, which is car.textures.size()
        // before the push. encode looks it up by that index.
        pictures.missingTextures[car.textures.size()] = path;
        car.textures.push_back(Bytes(placeholderBytes, 0));
        return;
    }
    car.textures.push_back(texelsOf(*image, path));
}

// A picture's 16 colours into palette p of paint set s; a missing picture or one without a
// palette leaves the palette as it was.
void takePalette(CarFromObj::Pictures& pictures, Car& car, int s, int p, const std::string& path) {
    const Png::Image* image = pictureAt(pictures, path);
    Car::Palette& target = car.palettes[s][p];
    // Only the first target.size() colours are copied, and extra ones are ignored. A picture with
    // fewer colours is neither copied nor recorded as a supplier.
    if (!image || image->palette.size() < target.size()) return;
    std::copy_n(image->palette.begin(), target.size(), target.begin());
    auto& supply = pictures.paletteSupplies[s][p];
    const auto supplied =
        std::find_if(supply.pictures.begin(), supply.pictures.end(),
                     [&](const auto& earlier) { return earlier.picture == path; });
    // Each picture is recorded once, with the palette it gave the first time. kept always moves to
    // the latest picture, so the last one read decides what the car holds.
    if (supplied == supply.pictures.end()) supply.pictures.push_back({path, target});
    supply.kept = path;
}

// Paint set s takes palette p of paint set 0 as it stands, and with it the picture it came from.
void copyPalette(CarFromObj::Pictures& pictures, Car& car, int s, int p) {
    car.palettes[s][p] = car.palettes[0][p];
    // The copied palette's supplier is recorded as kept, but it is not added to set s's pictures,
    // so it is not compared again for that set.
    pictures.paletteSupplies[s][p].kept = pictures.paletteSupplies[0][p].kept;
}

// The game draws every texture of a palette in the colours the car keeps, so a picture that
// supplies other colours for it (one an editor re-saved with its palette reordered, or one
// recoloured but overridden) will not look in the game as it does in the file.
void warnOfDisagreeingPictures(const Car& car, const CarFromObj::Pictures& pictures) {
    for (int s = 0; s < paintSetCount; ++s) {
        for (int p = 0; p < 8; ++p) {
            const auto& supply = pictures.paletteSupplies[s][p];
            std::vector<std::string> others;
            for (const auto& supplied : supply.pictures) {
                // Every supplier's recorded palette is compared with the palette the car ended
                // with, so a supplier later overridden by another picture is reported too.
                if (supplied.palette != car.palettes[s][p] &&
                    std::find(others.begin(), others.end(), supplied.picture) == others.end()) {
                    others.push_back(supplied.picture);
                }
            }
            if (others.empty()) continue;
            const std::string kept = supply.kept.empty() ? "none of its pictures" : supply.kept;
            print(
                "Warning: Paint set {} palette {} is kept from {}; {} will show other colours in "
                "the game\n",
                s, p, untilNul(kept), untilNul(fmt::format("{}", fmt::join(others, ", "))));
        }
    }
}

}  // namespace

CarFromObj::MaterialTable CarFromObj::readMtl(std::string_view text, const std::string& fileName,
                                              const std::string& folderPrefix) {
    MaterialTable table{};
    // Starts at 0, so a map_Kd before any newmtl belongs to material 0. A later map_Kd for the
    // same material replaces the earlier one.
    std::int32_t material = 0;
    platform::Lines lines{text};
    for (std::string_view line; lines.read(line);) {
        if (startsWith(line, "newmtl ")) {
            const std::string_view field = splitFirst(line, " ", 2)[1];
            material = platform::convertOnLine({fileName, lines.number, line},
                                               [&] { return parseInt(field); });
            if (material < 0 || material >= materialCount) {
                fail(fmt::format("Material number {} on line {} of {} is outside 0 to {}", material,
                                 lines.number, fileName, materialCount - 1));
            }
        }
        if (startsWith(line, "map_Kd ")) {
            // Splitting on the keyword itself leaves everything after "map_Kd " as the name,
            // blanks included.
            const std::string name(splitFirst(line, "map_Kd ", 2)[1]);
            table[material] = platform::isAbsolute(name) ? name : folderPrefix + name;
        }
    }
    return table;
}

CarFromObj::MaterialTable CarFromObj::loadMaterialLibrary(Car& car, const std::string& name,
                                                          const std::string& folderPrefix,
                                                          Pictures& pictures) {
    const bool absolute = platform::isAbsolute(name);
    // When the library itself is named by an absolute path, its relative picture names get no
    // prefix at all.
    const std::string path = absolute ? name : folderPrefix + name;
    const MaterialTable table =
        readMtl(platform::readText(path, maxTextBytes), path, absolute ? "" : folderPrefix);
    // Exactly materialCount textures are appended in material order, one per material, so they
    // line up with material numbers after any textures already there.
    for (const std::string& picture : table) {
        if (picture.empty()) {
            car.textures.push_back(Bytes(placeholderBytes, 0));
        } else {
            appendTexture(pictures, car, picture);
        }
    }
    return table;
}

void CarFromObj::bindMaterial(Car& car, std::int32_t model, std::int32_t section,
                              std::int32_t material, const MaterialTable& table,
                              Pictures& pictures) {
    check(material >= 0 && material < materialCount, "Material number outside 0 to 31");
    if (model == 1) {
        // Model 1 has a single slot, so each usemtl in model 1 overwrites it, and its palettes are
        // left alone.
        car.textureSlots.at(carFolder::model1Slot) = static_cast<std::uint32_t>(material);
        return;
    }
    if (model != 0) return;
    check(section >= 0 && static_cast<std::size_t>(section) < car.textureSlots.size(),
          "Section of model 0 without a texture slot");
    car.textureSlots[section] = static_cast<std::uint32_t>(material);
    const std::string& picture = table[material];
    if (picture.empty()) return;
    // The palette comes from the section's slot, so sections sharing a palette overwrite each
    // other's colours in order of their usemtl lines.
    const int p = paletteOfSection[section];
    print("Palette {} from texture: {}\n", p, untilNul(picture));
    takePalette(pictures, car, 0, p, picture);
    for (int s = 1; s < paintSetCount; ++s) {
        const std::string sibling = carFolder::siblingPicture(picture, s);
        // The probe is quiet so that a missing sibling does not warn. When the sibling exists,
        // takePalette's second lookup hits the cache.
        if (!sibling.empty() && pictureAt(pictures, sibling, true)) {
            takePalette(pictures, car, s, p, sibling);
        } else {
            // Without a sibling picture, that paint set keeps paint set 0's colours for this
            // palette.
            copyPalette(pictures, car, s, p);
        }
    }
}

void CarFromObj::loadFixedPictures(Car& car, const std::string& folderPrefix, Pictures& pictures) {
    // Makes the wheel slots written below exist even for a car read without run's setup.
    if (car.textureSlots.size() < modelBlock::importedSlotCount)
        car.textureSlots.resize(modelBlock::importedSlotCount);
    for (int i = 0; i < 4; ++i) {
        appendTexture(pictures, car, folderPrefix + carFolder::wheelPicture(0, i));
        // Wheel slots hold texture indices, while model 0's other slots hold material numbers from
        // bindMaterial.
        car.textureSlots[modelBlock::firstWheelSlot + i] =
            static_cast<std::uint32_t>(car.textures.size() - 1);
    }
    const int wheel = paletteOfSection[modelBlock::firstWheelSlot];
    for (int s = 0; s < paintSetCount; ++s) {
        takePalette(pictures, car, s, wheel, folderPrefix + carFolder::wheelPicture(s, 0));
    }
    for (const int slot : carFolder::secondPaletteSlots) {
        // The palette after each listed slot's own palette. Its picture name is built from the
        // material number that slot holds, so this must run after every usemtl.
        const int p = paletteOfSection[slot] + 1;
        for (int s = 0; s < paintSetCount; ++s) {
            takePalette(pictures, car, s, p,
                        folderPrefix + carFolder::partPicture(s, car.textureSlots[slot], p));
        }
    }
    for (int i = 0; i < 8; ++i)
        car.modelPaletteIndex[i] = i;
    // Runs last, when every palette has its final colours and suppliers.
    warnOfDisagreeingPictures(car, pictures);
}

void CarFromObj::readCarSettings(std::string_view text, const std::string& fileName, Car& car) {
    platform::Lines lines{text};
    for (std::string_view line; lines.read(line);) {
        // At most three fields, so a value containing commas stays whole in the third. The name
        // field is not used.
        const auto fields = splitFirst(line, ",", 3);
        if (fields.size < 3) {
            fail(fmt::format("Line {} of {} needs index, name and value: {}", lines.number,
                             fileName, platform::quoted(line)));
        }
        const platform::TextLine where{fileName, lines.number, line};
        const std::int32_t index =
            platform::convertOnLine(where, [&] { return parseInt(fields[0]); });
        if (index < 0 || index >= settingsCount) {
            fail(fmt::format("Setting index {} on line {} of {} is outside 0 to {}", index,
                             lines.number, fileName, settingsCount - 1));
        }
        // A repeated index keeps the value of its last line.
        car.settings[index] = platform::convertOnLine(where, [&] {
            return static_cast<float>(platform::parseDouble(platform::trim(fields[2])));
        });
    }
}

}  // namespace ksr
