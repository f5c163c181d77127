#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "DataBase/adapters/YAMLParser.h"
#include "TreeText.h"
#include "support/TestDataDir.h"

namespace yaml_parser_test {

namespace {

std::string read(const std::string& text) { return tree_text::of(YAMLParser().parse(text)); }

}  // namespace

// Each row: the YAML text and the tree it reads into, written by hand from
// the subset's rules.
TEST(YAMLParser, ReadsTheSubset) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "{}"},
        {"# only a comment\n\n   \n", "{}"},
        {"key:", "{key={}}"},
        {"key:\nother: 1\n", "{key={},other=i1}"},
        {"a: 1\na: 2\n", "{a=i2}"},
        {"hello\n", "{}"},
        {"a:b\nc :  d\nurl: x:y\n", "{a='b',c='d',url='x:y'}"},
        {"key: a # b\nq: 'x'\nl: [1, 2]\n", "{key='a # b',l='[1, 2]',q=''x''}"},
        {"n: 007\nm: -5\np: +5\nr: 2.0\ne: 1e3\nh: 0x1A\nt: true\nf: false\nT: True\ny: yes\n",
         "{T='True',e=d1000,f=b0,h=d26,m=d-5,n=i7,p=d5,r=d2,t=b1,y='yes'}"},
        {"-5\n", "{0=i5}"},
        {"items:\n  - a\n  - b\n", "{items={0='a',1='b'}}"},
        {"- name: x\n  value: 1\n", "{0={name='x',value=i1}}"},
        {"- abc\n  k: 1\n", "{0={k=i1}}"},
        {"- sub:\n  x: 1\n", "{0={sub={x=i1}}}"},
        {"- 12:30\n", "{0={12=i30}}"},
        {"- - a\n", "{0='- a'}"},
        {"- hello\n- \n", "{0='hello',1=''}"},
        {"a:\n  b:\n    c: 1\n  d: 2\ne: 3\n", "{a={b={c=i1},d=i2},e=i3}"},
        {"tab:\n\tx: 1\n", "{tab={},x=i1}"},
        {"q: \"12\"\nr: \"a: b\"\n\"k: 1\": \"\\n\"\n", "{k: 1='\n',q='12',r='a: b'}"},
        {"- \"a: b\"\n", "{0='a: b'}"},
        {"q: \"unterminated\n", "{q='\"unterminated'}"},
    };
    for (const auto& [text, tree] : cases) EXPECT_EQ(read(text), tree) << text;
}

// The faults of the plain line reader, each with the reading it must give.
TEST(YAMLParser, CommentsListsAndLineEndsKeepTheirStructure) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        // a comment in the first column does not end the nested block
        {"a:\n  b: 1\n# note\n  c: 2\n", "{a={b=i1,c=i2}}"},
        {"a:\n  - x\n# note\n  - y\n", "{a={0='x',1='y'}}"},
        // a list at its key's indentation belongs to the key; siblings stay
        {"items:\n- a\n- b\nother: 1\n", "{items={0='a',1='b'},other=i1}"},
        {"items:\n# first\n- a\nother: 1\n", "{items={0='a'},other=i1}"},
        {"top:\n  items:\n  - a\n  - b\n  next: 2\n", "{top={items={0='a',1='b'},next=i2}}"},
        // a list never drops the entries beside it
        {"a: 1\n- x\nb: 2\n", "{0='x',a=i1,b=i2}"},
        // CRLF line ends
        {"key: 5\r\nnest:\r\n  x: true\r\n", "{key=i5,nest={x=b1}}"},
        // a document marker carries no data
        {"---\na: 1\n", "{a=i1}"},
    };
    for (const auto& [text, tree] : cases) EXPECT_EQ(read(text), tree) << text;
}

TEST(YAMLParser, RefusesNumbersOutOfRange) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a: 2147483648", "stoi"},
        {"a: 1e999", "stod"},
        {"a: 1e-400", "stod"},
        {"- 99999999999", "stoi"},
    };
    for (const auto& [text, message] : cases) {
        try {
            YAMLParser().parse(text);
            ADD_FAILURE() << text;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), message.c_str()) << text;
        }
    }
    EXPECT_EQ(read("a: 2147483647\nb: 4.9406564584124654e-324\n"), "{a=i2147483647,b=d4.9406564584124654e-324}");
}

TEST(YAMLParser, BoundsTheNestingDepth) {
    auto nested = [](int levels) {
        std::string text;
        for (int i = 0; i < levels; ++i) text += std::string(2 * i, ' ') + "k:\n";
        return text;
    };
    EXPECT_NO_THROW(YAMLParser().parse(nested(YAMLParser::kMaxDepth)));
    try {
        YAMLParser().parse(nested(YAMLParser::kMaxDepth + 1));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "YAML nesting deeper than 512 levels");
    }
}

TEST(YAMLParser, FileErrorsNameTheirCause) {
    YAMLParser parser;
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { parser.readFromFile("no_such.yaml"); }, "Unable to open file for reading"},
        {[&] { parser.writeToFile("no_dir/x.yaml", std::make_shared<DBNode>()); },
         "Unable to open file for writing: no_dir/x.yaml"},
        {[&] { parser.writeToFile("x.yaml", nullptr); }, "writeToFile: root is null"},
    };
    for (const auto& [action, message] : cases) {
        try {
            action();
            ADD_FAILURE() << message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

TEST(YAMLParser, WritesThePrintedTreeAndALineFeed) {
    auto root = std::make_shared<DBNode>();
    root->set(1, "a");
    root->set(true, "b", "c");
    YAMLParser().writeToFile("nested.yaml", root);
    auto slurp = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream out;
        out << file.rdbuf();
        return out.str();
    };
    EXPECT_EQ(slurp("nested.yaml"), slurp(std::string(TOLVARIN_TEST_DATA_DIR) + "/golden/nested.yaml") + "\n");
}

TEST(YAMLParser, AuxiliaryTyping) {
    YAMLParser parser;
    EXPECT_EQ(tree_text::of_value(parser.parseValue("-5")), "'-5'");
    EXPECT_EQ(tree_text::of_value(parser.parseValue("12")), "i12");
    EXPECT_EQ(tree_text::of_value(parser.parseValue("1.5")), "d1.5");
    EXPECT_EQ(tree_text::of_value(parser.parseValue("a.b")), "'a.b'");
    EXPECT_EQ(tree_text::of_value(parser.parseValue("true")), "b1");
    EXPECT_EQ(tree_text::of_value(parser.parseValue("")), "''");
    try {
        parser.parseNumber("x1");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid numeric format: x1");
    }
    auto list = parser.parse("- a\n- b\n");
    EXPECT_TRUE(parser.isListDBNode(list));
    EXPECT_FALSE(parser.isListDBNode(parser.parse("a: 1")));
    EXPECT_TRUE(isBoolean("false"));
    EXPECT_FALSE(isBoolean("True"));
    EXPECT_TRUE(parseBool("true"));
    EXPECT_FALSE(parseBool("yes"));
    EXPECT_TRUE(isInteger("007"));
    EXPECT_FALSE(isInteger("-7"));
    EXPECT_TRUE(isDouble(" -1.5e3"));   // the stream skips leading blanks
    EXPECT_FALSE(isDouble("1.5 "));     // but must reach the end of the text
    EXPECT_FALSE(isDouble("abc"));
    EXPECT_EQ(YAMLParser::countLeadingSpaces("   "), -1);
    EXPECT_EQ(YAMLParser::countLeadingSpaces("  x"), 2);
    EXPECT_EQ(YAMLParser::trim(" \t x \t"), "x");
}

}  // namespace yaml_parser_test
