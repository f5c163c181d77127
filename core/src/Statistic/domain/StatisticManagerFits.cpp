/*
 * Runs the maximum-likelihood fit of chosen model parameters to measured observables. compute_MLE
 * refreshes the shared cache, unzips it into ordered lists of fit parameters, nuisances and
 * measurements, and then takes one of two routes. The chi-square route holds the nuisances at
 * their centres and puts their effect into a Monte Carlo covariance added to the experimental one;
 * the profiled route fits them next to the parameters under their own distribution. Both call the
 * model through a function built here, which shifts fit coordinates back to model values and moves
 * the shared model, so the centres are restored afterwards. The likelihood, its parameter lists
 * and the fit point stay in the manager for later use.
 */
#include "Statistic/domain/StatisticManager.h"

#include "Common/Logger.h"
#include "Common/RunStop.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Core/domain/Parameter.h"
#include "Statistic/domain/CentralStateWithTables.h"
#include "Statistic/domain/CopulaConfig.h"
#include "Statistic/domain/CopulaFactory.h"
#include "Statistic/domain/CountedEvaluations.h"
#include "Statistic/domain/KeyedMapZip.h"
#include "Statistic/domain/Likelihood/ChiSquaredLikelihood.h"
#include "Statistic/domain/MarginalFactory.h"
#include "Statistic/domain/MCEngine/MonteCarloEngine.h"
#include "Statistic/domain/ProgressText.h"
#include "Statistic/domain/RvgNuisanceSampler.h"
#include "Statistic/domain/StatisticConfigCheck.h"
#include "Statistic/domain/StatisticStageProgressReporter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

// Fits: the fit parameters and the check that the measurements see them,
// the two likelihoods (chi-square with the Monte Carlo covariance, profiled
// nuisances) and the maximum-likelihood fit.

namespace statistic_manager_fits {

// The switch has no default case, so a compiler can warn when a new mode is added without a name.
// The return after it answers for a value outside the listed modes.
const char* likelihood_mode_name(StatisticLikelihoodMode mode) {
    switch (mode) {
        case StatisticLikelihoodMode::PROFILED_NUISANCE: return "profiled nuisance";
        case StatisticLikelihoodMode::CHI2_MC_COVARIANCE: return "chi-square with MC covariance";
    }
    return "unknown";
}

// An empty estimate is tested first because it outranks the convergence flag. An empty text means
// the fit converged; otherwise the fitter's own status is passed on.
std::string fit_status(const FitResult& result) {
    if (result.p_hat.empty()) return "the fitter returned no estimate";
    return result.converged ? "" : result.status;
}

}  // namespace statistic_manager_fits

// Reads the current value of each parameter into a map, so the fit parameters come out in key
// order, not in the order of the list. A repeated id keeps its first entry, since emplace does not
// overwrite, and is reported with a warning.
std::map<ParamId, double> StatisticManager::get_p_specs(const std::vector<ParamId>& ids) {
    std::map<ParamId, double> values;
    for (const ParamId& id : ids) {
        if (!values.emplace(id, real_value(parameter_proxy->get_param(id)->get_val())).second) {
            TOLVARIN_LOG(WARN, "", "The fit parameters name " + param_name(id) + " more than once: it is fitted once.");
        }
    }
    return values;
}

