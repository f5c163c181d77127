/*
 * Compares the JSON and YAML text of small node trees byte for byte, so a change in spacing, key
 * order or number format shows up here. Helpers build one-entry nodes and print them from indent 0
 * into a fresh stream; the expected text is a literal or a golden file. Besides layout, the cases
 * hold the rule that printed numbers and texts must read back as the same value and kind, which
 * decides how many digits are written and when YAML needs quotes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <tuple>

#include "DataBase/domain/DBNode.h"
#include "support/TestDataDir.h"

namespace db_node_print_test {

namespace {

using NodePtr = std::shared_ptr<DBNode>;
using NodeList = std::vector<NodePtr>;

// Binary mode keeps the line ends as stored, since the comparison is by byte. A file that cannot
// be opened gives an empty string, which then differs from the printed tree and fails the test.
std::string read_golden(const std::string& name) {
    std::ifstream file(std::string(TOLVARIN_TEST_DATA_DIR) + "/golden/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string json(const DBNode& node) {
    std::ostringstream os;
    node.printJSONToStream(os, 0);
    return os.str();
}

std::string yaml(const DBNode& node) {
    std::ostringstream os;
    node.printYAMLToStream(os, 0);
    return os.str();
}

// The value sits under the empty key, the form in which a list element counts as a plain value and
// can be printed without braces.
NodePtr plain(DBValue value) {
    auto node = std::make_shared<DBNode>();
    node->set(std::move(value), "");
    return node;
}

NodePtr with(const char* key, DBValue value) {
    auto node = std::make_shared<DBNode>();
    node->set(std::move(value), key);
    return node;
}

// Uses an empty node just to reach the printer. The stream must be new, because number output
// depends on the format flags already set on it.
std::string real_text(double value) {
    std::ostringstream os;
    DBNode().printScalarYAMLToStream(os, value);
    return os.str();
}

}  // namespace

// Byte-exact layouts stated for the tree printers.
TEST(DBNodePrint, NestedNodeMatchesTheGoldenLayout) {
    DBNode root;
    root.set(1, "a");
    // Two keys make a nested node: b is created as a child holding c.
    root.set(true, "b", "c");
    EXPECT_EQ(json(root), read_golden("nested.json"));
    EXPECT_EQ(yaml(root), read_golden("nested.yaml"));
}

TEST(DBNodePrint, ListOfNodesMatchesTheGoldenLayout) {
    DBNode root;
    root.set(NodeList{with("x", 1), with("y", 2)}, "l");
    EXPECT_EQ(json(root), read_golden("node_list.json"));
    EXPECT_EQ(yaml(root), read_golden("node_list.yaml"));
}

// A list is written in short form when its elements are plain values. One element of another kind
// switches the whole list to object form, where a plain element shows its empty key. Null stays
// visible as null, both as an element and in place of a node, whereas an empty node or list leaves
// just the key in YAML.
TEST(DBNodePrint, ListFormsAndNullReferences) {
    struct Case {
        const char* what;
        DBValue value;
        std::string json;
        std::string yaml;
    };
    const std::vector<Case> cases = {
        {"plain values", NodeList{plain(1), plain(2), plain(3)},
         "{\n  \"l\": [ 1, 2, 3 ]\n}", "l:\n  - 1\n  - 2\n  - 3\n"},
        {"empty list", NodeList{}, "{\n  \"l\": [  ]\n}", "l:\n"},
        {"plain element with more entries shows only its value",
         NodeList{[] { auto n = plain(7); n->set(8, "z"); return n; }()},
         "{\n  \"l\": [ 7 ]\n}", "l:\n  - 7\n"},
        {"mixed list in object form", NodeList{plain(1), with("x", 2)},
         "{\n  \"l\": [\n    {\n      \"\": 1\n    },\n    {\n      \"x\": 2\n    }\n  ]\n}",
         "l:\n  - \n    : 1\n  - \n    x: 2\n"},
        {"null element", NodeList{with("x", 1), nullptr},
         "{\n  \"l\": [\n    {\n      \"x\": 1\n    },\n    null\n  ]\n}", "l:\n  - \n    x: 1\n  - null\n"},
        {"null node", NodePtr(), "{\n  \"l\": null\n}", "l:\n  null\n"},
        {"empty node", std::make_shared<DBNode>(), "{\n  \"l\": {\n  }\n}", "l:\n"},
    };
    for (const auto& c : cases) {
        DBNode root;
        root.set(c.value, "l");
        EXPECT_EQ(json(root), c.json) << c.what;
        EXPECT_EQ(yaml(root), c.yaml) << c.what;
    }
    // An empty root still gives a pair of braces in JSON but no text at all in YAML.
    EXPECT_EQ(json(DBNode()), "{\n}");
    EXPECT_EQ(yaml(DBNode()), "");
}

// The indent is that of the line holding the value: from 2, elements start at 4, their keys at 6,
// and the closing bracket returns to 2. The opening bracket is not indented, since it continues a
// line already begun.
TEST(DBNodePrint, ValueOutsideAnEntryIsIndentedFromItsHolder) {
    std::ostringstream os;
    DBNode().printValueToStream(os, NodeList{with("x", 1), nullptr}, 2);
    EXPECT_EQ(os.str(), "[\n    {\n      \"x\": 1\n    },\n    null\n  ]");
}

// Short reals keep the six-digit general form; longer ones get the digits
// they need to read back exactly. Expected texts of the long values are
// Python's repr (shortest round-trip digits), which here coincides with the
// general form.
TEST(DBNodePrint, RealsReadBackExactly) {
    // Six digits would turn 123456789 into 1.23457e+08 and lose its end, so it is written with
    // nine. 0.1 + 0.2 needs 17 digits to stay distinct from 0.3.
    const std::vector<std::pair<double, std::string>> cases = {
        {1.0, "1"},
        {3.0, "3"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {2.5e6, "2.5e+06"},
        {1e-7, "1e-07"},
        {-0.5, "-0.5"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {std::numbers::pi, "3.141592653589793"},
        {123456789.0, "123456789"},
        {4.18, "4.18"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(real_text(value), text);

    // The extremes of the double range and the nearest neighbour of 1 are judged by exact
    // read-back, not by text. strtod returns the smallest subnormal as a value, where std::stod
    // may throw a range error.
    const double hard[] = {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                           std::nextafter(1.0, 2.0), 6.02214076e23, -1.602176634e-19};
    for (double value : hard) EXPECT_EQ(std::strtod(real_text(value).c_str(), nullptr), value) << real_text(value);
}

// The YAML reader's integers stop at 2^31 - 1; an integral real beyond
// that keeps a decimal point there so that it still reads back.
TEST(DBNodePrint, LargeIntegralRealsStayReadableInYaml) {
    // 2147483647 still fits and stays bare, while 2147483648 gains .0 in YAML but not in JSON.
    // 1e+17 is the same in both, as its exponent already marks it as a real.
    const std::vector<std::tuple<double, std::string, std::string>> cases = {
        {2147483647.0, "2147483647", "2147483647"},
        {2147483648.0, "2147483648", "2147483648.0"},
        {-2147483649.0, "-2147483649", "-2147483649"},
        {12345678901.0, "12345678901", "12345678901.0"},
        {1e17, "1e+17", "1e+17"},
    };
    for (const auto& [value, json_text, yaml_text] : cases) {
        DBNode root;
        root.set(value, "x");
        EXPECT_EQ(json(root), "{\n  \"x\": " + json_text + "\n}");
        EXPECT_EQ(yaml(root), "x: " + yaml_text + "\n");
    }
}

TEST(DBNodePrint, CallersFixedNotationIsKept) {
    DBNode root;
    root.set(3.14159, "x");
    std::ostringstream os;
    // Under default flags the value would print as 3.14159, so 3.14 proves that the printer leaves
    // a caller's notation and precision in force.
    os << std::fixed << std::setprecision(2);
    root.printYAMLToStream(os, 0);
    EXPECT_EQ(os.str(), "x: 3.14\n");
}

TEST(DBNodePrint, TextsAreEscapedWhereTheReaderWouldMisreadThem) {
    struct Case {
        std::string text;
        std::string json;  // the value as written in JSON
        std::string yaml;  // the value as written in YAML
    };
    // JSON quotes each text and escapes quotes, backslashes and control characters. YAML leaves
    // text bare unless it would read back differently: as a number, a boolean, nothing or a
    // comment, or because it holds a backslash or control character. Inner quotes and UTF-8
    // letters need no quoting there.
    const std::vector<Case> cases = {
        {"plain", "\"plain\"", "plain"},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "say \"hi\""},
        {"C:\\dir", "\"C:\\\\dir\"", "\"C:\\\\dir\""},
        {"two\nlines\t", "\"two\\nlines\\t\"", "\"two\\nlines\\t\""},
        {std::string("bell\x07", 5), "\"bell\\u0007\"", "\"bell\\u0007\""},
        {"5", "\"5\"", "\"5\""},
        {"-2.5", "\"-2.5\"", "\"-2.5\""},
        {"true", "\"true\"", "\"true\""},
        {"", "\"\"", "\"\""},
        {"# not a comment", "\"# not a comment\"", "\"# not a comment\""},
        {"tag # 2", "\"tag # 2\"", "\"tag # 2\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\"", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) {
        DBNode root;
        root.set(c.text, "k");
        EXPECT_EQ(json(root), "{\n  \"k\": " + c.json + "\n}") << c.text;
        EXPECT_EQ(yaml(root), "k: " + c.yaml + "\n") << c.text;
    }
    // Keys follow the same quoting rules: -11 would read as a number, and the colon and space in
    // x: y would end the key too early. Output is in key order, not insertion order, so -11, set
    // last, comes first.
    DBNode keys;
    keys.set(1, "a\"b");
    keys.set(2, "x: y");
    keys.set(3, "-11");
    EXPECT_EQ(json(keys), "{\n  \"-11\": 3,\n  \"a\\\"b\": 1,\n  \"x: y\": 2\n}");
    EXPECT_EQ(yaml(keys), "\"-11\": 3\na\"b: 1\n\"x: y\": 2\n");
}

}  // namespace db_node_print_test
