// Names for the tests of a table of rows (value-parameterized, one test per row), made of each
// row's description, so that ctest runs, times and reports every row on its own.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace fixture {

// A row's description as a test name: its words run together, each begun with a capital,
// everything but letters and digits dropped ("a ROM of 0 bytes" gives "AROMOf0Bytes").
inline std::string testName(const std::string& description) {
    std::string name;
    bool wordStart = true;
    for (const char c : description) {
        const bool kept = std::isalnum(static_cast<unsigned char>(c)) != 0;
        if (kept) name += wordStart ? static_cast<char>(std::toupper(c)) : c;
        wordStart = !kept;
    }
    return name;
}

// Names each test after its row's `name`.
struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return testName(info.param.name);
    }
};

}  // namespace fixture
