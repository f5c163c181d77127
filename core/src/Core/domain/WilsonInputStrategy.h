#pragma once

#include "Core/domain/ModelStrategy.h"

// The WILSON instance: the input blocks routed to WILSON and, when the
// coefficients are given in the input, the matching scale taken from the
// scale of the coefficient block.
class WilsonInputStrategy : public ModelStrategy {
public:
    std::unordered_set<BlockName> initializeParameters(Parameters& p) override;
    void postInitialization(Parameters& p) override;
};
