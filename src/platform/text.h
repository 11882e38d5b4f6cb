// Text and number helpers shared by the console and the interchange readers.
#pragma once

#include <array>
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

// A line as a message quotes it, in double quotes. One longer than quoteLimit bytes is cut to
// its first quoteLimit bytes (less a UTF-8 sequence the cut would split), followed by "..." and
// its length: `"abc..." (60000000 bytes)`, so that a huge line never makes a huge message.
constexpr std::size_t quoteLimit = 120;
std::string quoted(std::string_view line);

// The failed conversion again, its message preceded by `file line N: "text": ` (the text as
// quoted() gives it), still naming the conversion's own check.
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

// The lines of a text one after the other, each without its terminator ("\n" or "\r\n"), as
// std::getline gives them: a last line without a line end is a line, an empty text has none.
// Nothing is copied: a line is a view of the text.
struct Lines {
    std::string_view text;
    std::size_t next = 0;    // where the line after the one given last begins
    std::size_t number = 0;  // of the line given last, from 1
    // The next line into line; false at the end of the text.
    bool read(std::string_view& line);
};

// Splits at every occurrence of separator; empty fields are kept.
std::vector<std::string> split(std::string_view text, std::string_view separator);

// The first fields that split() gives, views of the text. The text after the last of them is not
// looked at, so a line of millions of separators costs no more than its first few fields.
struct Fields {
    static constexpr std::size_t capacity = 5;
    std::array<std::string_view, capacity> field{};
    std::size_t size = 0;  // at most the count asked for
    std::string_view operator[](std::size_t i) const;
    std::string_view at(std::size_t i) const { return (*this)[i]; }
};
// At most count (up to Fields::capacity) fields of split(text, separator).
Fields splitFirst(std::string_view text, std::string_view separator, std::size_t count);

bool startsWith(std::string_view text, std::string_view prefix);
// Without one trailing "\n" or "\r\n".
std::string_view chomp(std::string_view text);
// Without white space at both ends.
std::string_view trim(std::string_view text);

// printf's %g: six significant digits, trailing zeros dropped.
std::string formatG(double value);

// Rounds half away from zero.
double roundHalfAway(double value);

}  // namespace platform
