/*
 * Runs the mapping adapter on JSON files and on trees built in memory, and compares the whole
 * resulting table or the exact error text. The database tests then put that adapter behind a
 * MappingDatabase and check copying, replacement and failure. Data flows from file text through a
 * parser to a DBNode tree, and from there to a table of InterpretedParam by name. Tests reuse file
 * names such as mapping.json and sm.json in the working directory, so a test that reads such a
 * file has to write it first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "DataBase/adapters/JsonParamMappingAdapter.h"
#include "DataBase/adapters/JsonParser.h"
#include "DataBase/domain/MappingDatabase.h"

namespace mapping_test {

namespace {

using NodePtr = std::shared_ptr<DBNode>;
using Table = std::unordered_map<std::string, InterpretedParam>;

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// name is returned. Returning the name lets a call stand directly as the argument of loadFromFile.
std::string write_file(const std::string& name, const std::string& text) {
    std::ofstream(name) << text;
    return name;
}

// Hands out a prepared tree, for value kinds the JSON reader never makes.
class TreeParser : public IParser {
public:
    // Both read methods ignore their argument and return this same pointer, which may be null to
    // test the adapter's check of the root.
    explicit TreeParser(NodePtr tree) : tree_(std::move(tree)) {}
    NodePtr parse(const std::string&) const override { return tree_; }
    void writeToFile(const std::string&, const NodePtr&) const override {}
    NodePtr readFromFile(const std::string&) const override { return tree_; }

private:
    NodePtr tree_;
};

// Builds a root with the single member "p". The arguments are DBValue, so a case can pass an int
// or a list where JSON text would give a string or a real.
NodePtr member(DBValue block, DBValue pdg_code) {
    auto entry = std::make_shared<DBNode>();
    entry->set(std::move(block), "block");
    entry->set(std::move(pdg_code), "pdgCode");
    auto root = std::make_shared<DBNode>();
    root->set(entry, "p");
    return root;
}

// Gives the error text, or "<loaded>" on success, so that good and bad cases fit in one table. The
// adapter is constructed inside the try block, so an error from the constructor is caught as well.
// Exceptions not derived from std::runtime_error pass through and fail the test.
std::string load_error(const std::shared_ptr<IParser>& parser) {
    try {
        JsonParamMappingAdapter(parser).loadFromFile("mapping.json");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<loaded>";
}

// Overwrites mapping.json on each call, so no case sees the text of the one before.
std::string json_error(const std::string& text) {
    write_file("mapping.json", text);
    return load_error(std::make_shared<JSONParser>());
}

// Throws an int, which no handler for std::exception can catch, to show that a foreign exception
// leaves MappingDatabase unchanged.
class Throwing : public IParamMappingSource {
public:
    Table loadFromFile(const std::string&) const override { throw 42; }
};

}  // namespace

TEST(JsonParamMappingAdapter, ConvertsBlockAndPdgCodeOfEveryMember) {
    // The extra member "note" must not disturb the load. The code "1_3" is split at the underscore
    // into LhaID{1, 3}, while the text "2" and the number 6 both give an index of one part.
    write_file("mapping.json",
               R"({"mt": {"block": "MASS", "pdgCode": 6, "note": "ignored"},
                   "mu": {"block": "MASS", "pdgCode": -11},
                   "yu": {"block": "YU", "pdgCode": "1_3"},
                   "gs": {"block": "SMINPUTS", "pdgCode": ""},
                   "n3": {"block": 3, "pdgCode": 6.7},
                   "b": {"block": 1.5, "pdgCode": "2"}})");
    const Table table = JsonParamMappingAdapter(std::make_shared<JSONParser>()).loadFromFile("mapping.json");
    const Table expected = {
        {"mt", {"MASS", LhaID{6}, false, false}},
        {"mu", {"MASS", LhaID{-11}, false, false}},
        {"yu", {"YU", LhaID{1, 3}, false, false}},
        {"gs", {"SMINPUTS", LhaID(), false, false}},
        // JSON numbers are reals, written with six decimals; an index keeps its integer part
        {"n3", {"3.000000", LhaID{6}, false, false}},
        {"b", {"1.500000", LhaID{2}, false, false}},
    };
    EXPECT_EQ(table, expected);
    // An object without members is a valid mapping and gives an empty table, not an error.
    EXPECT_TRUE(JsonParamMappingAdapter(std::make_shared<JSONParser>())
                    .loadFromFile(write_file("mapping.json", "{}"))
                    .empty());
}

TEST(JsonParamMappingAdapter, MembersThatCannotBeConvertedFailTheLoad) {
    // Each message starts with the failing member. The variant index tells which kind was found: 0
    // for text, 2 for a JSON number, 3 for a boolean. With {} the error names 'block', so that key
    // is looked up before 'pdgCode'. A boolean code is first turned into the text 'true' and fails
    // only as an LhaID. An array fails on 'block' because its elements are keyed by position. The
    // case with "ok" shows that one bad member fails the load despite a good one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"p": 5})", "Key 'p': Cannot descend through non-node value at 'p' (variant index=2)"},
        {R"({"p": "x"})", "Key 'p': Cannot descend through non-node value at 'p' (variant index=0)"},
        {R"({"p": true})", "Key 'p': Cannot descend through non-node value at 'p' (variant index=3)"},
        {R"({"p": {"block": "MASS"}})", "Key 'p': Key not found: 'pdgCode'"},
        {R"({"p": {}})", "Key 'p': Key not found: 'block'"},
        {R"({"p": {"block": "MASS", "pdgCode": "abc"}})",
         "Key 'p': Invalid LhaID 'abc': the part 'abc' does not begin with an integer (parts are integers joined by "
         "'_')"},
        {R"({"p": {"block": "MASS", "pdgCode": true}})",
         "Key 'p': Invalid LhaID 'true': the part 'true' does not begin with an integer (parts are integers joined "
         "by '_')"},
        {R"({"p": {"block": {"x": 1}, "pdgCode": 1}})",
         "Key 'p': JSON mapping: non-scalar value cannot be converted to a string"},
        {R"({"p": [{"block": "MASS", "pdgCode": 1}]})", "Key 'p': Key not found: 'block'"},
        {R"({"ok": {"block": "MASS", "pdgCode": 1}, "p": 1})",
         "Key 'p': Cannot descend through non-node value at 'p' (variant index=2)"},
        {R"({"p": )", "Invalid value in JSON (mapping.json, line 1)"},  // the reader's own error passes unchanged
    };
    for (const auto& [text, message] : cases) EXPECT_EQ(json_error(text), message) << text;
}

TEST(JsonParamMappingAdapter, HandlesEveryValueKindOfTheTree) {
    // Stores a real list value under "p"; the JSON reader turns arrays into nodes instead, which
    // leads to a different message.
    auto list_root = [](std::vector<NodePtr> list) {
        auto root = std::make_shared<DBNode>();
        root->set(std::move(list), "p");
        return root;
    };
    auto null_root = std::make_shared<DBNode>();
    null_root->set(NodePtr(), "p");
    // The null root is reported without a "Key" prefix, since no member has been reached yet,
    // whereas a null child is reported under its own key.
    const std::vector<std::pair<NodePtr, std::string>> cases = {
        {member(3, 6), "<loaded>"},
        {list_root({std::make_shared<DBNode>()}),
         "Key 'p': Expected numeric index to access list under 'p', got 'block'"},
        {null_root, "Key 'p': Null node at 'p'"},
        {member(std::vector<NodePtr>{}, 1), "Key 'p': JSON mapping: non-scalar value cannot be converted to a string"},
        {nullptr, "JsonParamMappingAdapter: root DBNode is null"},
    };
    for (const auto& [tree, message] : cases) EXPECT_EQ(load_error(std::make_shared<TreeParser>(tree)), message);
    EXPECT_EQ(load_error(nullptr), "JsonParamMappingAdapter: parser is null");
    // An integer block becomes "3" without decimals, unlike the "3.000000" that the same number
    // gives when it comes from JSON as a real.
    const Table table = JsonParamMappingAdapter(std::make_shared<TreeParser>(member(3, -7))).loadFromFile("");
    EXPECT_EQ(table.at("p"), (InterpretedParam{"3", LhaID{-7}, false, false}));
}

TEST(MappingDatabase, LoadsReplacesAndHandsOutCopies) {
    write_file("sm.json", R"({"mt": {"block": "MASS", "pdgCode": 6}, "mb": {"block": "MASS", "pdgCode": 5}})");
    write_file("bsm.json", R"({"tb": {"block": "MINPAR", "pdgCode": 3}})");
    // A null source is accepted here: the constructor still reads the file, as the two entries
    // below show.
    MappingDatabase db("SM", "sm.json", nullptr);
    Table params = db.getParams();
    EXPECT_EQ(params.size(), 2u);
    EXPECT_EQ(params.at("mt"), (InterpretedParam{"MASS", LhaID{6}, false, false}));
    // Clearing the returned table must leave the database at two entries, which proves that
    // getParams hands out a copy.
    params.clear();
    EXPECT_EQ(db.getParams().size(), 2u);

    // A second load replaces the table instead of merging into it: "mt" and "mb" are gone and only
    // "tb" remains.
    db.load("bsm.json", std::make_shared<JsonParamMappingAdapter>(std::make_shared<JSONParser>()));
    EXPECT_EQ(db.getParams(), (Table{{"tb", {"MINPAR", LhaID{3}, false, false}}}));
}

TEST(MappingDatabase, FailedLoadsThrowInsteadOfLeavingAnEmptyTable) {
    write_file("sm.json", R"({"mt": {"block": "MASS", "pdgCode": 6}})");
    write_file("bad.json", R"({"mt": {"block": "MASS"}})");
    const auto json = std::make_shared<JsonParamMappingAdapter>(std::make_shared<JSONParser>());
    MappingDatabase db("SM", "sm.json", json);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"missing.json", "Failed to load mapping from missing.json : Unable to open file for reading"},
        {"bad.json", "Failed to load mapping from bad.json : Key 'mt': Key not found: 'pdgCode'"},
    };
    for (const auto& [path, message] : cases) {
        // Reloading the good file puts one entry into the table before each bad load, so the check
        // for emptiness below proves that the failed load dropped it.
        db.load("sm.json", json);
        try {
            db.load(path, json);
            // Reached only when the load did not throw. ADD_FAILURE records this without leaving
            // the test, so the remaining case still runs.
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
        EXPECT_TRUE(db.getParams().empty()) << path;
    }
    try {
        MappingDatabase("SM", "", nullptr);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Instance SM was not found and no JSON path was provided.");
    }
    EXPECT_THROW(MappingDatabase("SM", "missing.json", nullptr), std::runtime_error);
    EXPECT_THROW(MappingDatabase("SM", "sm.json", std::make_shared<Throwing>()), int);
    // Unlike the constructor, load refuses a null source. It throws std::invalid_argument, which
    // is a logic error and would not be caught by a handler for std::runtime_error.
    EXPECT_THROW(db.load("sm.json", nullptr), std::invalid_argument);
}

}  // namespace mapping_test
