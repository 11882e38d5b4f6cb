/*
 * Builds the error that carries a failed check's message with its source file and line, and throws
 * it from fail.
 */
#include "base/error.h"

namespace ksr {

Error::Error(const std::string& message, std::source_location where)
    : std::runtime_error(message), file_(where.file_name()), line_(where.line()) {}

Error::Error(const std::string& message, const Error& failed)
    : std::runtime_error(message), file_(failed.file_), line_(failed.line_) {}

void fail(const std::string& message, std::source_location where) {
    throw Error(message, where);
}

}  // namespace ksr
