#pragma once

#include "Statistic/domain/IMarginalDistribution.h"
#include "Statistic/domain/MarginalConfig.h"
#include "Statistic/domain/MarginalType.h"

#include <memory>

// The marginal of the configuration's alternative; a tabulated configuration
// gives a standardising LikelihoodMarginal.
std::unique_ptr<IMarginalDistribution> make(unsigned int seed, const MarginalConfig& config);

class MarginalFactory {
public:
    // The type only admits the request: the configuration's alternative
    // decides the class. LIKELIHOOD always fails, as does a value outside
    // the enumeration.
    static std::unique_ptr<IMarginalDistribution> create(MarginalType type, const MarginalConfig& config,
                                                         unsigned int seed);
};
