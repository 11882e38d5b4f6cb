// The command shell: start-up, the module state and the main loop.
#include <epoxy/gl.h>

#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "platform/console.h"
#include "platform/files.h"
#include "shell/shell.h"
#include "view/camera.h"
#include "view/gl.h"
#include "view/logger.h"
#include "view/window.h"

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

namespace {

// A start-up that cannot go on; main prints the message and exits with status 1.
struct StartupFailure {
    std::string message;
};

// The shown car or track owns OpenGL objects: it goes while its context still exists, however
// the run ends.
struct DrawableRelease {
    ~DrawableRelease() { currentDrawable.reset(); }
};

std::string askForRomPath() {
    fmt::print("Drag and drop a Kestrune ROM on the exe to load it.\n");
    fmt::print("Otherwise you can enter the path to a ROM and press Enter now:\n");
    auto line = platform::readConsoleLine();
    if (!line) throw StartupFailure{"No ROM path given: standard input ended"};
    std::string path = *line;
    if (!path.empty() && (path.front() == '"' || path.front() == '\'')) {
        // The last character goes as well, whatever it is: the closing quote.
        path = path.size() >= 2 ? path.substr(1, path.size() - 2) : std::string();
    }
    if (path.empty()) throw StartupFailure{"No ROM path given"};
    return path;
}

std::unique_ptr<ksr::Binary> loadRom(int argc, char** argv) {
    const std::string path = argc >= 2 ? std::string(argv[1]) : askForRomPath();
    return std::make_unique<ksr::Binary>(path);
}

void prepareOutputDirectory() {
    const std::string programDirectory = platform::programDirectory();
    platform::setCurrentDirectory(programDirectory);
    outputDirectory = programDirectory + "/output/";
    if (!platform::exists(outputDirectory)) platform::createDirectory(outputDirectory);
}

std::unique_ptr<platform::Window> createWindow(platform::Sdl& sdl) {
    sdl.startSubsystem(SDL_INIT_VIDEO);
    sdl.startSubsystem(SDL_INIT_EVENTS);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    return std::make_unique<platform::Window>(sdl, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                              1280, 720, SDL_WINDOW_OPENGL);
}

void initGlState(platform::Gl& openGl) {
    openGl.reload();
    polygonMode = GL_FILL;
    platform::Gl::setRenderState();
    openGl.routeDebugOutput();
}

int run(int argc, char** argv) {
    fmt::print("Kestrune Carvok for N64\n");
    fmt::print("--------------------------------\n\n");
    loadedRom = loadRom(argc, argv);
    prepareOutputDirectory();

    auto logger = platform::createConsoleLogger();
    platform::Sdl sdl(logger, SDL_version{2, 0, 0});
    sdl2 = &sdl;
    platform::Gl openGl(logger);
    gl = &openGl;

    auto mainWindow = createWindow(sdl);
    window = mainWindow.get();
    window->setTitle("Kestrune Carvok");
    window->hide();
    DrawableRelease releaseBeforeTheContext;
    initGlState(openGl);

    Camera fly(0.7853982f, 16.0f / 9.0f, 100.0f, 50000.0f);
    camera = &fly;
    buildCommandTable();

    while (!sdl.quitRequested()) {
        if (!displaying) {
            // The end of standard input ends the run as a quit does, so commands can be piped.
            if (!runPrompt()) break;
        } else {
            runDisplayFrame();
        }
    }
    return 0;
}

}  // namespace

}  // namespace app

int main(int argc, char** argv) {
    try {
        return app::run(argc, argv);
    } catch (const app::StartupFailure& failure) {
        fmt::print("{}\n", failure.message);
    } catch (const std::exception& error) {
        fmt::print("Error: {}\n", error.what());
    }
    std::fflush(stdout);
    return 1;
}
