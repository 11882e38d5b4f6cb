// Pieces of the generated sample ROM: procedural cars and tracks that look like the game's.
#pragma once

#include <vector>

#include "support/romBuilder.h"

namespace sample {

// The 35 cars of the sample ROM, in car table order.
std::vector<fixture::RomCar> cars();
// The tracks of the sample ROM, in track table order.
std::vector<fixture::RomTrack> tracks();
// The whole sample ROM image, big-endian, as makeSampleRom writes it.
fixture::Bytes image();

}  // namespace sample
