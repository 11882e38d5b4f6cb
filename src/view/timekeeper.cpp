/*
 * Keeps the frame timer's state in file-scope variables. start and startFrame record frame start
 * times from a replaceable clock, startFrame turns the gap into seconds, and getSleepTime
 * subtracts the time since the last start from the per-frame budget.
 */
#include "view/timekeeper.h"

#include <limits>

namespace {

TimeKeeper::Clock::time_point lastFrameStart{};
float delta = std::numeric_limits<float>::quiet_NaN();
std::int32_t targetFps = 0;
TimeKeeper::Clock::time_point (*clockNow)() = &TimeKeeper::Clock::now;

std::int64_t microsecondsSinceFrameStart(TimeKeeper::Clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::microseconds>(now - lastFrameStart).count();
}

}  // namespace

void TimeKeeper::start(std::int32_t framesPerSecond) {
    lastFrameStart = clockNow();
    targetFps = framesPerSecond;
}

void TimeKeeper::startFrame() {
    auto now = clockNow();
    delta = static_cast<float>(static_cast<double>(microsecondsSinceFrameStart(now)) / 1000000.0);
    lastFrameStart = now;
}

float TimeKeeper::getDelta() {
    return delta;
}

std::int64_t TimeKeeper::getSleepTime() {
    if (targetFps <= 0) return 0;
    // Example at 60 fps: 1000000 / 60 = 16666 µs; 5000 µs after the frame start, 11666 µs remain.
    std::int64_t budget = 1000000 / std::int64_t{targetFps};
    std::int64_t left = budget - microsecondsSinceFrameStart(clockNow());
    return left < 0 ? 0 : left;
}

void TimeKeeper::setClock(Clock::time_point (*now)()) {
    clockNow = now ? now : &Clock::now;
}
