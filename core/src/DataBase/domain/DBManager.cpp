/*
 * Loads and saves data trees as JSON, YAML or LHA, choosing the parser from the path's extension.
 * A read checks the file's raw bytes, parses, then checks the tree; a write checks the tree,
 * writes, then checks the resulting file. LHA reads also depend on a process-wide set of block
 * layouts, into which such a read merges the defaults. A layout already registered under a name is
 * kept, so the order of registration and first read decides which one applies.
 */
#include "DataBase/domain/DBManager.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "Common/Logger.h"
#include "Common/Utf8Text.h"
#include "DataBase/adapters/JsonParser.h"
#include "DataBase/adapters/LhaParser.h"
#include "DataBase/adapters/YAMLParser.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/LhaPrototypes.h"

namespace {

// The prototype registry and the mutex that guards every access to it.
std::mutex registry_mutex;
// The static is built on the first call, but the reference outlives the call, so callers hold
// registry_mutex for as long as they use it.
PrototypeSet& registry() {
    static PrototypeSet prototypes;
    return prototypes;
}

// The result points into `set` and is usable only while that entry exists; null means no match.
const Prototype* findByName(const PrototypeSet& set, const BlockName& name) {
    for (const auto& prototype : set) {
        if (prototype.block == name) {
            return &prototype;
        }
    }
    return nullptr;
}

// Compares block names alone: an entry already in `target` stays even when the default has another
// shape, which lets an earlier registration win.
void addMissing(PrototypeSet& target, const PrototypeSet& defaults) {
    for (const auto& prototype : defaults) {
        if (findByName(target, prototype.block) == nullptr) {
            target.insert(prototype);
        }
    }
}

bool sameShape(const Prototype& a, const Prototype& b) {
    return a.item_count == b.item_count && a.value_idx == b.value_idx && a.scale_idx == b.scale_idx &&
           a.rg_idx == b.rg_idx && a.bin_idx == b.bin_idx && a.global_scale == b.global_scale;
}

}  // namespace

void DBManager::sanitize_file(const std::filesystem::path& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // With an error code passed, a failed query can come back as type none instead of throwing; it
    // is reported like a missing file.
    if (status.type() == std::filesystem::file_type::not_found || status.type() == std::filesystem::file_type::none) {
        throw std::runtime_error("File does not exist: " + path.string());
    }
    // A directory, a pipe or a device is no data file (a directory would
    // otherwise pass for an empty file, a pipe block the read).
    if (status.type() != std::filesystem::file_type::regular) {
        throw std::runtime_error("Not a regular file: " + path.string());
    }
    if (std::filesystem::is_empty(path, ec) && !ec) {
        throw std::runtime_error("File is empty: " + path.string());
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Unable to open file: " + path.string());
    }
    std::size_t line = 1;
    for (std::istreambuf_iterator<char> it(in), end; it != end; ++it) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be -61 and pass the `<= 8` test
        // below; as unsigned it is 195 and is accepted.
        const auto byte = static_cast<unsigned char>(*it);
        if (byte == '\n') {
            ++line;
        } else if (byte <= 8) {
            static const char hex[] = "0123456789abcdef";
            // The two digits are the high and low half of the byte: 7 gives "0x07".
            throw std::runtime_error("File may contain invalid characters. (" + path.string() + " holds the byte 0x" +
                                     hex[byte >> 4] + hex[byte & 0xf] + " on line " + std::to_string(line) + ")");
        }
    }
}

void DBManager::sanitize_tree(const std::shared_ptr<DBNode>& tree, const std::vector<BlockName>& required) {
    if (!tree) {
        throw std::runtime_error("Tree is null.");
    }
    if (tree->countChildren() == 0) {
        throw std::runtime_error("Tree is empty.");
    }
    for (const auto& name : required) {
        if (!tree->contains(name)) {
            throw std::runtime_error("Missing required key in tree: " + name.canonical());
        }
    }
}

ParserFactory::Type DBManager::deduce_parser_type(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    for (const auto& [type, extensions] : PARSER_EXTENSIONS) {
        if (extensions.count(extension) != 0) {
            return type;
        }
    }
    TOLVARIN_FAIL(std::runtime_error, "FileError", "Cannot read file with extension", extension);
}

