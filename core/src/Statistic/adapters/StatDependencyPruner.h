/*
 * Offers detaching and reattaching at two levels, a whole block or one parameter in it, with
 * blocks named by plain strings. The requests all go to one pruner held by value.
 */
#pragma once

#include "Core/adapters/DependencyPruner.h"
#include "Statistic/domain/IStatDependencyPruner.h"

// The pruning port over the parameter database's dependency graph.
class StatDependencyPruner : public IStatDependencyPruner {
public:
    void reattach_block(ParameterType type, const std::string& block) override;
    void detach_block(ParameterType type, const std::string& block) override;
    void reattach_parameter(ParameterType type, const std::string& block, const LhaID& id) override;
    void detach_parameter(ParameterType type, const std::string& block, const LhaID& id) override;

private:
    DependencyPruner pruner;
};
