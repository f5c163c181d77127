/*
 * Leaves block selection to Parameters::init_blocks and adds nothing once the instance is
 * registered.
 */
#include "Core/domain/ObservableStrategy.h"

#include "Core/domain/Parameters.h"

std::unordered_set<BlockName> ObservableStrategy::initializeParameters(Parameters& p) {
    return p.init_blocks(ParameterType::OBSERVABLE);
}

void ObservableStrategy::postInitialization(Parameters& /*p*/) {}
