// The commands that write raw game data into the output directory: e, ecb, etb.
#include <fmt/format.h>

#include "platform/files.h"
#include "shell/shell.h"

namespace app {

void extractZlibData(Shell& shell, const Tokens& tokens) {
    const std::int32_t offset = offsetArgument(tokens, 1);
    // The file name has no directory: the file lands in the output directory, and the
    // working directory is given back whatever happens.
    const std::string previous = platform::currentDirectory();
    platform::setCurrentDirectory(shell.outputDirectory);
    try {
        const ksr::Bytes data = shell.loadedRom->zlibChain(offset);
        platform::writeFile(fmt::format("Data_{:08x}", static_cast<std::uint32_t>(offset)), data);
        fmt::print("Data from {} extracted to {}\n", offset, shell.outputDirectory);
    } catch (...) {
        platform::setCurrentDirectory(previous);
        throw;
    }
    platform::setCurrentDirectory(previous);
}

void extractCarBinaryCommand(Shell& shell, const Tokens& tokens) {
    shell.loadedRom->extractCar(decimalArgument(tokens, 1), shell.outputDirectory);
}

void extractTrackCommand(Shell& shell, const Tokens& tokens) {
    shell.loadedRom->extractTrack(decimalArgument(tokens, 1), shell.outputDirectory);
}

}  // namespace app
