/*
 * Unit tests for splitting a console line into tokens and for reading numeric arguments from token
 * 1. The split rows show that spaces separate tokens, double quotes keep spaces and can give empty
 * tokens, a quote never closed runs to the end of the line, and tabs do not separate.
 * decimalArgument and offsetArgument failures are compared by the message that errorOf catches.
 */
#include <gtest/gtest.h>

#include "base/error.h"
#include "platform/text.h"
#include "shell/commandLine.h"
#include "support/errorOf.h"

namespace {

using app::Tokens;

TEST(SplitCommandLine, Cases) {
    struct Case {
        std::string line;
        Tokens tokens;
    };
    // In "a\"b c\"d", text before an opening quote in the same word is dropped, and the closing
    // quote ends the token, so d starts a new one. In the same way "\"a\"\"b\"" gives two tokens.
    const Case cases[] = {
        {"", {}},
        {"    ", {}},
        {"lc", {"lc"}},
        {" lc", {"lc"}},
        {"lc ", {"lc"}},
        {"dc   5", {"dc", "5"}},
        {"ico \"my folder/car.obj\" 3", {"ico", "my folder/car.obj", "3"}},
        {"a\"b c\"d", {"b c", "d"}},
        {"\"\"", {""}},
        {"x \"\" y", {"x", "", "y"}},
        {"e \"never closed", {"e", "never closed"}},
        {"tab\there", {"tab\there"}},
        {"\"a\"\"b\"", {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::splitCommandLine(c.line), c.tokens) << c.line;
}

using fixture::errorOf;

TEST(NumericArguments, DecimalRule) {
    struct Case {
        std::string token;
        std::int32_t value;
    };
    // Reads an optional sign and leading digits and stops at the first non-digit, so "5x", "5.9"
    // and "3abc" give the number before it. Leading zeros are allowed, and both int32 limits are
    // accepted.
    const Case cases[] = {{"5", 5},
                          {"5x", 5},
                          {"5.9", 5},
                          {"+3", 3},
                          {"3abc", 3},
                          {"-12", -12},
                          {"007", 7},
                          {"2147483647", 2147483647},
                          {"-2147483648", INT32_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(app::decimalArgument({"dc", c.token}, 1), c.value) << c.token;
}

TEST(NumericArguments, DecimalFailures) {
    struct Case {
        std::string token;
        std::string message;
    };
    // A sign with no digits counts as the end of input, a leading space is not skipped, and one
    // past either int32 limit, or any longer number, is reported as overflow rather than wrapped.
    const Case cases[] = {
        {"", "Unexpected end of input when converting from type string to type int"},
        {"+", "Unexpected end of input when converting from type string to type int"},
        {"-", "Unexpected end of input when converting from type string to type int"},
        {"x", "Unexpected 'x' when converting from type string to type int"},
        {" 5", "Unexpected ' ' when converting from type string to type int"},
        {"2147483648", "Overflow when converting from type string to type int"},
        {"-2147483649", "Overflow when converting from type string to type int"},
        {"99999999999999999999999", "Overflow when converting from type string to type int"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(errorOf([&] { app::decimalArgument({"dc", c.token}, 1); }), c.message) << c.token;
    }
}

// Index 1 is past the last token, so the argument is missing.
TEST(NumericArguments, MissingTokenFails) {
    EXPECT_EQ(errorOf([] { app::decimalArgument({"ecb"}, 1); }), "Missing argument(s)");
    EXPECT_EQ(errorOf([] { app::offsetArgument({"e"}, 1); }), "Missing argument(s)");
}

TEST(NumericArguments, OffsetTakesHexadecimalAfter0x) {
    struct Case {
        std::string token;
        std::int32_t value;
    };
    // Only a lowercase "0x" prefix switches to hexadecimal. "0X1000" is read as decimal and stops
    // at 'X', giving 0. "0x10zz" stops at 'z', giving 16. Without the prefix, a negative decimal
    // is accepted.
    const Case cases[] = {{"0x1000", 4096}, {"4096", 4096},        {"0X1000", 0},
                          {"0xfF", 255},    {"0x10zz", 16},        {"0x7FFFFFFF", 2147483647},
                          {"-8", -8},       {"0x0000000000001", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(app::offsetArgument({"e", c.token}, 1), c.value) << c.token;
}

// After "0x" at least one hex digit must follow, and no sign is allowed there. 0x80000000 is
// 2147483648, one past INT32_MAX, so it overflows.
TEST(NumericArguments, OffsetFailures) {
    EXPECT_EQ(errorOf([] {
                  app::offsetArgument({"e", "0x"}, 1);
              }),
              "Unexpected end of input when converting from type string to type int");
    EXPECT_EQ(errorOf([] {
                  app::offsetArgument({"e", "0xZZ"}, 1);
              }),
              "Unexpected 'Z' when converting from type string to type int");
    EXPECT_EQ(errorOf([] {
                  app::offsetArgument({"e", "0x-1"}, 1);
              }),
              "Unexpected '-' when converting from type string to type int");
    EXPECT_EQ(errorOf([] {
                  app::offsetArgument({"e", "0x80000000"}, 1);
              }),
              "Overflow when converting from type string to type int");
}

}  // namespace
