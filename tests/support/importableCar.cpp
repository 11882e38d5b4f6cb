/*
 * Builds the round-trip fixture from gameSizedCar. It copies the polygons of descriptors 0 to 2
 * into 26 to 28, appends a descriptor holding descriptor 3's polygons and points model-table slot
 * 29 at it, then rewrites descriptor 29's polygons as quads.
 */
#include "support/importableCar.h"

namespace fixture {

GameCar importableGameCar() {
    GameCar car = gameSizedCar();
    for (int s = 26; s < 29; ++s)
        car.descriptors.at(s).polygons = car.descriptors.at(s - 26).polygons;
    car.descriptors.push_back({0, 0, car.descriptors.at(3).polygons});
    car.modelTable.insert(car.modelTable.begin() + 29,
                          static_cast<int>(car.descriptors.size() - 1));
    GameDescriptor& wheel = car.descriptors.at(29);
    for (std::size_t q = 0; q < wheel.polygons.size(); ++q) {
        const auto v = static_cast<std::uint16_t>(q);
        const auto u = static_cast<std::int8_t>(q % 70);
        // Quad q takes vertices q to q + 3 and u = q % 70, so u + 9 stays at most 78 and fits
        // int8.
        wheel.polygons[q] = {{v, static_cast<std::uint16_t>(v + 1),
                              static_cast<std::uint16_t>(v + 2), static_cast<std::uint16_t>(v + 3)},
                             {u, 76, static_cast<std::int8_t>(u + 9), 90, u, 113, 3, 100},
                             {}};
    }
    return car;
}

}  // namespace fixture
