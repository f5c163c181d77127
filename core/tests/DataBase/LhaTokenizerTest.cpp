/*
 * Checks how LhaTokenizer::tokenize cuts text into tokens. A table of inputs runs through one
 * parameterised test that compares the type and text of the tokens; separate tests cover their
 * lines and columns, recovery after a stray character, and a very long line. The table test leaves
 * out positions, so a change to line counting shows up in the separate tests alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "DataBase/adapters/LhaTokenizer.h"

namespace lha_tokenizer_test {

namespace {

using Kind = TokenType;
using Expected = std::vector<std::pair<Kind, std::string>>;

Expected kindsAndTexts(const std::vector<Token>& tokens) {
    Expected out;
    for (const auto& t : tokens) {
        out.emplace_back(t.type, t.text);
    }
    return out;
}

// One row of the table. Two of the rows show where a token ends: in "2e x3" no digits follow the
// "e", so the number stops at "2" and "e" becomes a word; "blockname" gives the keyword "block"
// and then the word "name", since a keyword need not end at a blank.
struct TokenCase {
    const char* name;
    std::string input;
    Expected expected;
};

// Expected token streams written by hand from the token classes: numbers with
// an optional sign and an exponent whose sign is optional, keywords in any
// case, blanks (carriage returns included) and line feeds dropped.
const std::vector<TokenCase> kTokenCases = {
    {"DecimalForms", "1. 1.5 .5 -.5 +1.0d+01",
     {{Kind::NUMBER, "1."}, {Kind::NUMBER, "1.5"}, {Kind::NUMBER, ".5"}, {Kind::NUMBER, "-.5"},
      {Kind::NUMBER, "+1.0d+01"}}},
    {"IntegersSignedAndNot", "12 -13 +2 0305",
     {{Kind::NUMBER, "12"}, {Kind::NUMBER, "-13"}, {Kind::NUMBER, "+2"}, {Kind::NUMBER, "0305"}}},
    {"ExponentWithoutSign", "1.25e2 1e5 1.5E3",
     {{Kind::NUMBER, "1.25e2"}, {Kind::NUMBER, "1e5"}, {Kind::NUMBER, "1.5E3"}}},
    {"ExponentWithSign", "1.73E+02 -1.5d-2 1D-03",
     {{Kind::NUMBER, "1.73E+02"}, {Kind::NUMBER, "-1.5d-2"}, {Kind::NUMBER, "1D-03"}}},
    {"SignedIntegerTakesExponent", "-1E+05", {{Kind::NUMBER, "-1E+05"}}},
    {"ExponentMarkerWithoutDigitsIsAWord", "2e x3", {{Kind::NUMBER, "2"}, {Kind::WORD, "e"}, {Kind::WORD, "x3"}}},
    {"KeywordsAnyCase", "Block blockname DECAY",
     {{Kind::BLOCK, "Block"}, {Kind::BLOCK, "block"}, {Kind::WORD, "name"}, {Kind::DECAY, "DECAY"}}},
    {"Words", "Q= x=y.z MASS_1 .", {{Kind::WORD, "Q="}, {Kind::WORD, "x=y.z"}, {Kind::WORD, "MASS_1"}, {Kind::WORD, "."}}},
    {"CommentRunsToLineEnd", "5 # mass\n6", {{Kind::NUMBER, "5"}, {Kind::COMMENT, "# mass"}, {Kind::NUMBER, "6"}}},
    {"OtherTextStaysOnItsLine", "a,b c\nd # x",
     {{Kind::WORD, "a"}, {Kind::TEXT, ",b c"}, {Kind::WORD, "d"}, {Kind::COMMENT, "# x"}}},
    {"OtherTextStopsAtComment", "1 ,x# c", {{Kind::NUMBER, "1"}, {Kind::TEXT, ",x"}, {Kind::COMMENT, "# c"}}},
    {"CarriageReturnIsBlank", "BLOCK MASS\r\n 6 1.73E+02 # top\r\n",
     {{Kind::BLOCK, "BLOCK"}, {Kind::WORD, "MASS"}, {Kind::NUMBER, "6"}, {Kind::NUMBER, "1.73E+02"},
      {Kind::COMMENT, "# top"}}},
    {"OtherTextBeforeCarriageReturn", "a,b\r\nc", {{Kind::WORD, "a"}, {Kind::TEXT, ",b"}, {Kind::WORD, "c"}}},
    {"NumberThenWord", "2HDMC", {{Kind::NUMBER, "2"}, {Kind::WORD, "HDMC"}}},
    {"EmptyText", "", {}},
    {"OnlyBlanksAndLines", " \t\r\n\n  ", {}},
};

class LhaTokenizerCases : public ::testing::TestWithParam<TokenCase> {};

TEST_P(LhaTokenizerCases, GivesTheExpectedTokens) {
    EXPECT_EQ(kindsAndTexts(LhaTokenizer::tokenize(GetParam().input)), GetParam().expected);
}

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(LhaTokenizer, LhaTokenizerCases, ::testing::ValuesIn(kTokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LhaTokenizer, CountsLinesAndColumnsOfKeptTokens) {
    const auto tokens = LhaTokenizer::tokenize("BLOCK MASS # m\n  5  4.18\r\n\n 6 ,x\n");
    struct Where {
        int line;
        int column;
    };
    const std::vector<Where> expected = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {3, 0}, {3, 1}};
    ASSERT_EQ(tokens.size(), expected.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        EXPECT_EQ(tokens[i].line, expected[i].line) << "token " << i << " '" << tokens[i].text << "'";
        EXPECT_EQ(tokens[i].column, expected[i].column) << "token " << i << " '" << tokens[i].text << "'";
    }
}

// A stray character used to swallow everything up to the next "#": the
// following rows and block headers must survive it.
TEST(LhaTokenizer, StrayCharacterDoesNotHideTheNextBlockHeader) {
    const auto tokens = LhaTokenizer::tokenize("BLOCK A\n 1 2;\nBLOCK B\n 3 4\n");
    int headers = 0;
    for (const auto& t : tokens) {
        headers += t.type == TokenType::BLOCK ? 1 : 0;
    }
    EXPECT_EQ(headers, 2);
    EXPECT_EQ(tokens.back().text, "4");
    EXPECT_EQ(tokens.back().line, 3);
}

TEST(LhaTokenizer, VeryLongLinesAreScannedWithoutRecursion) {
    // Two million commas must form one text token. A matcher that recursed once per character
    // could run out of stack here.
    std::string line(2'000'000, ',');
    line += "\n1";
    const auto tokens = LhaTokenizer::tokenize(line);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].type, TokenType::TEXT);
    EXPECT_EQ(tokens[0].text.size(), 2'000'000u);
    EXPECT_EQ(tokens[1].text, "1");
}

}  // namespace

}  // namespace lha_tokenizer_test