// Builds the starting value, first step and range the minimiser gets for one nuisance. The range
// comes from the first source that applies: the support of a flat prior, then the nuisance's own
// specification, then rules on its name. If none applies, the parameter has no limits.
fit_app::ParameterDefinition StatisticManager::make_nuisance_parameter_definition(const ParamId& id, double value,
                                                                                  double sigma) const {
    fit_app::ParameterDefinition def;
    def.name = param_name(id);
    def.value = value;
    // The step has to be positive and finite. Without a usable sigma it is 1% of the value, but at
    // least 0.001: a value of 5 gives 0.05, while 0.02 would give 0.0002 and is raised to 0.001.
    def.error = std::isfinite(sigma) && sigma > 0.0 ? sigma : std::max(0.01 * std::fabs(value), 0.001);
    if (resolve_nuisance_marginal_type(id) == MarginalType::FLAT) {
        // Outside its support a flat prior is a wall the minimiser cannot
        // see: the support is the parameter's range.
        const MarginalConfig flat = make_nuisance_marginal_config(id, MarginalType::FLAT);
        def.limits = std::make_pair(std::get<FlatMarginalCfg>(flat).a, std::get<FlatMarginalCfg>(flat).b);
    } else if (const NuisanceSpec* spec = find_nuisance_spec(id)) {
        def.limits = std::make_pair(spec->min_val(), spec->max_val());
    } else if (text_contains(def.name, "SMINPUTS:3")) {
        def.limits = std::make_pair(0.05, 0.3);
    } else if (text_contains(def.name, "MASS:") || text_contains(def.name, "FLIFE:") ||
               text_contains(def.name, "FCONST:") || text_contains(def.name, "FMASS:") ||
               text_contains(def.name, "SMINPUTS:5") || text_contains(def.name, "SMINPUTS:6")) {
        // Five steps to each side, with a floor that keeps the quantity above zero. A value of 0.2
        // with step 0.05 would reach down to -0.05, so its range becomes 1e-12 to 0.45.
        def.limits = std::make_pair(std::max(value - 5.0 * def.error, 1e-12), value + 5.0 * def.error);
    }
    // The sine through which Minuit bounds a parameter has almost no slope
    // at a limit, and a flat prior adds none: a nuisance started on its
    // limit stays there (outside it, Minuit puts it there). It starts at the
    // middle of its range instead.
    if (def.limits && !(def.limits->first < value && value < def.limits->second) &&
        std::isfinite(def.limits->first) && std::isfinite(def.limits->second) &&
        def.limits->first < def.limits->second) {
        // For example, a value of 0.35 against limits 0.05 and 0.3 starts at 0.175. The step and
        // the limits stay as computed from the original value.
        def.value = 0.5 * (def.limits->first + def.limits->second);
    }
    return def;
}

// Which observables found no measurement, and where measurements were
// looked for: a measurement is found by its observable's binned FLHA
// identifier under FOBS and an experiment of the selection.
std::string StatisticManager::missing_measurements_text() const {
    std::ostringstream out;
    out << " The observables selected";
    // The separator doubles as a flag: if it still holds the opening bracket after the loop, no
    // observable was written and the text says none.
    const char* separator = " (";
    for (const BinnedObservableId& id : model->get_obs_ids()) {
        out << separator << id;
        if (const auto flha = ObservableMapper::binned_flha_of(id)) out << ", FLHA " << *flha;
        separator = "; ";
    }
    out << (std::string(separator) == " (" ? " (none)" : ")") << " have no measurement";
    if (experiment_selection) {
        out << " in the experiments selected (";
        separator = "";
        for (const std::string& name : *experiment_selection) {
            out << separator << name;
            separator = ", ";
        }
        out << ")";
    }
    if (const auto known = parameter_proxy->experiments()) {
        out << "; the measurement files hold the experiments ";
        separator = "";
        for (const std::string& name : *known) {
            out << separator << name;
            separator = ", ";
        }
        if (known->empty()) out << "none";
    }
    out << ". A measurement is read from block FOBS, under its experiment and the binned FLHA identifier of its "
           "observable.";
    return out.str();
}

