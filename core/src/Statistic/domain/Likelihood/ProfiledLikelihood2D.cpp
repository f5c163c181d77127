/*
 * Gives the profiled value at one point of a two-parameter scan: the strategy builds a request
 * from the point and the current warm start, the profiler solves it, and a converged solution is
 * kept as the next start. Results therefore can depend on the order in which points are visited.
 */
#include "Statistic/domain/Likelihood/ProfiledLikelihood2D.h"

#include "Common/Logger.h"
#include "Common/RunStop.h"
#include "Statistic/domain/DiagnosticLog.h"
#include "Statistic/domain/StatisticNumbers.h"

// The warm start is read through the member strategy, as the parameter has already been moved
// from; this relies on strategy being declared before warm_start.
ProfiledLikelihood2D::ProfiledLikelihood2D(std::shared_ptr<ILikelihood> likelihood_,
                                           std::shared_ptr<Profiler> profiler_,
                                           std::shared_ptr<IProfilingStrategy> strategy_)
    : likelihood(std::move(likelihood_)),
      profiler(std::move(profiler_)),
      strategy(std::move(strategy_)),
      warm_start(strategy->init_warm_start()) {}

double ProfiledLikelihood2D::profiled_nll(double x, double y) {
    run_stop::poll();  // every point of a contour is a step of it
    const ProfileRequest request = strategy->build_request(x, y, warm_start);
    const ProfileResult result = profiler->profile(likelihood, request);
    if (result.converged) {
        warm_start = result.theta_hat;
        return result.nll_hat;
    }
    // A weak result leaves warm_start alone, so the next point still starts from the last
    // converged one.
    if (is_finite_value(result.nll_hat)) {
        DiagnosticLog("ProfiledLikelihood2D") << "[PROFILED_NLL] weak profile at ( " << x << " , " << y
                                              << " ), using finite value " << result.nll_hat << "\n";
        return result.nll_hat;
    }
    DiagnosticLog("ProfiledLikelihood2D") << "[PROFILED_NLL] rejected point ( " << x << " , " << y
                                          << " ), using fallback penalty\n";
    // Larger than the 1e100 of a failed likelihood evaluation, so a rejected point ranks behind it
    // yet stays finite.
    return 1e300;
}

std::array<fit_app::ParameterDefinition, 2> ProfiledLikelihood2D::get_param_defs() const {
    const std::vector<fit_app::ParameterDefinition> defs = likelihood->get_param_defs();
    return {defs.at(strategy->x_index()), defs.at(strategy->y_index())};
}
