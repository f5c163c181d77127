/*
 * Hands initialization to the instance's init_blocks() and returns its block names; the later hook
 * does nothing.
 */
#include "Core/domain/FlavorStrategy.h"

#include "Core/domain/Parameters.h"

std::unordered_set<BlockName> FlavorStrategy::initializeParameters(Parameters& p) {
    return p.init_blocks(ParameterType::FLAVOR);
}

void FlavorStrategy::postInitialization(Parameters& /*p*/) {}
