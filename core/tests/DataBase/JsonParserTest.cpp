/*
 * Checks the JSON reader and writer against each other and against fixed texts: parse and
 * readFromFile turn text into a DBNode tree, and writeToFile turns a tree into a file whose bytes
 * are compared. Objects and arrays both become nodes, and numbers come back as doubles even when
 * written without a point. Faults are expected as std::runtime_error with their exact wording,
 * mostly with the line. The file tests use fixed names relative to the working directory, so it
 * must be writable and not shared by runs at the same time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>

#include "DataBase/adapters/JsonParser.h"
#include "support/TestDataDir.h"

namespace json_parser_test {

namespace {

using NodePtr = std::shared_ptr<DBNode>;

// Returns the error text, or a marker if the text was accepted. A new parser for each call keeps
// one case from affecting the next.
std::string parse_error(const std::string& text) {
    try {
        JSONParser().parse(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<accepted>";
}

// std::get throws std::bad_variant_access if the entry is of another kind, so this and the two
// helpers below also check the type.
NodePtr sub(const NodePtr& node, const char* key) { return std::get<NodePtr>(node->get(key)); }

double real(const NodePtr& node, const char* key) { return std::get<double>(node->get(key)); }

std::string text(const NodePtr& node, const char* key) { return std::get<BlockName>(node->get(key)).canonical(); }

// Binary mode keeps line ends untranslated, so the comparison is byte for byte. A file that cannot
// be opened gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream out;
    out << file.rdbuf();
    return out.str();
}

}  // namespace

TEST(JSONParser, RefusesBrokenAndCutOffTexts) {
    // Reported where a key is due but no opening quote stands there.
    const std::string expected_quote = "Expected '\"' in JSON (line 1)";
    // The message depends on what was due at the fault. After true in an object comes a key, so
    // the rest of trueish lacks its quote; in an array the same rest is taken for another value.
    // Likewise "{" ends in the general message, but "{ " is expected to fail on the missing key.
    // 1e400 and 1e-400 are well formed and refused because they overflow and underflow a double.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "Invalid JSON (line 1)"},
        {" {}", "Invalid JSON (line 1)"},
        {"\xEF\xBB\xBF{}", "Invalid JSON (line 1)"},
        {"[1]", "Invalid JSON (line 1)"},
        // cut off inside the top-level object or a nested one
        {"{", "Invalid JSON (line 1)"},
        {"{\"a\": 1", "Invalid JSON (line 1)"},
        {"{\"a\": 1,", "Invalid JSON (line 1)"},
        {"{\"a\": {\"b\": 2}", "Invalid JSON (line 1)"},
        {"{\"a\": [1, 2", "Invalid JSON (line 1)"},
        {"{\"a\": [", "Invalid JSON (line 1)"},
        // text after the top-level object
        {"{} x", "Invalid JSON (line 1)"},
        {"{}{}", "Invalid JSON (line 1)"},
        {"{\"a\": 1}}", "Invalid JSON (line 1)"},
        // number tokens that are not wholly a number
        {"{\"a\": 1-2}", "Invalid number format in JSON (line 1)"},
        {"{\"a\": 12e}", "Invalid number format in JSON (line 1)"},
        {"{\"a\": 1e+}", "Invalid number format in JSON (line 1)"},
        {"{\"a\": 1e5-3}", "Invalid number format in JSON (line 1)"},
        {"{\"a\": --1}", "Invalid number format in JSON (line 1)"},
        {"{\"a\": -}", "Invalid number format in JSON (line 1)"},
        {"{\"a\": -e5}", "Invalid number format in JSON (line 1)"},
        {"{\"a\": 1e400}", "Invalid number format in JSON (line 1)"},
        {"{\"a\": 1e-400}", "Invalid number format in JSON (line 1)"},
        // other faults
        {"{\"a\": +1}", "Invalid value in JSON (line 1)"},
        {"{\"a\": .5}", "Invalid value in JSON (line 1)"},
        {"{\"a\": null}", "Invalid value in JSON (line 1)"},
        {"{\"a\": word}", "Invalid value in JSON (line 1)"},
        {"{\"a\": trueish}", expected_quote},
        {"{\"a\": [trueish]}", "Invalid value in JSON (line 1)"},
        {"{\"a\": [1, ", "Invalid value in JSON (line 1)"},
        {"{\"a\" 1}", "Expected ':' in JSON (line 1)"},
        {"{a: 1}", expected_quote},
        {"{ ", expected_quote},
        {"{\"a\": 1, ", expected_quote},
        {"{\"a\": \"x", "Expected closing '\"' (line 1)"},
        {"{\"a\": \"x\\\"}", "Expected closing '\"' (line 1)"},
        {"{\"a\": \"\\u12G4\"}", "Invalid escape sequence in JSON (line 1)"},
        // the line is that of the fault
        {"{\n  \"a\": 1,\n  \"b\": word\n}", "Invalid value in JSON (line 3)"},
        {"{\n  \"a\": {\n    \"b\": 1\n", "Invalid JSON (line 4)"},
    };
    for (const auto& [input, message] : cases) EXPECT_EQ(parse_error(input), message) << input;
}

TEST(JSONParser, ReadsTheSubsetIntoTheTree) {
    // Three departures from strict JSON are accepted here: no comma after the 2, a number written
    // -.5 and a comma before the closing brace of "o". The final line feed is accepted too,
    // whereas a space before the first brace is refused in the table above.
    const auto root = JSONParser().parse(
        "{\"a\": 2 \"b\": 1.0, \"c\": 1e3, \"d\": -0.5e-2, \"e\": -.5, \"t\": true,"
        " \"f\": false, \"s\": \"x y\", \"x\": [10, 20, 30], \"empty\": [], \"o\": {\"k\": \"v\",},"
        " \"tiny\": 4.9406564584124654e-324}\n");
    EXPECT_EQ(root->countChildren(), 12);
    const std::vector<std::pair<const char*, double>> reals = {
        {"a", 2.0}, {"b", 1.0}, {"c", 1000.0}, {"d", -0.005}, {"e", -0.5},
        {"tiny", std::numeric_limits<double>::denorm_min()}};
    // Compared exactly, without tolerance, so the reader has to hit the same double as the
    // compiler does for the literal. The smallest subnormal must pass although 1e-400 is refused,
    // so a tiny result alone is no error.
    for (const auto& [key, value] : reals) EXPECT_EQ(real(root, key), value) << key;
    EXPECT_TRUE(std::get<bool>(root->get("t")));
    EXPECT_FALSE(std::get<bool>(root->get("f")));
    EXPECT_EQ(text(root, "s"), "x y");
    const auto x = sub(root, "x");
    EXPECT_EQ(x->countChildren(), 3);
    EXPECT_EQ(real(x, "0"), 10.0);
    EXPECT_EQ(real(x, "2"), 30.0);
    EXPECT_EQ(sub(root, "empty")->countChildren(), 0);
    EXPECT_EQ(text(sub(root, "o"), "k"), "v");
    EXPECT_EQ(JSONParser().parse("{}")->countChildren(), 0);
    // A member written twice would keep its last value without a word.
    EXPECT_EQ(parse_error("{\"a\": 1,\n \"a\": 2}"), "JSON: duplicate key 'a', first written on line 1 (line 2)");
}

// JSON has no numbers for them; the writer uses the words below, which
// read back as the same reals.
TEST(JSONParser, NonFiniteRealsReadBack) {
    auto root = std::make_shared<DBNode>();
    root->set(std::numeric_limits<double>::quiet_NaN(), "nan");
    root->set(std::numeric_limits<double>::infinity(), "inf");
    root->set(-std::numeric_limits<double>::infinity(), "minus_inf");
    JSONParser().writeToFile("non_finite.json", root);
    // The entries were set as nan, inf, minus_inf but are written in key order. The text also
    // fixes the indent of two spaces and the missing final line feed.
    EXPECT_EQ(slurp("non_finite.json"), "{\n  \"inf\": Infinity,\n  \"minus_inf\": -Infinity,\n  \"nan\": NaN\n}");
    const auto back = JSONParser().readFromFile("non_finite.json");
    // NaN is unequal even to itself, so an equality check could not succeed.
    EXPECT_TRUE(std::isnan(real(back, "nan")));
    EXPECT_EQ(real(back, "inf"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(real(back, "minus_inf"), -std::numeric_limits<double>::infinity());
    // The words are matched exactly, including case. The minus sign makes -Inf a number token,
    // hence the other message.
    EXPECT_EQ(parse_error("{\"a\": nan}"), "Invalid value in JSON (line 1)");
    EXPECT_EQ(parse_error("{\"a\": -Inf}"), "Invalid number format in JSON (line 1)");
}

TEST(JSONParser, MessagesAndNodesCarryTheLines) {
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // it is read.
    std::ofstream("broken.json") << "{\n  \"FOBS\": {\n    \"DEFAULT\": [1, 2,\n      x]\n  }\n}\n";
    try {
        JSONParser().readFromFile("broken.json");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid value in JSON (broken.json, line 4)");
    }
    // Lines counted by hand: FOBS stands on 2, "511" on 3, central_value on 4, the list on 6, its
    // number on 7 and the empty object on 8. A node carries its own line, and line_of gives the
    // line of one of its entries.
    const auto root = JSONParser().parse("{\n  \"FOBS\": {\n    \"511\": {\n      \"central_value\": NaN\n    },\n"
                                         "    \"l\": [\n      1,\n      {}\n    ]\n  }\n}\n");
    const auto fobs = sub(root, "FOBS");
    EXPECT_EQ(root->line, 1);
    EXPECT_EQ(fobs->line, 2);
    EXPECT_EQ(root->line_of(BlockName("FOBS")), 2);
    EXPECT_EQ(sub(fobs, "511")->line_of(BlockName("central_value")), 4);
    EXPECT_EQ(sub(fobs, "l")->line_of(BlockName("1")), 8);
    EXPECT_EQ(sub(sub(fobs, "l"), "1")->line, 8);
}

TEST(JSONParser, ArrayElementsAreKeyedByPosition) {
    const auto root = JSONParser().parse("{\"l\": [0,1,2,3,4,5,6,7,8,9,10,11]}");
    const auto list = sub(root, "l");
    std::vector<std::string> keys;
    for (const auto& key : list->get_keys()) keys.push_back(key.canonical());
    // Position keys are texts and sort by bytes, so 10 and 11 fall between 1 and 2. Walking
    // get_keys therefore does not give the array's order; fetching by the index text, as in the
    // loop below, does.
    EXPECT_EQ(keys, (std::vector<std::string>{"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(real(list, std::to_string(i).c_str()), i);
}

TEST(JSONParser, UnescapesStrings) {
    // The inputs are raw strings, so their backslashes reach the parser. For the surrogate pair,
    // 0xD83D gives 0x3D * 0x400 = 0xF400 and 0xDE00 gives 0x200; with 0x10000 added this is
    // U+1F600, four bytes in UTF-8.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(a\nb)", "a\nb"},
        {R"(q\"q)", "q\"q"},
        {R"(back\\slash)", "back\\slash"},
        {R"(\/\b\f\r\t)", "/\b\f\r\t"},
        {R"(\u00e9)", "\xc3\xa9"},
        {R"(\u20AC)", "\xe2\x82\xac"},
        {R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},  // a surrogate pair is one code point
        {R"(C:\data)", "C:\\data"},              // not an escape: kept as written
        {"raw\ttab", "raw\ttab"},
    };
    for (const auto& [body, expected] : cases) {
        // The same body serves as key and as value, so both places have to unescape alike.
        const auto root = JSONParser().parse("{\"" + body + "\": \"" + body + "\"}");
        ASSERT_EQ(root->countChildren(), 1) << body;
        EXPECT_EQ(root->get_keys()[0].canonical(), expected) << body;
        EXPECT_EQ(text(root, expected.c_str()), expected) << body;
    }
}

TEST(JSONParser, BoundsTheNestingDepth) {
    // Both loops start at 1 because the outermost brace is the first level: three levels of
    // objects give {"a": {"a": {"a": 1}}}.
    auto nested = [](int levels, const std::string& open, const std::string& close) {
        std::string text = "{";
        for (int i = 1; i < levels; ++i) text += open;
        text += "\"a\": 1";
        for (int i = 1; i < levels; ++i) text += close;
        return text + "}";
    };
    // 512 levels counting the top-level object are read; one more is refused.
    EXPECT_NO_THROW(JSONParser().parse(nested(JSONParser::kMaxDepth, "\"a\": {", "}")));
    EXPECT_EQ(parse_error(nested(JSONParser::kMaxDepth + 1, "\"a\": {", "}")),
              "JSON nesting deeper than 512 levels");
    // A hostile depth never reaches the stack's end.
    EXPECT_EQ(parse_error("{\"a\": " + std::string(1'000'000, '[')), "JSON nesting deeper than 512 levels");
}

TEST(JSONParser, FileErrorsNameTheirCause) {
    JSONParser parser;
    EXPECT_EQ(parse_error(""), "Invalid JSON (line 1)");
    try {
        parser.readFromFile("no_such_file.json");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to open file for reading");
    }
    try {
        // A missing directory is not created; the write fails instead.
        parser.writeToFile("no_such_dir/out.json", std::make_shared<DBNode>());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to open file for writing");
    }
    // A null root is refused with an exception even though the path could be written.
    EXPECT_THROW(parser.writeToFile("out.json", nullptr), std::runtime_error);
}

TEST(JSONParser, WritesThePrintedTreeWithoutFinalLineFeed) {
    auto root = std::make_shared<DBNode>();
    root->set(1, "a");
    root->set(true, "b", "c");
    // An existing directory is no error here, so the test can run again in the same place; a stray
    // file left in it would be counted below.
    std::filesystem::create_directory("written");
    JSONParser().writeToFile("written/nested.json", root);
    // If the reference file cannot be opened, the expected text is empty and the comparison fails.
    std::ifstream golden(std::string(TOLVARIN_TEST_DATA_DIR) + "/golden/nested.json", std::ios::binary);
    std::ostringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(slurp("written/nested.json"), expected.str());
    // Nothing but the destination is left in the directory.
    int files = 0;
    // Adds one for each entry with another name, such as a temporary file left behind by the
    // write.
    for (const auto& entry : std::filesystem::directory_iterator("written")) files += entry.path().filename() == "nested.json" ? 0 : 1;
    EXPECT_EQ(files, 0);
}

}  // namespace json_parser_test
