/*
 * Builds the start values and requests for a scan that minimises over the nuisances alone.
 * Nuisances follow the fit parameters in θ, so their keys start at p in both the warm-start map
 * and the request.
 */
#include "Statistic/domain/Likelihood/SliceProfilingStrategy.h"

#include <stdexcept>
#include <string>

WarmStartMap SliceProfilingStrategy::init_warm_start() const {
    WarmStartMap warm;
    const std::size_t p = fit.p_hat.size();
    for (std::size_t k = 0; k < fit.eta_hat.size(); ++k) warm[p + k] = fit.eta_hat[k];
    return warm;
}

ProfileRequest SliceProfilingStrategy::build_request(double x, double y, const WarmStartMap& warm) const {
    const std::size_t p = fit.p_hat.size(), e = fit.eta_hat.size();
    ProfileRequest request;
    request.start.assign(p + e, 0.0);
    for (std::size_t j = 0; j < p; ++j) {
        // With p_hat (1, 2, 3), ix 0 and iy 2, the held values become (x, 2, y).
        double value = fit.p_hat[j];
        if (j == ix) value = x;
        if (j == iy) value = y;
        request.fixed_params[j] = value;
        request.start[j] = value;
    }
    for (std::size_t i = p; i < p + e; ++i) {
        request.free_params.push_back(i);
        // The warm start must cover every nuisance; a gap throws instead of leaving the start at
        // 0.
        const auto found = warm.find(i);
        if (found == warm.end()) {
            throw std::runtime_error("SliceProfilingStrategy: missing warm-start entry for nuisance index " +
                                     std::to_string(i));
        }
        request.start[i] = found->second;
    }
    return request;
}
