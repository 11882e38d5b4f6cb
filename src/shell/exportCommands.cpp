#include "shell/shell.h"

namespace app {

void extractCarObj(const Tokens&) { ksr::fail("This command is not available yet"); }

}  // namespace app