std::shared_ptr<DBNode> DBManager::read_from_file(const std::filesystem::path& path) {
    // The errors quote the file's bytes, which need not be UTF-8.
    try {
        sanitize_file(path);
        std::shared_ptr<DBNode> tree;
        switch (deduce_parser_type(path)) {
            case ParserFactory::JSON:
                tree = JSONParser().readFromFile(path.string());
                break;
            case ParserFactory::YAML:
                tree = YAMLParser().readFromFile(path.string());
                break;
            case ParserFactory::LHA: {
                // The defaults go in before the copy is taken, or the parser would not get them;
                // parsing with a copy leaves the mutex free meanwhile.
                add_default_lha_prototypes(path);
                LhaParser parser;
                parser.set_prototypes(registered_prototypes());
                tree = parser.readFromFile(path.string());
                break;
            }
            default:
                throw std::invalid_argument("Unknown parser type");
        }
        // Tested ahead of sanitize_tree so that the message names the path; a null tree falls
        // through to that call, which rejects it.
        if (tree && tree->countChildren() == 0) {
            throw std::runtime_error("Tree is empty. (no block read from " + path.string() + ")");
        }
        sanitize_tree(tree, {});
        return tree;
    } catch (...) {
        rethrow_with_valid_utf8();
    }
}

void DBManager::write_to_file(const std::filesystem::path& path, std::shared_ptr<DBNode> tree) {
    // Runs before a parser is given the path, so a tree without SMINPUTS leaves an existing file
    // untouched.
    sanitize_tree(tree, {SMINPUTS});
    switch (deduce_parser_type(path)) {
        case ParserFactory::JSON:
            JSONParser().writeToFile(path.string(), tree);
            break;
        case ParserFactory::YAML:
            YAMLParser().writeToFile(path.string(), tree);
            break;
        case ParserFactory::LHA:
            LhaParser().writeToFile(path.string(), tree);
            break;
        default:
            throw std::invalid_argument("Unknown parser type");
    }
    // Rereads the result: an empty file or a byte from 0 to 8 throws here, after the writing is
    // done.
    sanitize_file(path);
}

void DBManager::add_lha_prototype(BlockName block, std::size_t item_count, std::size_t value_idx, int scale_idx,
                                  int rg_idx, int bin_idx, bool global_scale) {
    const std::string& name = block.canonical();
    // all_of is true for an empty range, so an empty name is refused like a blank one.
    if (std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c) != 0; })) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "A block prototype needs a block name, got",
                      "'" + name + "'");
    }
    block.to_upper();
    const Prototype candidate(block, item_count, value_idx, scale_idx, rg_idx, bin_idx, global_scale);
    // A layout given for a block the library reads itself wins over the
    // library's: said, since every row of such a block written in the usual
    // layout then reads as another entry or not at all.
    for (const PrototypeSet* shipped : {&SM_PROTOTYPES, &BSM_PROTOTYPES, &FLHA_PROTOTYPES}) {
        const Prototype* builtin = findByName(*shipped, block);
        if (builtin != nullptr && !sameShape(*builtin, candidate)) {
            TOLVARIN_LOG(WARN, "", "Block", block,
                         "is one the library reads with its own layout (item_count = " +
                             std::to_string(builtin->item_count) + ", value_idx = " +
                             std::to_string(builtin->value_idx) + "): the layout given (item_count = " +
                             std::to_string(item_count) + ", value_idx = " + std::to_string(value_idx) +
                             ") replaces it for every card read from now on.");
        }
    }
    // Held from the lookup to the insert, so that two threads cannot both find the name absent;
    // `existing` also points into the guarded set.
    std::lock_guard<std::mutex> lock(registry_mutex);
    const Prototype* existing = findByName(registry(), block);
    if (existing == nullptr) {
        registry().insert(candidate);
        return;
    }
    // An identical repeat only logs, while a different shape is refused below, so a custom layout
    // for a shipped block has to be registered before an LHA read adds the default.
    if (sameShape(*existing, candidate)) {
        TOLVARIN_LOG(WARN, "", "Trying to add an already existing prototype for block", block);
        return;
    }
    TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Cannot add different prototype for existing block", block);
}

void DBManager::add_default_lha_prototypes(const std::filesystem::path& path) {
    const std::string extension = path.extension().string();
    std::lock_guard<std::mutex> lock(registry_mutex);
    addMissing(registry(), SM_PROTOTYPES);
    // A ".flha" path does not add the BSM set itself, though an earlier ".slha" or ".lha" read may
    // have left it in the registry.
    if (extension == ".slha" || extension == ".lha") {
        addMissing(registry(), BSM_PROTOTYPES);
    }
    // An SLHA card also carries the FLHA blocks of its run, FWCOEF when the
    // Wilson coefficients are input: they are read wherever the card holds
    // them (the registry is one per process, so that after any ".flha" they
    // were read from ".slha" cards too).
    addMissing(registry(), FLHA_PROTOTYPES);
}

PrototypeSet DBManager::registered_prototypes() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    // The copy is made before the lock is released, so the caller can use it without the mutex and
    // does not see later registrations.
    return registry();
}
