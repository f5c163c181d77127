/*
 * Carries the outcome of one profile back to the caller, with theta_hat keyed by position in θ.
 */
#pragma once

#include <cstddef>
#include <map>

struct ProfileResult {
    double nll_hat = 1e300;  // may be non-finite
    std::map<std::size_t, double> theta_hat;
    bool converged = false;
};
