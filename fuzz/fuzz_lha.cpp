// libFuzzer harness of the LHA-family reader and writer: any text either
// reads into a tree or fails with a standard exception; the export of a tree
// that was read reads back with every entry it held (id, value, scale, bin,
// scheme), and from then on export and read give the same tree again and
// again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "DataBase/adapters/LhaBlockWriters.h"
#include "DataBase/adapters/LhaParser.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"
#include "FuzzSupport.h"
#include "TreeCompare.h"

namespace {

LhaParser makeParser() {
    LhaParser parser;
    parser.set_prototypes(allBuiltInPrototypes());
    return parser;
}

[[noreturn]] void finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "fuzz_lha: %s\n%s\n", what, detail.c_str());
    std::abort();
}

bool same_value(const DBValue& value, const DBValue* later) {
    if (later == nullptr) return false;
    const bool a_number = value.index() == 1 || value.index() == 2;
    const bool b_number = later->index() == 1 || later->index() == 2;
    if (a_number && b_number) {
        const double x = value.index() == 1 ? std::get<int>(value) : std::get<double>(value);
        const double y = later->index() == 1 ? std::get<int>(*later) : std::get<double>(*later);
        return tree_compare::same_number(x, y);
    }
    if (value.index() == 0 && later->index() == 0) {
        return std::get<BlockName>(value).canonical() == std::get<BlockName>(*later).canonical();
    }
    return value.index() == later->index();
}

const DBValue* child(const DBNode& node, const BlockName& key) {
    const auto found = node.children.find(key);
    return found == node.children.end() ? nullptr : &found->second;
}

// Whether the tree read back holds every block and element the first read
// gave, with the same values (entries a layout adds are allowed).
std::string lost_from(const DBNode& first, const DBNode& later, const LhaParser& parser) {
    for (const auto& [block, value] : first.children) {
        const DBValue* other = child(later, block);
        const auto* node = std::get_if<std::shared_ptr<DBNode>>(&value);
        const auto* other_node = other != nullptr ? std::get_if<std::shared_ptr<DBNode>>(other) : nullptr;
        if (node == nullptr || !*node || other_node == nullptr || !*other_node) return "block " + block.canonical();
        const std::size_t id_columns = fuzz_support::id_columns_before_value(parser.findPrototype(block));
        for (const auto& [key, entry] : (*node)->children) {
            const DBValue* other_entry = child(**other_node, key);
            const std::string where = block.canonical() + " " + key.canonical();
            if (key == "scale") {
                if (!same_value(entry, other_entry)) return where;
                continue;
            }
            const auto& element = std::get<std::shared_ptr<DBNode>>(entry);
            const auto* other_element = other_entry != nullptr ? std::get_if<std::shared_ptr<DBNode>>(other_entry) : nullptr;
            if (other_element == nullptr || !*other_element) return where;
            const bool full = splitId(key.canonical()).size() >= id_columns;
            for (const auto& [field, field_value] : element->children) {
                if (!full && field != "central_value") continue;
                if (!same_value(field_value, child(**other_element, field))) return where + " " + field.canonical();
            }
        }
    }
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::silence_the_logger();
    static const LhaParser parser = makeParser();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<DBNode> tree;
    try {
        tree = parser.parse(text);
    } catch (const std::exception&) {
        return 0;  // a malformed row is reported, not read
    }
    const auto reread = [&](const std::string& exported) {
        try {
            return parser.parse(exported);
        } catch (const std::exception& e) {
            finding("an export the reader refuses", std::string(e.what()) + "\n" + exported);
        }
    };
    // The first export may add what a layout always writes (the scheme and
    // scale columns of FMASS and FCONST, a -1 holding a scale column), but
    // loses nothing the file held.
    const std::string first = parser.writeToString("fuzz.lha", tree);
    const auto once = reread(first);
    if (const std::string lost = lost_from(*tree, *once, parser); !lost.empty()) {
        finding("the export lost or changed an entry", lost + "\n" + first);
    }
    const std::string second = parser.writeToString("fuzz.lha", once);
    const auto twice = reread(second);
    if (!tree_compare::same(once, twice, false)) {
        finding("a second export-read cycle changed the tree", second);
    }
    if (parser.writeToString("fuzz.lha", twice) != second) {
        finding("the export text is not stable", second);
    }
    return 0;
}
