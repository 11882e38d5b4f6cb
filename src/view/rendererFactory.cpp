// Renderer creation for the OpenGL layer: the car and track renderers, whose programs report
// to the layer's logger.
#include "view/carRenderer.h"
#include "view/gl.h"
#include "view/trackRenderer.h"

namespace platform {

std::unique_ptr<ksr::Renderer> Gl::makeCarRenderer(ksr::Car& car) {
    return std::make_unique<ksr::CarRenderer>(car, *logger_);
}

std::unique_ptr<ksr::Renderer> Gl::makeTrackRenderer(ksr::Track& track) {
    return std::make_unique<ksr::TrackRenderer>(track, *logger_);
}

}  // namespace platform
