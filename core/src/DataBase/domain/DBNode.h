#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "Common/BlockName.h"

class DBNode;

// The value of one tree entry. Printers and readers test the alternative by
// index, so the order of the alternatives is part of the contract:
// 0 text or name, 1 integer, 2 real, 3 boolean, 4 sub-node (may be empty),
// 5 list of sub-nodes.
using DBValue = std::variant<BlockName, int, double, bool, std::shared_ptr<DBNode>,
                             std::vector<std::shared_ptr<DBNode>>>;

// One node of the tree that every data file is read into and every export is
// written from. Keys are BlockNames; a lookup matches any entry sharing an
// alias with the sought name, so it scans the entries in key order instead
// of searching the map (an entry stored under {UCOUPL, YU} is found by YU
// although the ordering puts it under U). Copies of maps and values are
// shallow: sub-nodes are shared.
class DBNode {
public:
    std::map<BlockName, DBValue> children;

    // Where the node was read, for messages about the input: the line (from
    // 1) of its text file on which the node opens (its key, its list item or
    // its brace); 0 when not known (trees built in code, LHA files).
    int line = 0;

    DBNode() = default;

    // The line on which the entry `key` was written, 0 when not known.
    int line_of(const BlockName& key) const;
    void note_line(const std::string& key, int line_number);

    bool contains(const BlockName& key) const;
    int countChildren() const;
    std::vector<BlockName> get_keys();

    // A copy of the value of the first entry matching `name`; throws
    // std::runtime_error "Key not found: '<name>'" when there is none.
    DBValue get(const char* name) const;

    // A copy of the entries of the node the path leads to; throws
    // std::runtime_error "Key path not found: " followed by every key of the
    // path, each with a trailing blank, when a step finds no node.
    std::map<BlockName, DBValue> getGroup(const std::vector<BlockName>& path) const;

    // Walks the path, creating nodes on the way, and replaces the content of
    // the node reached by a copy of `group`.
    void setGroup(const std::vector<BlockName>& path, const std::map<BlockName, DBValue>& group);

    // set(value, key) or set(value, key1, ..., keyN): stores the value under
    // the last key, creating (or replacing non-node values by) nodes on the
    // way. Keys are string literals, std::strings or BlockNames.
    template <class Value, class... Keys>
    void set(Value&& value, const Keys&... keys) {
        static_assert(sizeof...(Keys) > 0, "DBNode::set needs at least one key");
        set_along({BlockName(keys)...}, to_value(std::forward<Value>(value)));
    }

    // Stores a value under a one-alias key found through the map's ordering
    // instead of the alias scan of `set`. For a node whose keys all have one
    // alias (every node the JSON and YAML readers build) the result is the
    // same as set(value, key), in logarithmic instead of linear time.
    void set_by_order(DBValue value, const std::string& key);

    // True when `node` is non-empty and its first entry in key order holds a list.
    bool isListDBNode(const std::shared_ptr<DBNode>& node) const;

    // JSON and YAML text of the tree, the only JSON and YAML output of the
    // library. The ToStream forms write to `os`; the others to standard output.
    void printJSONToStream(std::ostream& os, int indent) const;
    void printValueToStream(std::ostream& os, const DBValue& value, int indent) const;
    void printYAMLToStream(std::ostream& os, int indent) const;
    void printScalarYAMLToStream(std::ostream& os, const DBValue& value) const;
    void printJSON(int indent) const;
    void printValue(const DBValue& value, int indent) const;
    void printYAML(int indent) const;
    void printScalarYAML(const DBValue& value) const;

private:
    using Entries = std::map<BlockName, DBValue>;

    std::map<std::string, int> key_lines_;  // canonical key text to its line

    Entries::iterator find_entry(const BlockName& key);
    Entries::const_iterator find_entry(const BlockName& key) const;
    // The node under `key`, created or put in place of a value that is not
    // a node (or an empty node reference).
    DBNode& step_into(const BlockName& key);
    void set_along(const std::vector<BlockName>& path, DBValue value);

    static DBValue to_value(DBValue value) { return value; }
    static DBValue to_value(const BlockName& value) { return value; }
    static DBValue to_value(const std::string& value) { return BlockName(value); }
    static DBValue to_value(const char* value) { return BlockName(std::string(value)); }
    static DBValue to_value(int value) { return value; }
    static DBValue to_value(double value) { return value; }
    static DBValue to_value(bool value) { return value; }
    static DBValue to_value(std::shared_ptr<DBNode> value) { return value; }
    static DBValue to_value(std::vector<std::shared_ptr<DBNode>> value) { return value; }
};
