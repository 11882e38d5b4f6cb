// The OpenGL layer: the entry points of the current context, debug output to the logger, and
// the renderer factory through which cars and tracks create their renderers.
#pragma once

#include <cstdint>
#include <memory>

#include <spdlog/logger.h>

#include "ksr/drawable.h"

namespace platform {

// The two polygon modes of the wireframe switch, by their OpenGL numbers (GL_FILL, GL_LINE).
inline constexpr std::uint32_t polygonFill = 0x1B02;
inline constexpr std::uint32_t polygonLine = 0x1B01;

class Gl : public ksr::RendererFactory {
public:
    explicit Gl(std::shared_ptr<spdlog::logger> logger);

    // Loads the entry points for the context that is current; fails unless it is an OpenGL
    // 3.3 (or later) core-profile context.
    void reload();
    // Sets the fixed render state the renderers rely on: point size 3, the clear colour,
    // depth test with GL_LESS, filled polygons, back faces culled, alpha blending.
    static void setRenderState();
    // Clears the colour and depth buffers for a new frame.
    static void clearFrame();
    // Draws polygons filled or as lines (polygonFill, polygonLine); lines show back faces too.
    static void setPolygonMode(std::uint32_t mode);
    // Sends OpenGL debug messages to the logger where GL_KHR_debug is offered; else nothing.
    void routeDebugOutput();

    std::unique_ptr<ksr::Renderer> makeCarRenderer(ksr::Car& car) override;
    std::unique_ptr<ksr::Renderer> makeTrackRenderer(ksr::Track& track) override;

    spdlog::logger& logger() { return *logger_; }

private:
    std::shared_ptr<spdlog::logger> logger_;
};

}  // namespace platform
