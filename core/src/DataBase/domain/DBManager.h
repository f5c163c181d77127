#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "Common/BlockName.h"
#include "DataBase/domain/ParserFactory.h"
#include "DataBase/domain/Prototype.h"

class DBNode;

// The file front end of the database tree: checks a file, reads it with the
// parser of its extension and checks the tree; writes a tree the same way.
// It also owns the process-wide registry of LHA block prototypes, which
// decides which blocks of an LHA-family file are read: it starts empty, gets
// the built-in prototypes of each LHA-family extension before the first read
// of such a file, and callers may register further blocks. A prototype
// registered for a block stays in force; the registry never shrinks.
class DBManager {
public:
    // Throws std::runtime_error for a missing, empty, unreadable or binary
    // file, an unknown extension ("FileError"), a tree without blocks, and
    // whatever the parser throws; bytes of the file that are not UTF-8 are
    // shown escaped ("\xff") in the message.
    std::shared_ptr<DBNode> read_from_file(const std::filesystem::path& path);
    // The tree must hold SMINPUTS; the written file is checked like a read.
    void write_to_file(const std::filesystem::path& path, std::shared_ptr<DBNode> tree);

    ParserFactory::Type deduce_parser_type(const std::filesystem::path& path);
    void sanitize_file(const std::filesystem::path& path);
    void sanitize_tree(const std::shared_ptr<DBNode>& tree, const std::vector<BlockName>& required);

    // Registers the shape of a block, its name upper-cased. The same shape
    // again is a warning; a different shape for a registered block fails
    // with std::invalid_argument ("ValueError").
    void add_lha_prototype(BlockName block, std::size_t item_count, std::size_t value_idx, int scale_idx, int rg_idx,
                           int bin_idx, bool global_scale);
    // Adds the built-in prototypes of the path's extension that no
    // registered prototype names already: the Standard-Model and FLHA blocks
    // for every LHA card, the SLHA model blocks for ".slha" and ".lha".
    void add_default_lha_prototypes(const std::filesystem::path& path);

    // A copy of the registry.
    static PrototypeSet registered_prototypes();
};
