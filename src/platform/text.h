// Text and number helpers shared by the console and the interchange readers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace platform {

// Signed 32-bit decimal: optional sign, one or more digits, reading stops at the first other
// character. No digit fails with a conversion error naming the character or the end of input;
// a value outside int32 fails with an overflow error.
std::int32_t parseInt(std::string_view text);
// Unsigned 32-bit decimal, no sign, same rules.
std::uint32_t parseUint(std::string_view text);
// Hexadecimal digits, no sign, at least one digit; above 2147483647 is an overflow.
std::int32_t parseHex(std::string_view text);
// Decimal floating point (sign, digits, fraction, exponent) up to the first character that
// cannot continue it.
double parseDouble(std::string_view text);

// A line of a text file, for saying where a number that does not convert was read.
struct TextLine {
    std::string_view file;  // as it was opened
    std::size_t number;     // from 1
    std::string_view text;  // without its terminator
};

// The failed conversion again, its message preceded by `file line N: "text": `, still naming the
// conversion's own check.
[[noreturn]] void failOnLine(const TextLine& line, const ksr::Error& conversion);
// The result of convert(), a call of the conversions above; a failure is told as failOnLine does.
template <typename Convert>
auto convertOnLine(const TextLine& line, Convert convert) -> decltype(convert()) {
    try {
        return convert();
    } catch (const ksr::Error& conversion) {
        failOnLine(line, conversion);
    }
}

// Splits at every occurrence of separator; empty fields are kept.
std::vector<std::string> split(std::string_view text, std::string_view separator);
bool startsWith(std::string_view text, std::string_view prefix);
// Removes one trailing "\n" or "\r\n".
std::string chomp(std::string_view text);
std::string trim(std::string_view text);

// printf's %g: six significant digits, trailing zeros dropped.
std::string formatG(double value);

// Rounds half away from zero.
double roundHalfAway(double value);

}  // namespace platform
