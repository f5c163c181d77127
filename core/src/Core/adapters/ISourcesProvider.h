#pragma once

#include "Common/ParamId.h"

#include <unordered_set>

// Port through which the statistics layer learns which leaf parameters a set
// of parameters finally depends on.
class ISourcesProvider {
public:
    virtual ~ISourcesProvider() = default;
    virtual std::unordered_set<ParamId> get_all_leaf_sources(const std::unordered_set<ParamId>& ids) const = 0;
};
