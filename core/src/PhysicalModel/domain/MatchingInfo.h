#pragma once

#include "Common/LhaID.h"
#include "Common/ParamId.h"
#include "Core/domain/ParamSrc.h"
#include "Math/domain/linalg/scalar.h"

#include <functional>
#include <unordered_set>

// The matching of a coefficient at one QCD order: the formula, the
// parameters it reads and the key of its value in the coefficient's storage
// block. A plain value; copies are independent.
struct MatchingInfo {
    using Compute = std::function<scalar_t(const ParamSrc&)>;

    std::unordered_set<ParamId> sources;
    Compute compute = zero;
    LhaID lhaid;

    MatchingInfo() = default;
    explicit MatchingInfo(const LhaID& id) : lhaid(id) {}
    MatchingInfo(const MatchingInfo& other) = default;
    MatchingInfo& operator=(const MatchingInfo& other);

    // The formula of an order that nothing computes.
    static scalar_t zero(const ParamSrc&) { return scalar_t(0.0, 0.0); }
};
