// Builds synthetic ROM images byte by byte from the game's formats, for tests and the sample ROM.
#pragma once

#include <cstdint>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value);
void putU16(Bytes& bytes, std::size_t offset, std::uint16_t value);

}  // namespace fixture
