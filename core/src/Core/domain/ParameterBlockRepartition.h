#pragma once

#include "Common/BlockName.h"
#include "Common/Mapper/ParameterType.h"

#include <cstdint>
#include <map>
#include <unordered_set>
#include <vector>

// Which parameter type owns which block of the database. The fixed tables are
// built once, on first use or at load, and only read afterwards; the set of
// custom BSM blocks grows when a script declares extra LHA block prototypes.
//
// Concurrency: the fixed tables may be read from any thread. The custom BSM
// set is written without a lock, on the thread that drives the library, and
// must not be written while other threads route blocks.
class ParameterBlockRepartition {
public:
    ParameterBlockRepartition() = delete;

    // The blocks each type owns. MASS and GAUGE belong to SM and BSM; their
    // entries are split by particle code (sm_allowed_ids).
    static const std::map<ParameterType, std::unordered_set<BlockName>>& repartition();
    // First indices of the MASS and GAUGE entries that belong to SM; every
    // other index of those blocks belongs to BSM.
    static const std::map<BlockName, std::unordered_set<std::int64_t>>& sm_allowed_ids();

    // A copy of the type's set; for BSM with the custom BSM blocks added.
    // A value outside the enumeration throws std::out_of_range "map::at".
    static std::unordered_set<BlockName> get_blocks(ParameterType type);
    static bool is_custom_bsm_block(const BlockName& name);
    static std::unordered_set<BlockName>& custom_bsm_blocks();
    // Adds the name unless an equal name (a shared alias) is registered.
    static void register_custom_bsm_block(const BlockName& name);
    static void register_custom_bsm_blocks(const std::vector<BlockName>& names);
    // The names the fixed tables do not know (compared by canonical name,
    // case-insensitively), plus MASS and GAUGE, in input order.
    static std::vector<BlockName> filter_custom_blocks(const std::vector<BlockName>& blocks);

    // Whether the set holds a name equal to `name` (a shared alias). Equality
    // of names is decided alias by alias, not through the set's hash.
    static bool holds(const std::unordered_set<BlockName>& names, const BlockName& name);
};
