#include "shell/shell.h"

namespace app {

void displayCarCommand(const Tokens&) { ksr::fail("This command is not available yet"); }
void displayTrackCommand(const Tokens&) { ksr::fail("This command is not available yet"); }
void runDisplayFrame() { displaying = false; }

}  // namespace app
