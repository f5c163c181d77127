/*
 * Minimises an NLL over the free positions of a request while the others stay held. The entry
 * point picks one of three routes: a single evaluation when nothing is free, the Laplace profile
 * when that mode is set, or Minuit, which also takes over when the Laplace route throws. The
 * Minuit route tries up to three times, keeps the best finite minimum and logs the details when
 * none is acceptable. A failed minimisation is reported through converged, not by an exception, so
 * callers must test that flag before using the minimum.
 */
#include "Statistic/domain/Likelihood/Profiler/Profiler.h"

#include "Common/Logger.h"
#include "Statistic/domain/DiagnosticLog.h"
#include "Statistic/domain/FitBackend/LambdaObjectiveFunction.h"
#include "Statistic/domain/KeyedMapZip.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

// A result the profile may be trusted with: valid parameters, a finite
// minimum, the call limit not hit, and either Minuit's own verdict or a
// usable covariance at a small EDM.
bool accept_profile(const fit_app::BackendFitResult& r) {
    // Minuit's ok is enough for the second half; without it the covariance must be valid and
    // positive definite and the EDM below 1, so 0.4 passes and 1.0 does not.
    return r.has_valid_parameters && is_finite_value(r.fmin) && !r.reached_call_limit &&
           (r.ok || (!r.hesse_failed && r.has_valid_covar && r.has_posdef_covar && r.edm < 1.0));
}

void print_profile_failure(const std::vector<std::size_t>& fixed_idx, const std::vector<double>& fixed_vals,
                           const fit_app::BackendFitResult& r) {
    // A stream of its own: the 17-digit precision must not stick to stdout.
    std::ostringstream out;
    out << "\n=== [PROFILE FAIL] ===\n";
    out << "fixed_idx = [ ";
    for (std::size_t i : fixed_idx) out << i << " ";
    out << "]\n";
    out << "fixed_vals = [ ";
    // 17 significant digits let a double be read back exactly, so a failed point can be rerun. The
    // setting stays on the stream and also applies to fmin and edm below once a value was printed.
    for (double v : fixed_vals) out << std::setprecision(17) << v << " ";
    out << "]\n";
    out << "fmin               = " << r.fmin << "\n"
        << "edm                = " << r.edm << "\n"
        << "nfcn               = " << r.nfcn << "\n"
        << "ok                 = " << r.ok << "\n"
        << "has_valid_params   = " << r.has_valid_parameters << "\n"
        << "has_valid_covar    = " << r.has_valid_covar << "\n"
        << "has_accurate_covar = " << r.has_accurate_covar << "\n"
        << "has_posdef_covar   = " << r.has_posdef_covar << "\n"
        << "made_posdef        = " << r.made_posdef << "\n"
        << "hesse_failed       = " << r.hesse_failed << "\n";
    DiagnosticLog("Profiler") << out.str();
}

}  // namespace

// The parameter backend hides the member of the same name and is empty after the move, so the null
// test has to go through this->backend.
Profiler::Profiler(std::shared_ptr<fit_app::IFitBackend> backend, ProfilerMode mode)
    : backend(std::move(backend)), mode(mode) {
    // A profiler without a minimiser would only fail at its first profile.
    if (!this->backend) {
        throw std::invalid_argument("Profiler: minimizer is null");
    }
}

// The empty case is settled first, so neither minimiser is started without a free parameter. Only
// an exception derived from std::exception leads from Laplace to Minuit; a Laplace result with
// converged false is returned as it is.
ProfileResult Profiler::profile(std::shared_ptr<ILikelihood> likelihood, const ProfileRequest& request) const {
    if (request.free_params.empty()) {
        return direct_profile_no_free(likelihood, request);
    }
    if (mode == ProfilerMode::LAPLACE_NUISANCE) {
        try {
            return profile_laplace_nuisance(likelihood, request);
        } catch (const std::exception& e) {
            DiagnosticLog("Profiler") << "[LAPLACE PROFILE] failed, falling back to Minuit: " << e.what() << "\n";
        }
    }
    return profile_minuit(likelihood, request);
}

ProfileResult Profiler::direct_profile_no_free(const std::shared_ptr<ILikelihood>& likelihood,
                                               const ProfileRequest& request) const {
    ProfileResult result;
    // Positions that are not held keep their start value, or 0 without a start: with dim 3, no
    // start and position 1 held at 2.5, the NLL is taken at (0, 2.5, 0).
    std::vector<double> x = request.start.empty() ? std::vector<double>(likelihood->dim(), 0.0) : request.start;
    if (x.size() != likelihood->dim()) {
        throw std::runtime_error("direct_profile_no_free: bad start dimension");
    }
    for (const auto& [index, value] : request.fixed_params) {
        if (index >= x.size()) {
            throw std::runtime_error("direct_profile_no_free: fixed index out of range");
        }
        x[index] = value;
    }
    result.nll_hat = likelihood->nll(x);
    result.converged = is_finite_value(result.nll_hat);
    // Every position is reported here, held ones included, whereas profile_minuit reports the free
    // ones only.
    for (std::size_t i = 0; i < x.size(); ++i) {
        result.theta_hat[i] = x[i];
    }
    return result;
}

