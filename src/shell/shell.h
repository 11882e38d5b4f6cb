// The command shell's state and its command handlers. main owns the one Shell of the run and
// hands it to the prompt and, through the command table, to every handler; the handlers of each
// command group live in a file of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ksr/binary.h"
#include "ksr/drawable.h"
#include "shell/commandLine.h"
#include "view/gl.h"

class Camera;
namespace platform {
class InputState;
class Sdl;
class Window;
}  // namespace platform

namespace app {

struct UserCommand {
    std::string shortName;
    std::string longName;
    std::string description;
    std::string usage;
    std::function<void(const Tokens&)> handler;
};

// What the commands share for the whole run. The pointers name objects that main owns.
struct Shell {
    std::unique_ptr<ksr::Binary> loadedRom;
    platform::Window* window = nullptr;
    bool displaying = false;
    std::uint32_t polygonMode = platform::polygonFill;
    platform::Gl* gl = nullptr;  // the OpenGL layer, which also creates the renderers
    std::unique_ptr<ksr::Drawable> currentDrawable;
    std::string outputDirectory;  // ends with its separator
    std::vector<UserCommand> commands;
    bool anyCommandFailed = false;  // an error report, or a word that names no command
    platform::Sdl* sdl2 = nullptr;
    Camera* camera = nullptr;
};

// prompt.cpp
void buildCommandTable(Shell& shell);
// Reads one line and runs at most one command; false at the end of standard input. A command
// that fails, or a word that names none, sets anyCommandFailed.
bool runPrompt(Shell& shell);

// listCommands.cpp
void printHelp(Shell& shell, const Tokens& tokens);
void printVersion(Shell& shell, const Tokens& tokens);
void listCars(Shell& shell, const Tokens& tokens);
void listTracks(Shell& shell, const Tokens& tokens);

// extractCommands.cpp
void extractZlibData(Shell& shell, const Tokens& tokens);
void extractCarBinaryCommand(Shell& shell, const Tokens& tokens);
void extractTrackCommand(Shell& shell, const Tokens& tokens);

// exportCommands.cpp
void extractCarObj(Shell& shell, const Tokens& tokens);

// importCommands.cpp
void importCarObj(Shell& shell, const Tokens& tokens);

// displayCommands.cpp
void displayCarCommand(Shell& shell, const Tokens& tokens);
void displayTrackCommand(Shell& shell, const Tokens& tokens);
// Builds the car or track, makes it the current drawable, sets it up and enters display mode.
void displayCar(Shell& shell, std::int32_t index);
void displayTrack(Shell& shell, std::int32_t index, std::int32_t variation);
// On: relative mouse, window shown, frame timer started at 60 fps. Off: the reverse.
void setDisplayMode(Shell& shell, bool on);
// On a press of p: fill and line polygon modes alternate; line mode draws back faces too.
void toggleWireframe(Shell& shell, platform::InputState& input);
// The keys 1 to 4 taken this frame, in that order.
std::vector<char> collectDisplayKeys(platform::InputState& input);
// One display frame: events, Escape, camera, wireframe, keys, draw, swap, sleep.
void runDisplayFrame(Shell& shell);

}  // namespace app
