#pragma once

#include "Common/Mapper/ParameterType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Core/domain/BlockSrc.h"
#include "Math/domain/linalg/scalar.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

// One running function of a group (one basis, one QCD order) with the blocks
// it reads. The function takes the matched values of one contribution per
// order and a view of the listed blocks, and returns the run values of its
// order per coefficient. A default record has no blocks and no function.
// The SM and the BSM matched values are run apart, each with `running`.
struct CoefficientGroupSources {
    using Values = std::unordered_map<SymbolId<WCoefTag>, scalar_t>;
    using MatchedValues = std::unordered_map<QCDOrder, Values>;
    using Running = std::function<Values(const MatchedValues&, const BlockSrc&)>;

    // "$MATCHING_BLOCK$" as a whole entry stands for the group's matching block.
    std::unordered_map<ParameterType, std::vector<std::string>> blocks;
    Running running;
    // When set, runs the BSM matched values in place of `running`: for a term
    // that exists only beyond the Standard Model and does not scale with the
    // matched values (the SM part and TOTAL = SM + BSM must not take it).
    Running bsm_running;
};
