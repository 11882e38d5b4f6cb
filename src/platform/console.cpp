#include "platform/console.h"

#include <cstdio>
#include <iostream>

namespace platform {

std::optional<std::string> readConsoleLine() {
    std::fflush(stdout);
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace platform
