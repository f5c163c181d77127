#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "Common/Utf8Text.h"

namespace utf8_text_test {

namespace {

// Byte sequences against the UTF-8 definition (RFC 3629, section 4): what
// stays, and which bytes are escaped.
TEST(Utf8Text, EscapesExactlyTheBytesOutsideWellFormedSequences) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    for (const Case& c : std::vector<Case>{
             {"m\xc3\xa9son \xe2\x80\x94 \xf0\x9f\x98\x80", "m\xc3\xa9son \xe2\x80\x94 \xf0\x9f\x98\x80"},
             {"a\\xff", "a\\xff"},                                // a backslash stays what it is
             {"1\xff" "5", "1\\xff5"},                            // never a UTF-8 byte
             {"\x80", "\\x80"},                                   // continuation without a lead
             {"\xc3", "\\xc3"},                                   // truncated at the end
             {"\xc3 x", "\\xc3 x"},                               // truncated before a blank
             {"\xc0\xaf", "\\xc0\\xaf"},                          // overlong "/"
             {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},                 // overlong, three bytes
             {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                 // a surrogate
             {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},        // beyond U+10FFFF
             {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},            // U+10FFFF itself
             {std::string("a\0b", 3), std::string("a\0b", 3)},   // NUL is valid UTF-8
         }) {
        EXPECT_EQ(escape_invalid_utf8(c.text), c.escaped) << c.escaped;
    }
}

template <class Kind>
std::string rethrown(const std::string& message) {
    try {
        try {
            throw Kind(message);
        } catch (...) {
            rethrow_with_valid_utf8();
        }
    } catch (const Kind& e) {
        return e.what();
    } catch (...) {
        return "another kind";
    }
}

TEST(Utf8Text, RethrowKeepsTheKindAndEscapesTheMessage) {
    EXPECT_EQ(rethrown<std::invalid_argument>("cell '\xff'"), "cell '\\xff'");
    EXPECT_EQ(rethrown<std::out_of_range>("entry \xfe"), "entry \\xfe");
    EXPECT_EQ(rethrown<std::runtime_error>("row \xc3"), "row \\xc3");
    EXPECT_EQ(rethrown<std::domain_error>("m\xc3\xa9son"), "m\xc3\xa9son");
}

}  // namespace

}  // namespace utf8_text_test
