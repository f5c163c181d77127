#include "Statistic/domain/Fit/MLFitter.h"

#include "Common/Logger.h"
#include "Statistic/domain/Contour/ContourEngine.h"
#include "Statistic/domain/FitBackend/IFitBackend.h"
#include "Statistic/domain/FitBackend/LambdaObjectiveFunction.h"
#include "Statistic/domain/Likelihood/LikelihoodNumerics.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace {

constexpr double kMissingError = std::numeric_limits<double>::quiet_NaN();

void matrix_diagnostics(const std::string& label, const RealMatrix& M) {
    std::cout << "[FIT] Matrix " << label << " shape=" << M.rows() << "x" << M.cols() << "\n" << std::flush;
    try {
        if (M.rows() == 0 || M.cols() == 0) {
            std::cout << "[FIT] Matrix " << label << " is empty\n";
            return;
        }
        if (M.rows() != M.cols()) {
            std::cout << "[FIT] Matrix " << label << " is not square\n";
            return;
        }
        RealMatrix S = M.transpose();
        S += M;
        S *= 0.5;
        const EigenSystem es = S.eig();
        double smallest = std::numeric_limits<double>::infinity(), largest = -smallest;
        std::size_t non_positive = 0, tiny = 0;
        for (std::size_t k = 0; k < S.rows(); ++k) {
            const double e = es.D.unchecked_at(k, k);
            smallest = std::min(smallest, e);
            largest = std::max(largest, e);
            non_positive += !(e > 0.0);
            tiny += std::fabs(e) < 1e-12;
        }
        std::cout << "[FIT] Matrix " << label << " eig_min=" << smallest << ", eig_max=" << largest
                  << ", non_positive=" << non_positive << ", tiny(|eig|<1e-12)=" << tiny << "\n"
                  << std::flush;
    } catch (const std::exception& e) {
        std::cout << "[FIT] Matrix " << label << " diagnostics failed: " << e.what() << "\n" << std::flush;
    }
}

RealMatrix invert_with_diagnostics(const std::string& label, const RealMatrix& M) {
    matrix_diagnostics(label, M);
    try {
        return M.inv();
    } catch (const std::exception& e) {
        throw std::runtime_error("Failed to invert " + label + ": " + e.what());
    }
}

// A variance that is NaN or not positive would pass for an exactly known
// parameter; it fails this covariance path instead, so the next one runs.
void fill_errors_and_correlations(const RealMatrix& C, FitResult& R, std::size_t n,
                                  const std::vector<fit_app::ParameterDefinition>& defs) {
    std::vector<double> s(n);
    for (std::size_t k = 0; k < n; ++k) {
        const double variance = C.at(k, k);
        if (!is_finite_value(variance) || !(variance > 0.0)) {
            std::ostringstream message;
            message << "Covariance of the fit parameters has variance " << variance << " for parameter '"
                    << defs.at(k).name << "'";
            throw std::runtime_error(message.str());
        }
        s[k] = std::sqrt(variance);
    }
    RealMatrix correlations(n, n);
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t k = 0; k < n; ++k) correlations.unchecked_at(j, k) = C.at(j, k) / (s[j] * s[k]);
    }
    R.p_hat_std = std::move(s);
    R.p_hat_correlations = std::move(correlations);
}

RealMatrix submatrix(const RealMatrix& M, std::size_t r0, std::size_t r1, std::size_t c0, std::size_t c1) {
    RealMatrix B(r1 - r0, c1 - c0);
    for (std::size_t i = r0; i < r1; ++i) {
        for (std::size_t j = c0; j < c1; ++j) B.unchecked_at(i - r0, j - c0) = M.at(i, j);
    }
    return B;
}