ProfileResult Profiler::profile_minuit(std::shared_ptr<ILikelihood> likelihood, const ProfileRequest& request) const {
    const std::size_t dim = likelihood->dim();
    // The free and held counts must add up to the full dimension: with dim 5 and two held, three
    // must be free.
    if (request.free_params.size() + request.fixed_params.size() != dim) {
        TOLVARIN_FAIL(std::invalid_argument, "InvalidArgument", "Dimension mismatch in profiler. Fit dimension is",
                      dim, ", found", request.fixed_params.size(), "fixed params and", request.free_params.size(),
                      "free.");
    }
    const UnzipResult1D<std::size_t, double> fixed = unzip(request.fixed_params);
    // The lambda holds its own shared_ptr, so the likelihood lives as long as the objective does.
    const fit_app::LambdaObjectiveFunction objective(
        [likelihood](const std::vector<double>& theta) {
            const std::vector<double> copy = theta;
            return likelihood->nll(copy);
        },
        0.5);

    // The fallback start: the values from the parameter definitions, with the held ones written
    // over them. It serves the first attempt when the request has no start, and both retries.
    std::vector<double> defaults;
    for (const auto& d : likelihood->get_param_defs()) defaults.push_back(d.value);
    for (const auto& [index, value] : request.fixed_params) defaults.at(index) = value;

    // Only the value of each definition is replaced; its other fields stay as the likelihood gave
    // them. Held values are written last, so they win over whatever the start has at those
    // positions.
    const auto definitions_from = [&](const std::vector<double>& s) {
        std::vector<fit_app::ParameterDefinition> defs = likelihood->get_param_defs();
        if (!s.empty() && s.size() != defs.size()) {
            TOLVARIN_FAIL(std::invalid_argument, "InvalidArgument", "ProfileRequest::start has wrong dimension.");
        }
        for (std::size_t i = 0; i < s.size(); ++i) defs[i].value = s[i];
        for (const auto& [index, value] : request.fixed_params) defs.at(index).value = value;
        return defs;
    };
    const auto attempt = [&](const std::vector<double>& s, int strategy, int max_fcn, double tolerance) {
        fit_app::FitOptions options;
        // For a negative log-likelihood, a rise of 0.5 above the minimum marks one standard
        // deviation in Minuit's convention.
        options.error_def = 0.5;
        options.strategy = strategy;
        options.max_fcn = max_fcn;
        options.tolerance = tolerance;
        options.run_hesse = false;
        options.hesse_max_calls = 0;
        options.verbose = false;
        return backend->minimise(objective, definitions_from(s), options, fixed.keys, fixed.values);
    };
    // A later attempt replaces the kept one only with a strictly lower
    // finite minimum, even when the kept one failed the test.
    const auto keep_better = [](fit_app::BackendFitResult& kept, fit_app::BackendFitResult candidate) {
        if (is_finite_value(candidate.fmin) && candidate.fmin < kept.fmin) kept = std::move(candidate);
    };

    // Retries leave the requested start, which may lie in a bad region, and begin at the defaults
    // with a higher call limit; the last one also lowers the strategy and loosens the tolerance.
    // If the first attempt fails the test at 12.4 and the second passes at 12.1, the second is
    // kept and the third is skipped. A second minimum of 12.6 would be dropped and the third
    // attempt run.
    fit_app::BackendFitResult kept = attempt(request.start.empty() ? defaults : request.start, 2, 30000, 0.2);
    if (!accept_profile(kept)) keep_better(kept, attempt(defaults, 2, 60000, 0.2));
    if (!accept_profile(kept)) keep_better(kept, attempt(defaults, 1, 100000, 0.5));

    ProfileResult result;
    result.nll_hat = kept.fmin;
    // The backend's values are indexed by position in the full θ, so the free indices are used
    // unchanged; at() throws if one has no value.
    for (std::size_t index : request.free_params) {
        result.theta_hat[index] = kept.values.at(index);
    }
    result.converged = accept_profile(kept);
    if (!result.converged) {
        print_profile_failure(fixed.keys, fixed.values, kept);
    }
    return result;
}
