#pragma once

#include "Core/adapters/ISourcesProvider.h"

// Answers the sources port from the parameter database, searched over the
// blocks of every parameter type. Stateless; adds nothing to the database's
// answer or errors.
class ParamSourcesProvider : public ISourcesProvider {
public:
    ~ParamSourcesProvider() override {}
    std::unordered_set<ParamId> get_all_leaf_sources(const std::unordered_set<ParamId>& ids) const override;
};
