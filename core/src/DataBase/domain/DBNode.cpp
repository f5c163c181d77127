/*
 * Keeps a tree of named values that is read and changed through paths of keys, and prints it as
 * JSON or YAML. Lookups go through find_entry; writes walk down with step_into, which creates the
 * nodes a path lacks, whereas get and getGroup throw when a key is absent. The JSON printers
 * recurse from node to value and back, the YAML printer from node to node. Both hand text, numbers
 * and booleans to write_plain, which leaves quoting and most number forms to DBTextFormat, so that
 * the readers' rules stay in one place.
 */
#include "DataBase/domain/DBNode.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "DataBase/domain/DBTextFormat.h"

// When several entries match the key, the first in key order wins, here and in the const overload,
// so reads and writes settle on the same entry.
DBNode::Entries::iterator DBNode::find_entry(const BlockName& key) {
    for (auto it = children.begin(); it != children.end(); ++it)
        if (it->first == key) return it;
    return children.end();
}

DBNode::Entries::const_iterator DBNode::find_entry(const BlockName& key) const {
    for (auto it = children.begin(); it != children.end(); ++it)
        if (it->first == key) return it;
    return children.end();
}

bool DBNode::contains(const BlockName& key) const { return find_entry(key) != children.end(); }

int DBNode::line_of(const BlockName& key) const {
    // Unlike find_entry this compares the exact canonical text, with no alias matching. A key that
    // finds its entry through another alias can therefore still yield 0, and note_line has to be
    // given the canonical text.
    const auto found = key_lines_.find(key.canonical());
    return found == key_lines_.end() ? 0 : found->second;
}

void DBNode::note_line(const std::string& key, int line_number) { key_lines_[key] = line_number; }

int DBNode::countChildren() const { return static_cast<int>(children.size()); }

std::vector<BlockName> DBNode::get_keys() {
    std::vector<BlockName> keys;
    keys.reserve(children.size());
    for (const auto& [name, value] : children) keys.push_back(name);
    return keys;
}

DBValue DBNode::get(const char* name) const {
    const BlockName key(name);
    auto it = find_entry(key);
    if (it == children.end()) throw std::runtime_error("Key not found: '" + key.canonical() + "'");
    return it->second;
}

DBNode& DBNode::step_into(const BlockName& key) {
    auto it = find_entry(key);
    // The new entry starts as a default DBValue, which holds a BlockName, so the test below sees a
    // non-node and puts a real node in its place.
    if (it == children.end()) it = children.emplace(key, DBValue{}).first;
    auto* node = std::get_if<std::shared_ptr<DBNode>>(&it->second);
    if (node == nullptr || !*node) {
        // Replacing an empty reference too keeps every path step yielding a
        // real node, so a write never vanishes into a null.
        it->second = std::make_shared<DBNode>();
        // The pointer is fetched again because it is null when the entry held another alternative
        // before the assignment.
        node = std::get_if<std::shared_ptr<DBNode>>(&it->second);
    }
    return **node;
}

void DBNode::set_along(const std::vector<BlockName>& path, DBValue value) {
    DBNode* node = this;
    // Stops one key short of the end: for the path A, B, C it steps into A and B, and C is then
    // stored in B's node. The path must not be empty, as back() is taken next; the static_assert
    // in `set` ensures that.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) node = &node->step_into(path[i]);
    const BlockName& last = path.back();
    auto it = node->find_entry(last);
    if (it == node->children.end()) it = node->children.emplace(last, DBValue{}).first;
    // An entry that was found keeps the key it was stored under, with all its aliases; only the
    // value changes.
    it->second = std::move(value);
}

void DBNode::set_by_order(DBValue value, const std::string& key) {
    // A key that is already present has its value overwritten, so the last write of a repeated key
    // counts.
    children.insert_or_assign(BlockName(key), std::move(value));
}

void DBNode::setGroup(const std::vector<BlockName>& path, const std::map<BlockName, DBValue>& group) {
    DBNode* node = this;
    // An empty path leaves `node` at this object, whose own entries are then replaced.
    for (const auto& key : path) node = &node->step_into(key);
    // The caller may pass the target's own map, in which case there is nothing to copy.
    if (&node->children == &group) return;
    node->children = group;
}

std::map<BlockName, DBValue> DBNode::getGroup(const std::vector<BlockName>& path) const {
    const DBNode* node = this;
    for (const auto& key : path) {
        auto it = node->find_entry(key);
        // A missing entry, a value that is not a node and an empty node reference all end in the
        // same exception. Nothing is created on the way, so a failed read leaves the tree
        // unchanged.
        const auto* sub = it == node->children.end() ? nullptr : std::get_if<std::shared_ptr<DBNode>>(&it->second);
        if (sub == nullptr || !*sub) {
            std::ostringstream message;
            message << "Key path not found: ";
            for (const auto& k : path) message << k << ' ';
            throw std::runtime_error(message.str());
        }
        node = sub->get();
    }
    return node->children;
}

bool DBNode::isListDBNode(const std::shared_ptr<DBNode>& node) const {
    if (!node || node->children.empty()) return false;
    return std::holds_alternative<std::vector<std::shared_ptr<DBNode>>>(node->children.begin()->second);
}

// ---------------------------------------------------------------- printing

