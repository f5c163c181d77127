/*
 * Fills the DECAY set through Parameters::init_blocks and adds nothing in the later hook.
 */
#include "Core/domain/DecayStrategy.h"

#include "Core/domain/Parameters.h"

std::unordered_set<BlockName> DecayStrategy::initializeParameters(Parameters& p) {
    return p.init_blocks(ParameterType::DECAY);
}

void DecayStrategy::postInitialization(Parameters& /*p*/) {}
