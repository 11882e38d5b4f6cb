// The commands that write raw game data into the output directory: e, ecb, etb.
#include <fmt/format.h>

#include "platform/files.h"
#include "shell/shell.h"

namespace app {

void extractZlibData(const Tokens& tokens) {
    const std::int32_t offset = offsetArgument(tokens, 1);
    // The file name has no directory: the file lands in the output directory, and the
    // working directory is given back whatever happens.
    const std::string previous = platform::currentDirectory();
    platform::setCurrentDirectory(outputDirectory);
    try {
        const ksr::Bytes data = loadedRom->zlibChain(offset);
        platform::writeFile(fmt::format("Data_{:08x}", static_cast<std::uint32_t>(offset)), data);
        fmt::print("Data from {} extracted to {}\n", offset, outputDirectory);
    } catch (...) {
        platform::setCurrentDirectory(previous);
        throw;
    }
    platform::setCurrentDirectory(previous);
}

void extractCarBinaryCommand(const Tokens& tokens) {
    loadedRom->extractCar(decimalArgument(tokens, 1), outputDirectory);
}

void extractTrackCommand(const Tokens& tokens) {
    loadedRom->extractTrack(decimalArgument(tokens, 1), outputDirectory);
}

}  // namespace app
