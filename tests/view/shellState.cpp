// The command shell's module state, which the program defines beside main(): the display tests
// link the display commands without the program.
#include <epoxy/gl.h>

#include "shell/shell.h"

namespace app {

std::unique_ptr<ksr::Binary> loadedRom;
platform::Window* window = nullptr;
bool displaying = false;
std::uint32_t polygonMode = GL_FILL;
ksr::RendererFactory* gl = nullptr;
std::unique_ptr<ksr::Drawable> currentDrawable;
std::string outputDirectory;
std::vector<UserCommand> commands;
platform::Sdl* sdl2 = nullptr;
Camera* camera = nullptr;

}  // namespace app
