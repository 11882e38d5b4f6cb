// The console: standard output, one line at a time from standard input, and Ctrl-C.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Flushes standard output (so a prompt without a line feed shows), then reads one line from
// standard input without its terminator ("\n" or "\r\n"); nothing at the end of input.
std::optional<std::string> readConsoleLine();

// The exit status of a run that Ctrl-C (SIGINT) ended, as shells give it.
inline constexpr int interruptedStatus = 130;
// From here on Ctrl-C ends the program with interruptedStatus: at once while readConsoleLine
// waits for a line or when it is next called, so that a command under way is finished first.
// Called before SDL starts, whose own handler would turn Ctrl-C into a quit with status 0.
// Leaves Ctrl-C ignored when the program was started with it ignored.
void endOnInterrupt();
// Whether Ctrl-C came; the display loop, which reads no line, ends on it.
bool interrupted();

}  // namespace platform
