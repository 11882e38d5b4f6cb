// The console logger of the window and OpenGL layers.
#pragma once

#include <memory>

#include <spdlog/logger.h>

namespace platform {

// A logger on standard error that shows messages from the information level up. Standard
// output stays the console's own, so piped command output holds nothing but its texts.
std::shared_ptr<spdlog::logger> createConsoleLogger();

}  // namespace platform
