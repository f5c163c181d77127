#pragma once

#include "Common/BlockName.h"
#include "Common/LhaID.h"
#include "Common/Mapper/ParameterType.h"

#include <unordered_set>
#include <vector>

// Routes blocks and entries to the parameter type that owns them, by the
// tables of ParameterBlockRepartition. Reads only; safe on any thread while
// no custom BSM block is being registered.
class ParamRouter {
public:
    ParamRouter() = delete;

    // Every type owning the name, in ascending order; empty for an unknown name.
    static std::vector<ParameterType> GetType(const BlockName& name);
    // The one type owning the entry. MASS and GAUGE entries go by their first
    // index; custom BSM blocks go to BSM before the fixed tables are asked.
    // An entry no table owns fails with std::out_of_range, logged under
    // "Invalid Parameter".
    static ParameterType GetType(const BlockName& name, const LhaID& id);
    static std::unordered_set<BlockName> GetOwnedBlocks(ParameterType type);
};
