// The car decoder: builds a Car from its inflated model and texture blocks, settings record and
// palette sets. Every offset and count read from a block is checked against that block; a
// failure is a ksr::Error naming the block and the offset.
#pragma once

#include "ksr/car.h"

namespace ksr {

class CarFromBinaries {
public:
    CarFromBinaries() = delete;

    // A new car owning the two blocks, with copies of the settings record's first
    // settingsRecordBytes and of the first paletteSetBytes of each palette set; then decoded
    // field by field.
    static Car convert(Bytes modelBlock, Bytes texturesBlock, ByteView settingsRecord,
                       ByteView paletteSet0, ByteView paletteSet1, ByteView paletteSet2);
    // Car.textureSlots and Car.textures (copies, plain row order); de-interleaves the 1520-byte
    // textures of the texture block in place.
    static void readTextures(Car& car, ByteView modelBlock, std::span<std::uint8_t> texturesBlock);
    // Car.modelPalettes (the walk from offset 920) and Car.modelPaletteIndex.
    static void readModelPalettes(Car& car, ByteView modelBlock);

private:
    // Car.settings from the 40 big-endian floats of the record.
    static void readSettings(Car& car, ByteView settingsRecord);
    // The 8 palettes of 16 colours of one paint set.
    static void readPaletteSet(Car::PaintSet& paintSet, ByteView paletteSet);
    // Car.models from the model table; fails on an 11th mesh.
    static void readModelParts(Car& car, ByteView modelBlock);
};

}  // namespace ksr
