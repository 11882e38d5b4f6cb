/*
 * Turns text into numbers and splits it into lines and fields. Failures go through ksr::fail, with
 * messages that name the target type. The integer parsers share digits(), which adds up in 64 bits
 * and checks the caller's limit after every digit. parseDouble finds where the number ends itself
 * and hands only that prefix to strtod. Lines and splitFirst return views into the caller's text,
 * so that text must outlive them.
 */
#include "platform/text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include <fmt/format.h>

#include "base/error.h"

namespace platform {

namespace {

// An index at or past the end means the input ran out, so the message says end of input instead of
// quoting a character.
[[noreturn]] void unexpected(std::string_view text, std::size_t at, const char* type) {
    if (at >= text.size()) {
        ksr::fail(fmt::format("Unexpected end of input when converting from type string to type {}",
                              type));
    }
    ksr::fail(
        fmt::format("Unexpected '{}' when converting from type string to type {}", text[at], type));
}

[[noreturn]] void overflow(const char* type) {
    ksr::fail(fmt::format("Overflow when converting from type string to type {}", type));
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads digits in the given base from text[at]; at least one is required.
std::uint64_t digits(std::string_view text, std::size_t at, int base, std::uint64_t limit,
                     const char* type) {
    // Gives the digit's value in the base, or -1 for a character that ends the number; hex letters
    // are taken in either case.
    auto value = [base](char c) -> int {
        if (isDigit(c)) return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // The first character must be a digit, so empty text or a lone sign fails here: parseInt("+")
    // arrives with at 1 and reports end of input.
    if (at >= text.size() || value(text[at]) < 0) unexpected(text, at, type);
    std::uint64_t result = 0;
    for (; at < text.size() && value(text[at]) >= 0; ++at) {
        result =
            result * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(value(text[at]));
        // Because this is checked after each digit, the value is at most limit before the next
        // multiply, and limit is at most 2^32-1, so result*16+15 still fits in 64 bits.
        if (result > limit) overflow(type);
    }
    return result;
}

}  // namespace

std::int32_t parseInt(std::string_view text) {
    std::size_t at = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        at = 1;
    }
    // A negative value may be one larger in magnitude: "-2147483648" gives 2147483648, which
    // passes this limit and negates through int64 to INT32_MIN.
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    auto magnitude = digits(text, at, 10, limit, "int");
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
}

std::uint32_t parseUint(std::string_view text) {
    return static_cast<std::uint32_t>(digits(text, 0, 10, 0xFFFFFFFFull, "uint"));
}

std::int32_t parseHex(std::string_view text) {
    // This has the same limit as a positive int, so 7FFFFFFF is the largest value accepted and
    // 80000000 overflows; no sign is read.
    return static_cast<std::int32_t>(digits(text, 0, 16, 2147483647ull, "int"));
}

double parseDouble(std::string_view text) {
    // Find the longest prefix that forms a number, then convert it with the C library.
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t mantissa = 0;
    while (at < text.size() && isDigit(text[at]))
        ++at, ++mantissa;
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at]))
            ++at, ++mantissa;
    }
    if (mantissa == 0) {
        // With no digits the text may still spell inf or nan, compared without case on the three
        // characters after an optional sign: "-Inf" gives minus infinity, but a sign before nan is
        // not kept.
        const std::size_t sign = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
        std::string rest(text.substr(sign, 3));
        for (auto& c : rest)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool negative = sign == 1 && text[0] == '-';
        if (rest == "inf") return negative ? -INFINITY : INFINITY;
        if (rest == "nan") return NAN;
        // The reported position skips a leading point, so "." reports end of input and ".x"
        // reports 'x'.
        unexpected(text, text.size() > sign && text[sign] == '.' ? sign + 1 : sign, "double");
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        std::size_t e = at + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
        // An exponent is taken only when a digit follows the e and its sign: "2e+" stops before
        // the e and gives 2.
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e]))
                ++e;
            at = e;
        }
    }
    // The copy gives strtod a terminated string holding only the scanned prefix, so "0x10" gives 0
    // and strtod never reads it as hex.
    std::string number(text.substr(0, at));
    return std::strtod(number.c_str(), nullptr);
}

std::string quoted(std::string_view line) {
    if (line.size() <= quoteLimit) return fmt::format("\"{}\"", line);
    std::size_t cut = quoteLimit;
    // The loop backs off over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a first
    // byte: a three-byte character at bytes 118 to 120 is dropped whole and 118 bytes are kept.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    return fmt::format("\"{}...\" ({} bytes)", line.substr(0, cut), line.size());
}

void failOnLine(const TextLine& line, const ksr::Error& conversion) {
    throw ksr::Error(fmt::format("{} line {}: {}: {}", line.file, line.number, quoted(line.text),
                                 conversion.what()),
                     conversion);
}

bool Lines::read(std::string_view& line) {
    // next lands past the size after a last line with no line end, and on it after a text ending
    // in "\n", so neither case yields an extra empty line.
    if (next >= text.size()) return false;
    std::size_t end = text.find('\n', next);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(next, end - next);
    // Only one '\r' just before the line end is removed, which turns "\r\n" endings into plain
    // lines.
    if (line.ends_with('\r')) line.remove_suffix(1);
    next = end + 1;
    ++number;
    return true;
}

std::vector<std::string> split(std::string_view text, std::string_view separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        auto cut = text.find(separator, start);
        // An empty separator would match at every start, so the whole text becomes one field
        // instead of looping; a trailing separator leaves an empty last field: "a," gives "a" and
        // "".
        if (cut == std::string_view::npos || separator.empty()) {
            fields.emplace_back(text.substr(start));
            return fields;
        }
        fields.emplace_back(text.substr(start, cut - start));
        start = cut + separator.size();
    }
}

std::string_view Fields::operator[](std::size_t i) const {
    // This guards reads past the fields found, which can be fewer than the count asked for.
    ksr::check(i < size, "A field past the last one split");
    return field[i];
}

Fields splitFirst(std::string_view text, std::string_view separator, std::size_t count) {
    ksr::check(count >= 1 && count <= Fields::capacity, "Fields asked for outside 1 to 5");
    Fields fields;
    std::size_t start = 0;
    // Stops after count fields: "a b c" on " " with count 2 gives "a" and "b", and "c" is never
    // collected. With fewer separators, size ends below count.
    while (fields.size < count) {
        const auto cut = separator.empty() ? std::string_view::npos : text.find(separator, start);
        if (cut == std::string_view::npos) {
            fields.field[fields.size++] = text.substr(start);
            break;
        }
        fields.field[fields.size++] = text.substr(start, cut - start);
        start = cut + separator.size();
    }
    return fields;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string_view chomp(std::string_view text) {
    if (text.ends_with("\r\n")) return text.substr(0, text.size() - 2);
    if (text.ends_with("\n")) return text.substr(0, text.size() - 1);
    return text;
}

std::string_view trim(std::string_view text) {
    // The unsigned char cast keeps std::isspace defined for bytes above 127.
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t first = 0, last = text.size();
    while (first < last && space(text[first]))
        ++first;
    while (last > first && space(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string formatG(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

double roundHalfAway(double value) {
    // std::round already rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    return std::round(value);
}

}  // namespace platform
