/*
 * Writes big-endian values into growable byte images and builds zlib chains. RomBuilder then lays
 * cars and tracks into a ROM image: names go into the name area from 0x0A0000, and chains, palette
 * sets and blobs go into the data area from 0x0C0000. Table entries record the resulting addresses
 * and offsets, one entry per added item in the order added. byteSwapped and littleEndian give the
 * other dump byte orders.
 */
#include "support/romBuilder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace fixture {

namespace {
constexpr std::uint32_t nameArea = 0x0A0000;
constexpr std::uint32_t dataArea = 0x0C0000;
}  // namespace

void putU32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    // An offset past the end grows the buffer with zeros, which can leave a zero gap.
    if (bytes.size() < offset + 4) bytes.resize(offset + 4);
    bytes[offset] = static_cast<std::uint8_t>(value >> 24);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 16);
    bytes[offset + 2] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 3] = static_cast<std::uint8_t>(value);
}

void putU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    if (bytes.size() < offset + 2) bytes.resize(offset + 2);
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value);
}

void putFloat(Bytes& bytes, std::size_t offset, float value) {
    std::uint32_t bits;
    // Copies the float's bit pattern so it is stored big-endian like any 32-bit value.
    std::memcpy(&bits, &value, 4);
    putU32(bytes, offset, bits);
}

void appendU32(Bytes& bytes, std::uint32_t value) {
    // Writing at the current size grows the buffer by exactly four bytes.
    putU32(bytes, bytes.size(), value);
}
void appendU16(Bytes& bytes, std::uint16_t value) {
    putU16(bytes, bytes.size(), value);
}
void appendFloat(Bytes& bytes, float value) {
    putFloat(bytes, bytes.size(), value);
}

std::uint32_t getU32(const Bytes& bytes, std::size_t offset) {
    // at() throws std::out_of_range when fewer than four bytes remain.
    return (std::uint32_t{bytes.at(offset)} << 24) | (std::uint32_t{bytes.at(offset + 1)} << 16) |
           (std::uint32_t{bytes.at(offset + 2)} << 8) | std::uint32_t{bytes.at(offset + 3)};
}

Bytes zlibStream(const Bytes& data, int level) {
    // compressBound is the worst-case size, and compress2 replaces size with the length written.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), level) != Z_OK) {
        throw std::runtime_error("fixture deflate failed");
    }
    out.resize(size);
    return out;
}

Bytes zlibStreamOfZeros(std::size_t size) {
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("fixture deflate failed");
    // One 1 MiB block of zeros is fed repeatedly, so memory stays bounded whatever size is.
    const Bytes zeros(1 << 20);
    Bytes out, buffer(1 << 16);
    std::size_t left = size;
    int rc = Z_OK;
    // A do loop, so that size 0 still runs one deflate with Z_FINISH and yields a complete empty
    // stream.
    do {
        const std::size_t piece = std::min(left, zeros.size());
        left -= piece;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(piece);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        // Deflate runs again while it fills the whole buffer, since a full buffer may mean more
        // output is pending.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            rc = deflate(&z, flush);
            out.insert(out.end(), buffer.data(), z.next_out);
        } while (z.avail_out == 0);
    } while (left > 0);
    deflateEnd(&z);
    // Only Z_STREAM_END after the final Z_FINISH means the stream is complete.
    if (rc != Z_STREAM_END) throw std::runtime_error("fixture deflate failed");
    return out;
}

