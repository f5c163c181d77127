#pragma once

#include "Common/ParamId.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A fit's result keyed by parameter, in fit coordinates (value + offset).
struct FitResultWithMaps {
    bool fit_ok = false;  // the minimiser converged (not merely returned a point)
    std::map<ParamId, double> p_hat;
    std::map<ParamId, double> eta_hat;
    std::map<ParamId, double> p_hat_std;
    std::map<ParamId, std::map<ParamId, double>> p_correlations;
    double ell_hat = 0.0;
    // Why a fit that returned estimates is not fit_ok: the call limit, the
    // distance to the minimum, invalid parameters, a parameter on its limit
    // or against a region where the likelihood cannot be evaluated, errors
    // the likelihood does not bear out (a direction the measurements do not
    // fix), each naming the parameter. Empty when fit_ok.
    std::string status;
};

struct LikelihoodScanPoint {
    double x = 0.0;
    double y = 0.0;
    double nll = 0.0;
    double delta_nll = 0.0;  // nll minus the grid's smallest nll
};

// A two-parameter grid, x-major: all y of the first x, then of the second.
struct LikelihoodScanGrid {
    ParamId x_param;
    ParamId y_param;
    double x_center = 0.0;
    double y_center = 0.0;
    std::uint64_t nx = 0;
    std::uint64_t ny = 0;
    std::vector<LikelihoodScanPoint> points;
};
