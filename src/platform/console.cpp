#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>

namespace platform {

namespace {

volatile std::sig_atomic_t waitingForLine = 0;
volatile std::sig_atomic_t signalCame = 0;  // the first one; 0 while none came

constexpr int statusOf(int signal) {
    return 128 + signal;
}

// At the prompt nothing is under way: the program can end right here. Standard output was
// flushed before the wait began.
extern "C" void onInterrupt(int signal) {
    if (signalCame == 0) signalCame = signal;
    if (waitingForLine) _exit(statusOf(signalCame));
}

void endOn(int signal) {
    struct sigaction action {};
    if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) return;
    action = {};
    action.sa_handler = onInterrupt;
    // One handler at a time, so that the first signal is the one the status gives.
    sigemptyset(&action.sa_mask);
    for (int other : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, other);
    // Other reads and writes go on after the handler returns.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, nullptr);
}

}  // namespace

std::optional<std::string> readConsoleLine() {
    std::fflush(stdout);
    // Set before the flag is looked at, so a signal in between is seen by one or the other.
    waitingForLine = 1;
    if (signalCame) _exit(statusOf(signalCame));
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    waitingForLine = 0;
    if (!read) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

void endOnInterrupt() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        endOn(signal);
}

bool interrupted() {
    return signalCame != 0;
}

int interruptedStatus() {
    return statusOf(signalCame);
}

}  // namespace platform
