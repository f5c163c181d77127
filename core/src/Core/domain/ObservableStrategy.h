#pragma once

#include "Core/domain/ModelStrategy.h"

// The OBSERVABLE instance: the input blocks routed to OBSERVABLE, nothing derived.
class ObservableStrategy : public ModelStrategy {
public:
    std::unordered_set<BlockName> initializeParameters(Parameters& p) override;
    void postInitialization(Parameters& p) override;
};
