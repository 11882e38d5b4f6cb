// The program: start-up, the shell it owns, and the main loop.
#include <cstdio>
#include <exception>

#include <fmt/format.h>

#include "ksr/lineSink.h"
#include "platform/console.h"
#include "platform/files.h"
#include "shell/shell.h"
#include "view/camera.h"
#include "view/gl.h"
#include "view/logger.h"
#include "view/window.h"

namespace app {

namespace {

// A start-up that cannot go on; main prints the message and exits with status 1.
struct StartupFailure {
    std::string message;
};

// The shown car or track owns OpenGL objects: it goes while its context still exists, however
// the run ends.
struct DrawableRelease {
    Shell& shell;
    ~DrawableRelease() { shell.currentDrawable.reset(); }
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

std::string prepareOutputDirectory() {
    const std::string programDirectory = platform::programDirectory();
    platform::setCurrentDirectory(programDirectory);
    std::string outputDirectory = programDirectory + "/output/";
    if (!platform::exists(outputDirectory)) platform::createDirectory(outputDirectory);
    return outputDirectory;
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

void initGlState(Shell& shell, platform::Gl& openGl) {
    openGl.reload();
    shell.polygonMode = platform::polygonFill;
    platform::Gl::setRenderState();
    openGl.routeDebugOutput();
}

// 0 when every command worked, 1 when any failed, 128 + the signal after Ctrl-C, SIGTERM or
// SIGHUP, whatever failed before it.
int run(int argc, char** argv) {
    platform::endOnInterrupt();
    // The core's lines share standard output with the shell's, in the order both print them.
    ksr::setLineSink([](std::string_view text) { fmt::print("{}", text); });
    fmt::print("Kestrune Carvok for N64\n");
    fmt::print("--------------------------------\n\n");
    Shell shell;
    shell.loadedRom = loadRom(argc, argv);
    shell.outputDirectory = prepareOutputDirectory();

    auto logger = platform::createConsoleLogger();
    platform::Sdl sdl(logger, SDL_version{2, 0, 0});
    shell.sdl2 = &sdl;
    platform::Gl openGl(logger);
    shell.gl = &openGl;

    auto mainWindow = createWindow(sdl);
    shell.window = mainWindow.get();
    shell.window->setTitle("Kestrune Carvok");
    shell.window->hide();
    DrawableRelease releaseBeforeTheContext{shell};
    initGlState(shell, openGl);

    Camera fly(0.7853982f, 16.0f / 9.0f, 100.0f, 50000.0f);
    shell.camera = &fly;
    buildCommandTable(shell);

    while (!sdl.quitRequested() && !platform::interrupted()) {
        if (!shell.displaying) {
            // The end of standard input ends the run as a quit does, so commands can be piped.
            if (!runPrompt(shell)) break;
        } else {
            runDisplayFrame(shell);
        }
    }
    if (platform::interrupted()) return platform::interruptedStatus();
    return shell.anyCommandFailed ? 1 : 0;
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
