// A console line through the prompt's splitting and every argument reader, for each token.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "shell/commandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    const app::Tokens tokens = app::splitCommandLine(line);
    for (std::size_t i = 0; i <= tokens.size(); ++i) {
        try {
            app::decimalArgument(tokens, i);
        } catch (const ksr::Error&) {
        }
        try {
            app::offsetArgument(tokens, i);
        } catch (const ksr::Error&) {
        }
    }
    return 0;
}
