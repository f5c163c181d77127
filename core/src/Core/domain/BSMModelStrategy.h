#pragma once

#include "Core/domain/ModelStrategy.h"

// The BSM instance: the input blocks routed to BSM (with the custom BSM
// blocks) and, for a SUSY model, default squark-mixing blocks where the input
// has none.
class BSMModelStrategy : public ModelStrategy {
public:
    std::unordered_set<BlockName> initializeParameters(Parameters& p) override;
    // For SUSY, USQMIX and DSQMIX as 6 x 6 blocks of zeros when absent: the
    // default is no squark flavour mixing, which the spectrum input replaces.
    void postInitialization(Parameters& p) override;
};
