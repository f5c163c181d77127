// Feeds arbitrary bytes to the JSON reader. Every input must either be
// refused with an exception or give a tree that the writer's text reads
// back to exactly the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include "DataBase/adapters/JsonParser.h"
#include "TreeCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const JSONParser parser;
    std::shared_ptr<DBNode> tree;
    try {
        tree = parser.parse(text);
    } catch (const std::runtime_error&) {
        return 0;
    }
    std::ostringstream written;
    tree->printJSONToStream(written, 0);
    std::shared_ptr<DBNode> again;
    try {
        again = parser.parse(written.str());
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "written JSON refused: %s\n%s\n", e.what(), written.str().c_str());
        __builtin_trap();
    }
    if (!tree_compare::same(tree, again, false)) {
        std::fprintf(stderr, "written JSON reads back differently:\n%s\n", written.str().c_str());
        __builtin_trap();
    }
    return 0;
}
