#include "Common/StringUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace string_utils_test {

namespace {

struct SplitCase {
    std::string text;
    char separator;
    std::vector<std::string> fields;
};

TEST(StringUtils, SplitKeepsEveryFieldEmptyOnesIncluded) {
    // n separators give n + 1 fields.
    const std::vector<SplitCase> cases = {
        {"", '_', {""}},
        {"_", '_', {"", ""}},
        {"a_b_", '_', {"a", "b", ""}},
        {"_a", '_', {"", "a"}},
        {"a__b", '_', {"a", "", "b"}},
        {"abc", '_', {"abc"}},
        {"1 2", ' ', {"1", "2"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(split(c.text, c.separator), c.fields) << "text '" << c.text << "'";
    }
}

TEST(StringUtils, EndsWithComparesTheLastBytes) {
    struct Case {
        std::string s, suffix;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"", "", true},          {"abc", "", true},       {"c", "abc", false},
        {"abc", "bc", true},     {"abc", "abc", true},    {"abc", "ab", false},
        {"a_EW_SCALE", "_EW_SCALE", true}, {"abC", "bc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ends_with(c.s, c.suffix), c.expected) << c.s << " / " << c.suffix;
    }
}

TEST(StringUtils, LowercaseChangesOnlyAsciiLettersAndKeepsLength) {
    EXPECT_EQ(to_lowercase("BCoefficients_EW_SCALE-12"), "bcoefficients_ew_scale-12");
    // Bytes from 0x80 on (here UTF-8 of "Ä" and a lone 0xFF) pass unchanged in
    // the C locale; they must not be handed to tolower as negative values.
    const std::string high = "\xC3\x84X\xFF";
    const std::string lowered = to_lowercase(high);
    EXPECT_EQ(lowered.size(), high.size());
    EXPECT_EQ(lowered, "\xC3\x84x\xFF");
}

TEST(StringUtils, DoubleToStringWritesFixedNotation) {
    struct Case {
        double value;
        int precision;
        std::string expected;
    };
    // Expected texts written by hand from the rules of fixed notation.
    const std::vector<Case> cases = {
        {1.5, 3, "1.500"},
        {3.14159, 2, "3.14"},
        {1e20, 0, "100000000000000000000"},
        {-0.125, 2, "-0.12"},  // 0.125 is exact: round-half-even of the binary value
        {2.5, -1, "2.500000"},  // negative precision counts as 6
        {0.0, 1, "0.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(doubleToString(c.value, c.precision), c.expected) << c.value << " " << c.precision;
    }
}

}  // namespace

}  // namespace string_utils_test
