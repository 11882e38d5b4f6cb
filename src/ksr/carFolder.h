// The conventions of a car folder, which the export writes and the import reads back: how the
// numbers of car.obj scale to the ROM's integers, what the pictures are called, and the texture
// slots that a group or a picture does not find by its section number.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "ksr/car.h"

namespace ksr::carFolder {

// car.obj holds the ROM's integers divided by these: a vertex component by 256, a normal
// component by 127 (a unit normal fills a signed byte), a texture coordinate by the texture's
// size in texels.
inline constexpr int vertexScale = 256;
inline constexpr int normalScale = 127;
inline constexpr int uScale = textureWidth;
inline constexpr int vScale = textureHeight;

constexpr int slotOf(PartNames part) {
    return static_cast<int>(part);
}

// Model 1 has no slots of its own: its groups use the texture of this slot of model 0. The
// groups of the models after it name this material.
inline constexpr int model1Slot = slotOf(PartNames::fake_wheels);
inline constexpr std::uint32_t laterModelsMaterial = 14;

// The left headlight and taillight textures are drawn in two palettes, their own and the next,
// so each gets a second picture.
inline constexpr std::array<int, 2> secondPaletteSlots = {slotOf(PartNames::headlight_l),
                                                          slotOf(PartNames::taillight_l)};
constexpr bool hasSecondPalette(std::size_t slot) {
    return std::ranges::find(secondPaletteSlots, static_cast<int>(slot)) !=
           secondPaletteSlots.end();
}

// The picture of a part slot's texture in one palette of a paint set.
inline std::string partPicture(int paintSet, std::uint32_t texture, int palette) {
    return fmt::format("set{}_tex{:02}_pal{:02}.png", paintSet, texture, palette);
}

// The picture of a paint set's wheel-th wheel slot.
inline std::string wheelPicture(int paintSet, int wheel) {
    return fmt::format("set{}_wheel_{}.png", paintSet, wheel);
}

// A part picture of a texture below 100 has a name of this many characters, starting with its
// paint set ("set0"): counted back from a path's end, whatever folder comes before the name.
inline constexpr std::size_t partPictureLength = 20;
inline constexpr std::size_t paintSetNameLength = 4;

// The counterpart of a picture path in another paint set; empty for a path shorter than a part
// picture's name.
inline std::string siblingPicture(const std::string& path, int paintSet) {
    if (path.size() < partPictureLength) return {};
    std::string sibling = path;
    sibling.replace(path.size() - partPictureLength, paintSetNameLength,
                    fmt::format("set{}", paintSet));
    return sibling;
}

}  // namespace ksr::carFolder
