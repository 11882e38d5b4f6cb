/*
 * Builds the OpenGL car and track renderers behind the RendererFactory seam, each sharing the
 * factory's logger; makeRendererFactory hands start-up that factory as the bare interface.
 */
#include "ksr/glRendererFactory.h"

#include "ksr/carRenderer.h"
#include "ksr/trackRenderer.h"

namespace ksr {

std::unique_ptr<Renderer> GlRendererFactory::makeCarRenderer(Car& car) {
    return std::make_unique<CarRenderer>(car, logger_);
}

std::unique_ptr<Renderer> GlRendererFactory::makeTrackRenderer(Track& track) {
    return std::make_unique<TrackRenderer>(track, logger_);
}

std::unique_ptr<RendererFactory> makeRendererFactory(spdlog::logger& logger) {
    return std::make_unique<GlRendererFactory>(logger);
}

}  // namespace ksr
