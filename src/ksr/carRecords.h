// The records the ROM keeps for each car beside its two chains, which a decoded car holds copies
// of: its settings record in the settings table and its three palette sets.
#pragma once

#include <cstdint>

namespace ksr {

// The car's 40 settings as big-endian floats; the settings table holds one per car, back to back.
inline constexpr std::int32_t settingsRecordBytes = 160;
// Each car comes in this many colour schemes (paint sets), each a full set of palettes.
inline constexpr int paintSetCount = 3;
// A paint set: 8 palettes of 16 big-endian 16-bit colours. The game reads these bytes from the
// set's start, whatever its end word in the car table says.
inline constexpr std::int32_t paletteSetBytes = 256;

}  // namespace ksr