namespace {

using NodeList = std::vector<std::shared_ptr<DBNode>>;

const BlockName& empty_name() {
    static const BlockName name{std::string()};
    return name;
}

// A list whose elements all stand for plain values (nodes holding a value
// under the empty name) is written as a list of those values.
bool is_plain_list(const NodeList& list) {
    // One null or ordinary node makes the whole list non-plain, so the two layouts are not mixed
    // within a list. An empty list counts as plain.
    for (const auto& element : list)
        if (!element || !element->contains(empty_name())) return false;
    return true;
}

// The element must have passed is_plain_list, since get throws when the entry is absent.
DBValue plain_value(const std::shared_ptr<DBNode>& element) { return element->get(""); }

void write_plain(std::ostream& os, const DBValue& value, bool json) {
    switch (value.index()) {
    case 0: {
        // The name is streamed into a string first because escaping and the choice of quotes need
        // its whole text.
        std::ostringstream text;
        text << std::get<BlockName>(value);
        if (json)
            os << '"' << DBTextFormat::escape(text.str()) << '"';
        else
            os << DBTextFormat::yaml_text(text.str(), false);
        break;
    }
    case 1: os << std::to_string(std::get<int>(value)); break;  // never grouped by the stream's locale
    case 2:
        if (json)
            DBTextFormat::write_json_real(os, std::get<double>(value));
        else
            os << DBTextFormat::yaml_real(os, std::get<double>(value));
        break;
    case 3: os << (std::get<bool>(value) ? "true" : "false"); break;
    default: break;
    }
}

std::string name_text(const BlockName& name) {
    std::ostringstream text;
    text << name;
    return text.str();
}

}  // namespace

// The opening brace goes where the cursor stands and no newline follows the closing one, so
// callers place both. With indent 0 the keys are at column 2, the elements of a non-plain list at
// column 4 and the last brace at column 0.
void DBNode::printJSONToStream(std::ostream& os, int indent) const {
    const std::string pad(indent + 2, ' ');
    os << "{\n";
    for (auto it = children.begin(); it != children.end(); ++it) {
        os << pad << '"' << DBTextFormat::escape(name_text(it->first)) << "\": ";
        if (const auto* list = std::get_if<NodeList>(&it->second)) {
            if (is_plain_list(*list)) {
                os << "[ ";
                for (std::size_t i = 0; i < list->size(); ++i) {
                    if (i > 0) os << ", ";
                    printValueToStream(os, plain_value((*list)[i]), indent + 4);
                }
                os << " ]";
            } else {
                os << "[\n";
                for (std::size_t i = 0; i < list->size(); ++i) {
                    os << std::string(indent + 4, ' ');
                    if ((*list)[i])
                        (*list)[i]->printJSONToStream(os, indent + 4);
                    else
                        os << "null";
                    if (i + 1 < list->size()) os << ',';
                    os << '\n';
                }
                os << pad << ']';
            }
        } else {
            // A sub-node is printed at indent + 2, the column of its key, so its closing brace
            // lines up under that key.
            printValueToStream(os, it->second, indent);
        }
        // JSON allows no comma after the last entry, hence the look ahead.
        os << (std::next(it) != children.end() ? ",\n" : "\n");
    }
    os << std::string(indent, ' ') << '}';
}

void DBNode::printValueToStream(std::ostream& os, const DBValue& value, int indent) const {
    // A variant left without a value has an index above 3 and would make the std::get below throw.
    if (value.valueless_by_exception()) return;
    if (value.index() <= 3) {
        write_plain(os, value, true);
    } else if (const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value)) {
        if (*node)
            (*node)->printJSONToStream(os, indent + 2);
        else
            os << "null";
    } else {
        // Lists directly under a key are laid out by printJSONToStream; this branch serves a list
        // held as a plain element's value and direct calls.
        const auto& list = std::get<NodeList>(value);
        os << "[\n";
        for (std::size_t i = 0; i < list.size(); ++i) {
            os << std::string(indent + 2, ' ');
            if (list[i])
                list[i]->printJSONToStream(os, indent + 2);
            else
                os << "null";
            if (i + 1 < list.size()) os << ',';
            os << '\n';
        }
        os << std::string(indent, ' ') << ']';
    }
}

// Each entry ends its own line, so a nested call needs nothing from its caller but the indent.
// With indent 0 a list's key is at column 0, its dashes at column 2 and the entries of a node
// element at column 4.
void DBNode::printYAMLToStream(std::ostream& os, int indent) const {
    const std::string pad(indent, ' ');
    for (const auto& [name, value] : children) {
        const std::string key = DBTextFormat::yaml_text(name_text(name), true);
        if (const auto* list = std::get_if<NodeList>(&value)) {
            os << pad << key << ":\n";
            const std::string item_pad(indent + 2, ' ');
            const bool plain = is_plain_list(*list);
            for (const auto& element : *list) {
                os << item_pad << "- ";
                if (plain) {
                    printScalarYAMLToStream(os, plain_value(element));
                    os << '\n';
                } else if (!element) {
                    os << "null\n";
                } else {
                    os << '\n';
                    element->printYAMLToStream(os, indent + 4);
                }
            }
        } else if (const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value)) {
            os << pad << key << ":\n";
            if (*node)
                (*node)->printYAMLToStream(os, indent + 2);
            else
                os << std::string(indent + 2, ' ') << "null\n";
        } else {
            os << pad << key << ": ";
            printScalarYAMLToStream(os, value);
            os << '\n';
        }
    }
}

void DBNode::printScalarYAMLToStream(std::ostream& os, const DBValue& value) const {
    // Sub-nodes and lists write nothing here; printYAMLToStream lays them out itself when they
    // stand directly under a key.
    if (!value.valueless_by_exception() && value.index() <= 3) write_plain(os, value, false);
}

// Reals follow the precision and notation currently set on std::cout, here and in the three
// functions below.
void DBNode::printJSON(int indent) const { printJSONToStream(std::cout, indent); }
void DBNode::printValue(const DBValue& value, int indent) const { printValueToStream(std::cout, value, indent); }
void DBNode::printYAML(int indent) const { printYAMLToStream(std::cout, indent); }
void DBNode::printScalarYAML(const DBValue& value) const { printScalarYAMLToStream(std::cout, value); }