// Moves each fit parameter down and up from its centre, with the others and the nuisances held,
// and compares the predictions with those at the centre. A parameter that shifts no measured
// observable enough would leave the likelihood flat along it, so the check ends in an exception.
// It does nothing when switched off or when there are no fit parameters.
void StatisticManager::validate_fit_parameter_sensitivity() {
    const AdvancedStatisticConfig& adv = config.advanced;
    if (!adv.fit_parameter_sensitivity_check || cache.p_specs.empty()) {
        return;
    }
    if (cache.exp_obs.empty()) {
        throw std::invalid_argument(
            "Fit parameter sensitivity check failed: no experimental observable is available for the current "
            "observable/experiment selection." + missing_measurements_text());
    }
    const auto measured = unzip(cache.exp_obs);
    const std::map<ParamId, double> P = cache.p_specs;
    const std::map<ParamId, double> E = cache.eta_specs_real;
    // Created before the first prediction, because predictions with moved values change the shared
    // model. The central values are meant to go back however this method is left, the exceptions
    // below included.
    CentralStateWithTables restore(model, P, E,
                                   "[FIT] WARNING: failed to restore central model state after fit-parameter "
                                   "sensitivity checks: ");
    std::vector<double> base;
    try {
        // The predictions are put in the order of the measured keys, so base[i], pred[i] and
        // measured.values[i] all speak of the same measurement.
        base = align_predictions(measured.keys, model->predict_optimized(P, E));
        for (double b : base) {
            // A NaN in the baseline would make the differences NaN, and std::max(0.0, NaN) keeps
            // the 0.0. The parameters would then look insensitive although nothing had been
            // compared.
            if (!std::isfinite(b)) {
                throw std::runtime_error("non-finite observable prediction at the central fit point");
            }
        }
    } catch (const std::exception& e) {
        // With this setting a failed baseline accepts the whole parameter list unprobed, since
        // there is nothing to compare the probes with. Without it the fit is refused.
        if (adv.fit_parameter_sensitivity_keep_on_failure) {
            TOLVARIN_LOG(WARN, "",
                         "Fit-parameter sensitivity baseline could not be evaluated; continuing conservatively. "
                         "Reason:",
                         e.what());
            return;
        }
        throw std::runtime_error(std::string("Fit-parameter sensitivity baseline failed: ") + e.what());
    }
    // The fraction is held between 1e-6 and 0.5. At 0.5 the probes from the middle of a range
    // reach both of its limits; a larger step would only be clamped.
    const double frac = std::min(0.5, std::max(1e-6, adv.fit_parameter_sensitivity_probe_fraction));
    const bool verbose = config.print_fit_summary || config.print_debug;
    std::vector<ParamId> insensitive;
    for (const auto& entry : P) {
        // Named, not bound: the probes' lambdas below capture the identifier.
        const ParamId& id = entry.first;
        const double v = entry.second;
        const auto offset_entry = config.fit_parameter_offsets.find(id);
        // The fitter works on the model value plus this offset. The centre c, the limits and the
        // probe points below are in that shifted coordinate, and the offset comes off again before
        // the model is called.
        const double o = offset_entry != config.fit_parameter_offsets.end() ? offset_entry->second : 0.0;
        const double c = v + o;
        const double sigma = abs_sigma_of(parameter_proxy->get_param(id));
        const fit_app::ParameterDefinition def = make_fit_parameter_definition(id, config, c, sigma);
        double h = def.error;
        if (def.limits) {
            // The larger of the two steps wins, so that a tiny error on a wide range still gives a
            // visible move. Limits 0 and 10 with fraction 0.05 and error 0.1 give a step of 0.5.
            h = std::max(frac * (def.limits->second - def.limits->first), def.error);
        }
        if (!std::isfinite(h) || !(h > 0.0)) {
            // Last resort for a step that is zero, negative or not finite: 1% of the centre, with
            // the centre's size taken as at least 1. A centre of 0 gives 0.01, a centre of 200
            // gives 2.
            h = 0.01 * std::max(std::fabs(c), 1.0);
        }
        double lo = c - h, hi = c + h;
        if (def.limits) {
            // The probes stay inside the range the fit itself may use. A centre on its lower limit
            // makes lo equal to c; that point is skipped below and the upper one decides alone.
            lo = std::min(def.limits->second, std::max(def.limits->first, lo));
            hi = std::min(def.limits->second, std::max(def.limits->first, hi));
        }
        double max_abs_shift = 0.0, max_rel_shift = 0.0;
        bool probed = false;
        // A probe that fails says nothing about sensitivity, so the setting decides: keep the
        // parameter with a warning, or count it as insensitive, which makes the whole check fail
        // at the end.
        auto keep_or_reject = [&](const std::string& reason) {
            if (adv.fit_parameter_sensitivity_keep_on_failure) {
                TOLVARIN_LOG(WARN, "", "Fit-parameter sensitivity probe failed for", param_name(id),
                             "; keeping the parameter conservatively. Reason:", reason);
            } else {
                insensitive.push_back(id);
            }
        };
        try {
            for (double x : {lo, hi}) {
                if (!std::isfinite(x) || std::fabs(x - c) < 1e-14) {
                    continue;
                }
                std::map<ParamId, double> moved = P;
                // Back from the fit coordinate to the model value. With a model value of 2 and an
                // offset of 1 the centre is 3, and a probe at 3.1 sets the model to 2.1.
                moved[id] = x - o;
                const std::vector<double> pred = align_predictions(measured.keys, model->predict_optimized(moved, E));
                probed = true;
                for (std::size_t i = 0; i < pred.size(); ++i) {
                    if (!std::isfinite(pred[i]) || !std::isfinite(measured.values[i])) {
                        throw std::runtime_error("non-finite observable value during fit-parameter probe");
                    }
                    const double d = std::fabs(pred[i] - base[i]);
                    max_abs_shift = std::max(max_abs_shift, d);
                    // The shift is measured against the largest of the measured value, the
                    // baseline and a floor, so that values near zero do not inflate it. A move
                    // from 1.0 to 1.1 with a measured value of 2.0 and a smaller floor counts as
                    // 0.05.
                    max_rel_shift = std::max(
                        max_rel_shift, d / std::max(adv.nuisance_sensitivity_scale_floor,
                                                    std::max(std::fabs(measured.values[i]), std::fabs(base[i]))));
                }
            }
        } catch (const std::exception& e) {
            keep_or_reject(e.what());
            continue;
        } catch (const RunStopped&) {
            // A request to stop the run has to leave the loop. The catch-all below would otherwise
            // take it for a failed probe and go on to the next parameter.
            throw;
        } catch (...) {
            keep_or_reject("unknown exception");
            continue;
        }
        // Both points were skipped, for instance because the range has no width and they fall on
        // the centre. The shifts are then still zero without having been measured, so this is
        // handled as a failure and not as insensitivity.
        if (!probed) {
            keep_or_reject("no valid probe point");
            continue;
        }
        // Reaching either cutoff is enough. The maxima run over both probes and all measurements,
        // so one observable that responds keeps the parameter.
        const bool active = max_abs_shift >= adv.fit_parameter_sensitivity_abs_cutoff ||
                            max_rel_shift >= adv.fit_parameter_sensitivity_rel_cutoff;
        if (verbose) {
            std::cout << "[FIT] fit-parameter sensitivity ";
            print_param_id(id) << " : max_abs_shift=" << max_abs_shift << ", max_rel_shift=" << max_rel_shift
                               << " -> " << (active ? "active" : "inactive") << std::endl;
        }
        if (!active) {
            insensitive.push_back(id);
        }
    }
    // The names are gathered over the whole loop, so that one message lists every parameter to be
    // changed instead of the first one found.
    if (!insensitive.empty()) {
        std::sort(insensitive.begin(), insensitive.end());
        std::string message =
            "Fit parameter sensitivity check failed: the selected observables are numerically insensitive to ";
        for (std::size_t i = 0; i < insensitive.size(); ++i) {
            message += (i > 0 ? ", " : "") + param_name(insensitive[i]);
        }
        message +=
            ". Add observables that depend on these parameters, declare the missing observable dependencies, or "
            "choose different fit parameters.";
        TOLVARIN_LOG(WARN, "", message);
        throw std::invalid_argument(message);
    }
}

