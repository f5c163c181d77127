#pragma once

#include "Common/Mapper/ContributionType.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/ParamId.h"
#include "Core/domain/ParamSrc.h"
#include "Math/domain/linalg/scalar.h"

#include <functional>
#include <string>
#include <unordered_set>

// A user's addition to the matching formula of one coefficient of one group
// at one QCD order.
struct WilsonMatchingPatch {
    // Compared with group names in any letter case.
    std::string group;
    // Matched exactly against the group's member names.
    std::string coefficient;
    // NONE is refused by the manager.
    QCDOrder order = QCDOrder::LO;
    // Applies to groups of this contribution; a BSM patch also to TOTAL groups.
    ContributionType contribution = ContributionType::SM;
    std::unordered_set<ParamId> sources;
    std::function<scalar_t(const ParamSrc&)> compute;
    // Names the patch in messages; empty is shown as "<anonymous>".
    std::string label;
    // False: stored, never applied.
    bool enabled = true;
    // True: applies only to coefficients computed by MARTY.
    bool marty_only = false;
};
