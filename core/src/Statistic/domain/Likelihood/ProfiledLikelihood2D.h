#pragma once

#include "Statistic/domain/Likelihood/ILikelihood.h"
#include "Statistic/domain/Likelihood/IProfilingStrategy.h"
#include "Statistic/domain/Likelihood/Profiler/Profiler.h"

#include <array>
#include <memory>

// The likelihood profiled at fixed (x, y) of two parameters. Each converged
// profile becomes the warm start of the next; calls must not overlap.
class ProfiledLikelihood2D {
public:
    ProfiledLikelihood2D(std::shared_ptr<ILikelihood> likelihood, std::shared_ptr<Profiler> profiler,
                         std::shared_ptr<IProfilingStrategy> strategy);

    // The profiled NLL; a weak profile's finite value is used, a non-finite
    // one becomes 1e300 (each with an INFO line).
    double profiled_nll(double x, double y);
    std::array<fit_app::ParameterDefinition, 2> get_param_defs() const;

private:
    std::shared_ptr<ILikelihood> likelihood;
    std::shared_ptr<Profiler> profiler;
    std::shared_ptr<IProfilingStrategy> strategy;
    WarmStartMap warm_start;
};
