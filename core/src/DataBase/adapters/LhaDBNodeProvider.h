#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>

#include "Common/BlockName.h"
#include "DataBase/domain/IDBNodeProvider.h"

// The tree of an LHA, SLHA or FLHA file, read with the process-wide
// prototype registry.
class LhaDBNodeProvider : public IDBNodeProvider {
public:
    explicit LhaDBNodeProvider(std::filesystem::path path);
    std::shared_ptr<DBNode> provide_db_as_node() override;

    // Registers a block shape for every later LHA-family read (not only this
    // provider's). The value, scale, scheme and bin columns (and column 0,
    // the block's scale, for a global-scale block) must be distinct columns
    // of the row and leave at least one column for the id; otherwise fails
    // with std::invalid_argument "Invalid LHA Block prototype." ("ValueError").
    void add_lha_prototype(BlockName block, std::size_t item_count, std::size_t value_idx, int scale_idx, int rg_idx,
                           int bin_idx, bool global_scale);

private:
    const std::filesystem::path path;
};
