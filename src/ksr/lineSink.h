// Where the game-data core's printed lines go: the ROM's loading report, the extraction reports,
// the import's palette lines and warnings. One sink, handed in by the shell at start-up, so that
// the core writes to no stream of its own; until then, and in tests that hand in none, standard
// output. Each line reaches the sink at the moment it is printed, in the order printed.
#pragma once

#include <functional>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace ksr {

using LineSink = std::function<void(std::string_view text)>;

// Every later line goes to sink; an empty sink gives standard output back.
void setLineSink(LineSink sink);

// text, which carries its own line ends, to the sink.
void printText(std::string_view text);

// What printf's %s shows of text: up to its first NUL byte. The import's lines have always quoted
// names from its files that way.
inline std::string_view untilNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

template <typename... Args>
void print(fmt::format_string<Args...> format, Args&&... args) {
    printText(fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace ksr
