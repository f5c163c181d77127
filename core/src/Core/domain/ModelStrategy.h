#pragma once

#include "Common/BlockName.h"

#include <unordered_set>

class Parameters;

// Decides which blocks a per-type Parameters instance takes from the input
// and which derived blocks it adds once it exists. One strategy per instance,
// never shared.
class ModelStrategy {
public:
    virtual ~ModelStrategy() = default;

    // Fills p's blocks (init_blocks of the strategy's type) and returns the
    // owned names the input lacks.
    virtual std::unordered_set<BlockName> initializeParameters(Parameters& p) = 0;
    // Adds derived blocks to p, after p is registered where GetInstance
    // finds it.
    virtual void postInitialization(Parameters& p) = 0;

    // The blocks of the instance's type that the input lacked; written once
    // by the instance's constructor.
    std::unordered_set<BlockName> missing_blocks;
};
