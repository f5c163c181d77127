#pragma once

#include "Core/domain/ModelStrategy.h"

// The FLAVOR instance: the input blocks routed to FLAVOR, nothing derived.
class FlavorStrategy : public ModelStrategy {
public:
    std::unordered_set<BlockName> initializeParameters(Parameters& p) override;
    void postInitialization(Parameters& p) override;
};
