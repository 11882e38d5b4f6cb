/*
 * Splits console lines into tokens at spaces and double quotes. Numeric arguments are then read
 * from those tokens by the platform parsers, so a bad number fails with their conversion messages.
 */
#include <optional>

#include "base/error.h"
#include "platform/text.h"
#include "shell/commandLine.h"

namespace app {

Tokens splitCommandLine(const std::string& line) {
    Tokens tokens;
    std::optional<std::size_t> start;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') {
            if (quoted) {
                // A closing quote always ends a token, so "" yields an empty token and text right
                // after it starts a new one.
                tokens.push_back(line.substr(*start, i - *start));
                start.reset();
            } else {
                // Whatever was open before the quote is dropped.
                start = i + 1;
            }
            quoted = !quoted;
        } else if (c == ' ') {
            if (!quoted && start) {
                tokens.push_back(line.substr(*start, i - *start));
                start.reset();
            }
        } else if (!start) {
            start = i;
        }
    }
    // A token still open at the end is kept, including text after an unclosed quote, which runs to
    // the end of the line.
    if (start) tokens.push_back(line.substr(*start));
    return tokens;
}

namespace {

const std::string& argument(const Tokens& tokens, std::size_t index) {
    if (index >= tokens.size()) ksr::fail("Missing argument(s)");
    return tokens[index];
}

}  // namespace

std::int32_t decimalArgument(const Tokens& tokens, std::size_t index) {
    return platform::parseInt(argument(tokens, index));
}

std::int32_t offsetArgument(const Tokens& tokens, std::size_t index) {
    const std::string& token = argument(tokens, index);
    // The prefix is case-sensitive: "0X10" goes to parseInt, which stops at X and gives 0. The hex
    // form takes no sign.
    if (platform::startsWith(token, "0x"))
        return platform::parseHex(std::string_view(token).substr(2));
    return platform::parseInt(token);
}

}  // namespace app
