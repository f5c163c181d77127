#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"
#include "PhysicalModel/domain/MatchingInfo.h"

#include <map>
#include <unordered_set>

// A coefficient defined at run time: per QCD order the formula that matches
// it from the parameters it declares. A plain value; copies share the
// formulas' callables.
struct CustomWilsonCoefficientConfig {
    // A built-in coefficient, or a run-time one registered with FLHA codes.
    SymbolId<WCoefTag> id;
    std::map<QCDOrder, MatchingInfo> matching;

    CustomWilsonCoefficientConfig() = default;
    explicit CustomWilsonCoefficientConfig(SymbolId<WCoefTag> id) : id(std::move(id)) {}

    // Stores the order's formula under the key {codes, order - 1,
    // contribution}, the codes taken now from `id`; replaces what the order
    // had. std::runtime_error "No FLHA key for <name>" when `id` has no
    // codes, and nothing is stored; std::invalid_argument ("ValueError") for
    // an order other than LO, NLO or NNLO.
    CustomWilsonCoefficientConfig& set_matching(QCDOrder order, std::unordered_set<ParamId> sources,
                                                MatchingInfo::Compute compute,
                                                ContributionType contribution = ContributionType::SM);
};
