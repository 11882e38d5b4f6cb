#include "sampleRom.h"

namespace sample {

std::vector<fixture::RomTrack> tracks() { return {}; }

}  // namespace sample
