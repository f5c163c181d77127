#pragma once

#include "Core/domain/ModelStrategy.h"

// The SM instance: the input blocks routed to SM, then the blocks derived
// from them: VCKM and UPMNS (when the input gives only their parameters), the
// matching and hadronic scales (when the input gives only their variations),
// the running couplings QCD and EW, the quark masses at the matching scale
// MASS_EW_SCALE and those of d, s and c at the charm scale MASS_D_SCALE.
class SMModelStrategy : public ModelStrategy {
public:
    std::unordered_set<BlockName> initializeParameters(Parameters& p) override;
    // An input with neither a scale nor its variation fails with
    // std::runtime_error, logged under "MissingScale".
    void postInitialization(Parameters& p) override;
};
