// The console: standard output and one line at a time from standard input.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Flushes standard output (so a prompt without a line feed shows), then reads one line from
// standard input without its terminator ("\n" or "\r\n"); nothing at the end of input.
std::optional<std::string> readConsoleLine();

}  // namespace platform
