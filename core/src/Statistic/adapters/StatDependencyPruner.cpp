/*
 * Passes each detach or reattach request to the held pruner, first turning the block's string into
 * the BlockName that the pruner takes. The type, and the id where there is one, go through
 * unchanged.
 */
#include "Statistic/adapters/StatDependencyPruner.h"

void StatDependencyPruner::reattach_block(ParameterType type, const std::string& block) {
    pruner.reattach_block(type, BlockName(block));
}

void StatDependencyPruner::detach_block(ParameterType type, const std::string& block) {
    pruner.detach_block(type, BlockName(block));
}

void StatDependencyPruner::reattach_parameter(ParameterType type, const std::string& block, const LhaID& id) {
    pruner.reattach_parameter(type, BlockName(block), id);
}

void StatDependencyPruner::detach_parameter(ParameterType type, const std::string& block, const LhaID& id) {
    pruner.detach_parameter(type, BlockName(block), id);
}
