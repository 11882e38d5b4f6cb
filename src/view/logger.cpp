#include "view/logger.h"

#include <spdlog/sinks/stdout_color_sinks.h>

namespace platform {

std::shared_ptr<spdlog::logger> createConsoleLogger() {
    // Not registered globally, so a second logger (in tests) does not clash with the first.
    auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    auto logger = std::make_shared<spdlog::logger>("carvok", std::move(sink));
    logger->set_level(spdlog::level::info);
    return logger;
}

}  // namespace platform
