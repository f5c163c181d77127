#pragma once

#include "Math/domain/linalg/RealMatrix.h"

#include <string>
#include <vector>

// A maximum-likelihood estimate with the fit parameters' errors and
// correlations, the nuisances profiled out.
struct FitResult {
    std::vector<double> p_hat;
    std::vector<double> eta_hat;  // empty without nuisances
    std::vector<double> p_hat_std;  // NaN when no covariance could be built
    RealMatrix p_hat_correlations{0, 0};  // NaN everywhere then
    double ell_hat = 0.0;  // the NLL at the estimate
    // A converged fit: valid parameters, the call limit not reached, the EDM
    // below its bound, a finite likelihood, no fit parameter on a limit, no
    // parameter against a region where evaluations fail, and finite errors
    // from a covariance Minuit did not have to force positive-definite or
    // from the profile itself, which the likelihood one standard deviation
    // away bears out. `status` says why not, the reasons joined by "; ".
    bool converged = false;
    bool reached_call_limit = false;
    bool above_max_edm = false;
    std::string status;
};
