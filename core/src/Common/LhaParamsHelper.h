#pragma once

#include "Common/BlockName.h"

#include <cstdint>
#include <map>
#include <vector>

// The entries that the FLHA flavour-input blocks "FMASS", "FLIFE" and "FCONST"
// must hold at least: those of the mesons the library's decays need.
class LhaParamsHelper {
public:
    using Entry = std::vector<std::int64_t>;

    LhaParamsHelper() = delete;

    // A copy of the entries of block, in stored order. A block is found only
    // under exactly its alias set; any other name is logged at ERROR and
    // fails with std::out_of_range "Unknown block <name>".
    static std::vector<Entry> get_minimal_content(const BlockName& block);

    // Built while the library loads; only read afterwards.
    static const std::map<BlockName, std::vector<Entry>> minimal_blocks;
};