// Joins one marginal per measurement with a copula that carries their correlations. The marginals
// follow the key order of the types map, and the rows of the correlation matrix follow the key
// order of its own map. Both must cover the same measurements, or a marginal would be paired with
// another measurement's row.
std::unique_ptr<JointDistribution> StatisticManager::build_exp_data_distribution() {
    collect_experimental_sigmas();  // every measurement the fit draws needs a positive error
    // The XOR with a nonzero constant gives a seed that differs from MC_seed whatever its value,
    // while the same configuration still gives the same seed.
    const unsigned int seed = config.MC_seed ^ 0x9e3779b9u;
    std::map<ExperimentObs, MarginalType> types;
    for (const auto& [obs, value] : cache.exp_obs) {
        types.emplace(obs, MarginalType::GAUSSIAN);
    }
    // Measurements are Gaussian unless overridden. An override for a measurement outside the
    // current selection is reported and dropped, because adding it would create a marginal without
    // a row in the correlation matrix.
    for (const auto& [obs, type] : config.advanced.override_exp_data_marginals) {
        const auto found = types.find(obs);
        if (found != types.end()) {
            found->second = type;
        } else {
            TOLVARIN_LOG(WARN, "", "Observable", obs.observable.id.name, "is not a taken into account in this fit.");
        }
    }
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    for (const auto& [obs, type] : types) {
        marginals.push_back(MarginalFactory::create(type, marginal_factory.create(obs, type), seed));
    }
    RealMatrix R = matrix_from_rows(unzip(cache.SigmaObs).values);
    std::unique_ptr<ICopula> copula;
    if (config.advanced.exp_data_copula_type == CopulaType::STUDENT_T) {
        const int nu = static_cast<int>(model->n_observables()) - 1;
        copula = CopulaFactory::create(CopulaType::STUDENT_T, StudentTCopulaConfig{std::move(R), nu}, seed);
    } else {
        copula = CopulaFactory::create(config.advanced.exp_data_copula_type, GaussianCopulaConfig{std::move(R)}, seed);
    }
    return std::make_unique<JointDistribution>(std::move(marginals), std::move(copula));
}

