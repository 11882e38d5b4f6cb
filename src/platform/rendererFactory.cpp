// Renderer creation for the OpenGL layer. Until the car and track renderers exist, showing a
// car or track fails through the prompt's report.
#include "ksr/renderer.h"
#include "ksr/tools.h"
#include "platform/gl.h"

namespace platform {

std::unique_ptr<ksr::Renderer> Gl::makeCarRenderer(ksr::Car&) {
    ksr::fail("This command is not available yet");
}

std::unique_ptr<ksr::Renderer> Gl::makeTrackRenderer(ksr::Track&) {
    ksr::fail("This command is not available yet");
}

}  // namespace platform
