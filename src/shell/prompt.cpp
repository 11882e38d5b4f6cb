// The console prompt: the command table, one line per pass, and the error report.
#include <exception>
#include <source_location>

#include <fmt/format.h>

#include "platform/console.h"
#include "shell/shell.h"

namespace app {

namespace {

void printReport(const char* message, const char* file, unsigned line, const std::string& usage) {
    fmt::print("{}\n{} {}\n\n{}\n", message, file, line, usage);
}

// Runs one command; whatever it throws becomes the error report and the prompt goes on.
// False when it failed.
bool runCommand(const UserCommand& command, const Tokens& tokens) {
    try {
        command.handler(tokens);
        return true;
    } catch (const ksr::Error& error) {
        printReport(error.what(), error.file(), error.line(), command.usage);
    } catch (const std::exception& error) {
        // Not one of our checks (a library's own exception): name the place that caught it.
        const auto here = std::source_location::current();
        printReport(error.what(), here.file_name(), here.line(), command.usage);
    }
    return false;
}

}  // namespace

void buildCommandTable(Shell& shell) {
    // Each handler gets the shell beside the tokens.
    const auto on = [&shell](void (*handler)(Shell&, const Tokens&)) {
        return [&shell, handler](const Tokens& tokens) { handler(shell, tokens); };
    };
    auto& commands = shell.commands;
    commands.push_back({"lc", "--list-cars", "List car names and indices", "lc", on(listCars)});
    commands.push_back(
        {"lt", "--list-tracks", "List track names and indices", "lt", on(listTracks)});
    commands.push_back(
        {"dc", "--display-car", "Display car {index}", "dc {index}", on(displayCarCommand)});
    commands.push_back({"dt", "--display-track", "Display track {index} {variation}",
                        "dt {index} {variation}", on(displayTrackCommand)});
    commands.push_back({"e", "--extract", "Extract and inflate zlib data from ROM {offset}", "",
                        on(extractZlibData)});
    commands.push_back({"ecb", "--extract-car-binary", "Extract car {index} binary data", "",
                        on(extractCarBinaryCommand)});
    commands.push_back({"eco", "--extract-car-obj",
                        "Extract car {index} converted to Wavefront Obj format", "",
                        on(extractCarObj)});
    commands.push_back({"ico", "--import-car-obj", "Import car from Wavefront Obj file",
                        "ico {path/to/file.obj} {Car number to replace}", on(importCarObj)});
    commands.push_back({"etb", "--extract-track", "Extract track {index} {variation} binary data",
                        "", on(extractTrackCommand)});
    commands.push_back({"h", "--help", "Display all available commands", "", on(printHelp)});
    commands.push_back({"v", "--version", "Version information", "", on(printVersion)});
}

bool runPrompt(Shell& shell) {
    fmt::print("\nWaiting for input: ");
    const auto line = platform::readConsoleLine();
    if (!line) return false;
    const Tokens tokens = splitCommandLine(*line);
    if (tokens.empty()) return true;
    fmt::print("\n");
    for (const auto& command : shell.commands) {
        if (command.shortName == tokens[0] || command.longName == tokens[0]) {
            if (!runCommand(command, tokens)) shell.anyCommandFailed = true;
            return true;
        }
    }
    // A mistyped command did nothing that was asked for: piped input must not go on as if it had.
    printHelp(shell, {});
    shell.anyCommandFailed = true;
    return true;
}

}  // namespace app
