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
        {"hello\n", "{}"},
        {"a:b\nc :  d\nurl: x:y\n", "{a='b',c='d',url='x:y'}"},
        {"key: a # b\nq: 'x'\nl: [1, 2]\n", "{key='a',l='[1, 2]',q=''x''}"},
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

// A '#' at a line's start or after a blank, outside quotes, starts a comment
// (as YAML has it), after a key, a value, a list item or a flow mapping; one
// inside a word or a quoted text is text.
TEST(YAMLParser, ReadsCommentsAfterKeysAndValues) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SMINPUTS:\n  6:                      # m_t pole, GeV\n    central_value: 172.5\n"
         "    stat_error: 0.25      # syst\n",
         "{SMINPUTS={6={central_value=d172.5,stat_error=d0.25}}}"},
        {"a: 1 # one\nb: 2\t# two\nc: 3#4\n", "{a=i1,b=i2,c='3#4'}"},
        {"items:   # the list\n  - x   # first\n  - y\n", "{items={0='x',1='y'}}"},
        {"- {block: MASS, code: 25}  # Higgs\n", "{0={block='MASS',code=i25}}"},
        {"q: \"a # b\"  # c\nr: 'x # y'\ns: don't # z\n", "{q='a # b',r=''x # y'',s='don't'}"},
        {"\"k # 1\": 2 # v\n", "{k # 1=i2}"},
        {"a:\n  b: 1\n  # note\n  c: 2\n", "{a={b=i1,c=i2}}"},
    };
    for (const auto& [text, tree] : cases) EXPECT_EQ(read(text), tree) << text;
}

// The range error keeps its conversion's name first and says which number
// on which line.
TEST(YAMLParser, RefusesNumbersOutOfRange) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a: 2147483648", "stoi: the number '2147483648' does not fit a 32-bit integer (line 1)"},
        {"a: 1\nb: 1e999", "stod: the number '1e999' does not fit a double (line 2)"},
        {"a: 1e-400", "stod: the number '1e-400' does not fit a double (line 1)"},
        {"x:\n  - 1\n  - 99999999999", "stoi: the number '99999999999' does not fit a 32-bit integer (line 3)"},
        {"a: {b: 1e999}", "stod: the number '1e999' does not fit a double (line 1)"},
    };
    for (const auto& [text, message] : cases) {
        try {
            YAMLParser().parse(text);
            ADD_FAILURE() << text;
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(e.what(), message) << text;
        }
    }
    EXPECT_EQ(read("a: 2147483647\nb: 4.9406564584124654e-324\n"), "{a=i2147483647,b=d4.9406564584124654e-324}");
}

// A flow mapping, the style of a one-line nuisance entry, is a mapping
// wherever a value or a list item stands; a bracketed list stays the text it
// is in block style.
TEST(YAMLParser, ReadsFlowMappingsAsMappings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"- {block: MASS, code: 25, min_val: 200, max_val: 201, distribution: flat}\n",
         "{0={block='MASS',code=i25,distribution='flat',max_val=i201,min_val=i200}}"},
        {"a: {x: 1, y: {z: \"q, r\"}}\n", "{a={x=i1,y={z='q, r'}}}"},
        {"a: {}\n- {}\n", "{0={},a={}}"},
        {"a: {l: [1, 2], s: 'x,y', t: -2.5}\n", "{a={l='[1, 2]',s=''x,y'',t=d-2.5}}"},
        {"- name: {k: 1,}\n  other: 2\n", "{0={name={k=i1},other=i2}}"},
        {"\"{k\": \"{v\"\n", "{{k='{v'}"},
    };
    for (const auto& [text, tree] : cases) EXPECT_EQ(read(text), tree) << text;
}

// What the reader cannot take fails naming the line, instead of keeping one
// of two values or reading a mapping as a text.
TEST(YAMLParser, RefusesDuplicateKeysAndBrokenFlowMappingsNamingTheLine) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a: 1\nb: 2\na: 3\n", "YAML: duplicate key 'a', first written on line 1 (line 3)"},
        {"top:\n  m: 1\n  m:\n    x: 2\n", "YAML: duplicate key 'm', first written on line 2 (line 3)"},
        {"- block: MASS\n  code: 25\n  code: 26\n", "YAML: duplicate key 'code', first written on line 2 (line 3)"},
        {"- a\nb: 1\n- c\n", "YAML: duplicate key '0', first written on line 1 (line 3)"},
        {"a: {b: 1, b: 2}\n", "YAML: duplicate key 'b', first written on line 1 (line 1)"},
        {"x: 1\na: {b: 1\n", "YAML: a flow mapping not closed on its line (line 2)"},
        {"a: {b 1}\n", "YAML: the flow mapping entry 'b 1' has no ':' (line 1)"},
        {"a: {b: }\n", "YAML: the flow mapping entry 'b' has no value (line 1)"},
        {"a: {b: 1} c\n", "YAML: text after the closing '}' of a flow mapping (line 1)"},
        {"- {b: \"open}\n", "YAML: a quoted text not closed in a flow mapping (line 1)"},
    };
    for (const auto& [text, message] : cases) {
        try {
            YAMLParser().parse(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message) << text;
        }
    }
}

TEST(YAMLParser, MessagesOfAFileNameTheFile) {
    const std::string path = "duplicate_key.yaml";
    std::ofstream(path) << "# header\nmass: 172.5\nmass: 95\n";
    try {
        YAMLParser().readFromFile(path);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "YAML: duplicate key 'mass', first written on line 2 (duplicate_key.yaml, line 3)");
    }
    // A text read afterwards on the same thread is no longer that file.
    try {
        YAMLParser().parse("a: 1\na: 2\n");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "YAML: duplicate key 'a', first written on line 1 (line 2)");
    }
}

TEST(YAMLParser, NodesKnowTheLinesTheyWereReadFrom) {
    const auto root = YAMLParser().parse("# c\nFOBS:\n  DEFAULT:\n    511_1:\n      central_value: 1.5\n"
                                         "list:\n  - a: 1\n  - {b: 2}\n");
    const auto fobs = std::get<std::shared_ptr<DBNode>>(root->get("FOBS"));
    const auto entry = std::get<std::shared_ptr<DBNode>>(
        std::get<std::shared_ptr<DBNode>>(fobs->get("DEFAULT"))->get("511_1"));
    EXPECT_EQ(root->line_of(BlockName("FOBS")), 2);
    EXPECT_EQ(fobs->line, 2);
    EXPECT_EQ(entry->line, 4);
    EXPECT_EQ(entry->line_of(BlockName("central_value")), 5);
    const auto list = std::get<std::shared_ptr<DBNode>>(root->get("list"));
    EXPECT_EQ(std::get<std::shared_ptr<DBNode>>(list->get("0"))->line, 7);
    EXPECT_EQ(std::get<std::shared_ptr<DBNode>>(list->get("1"))->line, 8);
    EXPECT_EQ(list->line_of(BlockName("1")), 8);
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
