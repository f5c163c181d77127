#pragma once

#include "Common/ParamId.h"
#include "Statistic/domain/MarginalType.h"

#include <string>
#include <unordered_map>
#include <utility>

// How one parameter varies as a nuisance: its range (lower, upper) and the
// kind of its marginal. The identifier carries no parameter type.
struct NuisanceSpec {
    ParamId param_id;
    std::pair<double, double> bounds{0.0, 0.0};
    MarginalType marginal = MarginalType::GAUSSIAN;
    // Where it was read ("nuisances.yaml, line 7, entry nuisances/1"), for
    // messages; empty for a specification made in code.
    std::string origin;

    double min_val() const { return bounds.first; }
    double max_val() const { return bounds.second; }
};

// At most one specification per parameter, keyed by its own param_id.
using NuisanceRegistry = std::unordered_map<ParamId, NuisanceSpec>;
