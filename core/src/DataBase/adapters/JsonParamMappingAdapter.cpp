/*
 * Turns each member of a parsed root node into an InterpretedParam keyed by the member's canonical
 * name. loadFromFile gets the tree from the injected parser, then for each key fetches two fields
 * with descend, flattens them with to_text and builds an LhaID from the code. The helpers know
 * only their own step, so the loop adds the key's name to what they throw.
 */
#include "DataBase/adapters/JsonParamMappingAdapter.h"

#include <cstdio>
#include <stdexcept>

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "DataBase/domain/DBNode.h"

namespace {

using NodePtr = std::shared_ptr<DBNode>;
using NodeList = std::vector<NodePtr>;

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// The reference points into node.children, so it holds only while that node lives with its
// children unchanged.
const DBValue& child(const DBNode& node, const BlockName& key) {
    for (const auto& [name, value] : node.children)
        if (name == key) return value;
    fail("Key not found: '" + key.canonical() + "'");
}

// The value of `field` inside the member `name` of the root.
DBValue descend(const DBNode& root, const BlockName& name, const std::string& field) {
    const std::string& label = name.canonical();
    const DBValue& value = child(root, name);
    if (const auto* node = std::get_if<NodePtr>(&value)) {
        if (!*node) fail("Null node at '" + label + "'");
        return child(**node, BlockName(field));
    }
    if (const auto* list = std::get_if<NodeList>(&value)) {
        // Checked before std::stoull, which would accept "-1" and wrap it to a huge index; a run
        // of digits too long for it still throws std::out_of_range.
        if (field.empty() || field.find_first_not_of("0123456789") != std::string::npos)
            fail("Expected numeric index to access list under '" + label + "', got '" + field + "'");
        const unsigned long long index = std::stoull(field);
        if (index >= list->size())
            fail("Index " + std::to_string(index) + " out of range for list under '" + label +
                 "' (size=" + std::to_string(list->size()) + ")");
        if (!(*list)[index]) fail("Null node at list index " + std::to_string(index) + " under '" + label + "'");
        return (*list)[index];
    }
    fail("Cannot descend through non-node value at '" + label + "' (variant index=" +
         std::to_string(value.index()) + ")");
}

std::string to_text(const DBValue& value) {
    // The case numbers follow the order of the alternatives in DBValue; reordering them there
    // would make std::get throw here.
    switch (value.index()) {
    case 0: return std::get<BlockName>(value).canonical();
    case 1: return std::to_string(std::get<int>(value));
    // JSONParser stores numbers as reals, so a pdgCode written as 5 reaches LhaID as "5.000000".
    case 2: {
        return format_real(std::get<double>(value), std::chars_format::fixed, 6);  // as %f, in any locale
    }
    case 3: return std::get<bool>(value) ? "true" : "false";
    default: fail("JSON mapping: non-scalar value cannot be converted to a string");
    }
}

}  // namespace

JsonParamMappingAdapter::JsonParamMappingAdapter(std::shared_ptr<IParser> parser) : parser_(std::move(parser)) {}

std::unordered_map<std::string, InterpretedParam> JsonParamMappingAdapter::loadFromFile(const std::string& path) const {
    if (!parser_) throw std::runtime_error("JsonParamMappingAdapter: parser is null");
    // What the parser throws leaves as it is, without a key name, since no member is being read
    // yet.
    const NodePtr root = parser_->readFromFile(path);
    if (!root) throw std::runtime_error("JsonParamMappingAdapter: root DBNode is null");

    std::unordered_map<std::string, InterpretedParam> params;
    for (const BlockName& key : root->get_keys()) {
        try {
            const DBValue block = descend(*root, key, "block");
            const DBValue pdg_code = descend(*root, key, "pdgCode");
            const std::string block_text = to_text(block);
            const std::string pdg_text = to_text(pdg_code);
            // If two keys share a canonical name, the later record replaces the earlier one.
            params.insert_or_assign(key.canonical(), InterpretedParam{block_text, LhaID(pdg_text), false, false});
        } catch (const std::exception& e) {
            TOLVARIN_FAIL(std::runtime_error, "JSON mapping", "Key '" + key.canonical() + "': " + e.what());
        }
    }
    return params;
}
