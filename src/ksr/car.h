// One car of the game, as raw ROM blocks and as decoded meshes, textures, palettes and settings.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/type_precision.hpp>

#include "base/bytes.h"
#include "ksr/carRecords.h"
#include "ksr/drawable.h"
#include "ksr/renderer.h"

namespace ksr {

enum class PartNames : std::int32_t {
    grill,
    bonnet_l,
    bonnet_r,
    windscreen_f,
    roof,
    windscreen_b,
    trunk,
    back,
    wheel_well_fl,
    wheel_well_fr,
    wheel_well_bl,
    wheel_well_br,
    door_l,
    door_r,
    windows_l,
    windows_r,
    spoiler,
    undercarriage,
    fake_wheels,
    headlight_l,
    headlight_r,
    taillight_l,
    taillight_r,
    wingmirror_l,
    wingmirror_r,
    roof_ornament,
    LoD1,
    LoD2,
    LoD3,
};

enum class Settings : std::int32_t {
    frontWheelsForwardsBackwardsOffset,
    rearWheelsForwardsBackwardsOffset,
    frontWheelsLeftRightOffset,
    rearWheelsLeftRightOffset,
    frontWheelsVerticalOffset,
    rearWheelsVerticalOffset,
    unknown6,
    unknown7,
    unknown8,
    unknown9,
    kilograms,
    unknown11,
    unknown12,
    unknown13,
    acceleration,
    unknown15,
    unknown16,
    unknown17,
    unknown18,
    unknown19,
    unknown20,
    unknown21,
    unknown22,
    gear1Ratio,
    gear2Ratio,
    gear3Ratio,
    gear4Ratio,
    gear5Ratio,
    gear6Ratio,
    gear7Ratio,
    unknown30,
    unknown31,
    unknown32,
    unknown33,
    unknown34,
    unknown35,
    unknown36,
    unknown37,
    unknown38,
    unknown39,
};

inline constexpr int partNameCount = 29;
inline constexpr int settingsCount = 40;
inline constexpr int modelCountMax = 10;
static_assert(settingsRecordBytes == 4 * settingsCount);

// Member name, or "cast(PartNames)" / "cast(Settings)" and the value outside the enumeration.
std::string text(PartNames value);
std::string text(Settings value);

// Palette number (within a paint set) of each texture slot.
inline constexpr std::array<std::uint8_t, 43> paletteOfSection = {
    0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 2, 4, 4, 6,
    6, 1, 1, 0, 3, 3, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
inline constexpr const char* wheelOriginsObjectName = "wheel_origins";
inline constexpr const char* lightOriginsObjectName = "light_origins";

// The quiet NaN whose big-endian bytes are 7F E0 00 00: the value of every unset float.
inline const float unsetFloat = std::bit_cast<float>(std::uint32_t{0x7FE00000});

inline constexpr std::size_t textureBytes = 1520;  // 80 x 38 texels of 4 bits
inline constexpr int textureWidth = 80;
inline constexpr int textureHeight = 38;

class Car : public Drawable {
public:
    // RGBA 5-5-5-1: red in bits 15-11, green 10-6, blue 5-1, alpha bit 0.
    struct Colour {
        std::uint16_t value = 0;
        std::uint8_t red() const { return static_cast<std::uint8_t>((value & 0xF800) >> 11); }
        std::uint8_t green() const { return static_cast<std::uint8_t>((value & 0x07C0) >> 6); }
        std::uint8_t blue() const { return static_cast<std::uint8_t>((value & 0x003E) >> 1); }
        bool operator==(const Colour&) const = default;
    };
    struct Polygon {
        std::array<std::uint16_t, 4> vertexIndex{};  // 0xFFFF in the fourth: a triangle
        std::array<glm::i8vec2, 4> uv{};             // texels of the section's texture
        std::array<std::uint16_t, 4> normalIndex{};
        bool operator==(const Polygon&) const = default;
    };
    struct ModelSection {
        std::vector<Polygon> polygons;
        bool operator==(const ModelSection&) const = default;
    };
    struct Model {
        std::vector<glm::i16vec3> vertices;
        std::vector<glm::i8vec3> normals;
        std::vector<ModelSection> sections;
        bool operator==(const Model&) const = default;
    };
    using Palette = std::array<Colour, 16>;
    using PaintSet = std::array<Palette, 8>;

    // car.cpp: construction and the Drawable side (setupDrawing, draw).
    Car();
    Car(Car&&) noexcept;
    Car& operator=(Car&&) noexcept;
    ~Car() override;

    // carToBinaries.cpp: the encoder and its steps.
    // Encoder: builds the model block, texture block, settings record, palette sets and chains
    // anew. First refuses (ksr::Error naming the limit and the mesh, texture or slot) more than
    // 42 model-table slots, 256 or more or fewer than 4 textures, a texture other than 1520 or 8
    // bytes or a last one of 8, a slot not below the texture count, a bad vertex index.
    void generateBinaries();
    // Keeps the first of equal vertices in each mesh and renumbers the polygons' vertex indices;
    // fails on a mesh of more than 65535 vertices or an index not below its vertex count.
    void removeDuplicateVertices();
    std::uint32_t totalTextureBytes() const;

    void setupDrawing(RendererFactory& factory) override;
    void draw(Camera& camera, const std::vector<char>& keys) override;

    std::unique_ptr<Renderer> renderer;
    Bytes modelBinary;
    Bytes modelBinaryCompressed;
    std::array<std::uint8_t, settingsRecordBytes> settingsBinary{};
    Bytes texturesBinary;
    Bytes texturesBinaryCompressed;
    // Copies of the ROM's palette sets, so that a car outlives image growth.
    std::array<Bytes, paintSetCount> paletteBinaries;
    float headerFloat8 = 0.5f;
    float headerFloat12 = 0.6f;
    std::array<glm::vec3, 4> wheelOrigins;
    std::array<glm::vec3, 4> lightOrigins;
    std::vector<std::uint32_t> textureSlots;
    std::vector<Bytes> textures;
    std::vector<std::vector<Colour>> modelPalettes;
    std::array<PaintSet, paintSetCount> palettes{};
    std::array<std::int32_t, 8> modelPaletteIndex{};
    std::array<Model, modelCountMax> models;
    std::array<float, settingsCount> settings;

private:
    // carToBinaries.cpp: the encoder's last two steps.
    // The 40 settings as big-endian floats into settingsBinary.
    void settingsToBinary();
    // Appends the three paint sets, paletteSetBytes each, to paletteBinaries.
    void palettesToBinary();
};

}  // namespace ksr
