// libFuzzer harness of the LHA-family reader and writer: any text either
// reads into a tree or fails with a standard exception, and the export of a
// tree that was read reads back and settles to a fixed text.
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
    // An export reads back, and the export of what it reads is stable. (The
    // first export may differ from the second: layouts fill a missing id
    // part of FMASS and FCONST rows with their default.)
    const auto reread = [&](const std::string& exported) {
        try {
            return parser.parse(exported);
        } catch (const std::exception&) {
            std::abort();  // an export the reader refuses
        }
    };
    const std::string first = parser.writeToString("fuzz.lha", tree);
    const std::string second = parser.writeToString("fuzz.lha", reread(first));
    const std::string third = parser.writeToString("fuzz.lha", reread(second));
    if (second != third) {
        std::abort();
    }
    return 0;
}