// The default limit on function calls grows quadratically with the number of parameters: 2
// parameters get 200 + 200 + 20 = 420 calls, 10 get 200 + 1000 + 500 = 1700.
std::uint64_t scaled_call_limit(std::size_t n_parameters) {
    const std::uint64_t n = n_parameters;
    return 200 + 100 * n + 5 * n * n;
}

// Copies the fit settings into the fitter's options. The parameter count matters only when no call
// limit is configured, where it sets the default; a configured limit is used as given, up to the
// largest signed 32-bit value.
MLFitOptions ml_fit_options(const AdvancedStatisticConfig& adv, std::size_t n_parameters) {
    MLFitOptions options;
    options.run_hesse = adv.MLE_run_hesse;
    options.request_minos = adv.MLE_request_minos;
    options.verbose = adv.MLE_verbose;
    options.strategy = adv.MLE_strategy;
    // A call limit past the 32-bit field means "as many as allowed", not its low bits.
    options.max_fcn = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(adv.MLE_max_iter.value_or(scaled_call_limit(n_parameters)),
                                static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())));
    options.tolerance = adv.MLE_tol;
    options.allow_profile_hessian_fallback = adv.MLE_allow_profile_hessian_fallback;
    options.profile_hessian_step_scale = adv.MLE_profile_hessian_step_scale;
    options.profile_hessian_eig_floor_rel = adv.MLE_profile_hessian_eig_floor_rel;
    options.trace_first_evals = adv.MLE_trace_first_evals;
    options.trace_max_evals = adv.MLE_trace_max_evals;
    return options;
}

// Returns the prediction function of the profiled fit, in which the nuisances vary with the
// parameters. The id lists are copied into it and fix the meaning of each position in p and eta.
// The manager is held by plain pointer, so it must outlive the function, which the stored
// likelihood keeps.
PredictionFunction StatisticManager::profiled_model_function(const std::vector<ExperimentObs>& observables,
                                                             const std::vector<ParamId>& p_ids,
                                                             const std::vector<ParamId>& eta_ids) {
    StatisticManager* self = this;
    return [self, observables, p_ids, eta_ids](const std::vector<double>& p, const std::vector<double>& eta) {
        // The counter is set only while a profiled fit runs; calls at other times go uncounted.
        if (self->evaluation_progress) self->evaluation_progress->evaluated();
        const std::vector<double> shifted = remove_fit_offsets(p, p_ids, self->config);
        return align_predictions(observables, self->model->predict_optimized(zip(p_ids, shifted), zip(eta_ids, eta)));
    };
}

// As for the profiled fit, but the nuisances stay at the central values copied in here. Later
// changes of the cache do not reach this function.
PredictionFunction StatisticManager::chi2_model_function(const std::vector<ExperimentObs>& observables,
                                                         const std::vector<ParamId>& p_ids,
                                                         std::map<ParamId, double> eta_central) {
    StatisticManager* self = this;
    return [self, observables, p_ids, eta_central](const std::vector<double>& p, const std::vector<double>& eta) {
        if (self->evaluation_progress) self->evaluation_progress->evaluated();
        // The nuisances already enter through the covariance. Letting them vary here as well would
        // count their effect twice, so a non-empty vector is refused instead of ignored.
        if (!eta.empty()) {
            throw std::runtime_error("CHI2_MC_COVARIANCE model_fn expects empty eta vector");
        }
        const std::vector<double> shifted = remove_fit_offsets(p, p_ids, self->config);
        return align_predictions(observables, self->model->predict_optimized(zip(p_ids, shifted), eta_central));
    };
}

// The entries of p0 belong to p_ids by position and are in fit coordinates, offset included. p0
// must be at least as long as p_ids.
std::vector<fit_app::ParameterDefinition> StatisticManager::fit_parameter_definitions(
    const std::vector<ParamId>& p_ids, const std::vector<double>& p0) const {
    std::vector<fit_app::ParameterDefinition> defs;
    defs.reserve(p_ids.size());
    for (std::size_t i = 0; i < p_ids.size(); ++i) {
        defs.push_back(
            make_fit_parameter_definition(p_ids[i], config, p0[i], abs_sigma_of(parameter_proxy->get_param(p_ids[i]))));
    }
    return defs;
}

