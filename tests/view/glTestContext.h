// A real OpenGL 3.3 core context for the window tests: a hidden SDL window whose context renders
// into an offscreen framebuffer of 200 x 200 pixels, with the render state the program sets at
// start-up, and a logger whose messages the test can read. The window and context are made once
// per process (X servers limit their clients) and the state is reset for every test.
#pragma once

#include <epoxy/gl.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

namespace viewtest {

using Rgba = std::array<int, 4>;

inline constexpr Rgba clearColour = {26, 51, 102, 255};  // (0.1, 0.2, 0.4, 1)

class GlTestContext {
public:
    GlTestContext();
    ~GlTestContext();
    GlTestContext(const GlTestContext&) = delete;
    GlTestContext& operator=(const GlTestContext&) = delete;

    void clear();
    // Pixel at (x, y), counted from the bottom-left corner.
    Rgba pixel(int x, int y) const;
    spdlog::logger& logger() { return *logger_; }
    std::shared_ptr<spdlog::logger> sharedLogger() { return logger_; }
    std::vector<std::string> logMessages() const;

    static constexpr int width = 200;
    static constexpr int height = 200;

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    std::shared_ptr<spdlog::logger> logger_;
};

// Whether two colours differ by at most tolerance in every channel.
bool near(const Rgba& a, const Rgba& b, int tolerance = 2);
std::string text(const Rgba& colour);

}  // namespace viewtest
