#pragma once

#include "Core/adapters/ParamSourcesProvider.h"
#include "Statistic/domain/IStatSourcesProxy.h"

// The sources port over the parameter database's dependency graph.
class StatParamSourcesProxy : public IStatSourcesProxy {
public:
    std::unordered_set<ParamId> get_all_leaf_sources(const std::unordered_set<ParamId>& ids) const override {
        return provider.get_all_leaf_sources(ids);
    }

private:
    ParamSourcesProvider provider;
};
