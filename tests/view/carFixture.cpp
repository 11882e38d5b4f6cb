/*
 * Lays out the model and texture blocks that the renderer tests load, byte by byte. After a
 * zero-filled header of 1176 bytes, buildBlocks writes texture space, one display list per
 * texture, the slot and display-list tables, the shared vertex array, then each entry's polygons
 * followed by its descriptor. It records the offsets in FixtureBlocks so tests can damage them,
 * and makeCar wraps the blocks in a ksr::Car.
 */
#include "carFixture.h"

#include "support/romBuilder.h"

namespace viewtest {

namespace {

// Appends zeros until the size is a multiple; an already aligned block is left unchanged.
void padTo(Bytes& bytes, std::size_t multiple) {
    while (bytes.size() % multiple != 0)
        bytes.push_back(0);
}

std::uint32_t loadWord(std::size_t length) {
    return length == 1520 ? 0x072F7000 : 0x07003000;
}

}  // namespace

std::uint16_t FixtureCar::vertex(int x, int y, int z) {
    vertices.push_back(
        {static_cast<std::int16_t>(z), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)});
    // Each call adds a fresh vertex, so quads never share vertices; indices are cast to 16 bits,
    // where 0xFFFF marks a triangle.
    return static_cast<std::uint16_t>(vertices.size() - 1);
}

FixturePolygon FixtureCar::quad(int x0, int y0, int x1, int y1, int u0, int v0, int u1, int v1) {
    FixturePolygon polygon;
    polygon.vertexIndex = {vertex(x0, y0), vertex(x1, y0), vertex(x1, y1), vertex(x0, y1)};
    auto uv = [](int u, int v) {
        return std::array<std::int8_t, 2>{static_cast<std::int8_t>(u), static_cast<std::int8_t>(v)};
    };
    // Corner 0 is the bottom left (x0, y0) and v runs downwards, so it takes v1, while corner 2 at
    // the top right takes (u1, v0).
    polygon.uv = {uv(u0, v1), uv(u1, v1), uv(u1, v0), uv(u0, v0)};
    return polygon;
}

void FixtureCar::setColour(int palette, int index, std::uint16_t colour) {
    // Each palette spans 32 bytes of two-byte colours, so colour 3 of palette 2 sits at 64 + 6 =
    // 70.
    fixture::putU16(paintSet0, static_cast<std::size_t>(32 * palette + 2 * index), colour);
}

FixtureBlocks buildBlocks(const FixtureCar& car) {
    FixtureBlocks out;
    Bytes& m = out.model;
    const auto textureCount = car.textures.size();
    const auto slotCount = car.slotTexture.size();

    m.assign(1176, 0);  // header, model table with its end word, palette area
    fixture::putU32(m, 0, 916);
    // Eight words from 124 point at consecutive 32-byte spans from 920 in the palette area.
    for (int k = 0; k < 8; ++k)
        fixture::putU32(m, 124 + 4 * k, 920 + 32 * k);
    std::uint32_t address = 1176;
    for (const auto& texture : car.textures) {
        out.textureAddress.push_back(address);
        address += static_cast<std::uint32_t>(texture.size());
        for (auto byte : texture)
            out.textures.push_back(byte);
    }
    // Texture j sits at 1176 plus the sizes of the textures before it, e.g. 1176 and 2696 for two
    // of 1520 bytes; its bytes stay zero here and go only into out.textures.
    m.resize(address, 0);  // texture area, filled by the renderer
    padTo(m, 8);

    std::vector<std::uint32_t> displayLists;
    for (std::size_t j = 0; j < textureCount; ++j) {
        // Each display list is eight words; its second word is the texture's place, which the
        // damage tests rewrite at list + 4.
        displayLists.push_back(static_cast<std::uint32_t>(m.size()));
        fixture::appendU32(m, 0xFD100000);
        fixture::appendU32(m, out.textureAddress[j]);
        fixture::appendU32(m, 0xE6000000);
        fixture::appendU32(m, 0);
        fixture::appendU32(m, 0xF3000000);
        fixture::appendU32(m, loadWord(car.textures[j].size()));
        fixture::appendU32(m, 0xDF000000);
        fixture::appendU32(m, 0);
    }
    out.slotTable = static_cast<std::uint32_t>(m.size());
    // Slot entries hold display-list offsets; at() throws for a texture index that does not exist.
    for (auto texture : car.slotTexture)
        fixture::appendU32(m, displayLists.at(texture));
    out.displayListTable = static_cast<std::uint32_t>(m.size());
    for (auto list : displayLists)
        fixture::appendU32(m, list);
    padTo(m, 8);
    fixture::putU32(m, 160, out.slotTable);
    fixture::putU32(m, 168, static_cast<std::uint32_t>(slotCount));
    fixture::putU32(m, 180, out.displayListTable);
    fixture::putU32(m, 184, static_cast<std::uint32_t>(textureCount & 0xFF));

    out.vertexArray = static_cast<std::uint32_t>(m.size());
    for (const auto& v : car.vertices) {
        for (auto component : v)
            fixture::appendU16(m, static_cast<std::uint16_t>(component));
    }
    padTo(m, 16);
    for (std::size_t e = 0; e < car.entries.size(); ++e) {
        const auto& polygons = car.entries[e];
        auto polygonArray = static_cast<std::uint32_t>(m.size());
        for (const auto& polygon : polygons) {
            // Each polygon record is 32 bytes: two words, four vertex indices, four u, v byte
            // pairs and eight zero bytes; the second word carries the entry number in its top
            // byte.
            fixture::appendU32(m, 0x21);
            fixture::appendU32(m, static_cast<std::uint32_t>(e & 0xFF) << 24);
            for (auto index : polygon.vertexIndex)
                fixture::appendU16(m, index);
            for (const auto& uv : polygon.uv) {
                m.push_back(static_cast<std::uint8_t>(uv[0]));
                m.push_back(static_cast<std::uint8_t>(uv[1]));
            }
            for (int k = 0; k < 8; ++k)
                m.push_back(0);
        }
        auto descriptor = static_cast<std::uint32_t>(m.size());
        out.descriptor.push_back(descriptor);
        // Slot e of the model table lies at 244 + 16 e; with fewer than 42 entries, the word at
        // 916 after slot 41 stays zero.
        fixture::putU32(m, 244 + 16 * e, descriptor);
        fixture::appendU32(m, out.vertexArray);
        fixture::appendU32(m, static_cast<std::uint32_t>(car.vertices.size() + 5));
        fixture::appendU32(m, polygonArray);
        fixture::appendU32(m, static_cast<std::uint32_t>(polygons.size()));
        for (int k = 0; k < 8; ++k)
            fixture::appendU32(m, 0);
    }
    return out;
}

ksr::Car makeCar(const FixtureBlocks& blocks, const Bytes& paintSet0) {
    ksr::Car car;
    car.modelBinary = blocks.model;
    car.texturesBinary = blocks.textures;
    car.paletteBinaries = {paintSet0, paintSet0, paintSet0};
    return car;
}

}  // namespace viewtest