// The profiled likelihood reads the measurements through a copula of their
// correlations, which would quietly take the nearest positive matrix and
// make the likelihood enormous; the chi-square mode's inverse refuses such
// correlations. Both modes refuse them here, with the same ridge, before
// any likelihood is built.
void StatisticManager::require_positive_definite_obs_correlations() const {
    const auto rows = unzip(cache.SigmaObs);
    if (rows.keys.empty()) {
        return;
    }
    RealMatrix R = matrix_from_rows(rows.values);
    // The diagonal of a correlation matrix is one, so the relative and the absolute ridge are on
    // the same scale here and the larger one covers both.
    const double ridge = std::max(config.advanced.chi2_covariance_ridge_rel, config.advanced.chi2_covariance_ridge_abs);
    for (std::size_t i = 0; i < R.rows(); ++i) R.at(i, i) += ridge;
    // The factorisation serves purely as the test; its result is dropped. The costlier eigenvalues
    // are computed only after it has failed, to explain the failure.
    try {
        (void)cholesky_L(R);
        return;
    } catch (const std::exception&) {
    }
    const EigenSystem es = R.eig();
    std::size_t smallest = 0;
    for (std::size_t k = 1; k < es.D.rows(); ++k) {
        if (es.D.at(k, k) < es.D.at(smallest, smallest)) smallest = k;
    }
    // The measurements that weigh most in the direction of the smallest eigenvalue.
    std::vector<std::size_t> order(R.rows());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Each column of P belongs to one eigenvalue, and a large component in it, of either sign,
    // means that the measurement takes a large part in the contradiction. Sorting positions
    // instead of values keeps the link to the measurement names.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::fabs(es.P.at(a, smallest)) > std::fabs(es.P.at(b, smallest));
    });
    std::ostringstream message;
    // The ridge moved every eigenvalue up by its own size, so it is subtracted again for the
    // message. Two measurements with a correlation of 1.1 have eigenvalues 2.1 and -0.1, and -0.1
    // is what is reported. At most three measurements are named.
    message << "The correlations of the selected measurements are not positive definite (smallest eigenvalue "
            << es.D.at(smallest, smallest) - ridge << "); the likelihood would not be a probability. Measurements most "
            << "involved:";
    for (std::size_t k = 0; k < order.size() && k < 3; ++k) message << (k ? ", " : " ") << rows.keys[order[k]];
    throw std::runtime_error(message.str());
}

// Gathers what the profiled likelihood needs: the distributions of nuisances and measurements, the
// measured values and the parameter definitions. The correlations are checked first, before the
// copula is built from them. eta0 must run parallel to eta_ids.
std::shared_ptr<LikelihoodContext> StatisticManager::profiled_context(const std::vector<ParamId>& p_ids,
                                                                      const std::vector<double>& p0,
                                                                      const std::vector<ParamId>& eta_ids,
                                                                      const std::vector<double>& eta0,
                                                                      const std::vector<double>& x_exp) {
    require_positive_definite_obs_correlations();
    auto context = std::make_shared<LikelihoodContext>();
    context->eta_dist = build_nuisance_distribution();
    context->obs_dist = build_exp_data_distribution();
    context->x_exp = x_exp;
    context->p_defs = fit_parameter_definitions(p_ids, p0);
    for (std::size_t j = 0; j < eta_ids.size(); ++j) {
        context->eta_defs.push_back(make_nuisance_parameter_definition(
            eta_ids[j], eta0[j], abs_sigma_of(parameter_proxy->get_param(eta_ids[j]))));
    }
    return context;
}

