#include <fmt/format.h>

#include "ksr/car.h"
#include "ksr/carToObj.h"
#include "platform/text.h"
#include "shell/shell.h"

namespace app {

void extractCarObj(const Tokens& tokens) {
    ksr::check(tokens.size() > 1, "Missing argument(s)");
    const std::int32_t index = platform::parseInt(tokens[1]);
    // The car table has 35 entries; an index past them would read whatever follows the table.
    if (index < 0 || index >= ksr::carCount) {
        ksr::fail(fmt::format("Car index {} is outside the car table (0 to {})", index,
                              ksr::carCount - 1));
    }
    const std::string folder = outputDirectory + fmt::format("car{:02}/", index);
    const ksr::Car car = loadedRom->getCar(index);
    ksr::CarToObj::convert(car, folder);
    fmt::print("Car {} extracted to .obj file in {}\n", index, folder);
}

}  // namespace app
