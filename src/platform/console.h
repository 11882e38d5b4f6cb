// The console: standard output, one line at a time from standard input, and the signals that
// end a console program (Ctrl-C, a kill, a closed terminal).
#pragma once

#include <optional>
#include <string>

namespace platform {

// Flushes standard output (so a prompt without a line feed shows), then reads one line from
// standard input without its terminator ("\n" or "\r\n"); nothing at the end of input.
std::optional<std::string> readConsoleLine();

// From here on Ctrl-C (SIGINT), SIGTERM and SIGHUP end the program with interruptedStatus: at
// once while readConsoleLine waits for a line or when it is next called, so that a command
// under way is finished first and none of its temporary files is left behind. Called before
// SDL starts, whose own handler would turn SIGINT and SIGTERM into a quit with status 0. A
// signal the program was started with ignored (as nohup ignores SIGHUP) stays ignored.
void endOnInterrupt();
// Whether one of those signals came; the display loop, which reads no line, ends on it.
bool interrupted();
// The exit status of a run such a signal ended, as shells give it: 128 plus the first signal
// that came (130 for Ctrl-C, 143 for SIGTERM, 129 for SIGHUP).
int interruptedStatus();

}  // namespace platform
