// Cars in the expansion area from 0xFE0000 on, laid out as an import leaves them or in the orders
// and overlaps of damaged ROMs.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "support/romBuilder.h"

namespace fixture {

inline constexpr std::uint32_t expansionArea = 0xFE0000;

// Sizes of the chains storedChain makes: a model chain of 0x100 bytes, a texture chain of 0x80.
inline constexpr std::uint32_t storedModelChain = 0x100, storedTexturesChain = 0x80;
inline constexpr std::uint32_t relocatedRoom = storedModelChain + storedTexturesChain;

// A chain of one stored (level 0) zlib stream, whose length therefore does not depend on the
// zlib version: 0x100 bytes for a model block, 0x80 for a texture block, its data drawn from seed.
Bytes storedChain(bool model, std::uint8_t seed);

struct RelocatedCar {
    std::uint32_t modelStart;
    Bytes model, textures;  // the chains as placed
    std::uint32_t texturesStart() const { return modelStart + storedModelChain; }
};

// Places the given cars one after another from 0xFE0000 in the given order, each taking
// relocatedRoom bytes, and points their table entries at the chains. The image ends with the last
// car.
std::map<int, RelocatedCar> relocate(RomBuilder& builder, const std::vector<int>& order);

// The first offset below the expansion area where the images differ, leaving out what an
// insertion into car `replaced` may change there: the bounds of every car table entry, the whole
// entry of the replaced car, its settings record and palettes, and the boot checksum. -1 when
// there is none.
std::int64_t firstChangeBelowExpansion(const Bytes& before, const Bytes& after, Region region,
                                       int replaced);

}  // namespace fixture
