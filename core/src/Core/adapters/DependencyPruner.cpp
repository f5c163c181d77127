/*
 * Passes requests to detach or reattach a block, or a single parameter in it, to the Parameters
 * instance of the given type. It records nothing itself about what has been detached.
 */
#include "Core/adapters/DependencyPruner.h"

#include "Core/domain/Parameters.h"

void DependencyPruner::reattach_block(ParameterType type, const BlockName& block) {
    Parameters::GetInstance(type)->reattach_block(block);
}

void DependencyPruner::detach_block(ParameterType type, const BlockName& block) {
    Parameters::GetInstance(type)->detach_block(block);
}

void DependencyPruner::reattach_parameter(ParameterType type, const BlockName& block, const LhaID& id) {
    Parameters::GetInstance(type)->reattach_param(block, id);
}

void DependencyPruner::detach_parameter(ParameterType type, const BlockName& block, const LhaID& id) {
    Parameters::GetInstance(type)->detach_param(block, id);
}
