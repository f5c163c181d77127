#pragma once

#include <cstddef>
#include <vector>

#include "Common/BlockName.h"
#include "Core/adapters/LhaPrototypeLayout.h"

// Port through which extra LHA block prototypes are registered before files
// are read.
class ILhaPrototypeRegistry {
public:
    virtual ~ILhaPrototypeRegistry() = default;
    virtual void add_lha_prototype(BlockName block_name, std::size_t item_count, std::size_t value_idx, int scale_idx,
                                   int rg_idx, int bin_idx, bool global_scale) = 0;
    virtual void add_lha_prototypes(const std::vector<LhaPrototypeSpec>& layouts) = 0;
};
