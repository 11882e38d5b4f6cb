// The command shell's state and its command handlers. The state lives in app.cpp, one of each
// for the whole run; the handlers of each command group live in a file of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ksr/binary.h"
#include "ksr/drawable.h"

class Camera;
namespace platform {
class InputState;
class Sdl;
class Window;
}  // namespace platform

namespace app {

using Tokens = std::vector<std::string>;

struct UserCommand {
    std::string shortName;
    std::string longName;
    std::string description;
    std::string usage;
    std::function<void(const Tokens&)> handler;
};

// Module state (defined in app.cpp).
extern std::unique_ptr<ksr::Binary> loadedRom;
extern platform::Window* window;
extern bool displaying;
extern std::uint32_t polygonMode;  // GL_FILL or GL_LINE
extern ksr::RendererFactory* gl;
extern std::unique_ptr<ksr::Drawable> currentDrawable;
extern std::string outputDirectory;  // ends with its separator
extern std::vector<UserCommand> commands;
extern platform::Sdl* sdl2;
extern Camera* camera;

// prompt.cpp
void buildCommandTable();
// Reads one line and runs at most one command; false at the end of standard input.
bool runPrompt();

// commandLine.cpp
// Tokens of a console line: runs delimited by spaces, or the text between two double quotes.
Tokens splitCommandLine(const std::string& line);
// Token index of a command's numeric argument, read by the decimal rule; fails with
// "Missing argument(s)" when the token is absent.
std::int32_t decimalArgument(const Tokens& tokens, std::size_t index);
// The same, except that a token starting with "0x" is read as hexadecimal.
std::int32_t offsetArgument(const Tokens& tokens, std::size_t index);

// listCommands.cpp
void printHelp(const Tokens& tokens);
void printVersion(const Tokens& tokens);
void listCars(const Tokens& tokens);
void listTracks(const Tokens& tokens);

// extractCommands.cpp
void extractZlibData(const Tokens& tokens);
void extractCarBinaryCommand(const Tokens& tokens);
void extractTrackCommand(const Tokens& tokens);

// exportCommands.cpp
void extractCarObj(const Tokens& tokens);

// importCommands.cpp
void importCarObj(const Tokens& tokens);

// displayCommands.cpp
void displayCarCommand(const Tokens& tokens);
void displayTrackCommand(const Tokens& tokens);
// Builds the car or track, makes it the current drawable, sets it up and enters display mode.
void displayCar(std::int32_t index);
void displayTrack(std::int32_t index, std::int32_t variation);
// On: relative mouse, window shown, frame timer started at 60 fps. Off: the reverse.
void setDisplayMode(bool on);
// On a press of p: fill and line polygon modes alternate; line mode draws back faces too.
void toggleWireframe(platform::InputState& input);
// The keys 1 to 4 taken this frame, in that order.
std::vector<char> collectDisplayKeys(platform::InputState& input);
// One display frame: events, Escape, camera, wireframe, keys, draw, swap, sleep.
void runDisplayFrame();

}  // namespace app