// The fit parameters' covariance from Minuit's: invert, profile the nuisance
// block out of the Hessian, invert back.
RealMatrix minuit_profiled_covariance(const RealMatrix& C, std::size_t n_p) {
    const std::size_t n_tot = C.rows();
    const RealMatrix H = invert_with_diagnostics("Minuit covariance", C);
    const RealMatrix H_pp = submatrix(H, 0, n_p, 0, n_p);
    if (n_tot == n_p) {
        return invert_with_diagnostics("H_p_p (no nuisance block)", H_pp);
    }
    const RealMatrix H_pe = submatrix(H, 0, n_p, n_p, n_tot);
    const RealMatrix G = invert_with_diagnostics("H_eta_eta", submatrix(H, n_p, n_tot, n_p, n_tot));
    RealMatrix M = H_pe;
    M *= G;
    M *= H_pe.transpose();
    RealMatrix H_prof = H_pp;
    H_prof -= M;
    matrix_diagnostics("H_prof", H_prof);
    return invert_with_diagnostics("H_prof", H_prof);
}

// The profile NLL over the nuisances with the fit parameters held at x.
class ProfilePoint {
public:
    ProfilePoint(const fit_app::IObjectiveFunction& objective, std::vector<fit_app::ParameterDefinition> defs,
                 const std::vector<double>& fitted, std::size_t n_p, fit_app::FitOptions options,
                 const fit_app::IFitBackend& backend)
        : objective(objective), defs(std::move(defs)), n_p(n_p), options(options), backend(backend) {
        for (std::size_t k = 0; k < this->defs.size(); ++k) this->defs[k].value = fitted.at(k);
        for (std::size_t k = 0; k < n_p; ++k) fixed_indices.push_back(k);
    }
    double operator()(const std::vector<double>& x) const {
        if (defs.size() == n_p) {
            if (x.size() != n_p) {
                throw std::invalid_argument("Profile point dimension does not match the fit-parameter dimension.");
            }
            const double v = objective(x);
            if (!is_finite_value(v)) {
                throw std::runtime_error("Direct profile evaluation returned a non-finite value.");
            }
            return v;
        }
        std::vector<fit_app::ParameterDefinition> start = defs;
        for (std::size_t k = 0; k < n_p; ++k) start[k].value = x.at(k);
        const fit_app::BackendFitResult r = backend.minimise(objective, start, options, fixed_indices, x);
        if (!r.has_valid_parameters) {
            throw std::runtime_error("Profile minimization failed while building fallback Hessian.");
        }
        return r.fmin;
    }

private:
    const fit_app::IObjectiveFunction& objective;
    std::vector<fit_app::ParameterDefinition> defs;
    std::size_t n_p;
    fit_app::FitOptions options;
    std::vector<std::size_t> fixed_indices;
    const fit_app::IFitBackend& backend;
};

double base_hessian_step(const fit_app::ParameterDefinition& def, double p_hat) {
    const double t = std::fabs(def.error), u = std::fabs(p_hat);
    double E;
    if (is_finite_value(t) && t > 0.0) {
        E = 0.05 * t;
        if (is_finite_value(u) && u > 0.0 && 0.01 * u > E) E = 0.01 * u;
    } else if (is_finite_value(u) && u > 0.0) {
        E = 0.01 * u;
    } else {
        E = 0.001;
    }
    return E > 0.0 ? E : 0.001;
}

