/*
 * Maps the PartNames and Settings enumerations to their member names, and builds the Drawable side
 * of Car. The two name tables are indexed by enum value, so text() checks the range first and
 * formats any other value as a cast expression. A new Car starts with its origins and settings at
 * the unset NaN. Drawing goes through a renderer that exists only after setupDrawing, and draw
 * does nothing before it.
 */
#include "ksr/car.h"

#include <fmt/format.h>

namespace ksr {

namespace {

// Must list the names in PartNames order, one per member, because entry i is the name of value i;
// an array of partNameCount with fewer initialisers would leave null pointers at its end.
constexpr const char* partNameTexts[partNameCount] = {
    "grill",         "bonnet_l",      "bonnet_r",      "windscreen_f",  "roof",
    "windscreen_b",  "trunk",         "back",          "wheel_well_fl", "wheel_well_fr",
    "wheel_well_bl", "wheel_well_br", "door_l",        "door_r",        "windows_l",
    "windows_r",     "spoiler",       "undercarriage", "fake_wheels",   "headlight_l",
    "headlight_r",   "taillight_l",   "taillight_r",   "wingmirror_l",  "wingmirror_r",
    "roof_ornament", "LoD1",          "LoD2",          "LoD3"};

// Same rule as partNameTexts, in Settings order, with 40 entries to match settingsCount.
constexpr const char* settingsTexts[settingsCount] = {"frontWheelsForwardsBackwardsOffset",
                                                      "rearWheelsForwardsBackwardsOffset",
                                                      "frontWheelsLeftRightOffset",
                                                      "rearWheelsLeftRightOffset",
                                                      "frontWheelsVerticalOffset",
                                                      "rearWheelsVerticalOffset",
                                                      "unknown6",
                                                      "unknown7",
                                                      "unknown8",
                                                      "unknown9",
                                                      "kilograms",
                                                      "unknown11",
                                                      "unknown12",
                                                      "unknown13",
                                                      "acceleration",
                                                      "unknown15",
                                                      "unknown16",
                                                      "unknown17",
                                                      "unknown18",
                                                      "unknown19",
                                                      "unknown20",
                                                      "unknown21",
                                                      "unknown22",
                                                      "gear1Ratio",
                                                      "gear2Ratio",
                                                      "gear3Ratio",
                                                      "gear4Ratio",
                                                      "gear5Ratio",
                                                      "gear6Ratio",
                                                      "gear7Ratio",
                                                      "unknown30",
                                                      "unknown31",
                                                      "unknown32",
                                                      "unknown33",
                                                      "unknown34",
                                                      "unknown35",
                                                      "unknown36",
                                                      "unknown37",
                                                      "unknown38",
                                                      "unknown39"};

}  // namespace

std::string text(PartNames value) {
    auto i = static_cast<std::int32_t>(value);
    // Out-of-range values such as 29 or -1 give "cast(PartNames)29" or "cast(PartNames)-1" instead
    // of reading past the table.
    if (i >= 0 && i < partNameCount) return partNameTexts[i];
    return fmt::format("cast(PartNames){}", i);
}

std::string text(Settings value) {
    auto i = static_cast<std::int32_t>(value);
    // Same check against settingsCount; 40 gives "cast(Settings)40".
    if (i >= 0 && i < settingsCount) return settingsTexts[i];
    return fmt::format("cast(Settings){}", i);
}

Car::Car() {
    // NaN never compares equal, even to itself, so a test for an unset value has to use isnan or
    // compare bits, not ==.
    const glm::vec3 unset{unsetFloat, unsetFloat, unsetFloat};
    wheelOrigins.fill(unset);
    lightOrigins.fill(unset);
    settings.fill(unsetFloat);
}

// Declaring the move members suppresses the implicit copy, so Car is move-only, as its unique_ptr
// renderer needs anyway; a move hands the renderer to the new car.
Car::Car(Car&&) noexcept = default;
Car& Car::operator=(Car&&) noexcept = default;
Car::~Car() = default;

void Car::setupDrawing(RendererFactory& factory) {
    // Replaces and destroys any renderer made earlier.
    renderer = factory.makeCarRenderer(*this);
}

void Car::draw(Camera& camera, const std::vector<char>& keys) {
    // Without setupDrawing, renderer is null and the call draws nothing.
    if (renderer) renderer->draw(camera, keys);
}

}  // namespace ksr
