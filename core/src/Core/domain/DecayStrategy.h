#pragma once

#include "Core/domain/ModelStrategy.h"

// The DECAY instance: the input blocks routed to DECAY, nothing derived.
class DecayStrategy : public ModelStrategy {
public:
    std::unordered_set<BlockName> initializeParameters(Parameters& p) override;
    void postInitialization(Parameters& p) override;
};
