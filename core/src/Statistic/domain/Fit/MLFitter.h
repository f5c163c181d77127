#pragma once

#include "Statistic/domain/Contour/Contour.h"
#include "Statistic/domain/Contour/ContourOptions.h"
#include "Statistic/domain/Fit/FitResult.h"
#include "Statistic/domain/Fit/MLFitOptions.h"
#include "Statistic/domain/FitBackend/IFitBackend.h"
#include "Statistic/domain/Likelihood/BaseLikelihood.h"

#include <array>
#include <memory>
#include <vector>

// Maximum-likelihood fits with MIGRAD and HESSE. The fit parameters'
// covariance comes from Minuit's covariance with the nuisance block profiled
// out (Schur complement) when Minuit did not have to force it and the
// likelihood one standard deviation away agrees with it, else from a
// numerical Hessian of the profile likelihood, else the errors are NaN.
// Keeps the last fit for contours; one fitter must not run two fits, or a
// fit and a contour, at once.
class MLFitter {
public:
    // Throws std::invalid_argument "MLFitter: null likelihood".
    MLFitter(std::shared_ptr<BaseLikelihood> likelihood, MLFitOptions options);
    // Throws std::invalid_argument for a null context.
    MLFitter(std::shared_ptr<LikelihoodContext> context, const PredictionFunction& model_fn, MLFitOptions options);

    // x0 holds one start per fit parameter; longer than the likelihood's
    // definitions is refused (std::invalid_argument).
    FitResult maximum_likelihood_fit(const std::vector<double>& x0);

    // The contour of fit parameters i and j at n_sigma standard deviations
    // inside {x_min, x_max, y_min, y_max}, after a converged fit.
    Contour contour(std::size_t i, std::size_t j, double n_sigma, std::array<double, 4> bounds,
                    ContourOptions options) const;

    const FitResult& last_result() const { return last_fit; }
    // The minimiser of later fits (Minuit by default), for another backend
    // or a wrapper that inspects what Minuit reports.
    void set_backend(std::shared_ptr<fit_app::IFitBackend> backend);

private:
    fit_app::FitOptions backend_options() const;

    std::shared_ptr<BaseLikelihood> likelihood;
    MLFitOptions options;
    std::shared_ptr<fit_app::IFitBackend> backend;  // null: a new Minuit backend per fit
    FitResult last_fit;
    // The last estimate is a minimum (contours may be drawn around it), with
    // or without errors.
    bool converged = false;
};

// The backend settings a fit uses: 0 strategy means 2, 0 calls 100000, a
// tolerance not above 0 means 0.2.
fit_app::FitOptions ml_backend_options(const MLFitOptions& options);

// V diag(max(λ, floor)) Vᵀ of the symmetrised H, floor = max(rel λ⁺, 1e-10);
// std::runtime_error when no eigenvalue is positive.
RealMatrix regularize_profile_hessian(const RealMatrix& H, double rel);