// Adds the theory covariance from Monte Carlo draws to the experimental one and inverts the sum.
// It reports stages 1 to 5 of the workflow; compute_MLE starts the reporter and reports the rest.
RealMatrix StatisticManager::chi2_total_covariance_inverse(const std::vector<ExperimentObs>& observables,
                                                           const std::vector<ParamId>& eta_ids,
                                                           StatisticStageProgressReporter& progress) {
    const std::size_t n = observables.size();
    // Without a retained nuisance the theory covariance is zero: nothing to sample.
    RealMatrix mc_covariance(n, n);
    if (!eta_ids.empty() && n > 0) {
        check_mc_draws(config);
        RvgNuisanceSampler sampler(eta_ids, build_nuisance_distribution());
        const MCConfig mc = mc_config(true);
        // The draws vary the nuisances with the fit parameters at their cached centres. The theory
        // covariance is therefore computed once, before the fit, and does not follow the
        // parameters during it.
        const MCRealization draws = MonteCarloEngine{model, sampler, mc}.sample_predictions(cache.p_specs);
        progress.step(1, "Monte-Carlo sampling completed; building the MC covariance matrix.");
        std::vector<BinnedObservableId> ids;
        // The ids keep the order of the measurements, so that the sampled matrix matches the
        // experimental one it is added to. An observable measured by two experiments appears
        // twice.
        for (const ExperimentObs& obs : observables) ids.push_back(obs.observable);
        if (draws.sampled_obss.empty()) {
            throw std::invalid_argument("covariance_from_obs_samples: no samples");
        }
        // The sample covariance alone: an observable that no nuisance moves has
        // zero theory variance, which only the total covariance may invert.
        mc_covariance = sample_covariance(draws.sampled_obss, ids);
    } else {
        // Reported without sampling too, so that the stage count runs on without a gap.
        progress.step(1, "Monte-Carlo sampling completed; building the MC covariance matrix.");
    }
    progress.step(2, "MC covariance ready; collecting experimental uncertainties.");
    const std::map<ExperimentObs, double> sigmas = collect_experimental_sigmas();
    progress.step(3, "Experimental uncertainties ready; assembling the total covariance matrix.");
    RealMatrix total = experimental_covariance_matrix(observables, cache.SigmaObs, sigmas);
    total += mc_covariance;
    total = symmetrize_covariance_matrix(std::move(total));
    progress.step(4, "Total covariance assembled; inverting the regularized covariance matrix.");
    // The ridge settings are applied to the total, not to the theory part, which may be singular
    // by itself. The text names the matrix for messages.
    RealMatrix inverse = inverse_covariance_with_ridge(std::move(total), config.advanced.chi2_covariance_ridge_rel,
                                                       config.advanced.chi2_covariance_ridge_abs,
                                                       "total covariance (MC + experimental)");
    progress.step(5, "Covariance inverse ready; constructing the chi-square likelihood.");
    return inverse;
}

// The lists always describe the likelihood just stored, even when the fit
// that follows fails: a scan then never pairs it with foreign positions.
void StatisticManager::adopt_parameter_lists(const std::vector<ParamId>& p_ids, const std::vector<ParamId>& eta_ids) {
    fit_param_ids = p_ids;
    nuisance_ids = eta_ids;
    fit_param_index.clear();
    for (std::size_t i = 0; i < fit_param_ids.size(); ++i) fit_param_index[fit_param_ids[i]] = i;
}

