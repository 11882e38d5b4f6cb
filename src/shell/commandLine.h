// Console lines as the prompt reads them: the split into tokens and the numeric arguments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace app {

using Tokens = std::vector<std::string>;

// Tokens of a console line: runs delimited by spaces, or the text between two double quotes.
Tokens splitCommandLine(const std::string& line);
// Token index of a command's numeric argument, read by the decimal rule; fails with
// "Missing argument(s)" when the token is absent.
std::int32_t decimalArgument(const Tokens& tokens, std::size_t index);
// The same, except that a token starting with "0x" is read as hexadecimal.
std::int32_t offsetArgument(const Tokens& tokens, std::size_t index);

}  // namespace app
