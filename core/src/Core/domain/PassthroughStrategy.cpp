/*
 * Loads the input blocks routed to PASSTHROUGH and needs no step after construction.
 */
#include "Core/domain/PassthroughStrategy.h"

#include "Core/domain/Parameters.h"

std::unordered_set<BlockName> PassthroughStrategy::initializeParameters(Parameters& p) {
    return p.init_blocks(ParameterType::PASSTHROUGH);
}

void PassthroughStrategy::postInitialization(Parameters& /*p*/) {}
