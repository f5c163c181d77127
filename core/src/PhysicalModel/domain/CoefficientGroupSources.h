#pragma once

#include "Common/Mapper/ParameterType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Core/domain/BlockSrc.h"
#include "Math/domain/linalg/scalar.h"

#include <array>
#include <functional>
#include <span>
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
    using PlainRunning = Values (*)(const MatchedValues&, const BlockSrc&);
    // Matched values per order (LO, NLO, NNLO), one per member of a fixed
    // list, by position in it.
    using MatchedByPosition = std::array<std::span<const scalar_t>, 3>;

    // A plain running function in a second form: the same numbers from the
    // same operations, on the values of `members` by position, written by
    // position. A run of a built-in group spends more on building and
    // searching the maps of the first form than on its arithmetic. It stands
    // for `same_as`, the running of `order`, only: a record whose `running` is
    // another function does not use it.
    struct ByPosition {
        PlainRunning same_as = nullptr;
        QCDOrder order = QCDOrder::NONE;
        // Runs each order of `orders`, highest first, one after the other, as
        // the plain running of that order does, and writes the values of
        // order k into out[k - 1]; what the runs read alike is read once.
        // The forms of one basis of a group share it.
        void (*function)(const MatchedByPosition& matched, const BlockSrc& blocks, std::span<const QCDOrder> orders,
                         const std::array<std::span<scalar_t>, 3>& out) = nullptr;
        // Static storage of the defining group.
        std::span<const SymbolId<WCoefTag>> members;
    };

    // "$MATCHING_BLOCK$" as a whole entry stands for the group's matching block.
    std::unordered_map<ParameterType, std::vector<std::string>> blocks;
    Running running;
    // When set, runs the BSM matched values in place of `running`: for a term
    // that exists only beyond the Standard Model and does not scale with the
    // matched values (the SM part and TOTAL = SM + BSM must not take it).
    Running bsm_running;
    ByPosition by_position;
};
