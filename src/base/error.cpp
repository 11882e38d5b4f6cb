#include "base/error.h"

namespace ksr {

Error::Error(const std::string& message, std::source_location where)
    : std::runtime_error(message), file_(where.file_name()), line_(where.line()) {}

void fail(const std::string& message, std::source_location where) {
    throw Error(message, where);
}

}  // namespace ksr
