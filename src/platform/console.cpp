#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace platform {

namespace {

volatile std::sig_atomic_t waitingForLine = 0;
volatile std::sig_atomic_t interruptCame = 0;

// At the prompt nothing is under way: the program can end right here. Standard output was
// flushed before the wait began.
extern "C" void onInterrupt(int) {
    interruptCame = 1;
    if (waitingForLine) _exit(interruptedStatus);
}

}  // namespace

std::optional<std::string> readConsoleLine() {
    std::fflush(stdout);
    // Set before the flag is looked at, so a Ctrl-C in between is seen by one or the other.
    waitingForLine = 1;
    if (interruptCame) _exit(interruptedStatus);
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    waitingForLine = 0;
    if (!read) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void endOnInterrupt() {
    struct sigaction action {};
    if (sigaction(SIGINT, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
    action = {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    // Other reads and writes go on after the handler returns.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() {
    return interruptCame != 0;
}

}  // namespace platform