RealMatrix numerical_profile_hessian(const ProfilePoint& P, const std::vector<fit_app::ParameterDefinition>& defs,
                                     const std::vector<double>& p_hat, double f_hat, double scale) {
    const std::size_t n_p = p_hat.size();
    std::vector<double> h(n_p);
    const auto moved = [&](std::size_t a, double da, std::size_t b, double db) {
        std::vector<double> x = p_hat;
        x[a] += da;
        if (b < n_p) x[b] += db;
        return P(x);
    };
    for (std::size_t i = 0; i < n_p; ++i) {
        double step = scale * base_hessian_step(defs[i], p_hat[i]);
        if (defs[i].limits) {
            const double c = std::min(defs[i].limits->second - p_hat[i], p_hat[i] - defs[i].limits->first);
            if (c > 0.0) step = std::min(0.45 * c, step);
        }
        if (!is_finite_value(step) || !(step > 0.0)) {
            throw std::runtime_error("Cannot build profile Hessian: initial step collapsed for parameter " +
                                     defs[i].name);
        }
        bool accepted = false;
        for (int attempt = 0; attempt < 8 && !accepted; ++attempt) {
            const double f_plus = moved(i, step, n_p, 0.0), f_minus = moved(i, -step, n_p, 0.0);
            if ((f_plus - 2.0 * f_hat + f_minus) / (step * step) > 0.0 && f_plus >= f_hat - 1e-8 &&
                f_minus >= f_hat - 1e-8) {
                accepted = true;
            } else {
                step *= 0.5;
                if (!(step > 0.0)) {
                    throw std::runtime_error("Cannot build profile Hessian: stabilized step collapsed for parameter " +
                                             defs[i].name);
                }
            }
        }
        h[i] = step;
    }
    RealMatrix H(n_p, n_p);
    for (std::size_t u = 0; u < n_p; ++u) {
        const double f_plus = moved(u, h[u], n_p, 0.0), f_minus = moved(u, -h[u], n_p, 0.0);
        H.unchecked_at(u, u) = (f_plus - 2.0 * f_hat + f_minus) / (h[u] * h[u]);
        for (std::size_t i = u + 1; i < n_p; ++i) {
            const double fpp = moved(u, h[u], i, h[i]), fpm = moved(u, h[u], i, -h[i]);
            const double fmp = moved(u, -h[u], i, h[i]), fmm = moved(u, -h[u], i, -h[i]);
            const double v = (fpp - fpm - fmp + fmm) / (4.0 * h[u] * h[i]);
            H.unchecked_at(u, i) = v;
            H.unchecked_at(i, u) = v;
        }
    }
    RealMatrix S = H.transpose();
    S += H;
    S *= 0.5;
    return S;
}

}  // namespace

fit_app::FitOptions ml_backend_options(const MLFitOptions& options) {
    fit_app::FitOptions o;
    o.error_def = 0.5;
    o.strategy = options.strategy != 0 ? static_cast<int>(options.strategy) : 2;
    o.max_fcn = options.max_fcn != 0 ? static_cast<int>(std::min<std::uint32_t>(options.max_fcn, 2147483647u)) : 100000;
    o.tolerance = options.tolerance > 0.0 ? options.tolerance : 0.2;
    o.run_hesse = options.run_hesse;
    o.hesse_max_calls = 0;
    o.verbose = options.verbose;
    return o;
}

RealMatrix regularize_profile_hessian(const RealMatrix& H, double rel) {
    RealMatrix S = H.transpose();
    S += H;
    S *= 0.5;
    const std::size_t n = S.rows();
    const EigenSystem es = S.eig();
    double lambda_min = std::numeric_limits<double>::infinity(), lambda_plus = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double lambda = es.D.unchecked_at(k, k);
        lambda_min = std::min(lambda_min, lambda);
        if (lambda > 0.0) lambda_plus = std::max(lambda_plus, lambda);
    }
    if (!(lambda_plus > 0.0)) {
        std::ostringstream message;
        message << "Numerical profile Hessian is not locally convex " << "(all eigenvalues <= 0, min_eig=" << lambda_min
                << ").";
        throw std::runtime_error(message.str());
    }
    return rebuild_with_eigenvalue_floor(es, std::max(rel * lambda_plus, 1e-10));
}

MLFitter::MLFitter(std::shared_ptr<BaseLikelihood> likelihood_, MLFitOptions options_)
    : likelihood(std::move(likelihood_)), options(options_) {
    if (!likelihood) {
        throw std::invalid_argument("MLFitter: null likelihood");
    }
}

MLFitter::MLFitter(std::shared_ptr<LikelihoodContext> context, const PredictionFunction& model_fn,
                   MLFitOptions options_)
    : options(options_) {
    if (!context) {
        throw std::invalid_argument("MLFitter: null context");
    }
    const std::size_t n_p = context->p_defs.size();
    likelihood = std::make_shared<BaseLikelihood>(model_fn, std::move(context), n_p);
}

void MLFitter::set_backend(std::shared_ptr<fit_app::IFitBackend> backend_) { backend = std::move(backend_); }

fit_app::FitOptions MLFitter::backend_options() const { return ml_backend_options(options); }

