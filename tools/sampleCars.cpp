#include "sampleRom.h"

namespace sample {

std::vector<fixture::RomCar> cars() { return {}; }

}  // namespace sample
