// A game-sized car in the shape the import rebuilds, for round trips through a car folder.
#pragma once

#include "support/carBlocks.h"

namespace fixture {

// gameSizedCar with its LoD sections drawn on body vertices and normals (the import snaps them
// there), a section for every part slot up to 29 (the import restores only the slots of
// sections) and a wheel of quads in the lower texture rows, v 76 to 113 (which the import leaves
// as they are).
GameCar importableGameCar();

}  // namespace fixture
