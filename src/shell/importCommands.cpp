// The command ico: a car folder back into the game, written out as the rebuilt ROM.
#include "ksr/binary.h"
#include "ksr/carFromObj.h"
#include "platform/text.h"
#include "shell/shell.h"

namespace app {

void importCarObj(Shell& shell, const Tokens& tokens) {
    ksr::check(tokens.size() >= 3, "Missing argument(s)");
    ksr::Car car = ksr::CarFromObj::convert(tokens[1]);
    // Read only now, after the import has run and printed its lines.
    const std::int32_t number = platform::parseInt(tokens[2]);
    ksr::checkCarIndex(number, "Car number");
    shell.loadedRom->insertCar(car, number);
}

}  // namespace app
