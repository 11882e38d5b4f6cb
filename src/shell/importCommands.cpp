#include "shell/shell.h"

namespace app {

void importCarObj(const Tokens&) { ksr::fail("This command is not available yet"); }

}  // namespace app
