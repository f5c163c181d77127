/*
 * Builds the start values and requests for a scan in which two positions of θ are held and all
 * others are minimised. θ is the fit parameters followed by the nuisances, and both methods rely
 * on that order. The map made by init_warm_start, or one with the same keys, must be passed to
 * build_request.
 */
#include "Statistic/domain/Likelihood/ProjectionProfilingStrategy.h"

#include <stdexcept>
#include <string>

WarmStartMap ProjectionProfilingStrategy::init_warm_start() const {
    WarmStartMap warm;
    const std::size_t p = fit.p_hat.size();
    // With three fit parameters, key 1 is p_hat[1] and key 4 is eta_hat[1].
    for (std::size_t n = 0; n < p + fit.eta_hat.size(); ++n) warm[n] = n < p ? fit.p_hat[n] : fit.eta_hat[n - p];
    warm.erase(ix);
    warm.erase(iy);
    return warm;
}

ProfileRequest ProjectionProfilingStrategy::build_request(double x, double y, const WarmStartMap& warm) const {
    const std::size_t total = fit.p_hat.size() + fit.eta_hat.size();
    ProfileRequest request;
    if (total == 0) {
        return request;
    }
    request.start.assign(total, 0.0);
    for (std::size_t n = 0; n < total; ++n) {
        if (n == ix) {
            request.fixed_params[n] = x;
            request.start[n] = x;
        } else if (n == iy) {
            request.fixed_params[n] = y;
            request.start[n] = y;
        } else {
            request.free_params.push_back(n);
            // A free position without an entry throws rather than silently starting at the 0
            // assigned above.
            const auto found = warm.find(n);
            if (found == warm.end()) {
                throw std::runtime_error("ProjectionProfilingStrategy: missing warm-start entry for free index " +
                                         std::to_string(n));
            }
            request.start[n] = found->second;
        }
    }
    return request;
}
