// The commands that print fixed texts or the ROM's name lists: h, v, lc, lt.
#include <fmt/format.h>

#include "shell/shell.h"

namespace app {

namespace {

// Prints a heading, a dashed rule and a blank line. Then each name follows its zero-based position
// in the list, separated by a tab.
void printNames(const char* heading, const std::vector<std::string>& names) {
    fmt::print("{}\n", heading);
    fmt::print("-----\t--------\n\n");
    for (std::size_t i = 0; i < names.size(); ++i)
        fmt::print("{}\t{}\n", i, names[i]);
}

}  // namespace

void printHelp(Shell& shell, const Tokens&) {
    fmt::print("\nAvailable commands:\n");
    // Commands are listed in the order the shell holds them.
    for (const auto& command : shell.commands) {
        fmt::print("\t{}\t{}\t\t{}\n", command.shortName, command.longName, command.description);
    }
    fmt::print("\n");
}

void printVersion(Shell&, const Tokens&) {
    // This is a fixed text, not read from the ROM.
    fmt::print("1.0.0 Feb 21 2017\n");
}

void listCars(Shell& shell, const Tokens&) {
    printNames("\nIndex\tCar Name", shell.loadedRom->carNames());
}

void listTracks(Shell& shell, const Tokens&) {
    printNames("\nIndex\tTrack Name", shell.loadedRom->trackNames());
}

}  // namespace app
