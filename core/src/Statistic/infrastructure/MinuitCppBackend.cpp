/*
 * Runs a fit through Minuit2 and copies the outcome into the backend's own result types. The
 * parameter definitions are checked first, because Minuit2 identifies parameters by name and by
 * position, then turned into Minuit2 parameters in the same order, so index i means the same
 * parameter on both sides. MIGRAD minimises, HESSE optionally refines the minimum in place, and
 * the values, errors, flags and covariance are read from what is left. The minimum also travels
 * inside the result, and a contour can only start from a result that carries it. A stop request
 * leaves either operation as RunStopped, while other failures of the objective become a huge
 * function value.
 */
#include "Statistic/infrastructure/MinuitCppBackend.h"

#include "Common/RunStop.h"
#include "Statistic/domain/StatisticNumbers.h"

#include <Minuit2/FCNBase.h>
#include <Minuit2/FunctionMinimum.h>
#include <Minuit2/MnContours.h>
#include <Minuit2/MnHesse.h>
#include <Minuit2/MnMigrad.h>
#include <Minuit2/MnStrategy.h>
#include <Minuit2/MnUserParameterState.h>
#include <Minuit2/MnUserParameters.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <set>
#include <stdexcept>

namespace fit_app {

namespace {

// Presents an objective to Minuit2; no exception and no non-finite value
// ever reaches the minimiser.
class MinuitObjective : public ROOT::Minuit2::FCNBase {
public:
    explicit MinuitObjective(const IObjectiveFunction& objective) : objective(objective) {}
    double operator()(const std::vector<double>& theta) const override {
        // Every evaluation is a step at which a stop request ends the fit.
        run_stop::poll();
        try {
            const double v = objective(theta);
            // NaN or infinity would spoil the minimiser's comparisons and gradients; 1e300 is
            // finite but so high that the step is rejected.
            return is_finite_value(v) ? v : 1e300;
        } catch (const RunStopped&) {
            // Must come before the catch-all, which would otherwise turn a stop request into an
            // ordinary bad point and let the fit go on.
            throw;
        } catch (...) {
            return 1e300;
        }
    }
    // The rise above the minimum that defines one standard deviation, such as 1 for a chi-square
    // or 0.5 for a negative log-likelihood; errors and contours scale with it.
    double Up() const override { return objective.error_definition(); }

private:
    // Held by reference, so the objective must outlive this adapter; both users create the adapter
    // as a local for one call.
    const IObjectiveFunction& objective;
};

// Carries the complete Minuit2 minimum behind the backend-neutral base, so that contour() can
// recover it with a dynamic_cast.
class MinuitState : public BackendState {
public:
    explicit MinuitState(ROOT::Minuit2::FunctionMinimum minimum) : minimum(std::move(minimum)) {}
    ROOT::Minuit2::FunctionMinimum minimum;
};

void check_definitions(const std::vector<ParameterDefinition>& params) {
    std::set<std::string> names;
    for (const ParameterDefinition& p : params) {
        if (!names.insert(p.name).second) {
            throw std::invalid_argument("Fit parameter '" + p.name + "' is defined more than once");
        }
        if (!p.limits) {
            continue;
        }
        const auto [lower, upper] = *p.limits;
        // Tested on its own because NaN also fails the comparison below and would be reported
        // there as equal or reversed limits.
        if (std::isnan(lower) || std::isnan(upper)) {
            throw std::invalid_argument("Fit parameter '" + p.name + "' has a NaN limit");
        }
        // Infinite sides pass when they are in order: (-inf, 5) and (-inf, +inf) are accepted, (5,
        // 5) and (+inf, +inf) are not.
        if (!(lower < upper)) {
            throw std::invalid_argument("Fit parameter '" + p.name + "' has limits that are equal or reversed");
        }
    }
}

void add_parameter(ROOT::Minuit2::MnUserParameters& user, const ParameterDefinition& p) {
    // The parameter has to exist before the limits and the fixing below, which find it by name.
    user.Add(p.name, p.value, initial_step(p));
    if (p.limits) {
        // An infinite side is no limit on that side.
        const auto [lower, upper] = *p.limits;
        // With (-inf, 5) only the upper limit is set, and with both sides infinite the parameter
        // stays unbounded.
        const bool has_lower = std::isfinite(lower), has_upper = std::isfinite(upper);
        if (has_lower && has_upper) {
            user.SetLimits(p.name, lower, upper);
        } else if (has_lower) {
            user.SetLowerLimit(p.name, lower);
        } else if (has_upper) {
            user.SetUpperLimit(p.name, upper);
        }
    }
    if (p.fixed) {
        user.Fix(p.name);
    }
}

void print_minimum(const ROOT::Minuit2::FunctionMinimum& m) {
    std::cout << "\n=== [MINUIT] FunctionMinimum ===\n"
              << "IsValid            = " << m.IsValid() << "\n"
              << "HasValidParameters = " << m.HasValidParameters() << "\n"
              << "HasValidCovariance = " << m.HasValidCovariance() << "\n"
              << "HasAccurateCovar   = " << m.HasAccurateCovar() << "\n"
              << "HasPosDefCovar     = " << m.HasPosDefCovar() << "\n"
              << "HasMadePosDefCovar = " << m.HasMadePosDefCovar() << "\n"
              << "HesseFailed        = " << m.HesseFailed() << "\n"
              << "Fval               = " << m.Fval() << "\n"
              << "EDM                = " << m.Edm() << "\n"
              << "NFcn               = " << m.NFcn() << "\n"
              << "Up                 = " << m.Up() << "\n";
}

}  // namespace

double initial_step(const ParameterDefinition& definition) {
    // A step taken from the value would be tens of widths for a parameter
    // known to far better than 1 % (M_W, sin²θ_W): the width sets the scale.
    if (std::isfinite(definition.error) && definition.error != 0.0) {
        // A value of 80.4 with error 0.012 gives a step of 0.0006; one percent of the value would
        // be 0.804, or 67 errors. The absolute value keeps the step positive for a negative error.
        return 0.05 * std::fabs(definition.error);
    }
    if (std::isfinite(definition.value) && definition.value != 0.0) {
        return 0.01 * std::fabs(definition.value);
    }
    return 0.001;
}

BackendFitResult MinuitCppBackend::minimise(const IObjectiveFunction& objective,
                                            const std::vector<ParameterDefinition>& params,
                                            const FitOptions& options) const {
    return minimise(objective, params, options, {}, {});
}

BackendFitResult MinuitCppBackend::minimise(const IObjectiveFunction& objective,
                                            const std::vector<ParameterDefinition>& params, const FitOptions& options,
                                            const std::vector<std::size_t>& fixed_indices,
                                            const std::vector<double>& fixed_values) const {
    // The two lists are parallel: fixed_values[k] is the value at which parameter fixed_indices[k]
    // is held.
    if (fixed_indices.size() != fixed_values.size()) {
        throw std::invalid_argument("fixed_indices/fixed_values size mismatch");
    }
    check_definitions(params);
    for (std::size_t index : fixed_indices) {
        // Minuit2 is given these indices directly, so they are checked here; with three
        // definitions, index 3 is already refused.
        if (index >= params.size()) {
            throw std::invalid_argument("Fixed parameter index " + std::to_string(index) + " is beyond the " +
                                        std::to_string(params.size()) + " parameter definitions");
        }
    }
    ROOT::Minuit2::MnUserParameters user;
    for (const ParameterDefinition& p : params) {
        add_parameter(user, p);
    }
    // MIGRAD and HESSE call back into this object, so it has to live until both are done.
    const MinuitObjective fcn(objective);
    const ROOT::Minuit2::MnStrategy strategy(static_cast<unsigned int>(options.strategy));
    ROOT::Minuit2::MnMigrad migrad(fcn, ROOT::Minuit2::MnUserParameterState(user), strategy);
    for (std::size_t k = 0; k < fixed_indices.size(); ++k) {
        // Replaces the starting value from the definition, then fixes the parameter there, so
        // MIGRAD varies only the remaining ones.
        migrad.SetValue(static_cast<unsigned int>(fixed_indices[k]), fixed_values[k]);
        migrad.Fix(static_cast<unsigned int>(fixed_indices[k]));
    }
    ROOT::Minuit2::FunctionMinimum minimum = migrad(static_cast<unsigned int>(options.max_fcn), options.tolerance);
    // HESSE adds a new state to the minimum and with it clears MIGRAD's
    // call-limit and EDM flags: a minimisation stopped early must still say so.
    const bool migrad_reached_call_limit = minimum.HasReachedCallLimit();
    const bool migrad_above_max_edm = minimum.IsAboveMaxEdm();
    if (options.run_hesse) {
        ROOT::Minuit2::MnHesse hesse(strategy);
        // Updates the minimum in place, so everything read from it below, including the verbose
        // print, reflects HESSE when it ran.
        hesse(fcn, minimum, static_cast<unsigned int>(options.hesse_max_calls));
    }
    if (options.verbose) {
        print_minimum(minimum);
    }
    // True only if no parameter is fixed, either by its definition or by the index list.
    bool all_free = fixed_indices.empty();
    for (const ParameterDefinition& p : params) {
        all_free = all_free && !p.fixed;
    }

    const std::size_t n = params.size();
    BackendFitResult result;
    result.values.assign(n, 0.0);
    result.errors.assign(n, 0.0);
    result.covariance = RealMatrix(n, n);
    result.state = std::make_shared<MinuitState>(minimum);
    result.fmin = minimum.Fval();
    result.edm = minimum.Edm();
    result.nfcn = minimum.NFcn();
    result.ok = minimum.IsValid();
    result.has_valid_parameters = minimum.HasValidParameters();
    result.has_valid_covar = minimum.HasValidCovariance();
    result.has_posdef_covar = minimum.HasPosDefCovar();
    result.has_accurate_covar = minimum.HasAccurateCovar();
    result.made_posdef = minimum.HasMadePosDefCovar();
    result.hesse_failed = minimum.HesseFailed();
    // Either source is enough: a call limit hit by MIGRAD is still reported after HESSE has
    // replaced the state.
    result.reached_call_limit = migrad_reached_call_limit || minimum.HasReachedCallLimit();
    result.above_max_edm = migrad_above_max_edm || minimum.IsAboveMaxEdm();
    const ROOT::Minuit2::MnUserParameterState& state = minimum.UserState();
    for (std::size_t i = 0; i < n; ++i) {
        // Lookup by name is unambiguous because check_definitions refused duplicates.
        result.values[i] = state.Value(params[i].name);
        result.errors[i] = params[i].fixed ? 0.0 : state.Error(params[i].name);
    }
    // Minuit2's covariance covers only the free parameters, so with one of three fixed it is 2 by
    // 2 and its indices no longer match params. The copy is therefore made only when all are free.
    if (result.has_valid_covar && all_free) {
        const ROOT::Minuit2::MnUserCovariance& cov = state.Covariance();
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t k = 0; k < n; ++k) {
                result.covariance.unchecked_at(j, k) = cov(static_cast<unsigned int>(j), static_cast<unsigned int>(k));
            }
        }
        // The Minuit2 build of set-up leaves MnEigen out (iminuit does not
        // compile it); the toolkit's symmetric eigensolver gives the same values.
        if (n > 0) {
            const EigenSystem es = result.covariance.eig();
            for (std::size_t k = 0; k < n; ++k) result.cov_eigenvalues.push_back(es.D.unchecked_at(k, k));
        }
        // Starting from 0 and infinity lets the first positive eigenvalue set both extremes.
        double largest = 0.0, smallest = std::numeric_limits<double>::infinity();
        for (double e : result.cov_eigenvalues) {
            // Only positive eigenvalues enter the condition number: 4, 0.01 and -1e-9 give 4 /
            // 0.01 = 400, although all three stay in cov_eigenvalues.
            if (is_finite_value(e) && e > 0.0) {
                largest = std::max(largest, e);
                smallest = std::min(smallest, e);
            }
        }
        // Without a positive eigenvalue there is no ratio to form, and cond keeps its default.
        if (largest > 0.0) {
            result.cond = largest / smallest;
        }
    }
    return result;
}

