#pragma once

#include "Math/domain/linalg/RealMatrix.h"

#include <vector>

// A maximum-likelihood estimate with the fit parameters' errors and
// correlations, the nuisances profiled out.
struct FitResult {
    std::vector<double> p_hat;
    std::vector<double> eta_hat;  // empty without nuisances
    std::vector<double> p_hat_std;  // NaN when no covariance could be built
    RealMatrix p_hat_correlations{0, 0};  // NaN everywhere then
    double ell_hat = 0.0;  // the NLL at the estimate
    // Valid parameters, the call limit not reached and the EDM below its
    // bound: only then is the estimate a minimum to draw contours around.
    bool converged = false;
    bool reached_call_limit = false;
    bool above_max_edm = false;
};
