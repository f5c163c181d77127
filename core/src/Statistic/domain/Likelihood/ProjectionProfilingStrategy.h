#pragma once

#include "Statistic/domain/Likelihood/IProfilingStrategy.h"

// Only the two scanned parameters held; every other position minimised.
class ProjectionProfilingStrategy : public IProfilingStrategy {
public:
    using IProfilingStrategy::IProfilingStrategy;
    ProfileRequest build_request(double x, double y, const WarmStartMap& warm) const override;
    WarmStartMap init_warm_start() const override;
};
