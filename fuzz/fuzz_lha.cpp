// libFuzzer harness of the LHA-family reader and writer: any text either
// reads into a tree or fails with a standard exception, and the export of a
// tree that was read reads back and exports to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "Common/Logger.h"
#include "DataBase/adapters/LhaParser.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"

namespace {

LhaParser makeParser() {
    LhaParser parser;
    parser.set_prototypes(allBuiltInPrototypes());
    return parser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        Logger::getInstance()->setEnabled(false);
        return true;
    }();
    (void)quiet;
    static const LhaParser parser = makeParser();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<DBNode> tree;
    try {
        tree = parser.parse(text);
    } catch (const std::exception&) {
        return 0;  // a malformed row is reported, not read
    }
    // The export is a fixed point: read back, it writes the same text again.
    const std::string exported = parser.writeToString("fuzz.lha", tree);
    std::shared_ptr<DBNode> back;
    try {
        back = parser.parse(exported);
    } catch (const std::exception&) {
        std::abort();  // an export the reader refuses
    }
    if (parser.writeToString("fuzz.lha", back) != exported) {
        std::abort();
    }
    return 0;
}
