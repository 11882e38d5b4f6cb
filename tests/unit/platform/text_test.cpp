// How lines are quoted in messages and split into their first fields.
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

// One row of the quoting table: the line given to platform::quoted and the exact text it must
// return; name becomes the case's suffix through the name generator in the instantiation.
struct QuoteCase {
    const char* name;
    std::string line;
    std::string quoted;
};

// Prints only the row's name, so a failing case is reported by name rather than by its line, which
// for the Huge row is a million bytes.
void PrintTo(const QuoteCase& row, std::ostream* out) {
    *out << row.name;
}

const std::string x120(120, 'x');
const std::string euro = "\xE2\x82\xAC";  // three bytes of UTF-8

// Lines of up to 120 bytes are quoted whole; longer ones keep 120 bytes, then ..., the closing
// quote and the full length. In Huge, "usemtl " is 7 bytes plus 113 spaces, 120 in all. The
// three-byte euro after 119 bytes would be split by a cut at 120, so only 119 bytes stay; after
// 117 bytes it ends exactly at 120 and is kept.
const QuoteCase quoteCases[] = {
    {"Empty", "", "\"\""},
    {"Short", "usemtl 3", "\"usemtl 3\""},
    {"TabsAndQuotesAsTheyAre", "5,\tx,\t\"1\"", "\"5,\tx,\t\"1\"\""},
    {"AtTheLimit", x120, "\"" + x120 + "\""},
    {"OneOver", x120 + "y", "\"" + x120 + "...\" (121 bytes)"},
    {"Huge", "usemtl " + std::string(1000000, ' '),
     "\"usemtl " + std::string(113, ' ') + "...\" (1000007 bytes)"},
    {"CutBeforeASplitCharacter", std::string(119, 'a') + euro + "b",
     "\"" + std::string(119, 'a') + "...\" (123 bytes)"},
    {"CutAfterAWholeCharacter", std::string(117, 'a') + euro + "bc",
     "\"" + std::string(117, 'a') + euro + "...\" (122 bytes)"},
};

class Quoted : public testing::TestWithParam<QuoteCase> {};

TEST_P(Quoted, LongLinesAreCutToTheirBeginningAndLength) {
    EXPECT_EQ(platform::quoted(GetParam().line), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(Cases, Quoted, testing::ValuesIn(quoteCases),
                         [](const auto& row) { return std::string(row.param.name); });

// The message runs file, line number, quoted line, then the conversion error, so an 8000007-byte
// line contributes only 120 of its bytes.
TEST(FailOnLine, AHugeLineGivesAShortMessage) {
    const std::string line = "newmtl " + std::string(8000000, '7');
    try {
        platform::convertOnLine({"car.mtl", 3, line}, [&] { return platform::parseInt(line); });
        FAIL() << "no error";
    } catch (const ksr::Error& e) {
        EXPECT_EQ(std::string(e.what()), "car.mtl line 3: \"newmtl " + std::string(113, '7') +
                                             "...\" (8000007 bytes): Unexpected 'n' when "
                                             "converting from type string to type int");
    }
}

struct FieldsCase {
    const char* name;
    std::string text, separator;
    std::size_t count;
    std::vector<std::string> fields;
};

void PrintTo(const FieldsCase& row, std::ostream* out) {
    *out << row.name;
}

// Each row expects at most count fields, empty ones included; empty text still gives one empty
// field.
const FieldsCase fieldsCases[] = {
    {"Empty", "", " ", 3, {""}},
    {"FewerThanAsked", "1 2", " ", 3, {"1", "2"}},
    {"AsManyAsAsked", "1 2 3", " ", 3, {"1", "2", "3"}},
    {"MoreThanAsked", "1 2 3 4 5", " ", 3, {"1", "2", "3"}},
    {"EmptyFieldsKept", "  a ", " ", 5, {"", "", "a", ""}},
    {"LongSeparator", "map_Kd a map_Kd b", "map_Kd ", 2, {"", "a "}},
    {"NoSeparator", "a b", "", 3, {"a b"}},
    {"OnlySeparators", std::string(100000, ','), ",", 3, {"", "", ""}},
};

class SplitFirst : public testing::TestWithParam<FieldsCase> {};

TEST_P(SplitFirst, GivesTheFirstFieldsOfSplit) {
    const auto& c = GetParam();
    const platform::Fields fields = platform::splitFirst(c.text, c.separator, c.count);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < fields.size; ++i)
        got.emplace_back(fields[i]);
    EXPECT_EQ(got, c.fields);
    const auto all = platform::split(c.text, c.separator);
    // splitFirst must agree with the start of a full split: 100000 commas split into 100001 empty
    // fields, of which three are kept.
    EXPECT_EQ(got, std::vector<std::string>(all.begin(), all.begin() + fields.size));
}

INSTANTIATE_TEST_SUITE_P(Cases, SplitFirst, testing::ValuesIn(fieldsCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(SplitFirst, AFieldPastTheLastFails) {
    const platform::Fields fields = platform::splitFirst("a b", " ", 3);
    // Only two fields exist, so index 2 throws.
    EXPECT_THROW(fields[2], ksr::Error);
}

}  // namespace
