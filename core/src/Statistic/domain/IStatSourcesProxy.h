#pragma once

#include "Common/ParamId.h"

#include <unordered_set>

// The leaf source parameters behind a set of parameters.
class IStatSourcesProxy {
public:
    virtual ~IStatSourcesProxy() = default;
    virtual std::unordered_set<ParamId> get_all_leaf_sources(const std::unordered_set<ParamId>& ids) const = 0;
};