// Fits the given parameters and returns the result keyed by parameter. A fit that does not
// converge is returned with fit_ok false and a status text, so callers must look at it; invalid
// input and failed checks throw.
FitResultWithMaps StatisticManager::compute_MLE(const std::vector<ParamId>& p_specs) {
    if (config.progress_monitor) {
        config.progress_monitor->reset("preparing", "Preparing chi-square fit");
    }
    // The sensitivity probes of the cache update move the model too.
    CentralStateWithTables restore;
    update_cache(p_specs);
    if (cache.p_specs.empty()) {
        throw std::invalid_argument("compute_MLE called with an empty fit parameter list.");
    }
    const auto p = unzip(cache.p_specs);
    const auto eta = unzip(cache.eta_specs_real);
    const auto obs = unzip(cache.exp_obs);
    const bool fit_print = config.print_fit_summary || config.print_debug;
    if (fit_print) {
        print_matrix_diagnostics(matrix_from_rows(unzip(cache.SigmaEta).values), eta.keys, "SigmaEta");
    }
    const std::vector<double> p0 = fit_start_point(p.keys, p.values, config);
    const bool profiled = config.advanced.likelihood_mode != StatisticLikelihoodMode::CHI2_MC_COVARIANCE;
    // The nuisances count towards the call limit only where the fitter moves them. With 2 fit
    // parameters and 20 nuisances the default is 4820 calls for the profiled fit and 420 for the
    // chi-square fit.
    const MLFitOptions options = ml_fit_options(config.advanced, p.keys.size() + (profiled ? eta.keys.size() : 0));
    // The fit moves the shared parameters; the cached centres go back afterwards.
    restore.restore_at(model, cache.p_specs, cache.eta_specs_real, kCentralStateRestoreWarning);

    if (config.advanced.likelihood_mode == StatisticLikelihoodMode::CHI2_MC_COVARIANCE) {
        if (fit_print) {
            std::cout << "[FIT] Likelihood backend: "
                      << statistic_manager_fits::likelihood_mode_name(config.advanced.likelihood_mode) << ".\n";
        }
        // A covariance without rows has no inverse: nothing would constrain the fit.
        if (obs.keys.empty()) {
            throw std::invalid_argument(
                "compute_MLE: the chi-square fit needs at least one selected measurement; none is selected.");
        }
        // Refused before the Monte Carlo, which would take its time only for
        // the inverse to fail without naming a measurement.
        require_positive_definite_obs_correlations();
        const bool enabled = config.print_chi2_pipeline_progress || config.print_mc_progress || config.print_debug;
        // Seven stages: five reported while the covariance is built and inverted, one when the fit
        // starts, and the finish.
        StatisticStageProgressReporter progress(enabled, "CHI2 workflow", 7, std::cout, config.progress_monitor,
                                                "chi2_pipeline");
        progress.start(
            "Starting chi-square workflow: MC covariance, experimental covariance, likelihood construction, then "
            "maximum-likelihood fit. The MC bar estimates only the MC part; later steps are reported separately.");
        RealMatrix inverse = chi2_total_covariance_inverse(obs.keys, eta.keys, progress);
        if (fit_print) {
            std::cout << "[FIT] Covariance model: total = MC theory covariance + experimental covariance.\n";
        }
        auto context = std::make_shared<LikelihoodContext>();
        context->x_exp = obs.values;
        context->p_defs = fit_parameter_definitions(p.keys, p0);
        const PredictionFunction fn = chi2_model_function(obs.keys, p.keys, zip(eta.keys, eta.values));
        likelihood_context = context;
        likelihood = std::make_shared<ChiSquaredLikelihood>(fn, likelihood_context, p.keys.size(), std::move(inverse));
        // The nuisance list is empty because this likelihood has no nuisance positions; that also
        // leaves eta_hat empty in the result.
        adopt_parameter_lists(p.keys, {});
        progress.step(6,
                      "Likelihood ready; running the maximum-likelihood fit. This backend-dependent step has no "
                      "reliable ETA.");
        fitter = std::make_shared<MLFitter>(likelihood, options);
        fit_result = fitter->maximum_likelihood_fit(p0);
        progress.finish("Chi-square workflow completed.");
    } else {
        likelihood_context = profiled_context(p.keys, p0, eta.keys, eta.values, obs.values);
        const PredictionFunction fn = profiled_model_function(obs.keys, p.keys, eta.keys);
        likelihood = std::make_shared<BaseLikelihood>(fn, likelihood_context, p.keys.size());
        adopt_parameter_lists(p.keys, eta.keys);
        fitter = std::make_shared<MLFitter>(likelihood_context, fn, options);
        EvaluationProgress progress(shows_evaluation_progress(config), "Profiled fit", "likelihood evaluations", 0,
                                    std::cout, config.progress_monitor, "profiled_fit",
                                    EvaluationProgress::kRedrawInterval, progress_text::stdout_is_terminal());
        {
            // Counting is tied to this inner scope. The prediction function lives on in the stored
            // likelihood, while the progress object ends with this branch, so the manager must not
            // go on pointing to it.
            const CountedEvaluations counted(evaluation_progress, progress);
            fit_result = fitter->maximum_likelihood_fit(p0);
        }
        progress.finish();
    }

    // Stored together with the id lists that give its positions their meaning, and also when the
    // fit did not converge.
    fit_point = ReferencePoint{fit_result.p_hat, fit_result.eta_hat, fit_param_ids, nuisance_ids};
    // A fit replaces a manual point loaded for an earlier likelihood.
    manual_point_set = false;

    FitResultWithMaps result;
    // Both conditions are needed: an estimate must exist and the fitter must report convergence.
    result.fit_ok = !fit_result.p_hat.empty() && fit_result.converged;
    result.status = statistic_manager_fits::fit_status(fit_result);
    result.p_hat = zip(fit_param_ids, fit_result.p_hat);
    if (!nuisance_ids.empty()) {
        result.eta_hat = zip(nuisance_ids, fit_result.eta_hat);
    }
    result.p_hat_std = zip(fit_param_ids, fit_result.p_hat_std);
    result.p_correlations = zip(fit_param_ids, fit_result.p_hat_correlations);
    result.ell_hat = fit_result.ell_hat;
    if (!result.fit_ok) {
        TOLVARIN_LOG(WARN, "", "compute_MLE: the fit did not converge:", result.status);
    }
    // Kept even when fit_ok is false, so the stored result is the latest fit and not necessarily
    // the latest good one.
    last_fit = result;
    return result;
}
