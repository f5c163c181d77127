// Feeds arbitrary bytes to the YAML reader. Every input must either be
// refused with an exception or give a tree that the writer's text reads
// back to the same tree (integers and reals of equal value alike).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include "DataBase/adapters/YAMLParser.h"
#include "TreeCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const YAMLParser parser;
    std::shared_ptr<DBNode> tree;
    try {
        tree = parser.parse(text);
    } catch (const std::out_of_range&) {
        return 0;  // a number beyond the integer or real range
    } catch (const std::runtime_error&) {
        return 0;  // nesting too deep
    }
    std::ostringstream written;
    tree->printYAMLToStream(written, 0);
    std::shared_ptr<DBNode> again;
    try {
        again = parser.parse(written.str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "written YAML refused: %s\n%s\n", e.what(), written.str().c_str());
        __builtin_trap();
    }
    if (!tree_compare::same(tree, again, true)) {
        std::fprintf(stderr, "written YAML reads back differently:\n%s\n", written.str().c_str());
        __builtin_trap();
    }
    return 0;
}
