// The number readers and the text splitting that every typed command and text file goes through.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Only ksr::Error is caught, so any other exception from a reader escapes the fuzz entry.
    auto attempt = [](auto&& read) {
        try {
            read();
        } catch (const ksr::Error&) {
        }
    };
    attempt([&] { platform::parseInt(text); });
    attempt([&] { platform::parseUint(text); });
    attempt([&] { platform::parseHex(text); });
    attempt([&] { platform::parseDouble(text); });
    // Each field is chomped and then trimmed, and the results are discarded. Only that the calls
    // return matters.
    for (const auto& field : platform::split(text, " "))
        platform::trim(platform::chomp(field));
    platform::Lines lines{text};
    for (std::string_view line; lines.read(line);) {
        // Each line is split at spaces with a limit of 5, and each resulting field again at '/'
        // with a limit of 3.
        const platform::Fields fields = platform::splitFirst(line, " ", 5);
        for (std::size_t i = 0; i < fields.size; ++i)
            platform::splitFirst(fields[i], "/", 3);
        platform::quoted(line);
    }
    // The value comes from the size, so different inputs format different doubles: size 10 gives
    // about 1.428571.
    platform::formatG(static_cast<double>(size) / 7.0);
    return 0;
}