FitResult MLFitter::maximum_likelihood_fit(const std::vector<double>& x0) {
    const std::vector<fit_app::ParameterDefinition> defs = likelihood->get_param_defs();
    const std::size_t n_p = x0.size(), n_tot = defs.size();
    if (n_p > n_tot) {
        throw std::invalid_argument("MLFitter::maximum_likelihood_fit: " + std::to_string(n_p) +
                                    " start values for " + std::to_string(n_tot) + " parameter definitions");
    }
    std::vector<fit_app::ParameterDefinition> fit_defs = defs;
    for (std::size_t k = 0; k < n_p; ++k) fit_defs[k].value = x0[k];
    const std::shared_ptr<BaseLikelihood> L = likelihood;
    const fit_app::LambdaObjectiveFunction objective([L](const std::vector<double>& theta) { return L->nll(theta); },
                                                     0.5);
    const fit_app::FitOptions backend_opts = backend_options();
    if (options.request_minos) {
        std::cout << "[FIT] MINOS was requested, but fit_app::FitOptions has no run_minos flag in this build.\n";
        std::cout << "[FIT] Define FIT_APP_HAS_RUN_MINOS only if your backend exposes opt.run_minos.\n";
    }
    if (options.trace_first_evals) {
        likelihood->enable_debug_trace(options.trace_max_evals);
    } else {
        likelihood->disable_debug_trace();
    }
    const std::shared_ptr<fit_app::IFitBackend> fit_backend =
        backend ? backend : std::shared_ptr<fit_app::IFitBackend>(fit_app::make_minuit_backend());
    const fit_app::BackendFitResult result = fit_backend->minimise(objective, fit_defs, backend_opts);

    std::cout << "[FIT] Minuit diagnostics: ok=" << result.ok
              << ", has_valid_parameters=" << result.has_valid_parameters
              << ", has_valid_covar=" << result.has_valid_covar << ", has_posdef_covar=" << result.has_posdef_covar
              << ", has_accurate_covar=" << result.has_accurate_covar << ", made_posdef=" << result.made_posdef
              << ", hesse_failed=" << result.hesse_failed << ", reached_call_limit=" << result.reached_call_limit
              << ", above_max_edm=" << result.above_max_edm << ", fmin=" << result.fmin << ", edm=" << result.edm
              << ", nfcn=" << result.nfcn << "\n"
              << std::flush;
    if (!result.cov_eigenvalues.empty()) {
        double smallest = std::numeric_limits<double>::infinity(), largest = -smallest;
        std::size_t non_positive = 0;
        for (double e : result.cov_eigenvalues) {
            if (!std::isnan(e)) {
                smallest = std::min(smallest, e);
                largest = std::max(largest, e);
            }
            non_positive += !(e > 0.0);
        }
        std::cout << "[FIT] Minuit covariance eigenvalues: min=" << smallest << ", max=" << largest
                  << ", non_positive=" << non_positive << ", cond=" << result.cond << "\n"
                  << std::flush;
    }
    matrix_diagnostics("Minuit covariance", result.covariance);

    FitResult R;
    R.ell_hat = result.fmin;
    R.p_hat.assign(result.values.begin(), result.values.begin() + static_cast<std::ptrdiff_t>(n_p));
    R.eta_hat.assign(result.values.begin() + static_cast<std::ptrdiff_t>(n_p), result.values.end());

    bool have_covariance = false;
    if (result.has_valid_covar) {
        try {
            fill_errors_and_correlations(minuit_profiled_covariance(result.covariance, n_p), R, n_p, defs);
            have_covariance = true;
        } catch (const std::exception& e) {
            std::cout << "[FIT] Failed to build profiled covariance from Minuit covariance: " << e.what() << "\n"
                      << std::flush;
        }
    }
    if (!have_covariance && options.allow_profile_hessian_fallback) {
        try {
            std::cout << "[FIT] Falling back to numerical profile Hessian on fit parameters.\n";
            fit_app::FitOptions profile_opts = backend_opts;
            profile_opts.run_hesse = false;
            profile_opts.verbose = false;
            const ProfilePoint P(objective, defs, result.values, n_p, profile_opts, *fit_backend);
            const RealMatrix H =
                numerical_profile_hessian(P, defs, R.p_hat, result.fmin, options.profile_hessian_step_scale);
            matrix_diagnostics("Numerical profile Hessian", H);
            const RealMatrix H_reg = regularize_profile_hessian(H, options.profile_hessian_eig_floor_rel);
            matrix_diagnostics("Regularized numerical profile Hessian", H_reg);
            fill_errors_and_correlations(invert_with_diagnostics("Regularized numerical profile Hessian", H_reg), R,
                                         n_p, defs);
            have_covariance = true;
        } catch (const std::exception& e) {
            std::cout << "[FIT] Numerical profile-Hessian fallback failed: " << e.what() << "\n" << std::flush;
        }
    }
    if (!have_covariance) {
        std::cout << "[FIT] No covariance could be constructed. Returning MLE with NaN errors.\n";
        R.p_hat_std.assign(n_p, kMissingError);
        R.p_hat_correlations = RealMatrix(std::vector<double>(n_p * n_p, kMissingError), n_p, n_p);
    }
    // Valid parameters alone are also reported at the call limit and above
    // the EDM bound, where the estimate is not a minimum.
    R.reached_call_limit = result.reached_call_limit;
    R.above_max_edm = result.above_max_edm;
    R.converged = result.has_valid_parameters && !result.reached_call_limit && !result.above_max_edm;
    last_fit = R;
    converged = R.converged;
    return R;
}