BackendContourResult MinuitCppBackend::contour(const IObjectiveFunction& objective, const BackendFitResult& fit,
                                               unsigned int ix, unsigned int iy,
                                               const ContourSettings& settings) const {
    BackendContourResult result;
    // Sharing ownership keeps the minimum alive for the whole call, since the pointer below refers
    // into it.
    const std::shared_ptr<BackendState> held = fit.state;
    const auto* state = dynamic_cast<const MinuitState*>(held.get());
    // Covers both a result without a state and a state of another type; the untouched default
    // result is returned.
    if (state == nullptr) {
        return result;
    }
    // Minuit2 is built without its asserts: what they caught is refused here.
    const ROOT::Minuit2::MnUserParameterState& user = state->minimum.UserState();
    const unsigned int n = user.Params().size();
    // The axes must be two different, existing, free parameters, and at least four points are
    // needed: a request for 3 is refused, 4 is accepted.
    if (ix >= n || iy >= n || ix == iy || settings.npoints <= 3 || user.Parameter(ix).IsFixed() ||
        user.Parameter(iy).IsFixed()) {
        return result;
    }
    try {
        const MinuitObjective fcn(objective);
        ROOT::Minuit2::MnContours contours(fcn, state->minimum, ROOT::Minuit2::MnStrategy(settings.strategy));
        result.points = contours(ix, iy, settings.npoints);
        // Too few points count as failure, but those found are kept; only an exception clears
        // them.
        result.success = result.points.size() > 3;
    } catch (const RunStopped&) {
        // A stop request has to reach the caller rather than look like a failed contour.
        throw;
    } catch (...) {
        result.points.clear();
        result.success = false;
    }
    return result;
}

std::unique_ptr<IFitBackend> make_minuit_backend() { return std::make_unique<MinuitCppBackend>(); }

}  // namespace fit_app
