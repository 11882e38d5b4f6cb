// The frame timer of the display loop: the seconds between frame starts and the sleep that
// holds the target frame rate. Static only; the main thread is its one user.
#pragma once

#include <chrono>
#include <cstdint>

class TimeKeeper {
public:
    using Clock = std::chrono::steady_clock;

    TimeKeeper() = delete;

    // Marks the start of a display: the next delta is measured from now.
    static void start(std::int32_t framesPerSecond);
    // First call of every frame: delta = whole microseconds since the last frame start.
    static void startFrame();
    // Seconds between the last two frame starts; NaN before the first startFrame.
    static float getDelta();
    // Microseconds left of this frame's budget (1000000 / fps, fraction dropped), never
    // negative; 0 before the first start.
    static std::int64_t getSleepTime();

    // Replaces the clock, for tests; nullptr restores the steady clock.
    static void setClock(Clock::time_point (*now)());
};
