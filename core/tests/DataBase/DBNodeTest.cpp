/*
 * Pins how a DBNode stores, finds, replaces and lists its entries, and which errors its lookups
 * raise. Each test fills a node of its own through set or setGroup, with one key or a path of
 * keys, and reads it back through get, getGroup, get_keys or contains. Since get returns a
 * variant, unpacking it with std::get also fixes the stored type. Sub-nodes are held by shared
 * pointers, so several tests keep a second handle to see whether a change reaches the same node or
 * a new one.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "DataBase/domain/DBNode.h"

namespace db_node_test {

namespace {

// Keeps the order in which get_keys returns the keys, so a comparison checks the sorting as well
// as the set of names.
std::vector<std::string> key_texts(DBNode& node) {
    std::vector<std::string> texts;
    for (const auto& key : node.get_keys()) texts.push_back(key.canonical());
    return texts;
}

// Catches std::runtime_error and what derives from it; any other exception escapes and fails the
// test. An action that does not throw yields the marker text, which equals no expected message.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

TEST(DBNode, KeysFollowByteOrderWithoutCaseFolding) {
    DBNode node;
    // Inserted out of order on purpose of the comparison below: '1' is 0x31, '2' 0x32, 'B' 0x42
    // and 'a' 0x61, so "10" comes before "2" and capitals before small letters.
    for (const char* key : {"B", "a", "10", "2"}) node.set(1, key);
    EXPECT_EQ(key_texts(node), (std::vector<std::string>{"10", "2", "B", "a"}));
    node.set(1.0, "MASS");
    EXPECT_FALSE(node.contains(BlockName("mass")));
    EXPECT_TRUE(node.contains(BlockName("MASS")));
}

TEST(DBNode, AnEntryIsFoundThroughEveryAlias) {
    DBNode node;
    node.set(DBValue(1.5), BlockName{"YU", "UCOUPL"});
    node.set(7, "Z");
    for (const char* alias : {"YU", "UCOUPL"}) {
        EXPECT_TRUE(node.contains(BlockName(alias))) << alias;
        EXPECT_DOUBLE_EQ(std::get<double>(node.get(alias)), 1.5) << alias;
    }
    // Writing through one alias has to overwrite the shared entry. A count of 3 afterwards would
    // mean that YU had been stored a second time.
    node.set(2.5, "YU");
    ASSERT_EQ(node.countChildren(), 2);
    EXPECT_DOUBLE_EQ(std::get<double>(node.get("UCOUPL")), 2.5);
    // The entry keeps the name it was stored under, with both aliases.
    const auto keys = node.get_keys();
    // Index 0 relies on the aliased entry sorting before "Z".
    EXPECT_EQ(keys[0].get_alias(), (std::unordered_set<std::string>{"YU", "UCOUPL"}));
}

TEST(DBNode, SetConvertsEachValueKindToItsAlternative) {
    DBNode node;
    node.set(std::string("text"), "s");
    node.set(3, "i");
    node.set(2.5, "d");
    node.set(true, "b");
    node.set(std::make_shared<DBNode>(), "n");
    node.set(std::vector<std::shared_ptr<DBNode>>{}, "l");
    node.set(DBValue(false), BlockName("v"));
    // The numbers are positions in the value variant: 0 is BlockName, which also holds plain
    // strings, 1 int, 2 double, 3 bool, 4 a node and 5 a list of nodes. Reordering the variant's
    // alternatives breaks this table.
    const std::vector<std::pair<const char*, std::size_t>> expected = {
        {"s", 0}, {"i", 1}, {"d", 2}, {"b", 3}, {"n", 4}, {"l", 5}, {"v", 3}};
    for (const auto& [key, index] : expected) EXPECT_EQ(node.get(key).index(), index) << key;
    EXPECT_EQ(std::get<BlockName>(node.get("s")).canonical(), "text");
}

TEST(DBNode, SetReplacesASubNodeAndReleasesIt) {
    DBNode node;
    auto sub = std::make_shared<DBNode>();
    std::weak_ptr<DBNode> watch = sub;
    node.set(sub, "scale");
    // With the local pointer gone the node is the sole owner, so the weak pointer shows whether
    // the replaced entry was really released.
    sub.reset();
    ASSERT_FALSE(watch.expired());
    node.set(2.5, "scale");
    EXPECT_TRUE(watch.expired());
    EXPECT_DOUBLE_EQ(std::get<double>(node.get("scale")), 2.5);
}

TEST(DBNode, PathSetCreatesOrReplacesNodesOnTheWay) {
    DBNode node;
    node.set(4, "A");
    node.set(1.0, "A", "B");  // the integer gives way to a node holding only B
    // This handle is kept through the next path sets; the checks made through it hold only if they
    // change this very node and do not put a new one in its place.
    auto a = std::get<std::shared_ptr<DBNode>>(node.get("A"));
    EXPECT_EQ(a->countChildren(), 1);
    EXPECT_DOUBLE_EQ(std::get<double>(a->get("B")), 1.0);

    node.set(2, "A", "C");  // an existing node keeps its entries
    node.set(3.0, "A", "B");
    EXPECT_EQ(a->countChildren(), 2);
    EXPECT_DOUBLE_EQ(std::get<double>(a->get("B")), 3.0);
    EXPECT_EQ(std::get<int>(a->get("C")), 2);

    node.set(std::shared_ptr<DBNode>(), "E");  // an empty reference gives way too
    node.set(5, "E", "F");
    EXPECT_EQ(std::get<int>(std::get<std::shared_ptr<DBNode>>(node.get("E"))->get("F")), 5);

    // The parts of a path may mix std::string, BlockName and literals, and both missing levels, G
    // and H, are created.
    node.set(6, std::string("G"), BlockName("H"), "I");
    EXPECT_EQ(std::get<int>(node.getGroup({"G", "H"}).at("I")), 6);
}

TEST(DBNode, SetGroupReplacesTheWholeTargetContent) {
    DBNode node;
    node.set(1, "old");
    std::map<BlockName, DBValue> group{{BlockName("x"), DBValue(2.0)}};
    // An empty path addresses the node itself, so "old" disappears.
    node.setGroup({}, group);
    EXPECT_EQ(key_texts(node), std::vector<std::string>{"x"});

    node.set(1, "P", "Q", "stale");
    // An empty map clears Q but leaves Q, and P above it, in place.
    node.setGroup({"P", "Q"}, {});
    EXPECT_TRUE(node.getGroup({"P", "Q"}).empty());
    EXPECT_TRUE(std::get<std::shared_ptr<DBNode>>(node.get("P"))->contains(BlockName("Q")));

    // Source and target are the same map here; clearing the target before copying would lose every
    // entry.
    node.setGroup({}, node.children);  // its own map: nothing changes
    EXPECT_EQ(key_texts(node), (std::vector<std::string>{"P", "x"}));
}

TEST(DBNode, GetGroupCopiesShallowly) {
    DBNode node;
    node.set(1.0, "A", "B");
    auto copy = node.getGroup({});
    // The copied map has its own entries but shares the sub-nodes: 9.0 written through the copy
    // shows up in the original, while the erase below touches the copy alone.
    std::get<std::shared_ptr<DBNode>>(copy.at(BlockName("A")))->set(9.0, "B");
    EXPECT_DOUBLE_EQ(std::get<double>(node.getGroup({"A"}).at(BlockName("B"))), 9.0);
    copy.erase(BlockName("A"));
    EXPECT_TRUE(node.contains(BlockName("A")));
}

TEST(DBNode, MissingKeysAndPathsNameWhatWasSought) {
    DBNode node;
    node.set(1.5, "A");
    node.set(std::shared_ptr<DBNode>(), "N");
    node.set(1, "FMASS", "Y");
    // An empty message marks the one case for which two texts are accepted.
    struct Case {
        std::vector<BlockName> path;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{"A", "B"}, "Key path not found: A B "},          // a real where a node is due
        {{"FMASS", "X"}, "Key path not found: FMASS X "},  // whole path, not only the failing key
        {{"missing"}, "Key path not found: missing "},
        {{"N"}, "Key path not found: N "},                 // an empty node reference
        {{BlockName{"YU", "UCOUPL"}, "Z"}, ""},
    };
    for (const auto& c : cases) {
        const std::string message = error_of([&] { node.getGroup(c.path); });
        if (c.message.empty())  // the alias order of a two-alias name is not fixed
            EXPECT_TRUE(message == "Key path not found: YU/UCOUPL Z " || message == "Key path not found: UCOUPL/YU Z ")
                << message;
        else
            EXPECT_EQ(message, c.message);
    }
    EXPECT_EQ(error_of([&] { node.get("nothing"); }), "Key not found: 'nothing'");
    EXPECT_EQ(node.countChildren(), 3);  // failed lookups change nothing
}

TEST(DBNode, ListNodesAreRecognisedByTheirFirstEntry) {
    DBNode node;
    EXPECT_EQ(node.countChildren(), 0);
    // A null pointer and a node without entries both count as no list.
    EXPECT_FALSE(node.isListDBNode(nullptr));
    auto other = std::make_shared<DBNode>();
    EXPECT_FALSE(node.isListDBNode(other));
    other->set(std::vector<std::shared_ptr<DBNode>>{}, "b");
    EXPECT_TRUE(node.isListDBNode(other));
    other->set(1, "a");  // now the first entry in key order is no list
    EXPECT_FALSE(node.isListDBNode(other));
}

}  // namespace db_node_test
