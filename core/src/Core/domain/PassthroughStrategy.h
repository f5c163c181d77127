#pragma once

#include "Core/domain/ModelStrategy.h"

// The PASSTHROUGH instance: the input blocks routed to PASSTHROUGH, nothing derived.
class PassthroughStrategy : public ModelStrategy {
public:
    std::unordered_set<BlockName> initializeParameters(Parameters& p) override;
    void postInitialization(Parameters& p) override;
};