Contour MLFitter::contour(std::size_t i, std::size_t j, double n_sigma, std::array<double, 4> bounds,
                          ContourOptions contour_options) const {
    if (!converged) {
        TOLVARIN_FAIL(std::logic_error, "InvalidState",
                      "ML fit must have converged before contour computation is available.");
    }
    if (i == j) {
        throw std::invalid_argument("MLFitter::contour: x and y parameter index are both " + std::to_string(i));
    }
    if (!(n_sigma > 0.0) || !is_finite_value(n_sigma)) {
        std::ostringstream message;
        message << "MLFitter::contour: n_sigma must be finite and > 0, got " << n_sigma;
        throw std::invalid_argument(message.str());
    }
    static const char* const kBoundNames[4] = {"x_min", "x_max", "y_min", "y_max"};
    for (int k = 0; k < 4; ++k) {
        if (!is_finite_value(bounds[k])) {
            std::ostringstream message;
            message << "MLFitter::contour: bound " << kBoundNames[k] << " is not finite: " << bounds[k];
            throw std::invalid_argument(message.str());
        }
    }
    for (int axis = 0; axis < 2; ++axis) {
        if (!(bounds[2 * axis] < bounds[2 * axis + 1])) {
            std::ostringstream message;
            message << "MLFitter::contour: " << kBoundNames[2 * axis] << " = " << bounds[2 * axis]
                    << " is not below " << kBoundNames[2 * axis + 1] << " = " << bounds[2 * axis + 1];
            throw std::invalid_argument(message.str());
        }
    }
    const double sigma_i = last_fit.p_hat_std.at(i);
    const bool no_local_covariance = std::isnan(sigma_i) || std::isnan(last_fit.p_hat_std.at(j));
    if (no_local_covariance && contour_options.primary_contour_method == ContourAlgorithm::MINUIT) {
        std::cout << "[FIT] Minuit contour disabled because local covariance is unavailable; using fallback method "
                     "directly.\n";
        if (contour_options.fallback_contour_method) {
            contour_options.primary_contour_method = *contour_options.fallback_contour_method;
        }
    }
    ContourConfig config;
    config.x_index = i;
    config.y_index = j;
    config.fit = last_fit;
    config.profiling_method = contour_options.profiling_method;
    config.primary_contour_method = contour_options.primary_contour_method;
    config.fallback_contour_method = contour_options.fallback_contour_method;
    config.profiler_mode = contour_options.profile_backend == ProfileBackend::LAPLACE_NUISANCE
                               ? ProfilerMode::LAPLACE_NUISANCE
                               : ProfilerMode::MINUIT;
    config.event_callback = contour_options.event_callback;
    ContourEngine engine(likelihood, config);
    return engine.compute_contour(n_sigma, bounds, contour_options.resolution);
}
