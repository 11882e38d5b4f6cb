// The input of romFuzz: a flags byte, then records that each give one block of a synthetic ROM.
// A record is a kind byte, a 16-bit big-endian length and that many bytes; an input that ends
// inside a record gives the record what is left. The seed maker writes the same format.
#pragma once

#include <cstdint>
#include <vector>

#include "support/romBuilder.h"

namespace fuzzrom {

enum Kind : std::uint8_t {
    model = 0,      // the car's inflated model block
    textures = 1,   // the car's inflated texture block
    palettes = 2,   // the car's three palette sets, 256 bytes each
    settings = 3,   // the car's 160-byte settings record
    primary = 4,    // the track's inflated primary block
    collision = 5,  // an inflated collision section block (descriptor k names the k-th)
    mesh = 6,       // an inflated mesh section block (descriptor k names the k-th)
    patch = 7,      // a 32-bit image offset (taken modulo the image size), then bytes to store
    cut = 8,        // a 32-bit length: the image is cut to it when it is longer
};
// Set in the kind byte of a block record: the bytes are the chain itself, not compressed.
inline constexpr std::uint8_t rawChain = 0x80;

// Flags byte: bit 0 PAL; bits 1-2 byte order (big-endian, byte-swapped, little-endian, unknown
// first byte); the other bits are not used.
struct Input {
    std::uint8_t flags = 0;
    struct Record {
        std::uint8_t kind;
        fixture::Bytes bytes;
    };
    std::vector<Record> records;
};

Input parse(const std::uint8_t* data, std::size_t size);
fixture::Bytes write(const Input& input);

}  // namespace fuzzrom
