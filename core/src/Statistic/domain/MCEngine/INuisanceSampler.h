#pragma once

#include "Common/ParamId.h"

#include <map>
#include <vector>

// A source of nuisance draws keyed by parameter. Not safe for concurrent use.
class INuisanceSampler {
public:
    virtual ~INuisanceSampler() = default;
    virtual std::map<ParamId, double> sample() const = 0;
    virtual std::vector<std::map<ParamId, double>> sample(unsigned long n) const = 0;
};
