// The renderer factory of the view library: cars and tracks get their OpenGL renderers here.
#pragma once

#include <memory>

#include <spdlog/logger.h>

#include "ksr/drawable.h"

namespace ksr {

class GlRendererFactory : public RendererFactory {
public:
    // The logger takes the warnings of the programs the renderers build.
    explicit GlRendererFactory(spdlog::logger& logger) : logger_(logger) {}

    // Both need the window's OpenGL context current; they raise what the renderers raise.
    std::unique_ptr<Renderer> makeCarRenderer(Car& car) override;
    std::unique_ptr<Renderer> makeTrackRenderer(Track& track) override;

private:
    spdlog::logger& logger_;
};

// What start-up calls once the OpenGL context is current.
std::unique_ptr<RendererFactory> makeRendererFactory(spdlog::logger& logger);

}  // namespace ksr