Bytes chainOfStreams(const std::vector<Bytes>& streams, std::uint32_t inflatedLength) {
    // The header holds the total chain length at offset 0, filled in last, and the inflated length
    // at offset 4.
    Bytes out(8);
    putU32(out, 4, inflatedLength);
    for (const auto& s : streams) {
        appendU32(out, static_cast<std::uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        // Each record is padded to an even length; for example, a 13-byte stream takes 4 + 13 + 1
        // = 18 bytes.
        if (s.size() % 2) out.push_back(0);
    }
    // The total counts the header, the record lengths, the streams and their padding.
    putU32(out, 0, static_cast<std::uint32_t>(out.size()));
    return out;
}

Bytes chain(const Bytes& data, std::size_t pieceSize, int level) {
    std::vector<Bytes> streams;
    // For example, 40000 bytes with pieceSize 16000 give streams of 16000, 16000 and 8000 bytes.
    // Empty data gives only the 8-byte header.
    for (std::size_t at = 0; at < data.size(); at += pieceSize) {
        auto end = std::min(data.size(), at + pieceSize);
        streams.push_back(zlibStream(Bytes(data.begin() + at, data.begin() + end), level));
    }
    return chainOfStreams(streams, static_cast<std::uint32_t>(data.size()));
}

Tables tablesOf(Region region) {
    return region == Region::NTSC ? Tables{0x81C30, 0x918D0, 0x91550}
                                  : Tables{0x83620, 0x932C0, 0x92F40};
}

RomBuilder::RomBuilder(Region region, std::size_t minimumSize)
    : image(minimumSize), tables_(tablesOf(region)), nextName_(nameArea), nextData_(dataArea) {
    // The first word and the region letter at 0x3E mark the image, and setImageName then fills
    // bytes 0x20 to 0x33.
    putU32(image, 0, 0x80371240);
    image[0x3E] = region == Region::NTSC ? 'E' : 'P';
    setImageName("KESTRUNE");
}

void RomBuilder::setImageName(const std::string& name) {
    // Names longer than 20 characters are cut and shorter ones padded with spaces; no terminator
    // is written.
    std::string padded = name.substr(0, 20);
    padded.resize(20, ' ');
    std::copy(padded.begin(), padded.end(), image.begin() + 0x20);
}

std::uint32_t RomBuilder::placeName(const std::string& name) {
    std::uint32_t offset = nextName_;
    // Leaves room for the name and its zero terminator.
    if (image.size() < offset + name.size() + 1) image.resize(offset + name.size() + 1);
    std::copy(name.begin(), name.end(), image.begin() + offset);
    image[offset + name.size()] = 0;
    // The next name starts at a multiple of 4 past the terminator. A 5-byte name at 0x0A0000 ends
    // at 0x0A0004 with its terminator at 0x0A0005, so the next name begins at 0x0A0008.
    nextName_ = (offset + static_cast<std::uint32_t>(name.size()) + 4) & ~3u;
    // Subtracts 0xC00 and sets the top bit; for example, offset 0x0A0000 gives 0x8009F400.
    return (offset - 0xC00) | 0x80000000u;
}

std::uint32_t RomBuilder::place(const Bytes& data) {
    std::uint32_t offset = nextData_;
    if (image.size() < offset + data.size()) image.resize(offset + data.size());
    std::copy(data.begin(), data.end(), image.begin() + offset);
    // Rounds the next offset up to a multiple of 4; an empty item leaves it unchanged.
    nextData_ = (offset + static_cast<std::uint32_t>(data.size()) + 3) & ~3u;
    return offset;
}

void RomBuilder::addCar(const RomCar& car) {
    // cars_ picks the entry, so each call fills the next table entry and settings record.
    const std::uint32_t entry = carEntry(cars_);
    putU32(image, entry, placeName(car.name));
    const std::uint32_t model = place(car.modelChain);
    // Each chain is recorded as a start and end pair, where end is start plus the chain's length.
    putU32(image, entry + 0x14, model);
    putU32(image, entry + 0x18, model + static_cast<std::uint32_t>(car.modelChain.size()));
    const std::uint32_t textures = place(car.texturesChain);
    putU32(image, entry + 0x1C, textures);
    putU32(image, entry + 0x20, textures + static_cast<std::uint32_t>(car.texturesChain.size()));
    // The three palette sets take start/end pairs from 0x24 to 0x3B, eight bytes apart.
    for (int s = 0; s < 3; ++s) {
        const std::uint32_t palette = place(car.paletteSets[s]);
        putU32(image, entry + 0x24 + 8 * s, palette);
        putU32(image, entry + 0x28 + 8 * s,
               palette + static_cast<std::uint32_t>(car.paletteSets[s].size()));
    }
    putU32(image, entry + 0x48, static_cast<std::uint32_t>(car.accelerationStat));
    putU32(image, entry + 0x50, static_cast<std::uint32_t>(car.weightStat));
    Bytes settings = car.settings;
    // Settings are cut or zero-padded to exactly 160 bytes, the stride of carSettings.
    settings.resize(160);
    std::copy(settings.begin(), settings.end(), image.begin() + carSettings(cars_));
    ++cars_;
}

void RomBuilder::addTrack(const RomTrack& track) {
    const std::uint32_t entry = trackEntry(tracks_);
    putU32(image, entry, placeName(track.name));
    // A track entry gets only the name address and the blob's start offset.
    putU32(image, entry + 0x14, place(track.blob));
    ++tracks_;
}

Bytes RomBuilder::build() const {
    // Returns a copy, so the builder can keep adding after it.
    return image;
}

Bytes byteSwapped(const Bytes& image) {
    Bytes out = image;
    // Swaps each pair of bytes; an odd last byte stays where it is.
    for (std::size_t i = 0; i + 1 < out.size(); i += 2)
        std::swap(out[i], out[i + 1]);
    return out;
}

Bytes littleEndian(const Bytes& image) {
    Bytes out = image;
    // Reverses each 4-byte word; up to three trailing bytes stay as they are.
    for (std::size_t i = 0; i + 3 < out.size(); i += 4)
        std::reverse(out.begin() + i, out.begin() + i + 4);
    return out;
}

}  // namespace fixture
