// The command that exports a car as a car folder: eco.
#include <fmt/format.h>

#include "ksr/binary.h"
#include "ksr/car.h"
#include "ksr/carToObj.h"
#include "shell/shell.h"

namespace app {

void extractCarObj(Shell& shell, const Tokens& tokens) {
    const std::int32_t index = decimalArgument(tokens, 1);
    ksr::checkCarIndex(index);
    const std::string folder = shell.outputDirectory + fmt::format("car{:02}/", index);
    const ksr::Car car = shell.loadedRom->getCar(index);
    ksr::CarToObj::convert(car, folder);
    fmt::print("Car {} extracted to .obj file in {}\n", index, folder);
}

}  // namespace app
