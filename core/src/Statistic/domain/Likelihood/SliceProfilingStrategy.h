#pragma once

#include "Statistic/domain/Likelihood/IProfilingStrategy.h"

// Every fit parameter held (the scanned ones at x and y, the others at the
// best fit); every nuisance minimised.
class SliceProfilingStrategy : public IProfilingStrategy {
public:
    using IProfilingStrategy::IProfilingStrategy;
    ProfileRequest build_request(double x, double y, const WarmStartMap& warm) const override;
    WarmStartMap init_warm_start() const override;
};
