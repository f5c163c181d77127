/*
 * Plain record in which a minimiser hands back its estimates, status flags and covariance
 * diagnostics. A default-constructed one already reads as a failed fit: every flag that could
 * signal success is false, the minimum is NaN and the condition number infinite.
 */
#pragma once

#include "Math/domain/linalg/RealMatrix.h"
#include "Statistic/domain/FitBackend/BackendState.h"

#include <limits>
#include <memory>
#include <vector>

namespace fit_app {

// The outcome of one minimisation, in definition order.
struct BackendFitResult {
    std::vector<double> values;
    std::vector<double> errors;  // 0 for a definition marked fixed
    RealMatrix covariance{0, 0};  // zero unless exported
    double fmin = std::numeric_limits<double>::quiet_NaN();
    double edm = std::numeric_limits<double>::quiet_NaN();
    int nfcn = -1;
    bool ok = false;
    bool has_valid_parameters = false;
    bool has_valid_covar = false;
    bool has_posdef_covar = false;
    bool has_accurate_covar = false;
    bool made_posdef = false;
    bool hesse_failed = false;
    bool reached_call_limit = false;
    bool above_max_edm = false;
    std::vector<double> cov_eigenvalues;
    double cond = std::numeric_limits<double>::infinity();
    // Shared ownership: copies of the result point to one state object, which lives until the last
    // copy goes.
    std::shared_ptr<BackendState> state;
};

}  // namespace fit_app
