#pragma once

#include <cstddef>

#include "Common/BlockName.h"

// One extra LHA block shape, registered before files are read. The loader
// keeps the values as given; the LHA reader validates them.
struct LhaPrototypeSpec {
    BlockName block_name;
    std::size_t item_count = 2;  // leading index columns of a data line
    std::size_t value_idx = 1;   // column of the value
    int scale_idx = -1;          // column of the entry's scale, -1 when none
    int rg_idx = -1;             // column of the renormalisation scheme, -1 when none
    int bin_idx = -1;            // column of the lower bin edge, -1 when none
    bool global_scale = false;   // the block carries one "Q=" scale
};
