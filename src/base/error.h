// The one failed-check mechanism of the program.
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace ksr {

// A failed check: the message plus the source file and line of the check that failed.
// Every error the prompt reports is one of these.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message,
                   std::source_location where = std::source_location::current());
    // A failed check told again with a fuller message: it still names the check that failed.
    Error(const std::string& message, const Error& failed);
    const char* file() const { return file_; }
    unsigned line() const { return line_; }

private:
    const char* file_;
    unsigned line_;
};

[[noreturn]] void fail(const std::string& message,
                       std::source_location where = std::source_location::current());

inline void check(bool ok, const char* message,
                  std::source_location where = std::source_location::current()) {
    if (!ok) fail(message, where);
}

}  // namespace ksr
