/*
 * Publishes to Python the settings that steer the statistics workflows and the records that hold
 * their results, from Monte Carlo summaries to fits and likelihood scans. A script fills a
 * StatisticConfig, with the expert settings in its advanced part, and can put a
 * StatisticProgressMonitor in it to follow a run through snapshots. Settings pass through
 * checked_assign_to together with their full dotted name, whereas result fields are set one at a
 * time and nothing here recomputes the fields that depend on them. Text helpers give summaries and
 * fit results a readable form in Python.
 */
#include "StatisticBindings.h"

#include "Statistic/domain/MCEngine/MCConfig.h"
#include "Statistic/domain/MCEngine/MCSummaries.h"
#include "Statistic/domain/StatisticConfig.h"
#include "Statistic/domain/StatisticProgressEvent.h"
#include "Statistic/domain/StatisticProgressMonitor.h"
#include "Statistic/domain/StatisticResults.h"

#include "BindEnum.h"
#include "CheckedArgument.h"
#include "CopiedProperty.h"

#include <pybind11/stl.h>

#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

namespace py = pybind11;

// An explicit specialisation must be declared before anything instantiates FieldTakes for the same
// type, so these stay above bind_statistic_records. They also stand outside
// statistic_record_bindings, because C++ accepts a specialisation just in a namespace that
// encloses the template. This map has the shape of fit_parameter_bounds, whose limits apply after
// the offset: a parameter at 3 with offset 2 is fitted as 5, so (4, 6) encloses it and (2, 4) does
// not.
template <>
struct FieldTakes<std::map<ParamId, std::pair<double, double>>> {
    // The wording uses Python terms, not C++ ones: the std::map appears as a dict and the
    // std::pair as a (lower, upper) tuple, lower limit first.
    static std::string text() { return "a dict {ParamId: (lower, upper)}, two floats for each fit parameter"; }
};
// Has the shape of fit_parameter_offsets, one number per parameter. A parameter left out of the
// dict counts as offset 0, so a script need list just the shifted ones.
template <>
struct FieldTakes<std::map<ParamId, double>> {
    static std::string text() { return "a dict {ParamId: float}"; }
};

// Has the shape of override_nuisance_marginals. Templates are chosen by the exact type, so a map
// with another key or value type needs a specialisation of its own, even where the wording is
// nearly the same.
template <>
struct FieldTakes<std::map<ParamId, MarginalType>> {
    static std::string text() { return "a dict {ParamId: MarginalType}"; }
};
// Holds the same kind of values as the specialisation above but is keyed by measurement, like
// override_exp_data_marginals; one shared text would tell the script the wrong key type.
template <>
struct FieldTakes<std::map<ExperimentObs, MarginalType>> {
    static std::string text() { return "a dict {ExperimentObs: MarginalType}"; }
};

namespace statistic_record_bindings {

// What a script needs to see of a fit at a glance: each fitted value with
// its error, the minimum and whether (and why not) it converged.
std::string fit_result_repr(const FitResultWithMaps& fit) {
    // With a single parameter of block B and id 3, fitted to 1.5 with error 0.2, a minimum of 12.5
    // and an empty status, the result is FitResultWithMaps(fit_ok=True, p_hat={B:3: 1.5 +- 0.2},
    // ell_hat=12.5, status=''). Numbers keep the stream's default six significant digits, so the
    // text is for reading and not for restoring the values.
    std::ostringstream out;
    out << "FitResultWithMaps(fit_ok=" << (fit.fit_ok ? "True" : "False") << ", p_hat={";
    // Tracks whether a separator is due. With no fitted parameters the loop does not run and the
    // braces stay empty.
    bool first = true;
    for (const auto& [id, value] : fit.p_hat) {
        // The comma goes in front of each entry except the first, which leaves no trailing comma
        // to remove after the loop.
        out << (first ? "" : ", ") << id.block() << ":" << id.id() << ": " << value;
        // Looks the error up with find because the fit is const and operator[] of a map would need
        // to insert a missing key.
        const auto sigma = fit.p_hat_std.find(id);
        // A parameter without a stored error is still listed, with its value alone, so a partly
        // filled result can be printed too.
        if (sigma != fit.p_hat_std.end()) out << " +- " << sigma->second;
        first = false;
    }
    // Python's own repr quotes and escapes the status: an empty one shows as '' instead of
    // vanishing, and a quote or line break inside it cannot break the one-line form. This creates
    // Python objects, so the function must run with the interpreter lock held, as it is when
    // Python calls __repr__.
    out << "}, ell_hat=" << fit.ell_hat << ", status=" << py::repr(py::str(fit.status)).cast<std::string>() << ")";
    return out.str();
}

// Adjacent literals are joined with nothing in between, so the space that ends the first one is
// what keeps "print" and "toggles" apart. Keep such a space when rewrapping the text.
constexpr const char* kStatisticConfigDoc =
    "\nBasic statistical configuration.\n\nKeep common runtime controls here: MC draw count, skew threshold, print "
    "toggles\nand output options.  Expert knobs live under ``advanced``.\n";

// Class docstring of AdvancedStatisticConfig. The double backquotes are reStructuredText for code
// and appear as they are in Python's help.
constexpr const char* kAdvancedConfigDoc =
    "\nAdvanced statistical configuration.\n\nThis object groups fit, nuisance-pruning, covariance and "
    "likelihood-backend\noptions that are useful for expert workflows but too specialized for the basic\n"
    "``StatisticConfig`` surface.\n";

// One text for both __str__ and __repr__ of GaussianSummary. A symmetric summary with mean
// 1.23456, width 0.045678 and skewness 0.123 in the bin from 1.1 to 6 ends in [1.1,6] = 1.235 +-
// 0.04568 (skew = 0.12), after the observable's name.
std::string summary_text(const GaussianSummary& s) {
    std::ostringstream out;
    // The precision is set after the bin edges, which therefore print with the default six digits,
    // and it then holds until it is changed again. It counts significant digits, not decimals:
    // 123456 would show as 1.235e+05.
    out << s.id.id.name << "[" << s.id.q2_min << "," << s.id.q2_max << "] = " << std::setprecision(4);
    // Trusts the stored flag and does not test the skewness again. Both fields can be written from
    // Python, so a new skew alone does not switch the form.
    if (s.symmetric) {
        out << s.mu << " +- " << s.sigma;
    } else {
        // The asymmetric form is centred on the mode, not on the mean, because the two widths are
        // measured from the mode. The minus sign is part of the text, so sigma_m is expected as a
        // positive width: mode 1.2 with widths 0.3 and 0.1 gives 1.2 + 0.3 - 0.1.
        out << s.mode << " + " << s.sigma_p << " - " << s.sigma_m;
    }
    // Two digits can round a value up to the threshold: a skewness of 0.199 prints as 0.2,
    // although it is below the default limit of 0.2 and so goes with the symmetric form.
    out << " (skew = " << std::setprecision(2) << s.skew << ")";
    return out.str();
}

}  // namespace statistic_record_bindings

// Call it once per module, since pybind11 raises an error when a type is registered a second time.
// Inner records come before the ones that hold them, for example AdvancedStatisticConfig before
// StatisticConfig, so that the generated signatures carry Python names.
void bind_statistic_records(py::module_& m) {
    using namespace statistic_record_bindings;
    // The type of AdvancedStatisticConfig.likelihood_mode. Both values are named by hand, so a
    // further mode needs an entry here before a script can select it by name.
    bind_enum<StatisticLikelihoodMode>(m, "StatisticLikelihoodMode",
                                       {{"PROFILED_NUISANCE", StatisticLikelihoodMode::PROFILED_NUISANCE},
                                        {"CHI2_MC_COVARIANCE", StatisticLikelihoodMode::CHI2_MC_COVARIANCE}});
    // The draws are counted when accepted, not when tried: 10000 draws with 300 rejections take
    // 10300 attempts. With the default limit of 20000 failures, it is the 20001st rejection that
    // ends the run. skew_abs_threshold also exists in StatisticConfig, but that is a separate
    // member, and setting one here does not touch the other.
    py::class_<MCConfig>(m, "MCConfig")
        .def(py::init<>())
        .def_readwrite("draws", &MCConfig::draws,
                       "Number of accepted draws to collect; default 10000.")
        .def_readwrite("skew_abs_threshold", &MCConfig::skew_abs_threshold,
                       "A summary is symmetric when its absolute skewness is strictly below this; default 0.2.")
        .def_readwrite("covariance_ridge_rel", &MCConfig::covariance_ridge_rel,
                       "Relative ridge of the inverse of the run's prediction covariance; default 1e-8.")
        .def_readwrite("covariance_ridge_abs", &MCConfig::covariance_ridge_abs,
                       "Absolute ridge of that inverse; default 1e-12.")
        .def_readwrite("retry_failed_predictions", &MCConfig::retry_failed_predictions,
                       "A failed draw is dropped and replaced instead of ending the run; default True.")
        .def_readwrite("max_prediction_failures", &MCConfig::max_prediction_failures,
                       "A failing prediction ends the run once the number of rejected draws exceeds this;\n"
                       "default 20000.");
    // ids is the key to the numbers: the entry in row i and column j of either matrix belongs to
    // ids[i] and ids[j]. Each field is assigned on its own, so a script that replaces covariance
    // or reorders ids must bring covariance_inv and the other fields in line itself.
    py::class_<MCObservableCovariance>(m, "MCObservableCovariance")
        .def(py::init<>())
        .def_property("ids", copy_of(&MCObservableCovariance::ids), assign_to(&MCObservableCovariance::ids),
                      "The observables (BinnedObservableId), in the order of the matrix rows and columns.")
        .def_readwrite("mean", &MCObservableCovariance::mean,
                       "The sample mean of each observable.")
        .def_readwrite("covariance", &MCObservableCovariance::covariance,
                       "The sample covariance, a symmetric RealMatrix.")
        .def_readwrite("covariance_inv", &MCObservableCovariance::covariance_inv,
                       "Its ridge-regularised inverse, symmetric.");
    // The ridge defaults are written out here and are not read from an MCConfig. A script that
    // works with other ridges has to pass them again to get a matching inverse; positionally, the
    // relative one comes before the absolute one.
    m.def("covariance_from_obs_samples", &covariance_from_obs_samples, py::arg("samples"), py::arg("ids"),
          py::arg("ridge_rel") = 1e-8, py::arg("ridge_abs") = 1e-12);
    m.def("covariance_ids_from_first_sample", &covariance_ids_from_first_sample, py::arg("samples"));
    // Carries two descriptions of the same sample side by side: mean with sigma, and mode with an
    // upper and a lower width. The symmetric flag decides which of them summary_text prints. The
    // threshold is strict, so at a limit of 0.2 a skewness of -0.19 counts as symmetric and one of
    // exactly 0.2 does not.
    py::class_<GaussianSummary>(m, "GaussianSummary")
        .def(py::init<>())
        .def_readwrite("id", &GaussianSummary::id,
                       "The observable and bin summarised (BinnedObservableId).")
        .def_readwrite("mu", &GaussianSummary::mu,
                       "The sample mean.")
        .def_readwrite("sigma", &GaussianSummary::sigma,
                       "The sample standard deviation (divisor N - 1).")
        .def_readwrite("sigma_p", &GaussianSummary::sigma_p,
                       "The width above the mode.")
        .def_readwrite("sigma_m", &GaussianSummary::sigma_m,
                       "The width below the mode.")
        .def_readwrite("mode", &GaussianSummary::mode,
                       "The location of the split-normal fit.")
        .def_readwrite("skew", &GaussianSummary::skew,
                       "The sample skewness.")
        .def_readwrite("symmetric", &GaussianSummary::symmetric,
                       "True when the absolute skewness is strictly below skew_abs_threshold.")
        .def("__repr__", [](const GaussianSummary& s) { return "<GaussianSummary " + summary_text(s) + ">"; })
        .def("__str__", &summary_text);
    // Two parallel sequences: entry k of sampled_params holds the nuisance values that led to
    // entry k of sampled_obss. Rejected draws have no entry in either. The setters replace one
    // sequence at a time, so a script that filters or sorts one must do the same to the other, or
    // values and draws no longer belong together.
    py::class_<MCRealization>(m, "MCRealization")
        .def(py::init<>())
        .def_property("sampled_obss", copy_of(&MCRealization::sampled_obss), assign_to(&MCRealization::sampled_obss),
                      "One dict per accepted draw: the predicted value of every observable and bin\n"
                      "(BinnedObservableId).")
        .def_property("sampled_params", copy_of(&MCRealization::sampled_params),
                      assign_to(&MCRealization::sampled_params),
                      "The nuisance values (by ParamId) of the same draws, at the same index.");
    // Bundles a run: the draws, the summary per observable and the covariance over all draws.
    // Reading mc_real or covariance gives a reference into this object, which pybind11 keeps alive
    // meanwhile, so a change made through it reaches the result. Altering the draws updates
    // neither the summaries nor the covariance.
    py::class_<MCResult>(m, "MCResult")
        .def(py::init<>())
        .def_readwrite("mc_real", &MCResult::mc_real,
                       "The accepted draws, an MCRealization.")
        .def_property("summary", copy_of(&MCResult::summary), assign_to(&MCResult::summary),
                      "One GaussianSummary per observable and bin, in the order of BinnedObservableId.")
        .def_readwrite("covariance", &MCResult::covariance,
                       "The covariance of the predictions over the draws, an MCObservableCovariance.");

    using A = AdvancedStatisticConfig;
    // Each setter here is given the dotted path by which a script reaches the field,
    // StatisticConfig.advanced and then the name, not the name of this class. The path is a plain
    // string, so renaming a field means changing it in step. Some scales, worked out: without
    // MLE_max_iter a fit of 10 parameters may use 200 + 1000 + 500 = 1700 evaluations; MLE_tol at
    // 0.01 stops at an estimated distance of 0.00001; and a fit parameter limited to 0 to 10 is
    // probed 0.5 to either side.
    py::class_<A>(m, "AdvancedStatisticConfig", kAdvancedConfigDoc)
        .def(py::init<>())
        .def_property("override_nuisance_marginals", copy_of(&A::override_nuisance_marginals),
                      checked_assign_to(&A::override_nuisance_marginals,
                                        "StatisticConfig.advanced.override_nuisance_marginals"),
                      "Per nuisance parameter (ParamId), a MarginalType that replaces the one of the nuisance\n"
                      "specification; default empty.")
        .def_property("override_exp_data_marginals", copy_of(&A::override_exp_data_marginals),
                      checked_assign_to(&A::override_exp_data_marginals,
                                        "StatisticConfig.advanced.override_exp_data_marginals"),
                      "Per measurement (ExperimentObs), a MarginalType that replaces its own; default empty.")
        .def_property("nuisance_copula_type", copy_of(&A::nuisance_copula_type),
                      checked_assign_to(&A::nuisance_copula_type, "StatisticConfig.advanced.nuisance_copula_type"),
                      "The copula that joins the nuisance marginals (CopulaType); default GAUSSIAN.")
        .def_property("exp_data_copula_type", copy_of(&A::exp_data_copula_type),
                      checked_assign_to(&A::exp_data_copula_type, "StatisticConfig.advanced.exp_data_copula_type"),
                      "The copula that joins the experimental-data marginals (CopulaType); default GAUSSIAN.")
        .def_property("MLE_max_iter", copy_of(&A::MLE_max_iter),
                      checked_assign_to(&A::MLE_max_iter, "StatisticConfig.advanced.MLE_max_iter"),
                      "Likelihood evaluations allowed to the fit; None (the default) leaves Minuit's own limit\n"
                      "for n fitted parameters, nuisances included: 200 + 100 n + 5 n^2.")
        .def_property("MLE_tol", copy_of(&A::MLE_tol),
                      checked_assign_to(&A::MLE_tol, "StatisticConfig.advanced.MLE_tol"),
                      "Convergence tolerance of the fit: MIGRAD stops at an estimated distance to the minimum\n"
                      "of 0.001 times this. Default 0.01.")
        .def_property("MLE_strategy", copy_of(&A::MLE_strategy),
                      checked_assign_to(&A::MLE_strategy, "StatisticConfig.advanced.MLE_strategy"),
                      "Minuit strategy level (0, 1 or 2); default 2.")
        .def_property("MLE_run_hesse", copy_of(&A::MLE_run_hesse),
                      checked_assign_to(&A::MLE_run_hesse, "StatisticConfig.advanced.MLE_run_hesse"),
                      "Run HESSE after the minimisation; default True.")
        .def_property("MLE_request_minos", copy_of(&A::MLE_request_minos),
                      checked_assign_to(&A::MLE_request_minos, "StatisticConfig.advanced.MLE_request_minos"),
                      "Request MINOS errors: prints a notice only, MINOS never runs. Default False.")
        .def_property("MLE_verbose", copy_of(&A::MLE_verbose),
                      checked_assign_to(&A::MLE_verbose, "StatisticConfig.advanced.MLE_verbose"),
                      "Let the minimiser print its own minimum summary; default False.")
        .def_property("nuisance_relevance_cutoff", copy_of(&A::nuisance_relevance_cutoff),
                      checked_assign_to(&A::nuisance_relevance_cutoff,
                                        "StatisticConfig.advanced.nuisance_relevance_cutoff"),
                      "Preselection threshold: a nuisance candidate is kept when its relative uncertainty\n"
                      "divided by the largest among the candidates exceeds this. Default 1e-8.")
        .def_property("nuisance_sensitivity_pruning", copy_of(&A::nuisance_sensitivity_pruning),
                      checked_assign_to(&A::nuisance_sensitivity_pruning,
                                        "StatisticConfig.advanced.nuisance_sensitivity_pruning"),
                      "Prune nuisance candidates by the sensitivity of the predictions to them; default True.")
        .def_property("nuisance_sensitivity_probe_sigmas", copy_of(&A::nuisance_sensitivity_probe_sigmas),
                      checked_assign_to(&A::nuisance_sensitivity_probe_sigmas,
                                        "StatisticConfig.advanced.nuisance_sensitivity_probe_sigmas"),
                      "Half-width of the probe of a nuisance, in units of its uncertainty; default 1.0.")
        .def_property("nuisance_sensitivity_rel_cutoff", copy_of(&A::nuisance_sensitivity_rel_cutoff),
                      checked_assign_to(&A::nuisance_sensitivity_rel_cutoff,
                                        "StatisticConfig.advanced.nuisance_sensitivity_rel_cutoff"),
                      "Relative shift of the predictions that keeps a nuisance; default 1e-6.")
        .def_property("nuisance_sensitivity_abs_cutoff", copy_of(&A::nuisance_sensitivity_abs_cutoff),
                      checked_assign_to(&A::nuisance_sensitivity_abs_cutoff,
                                        "StatisticConfig.advanced.nuisance_sensitivity_abs_cutoff"),
                      "Absolute shift of the predictions that keeps a nuisance; default 1e-12.")
        .def_property("nuisance_sensitivity_scale_floor", copy_of(&A::nuisance_sensitivity_scale_floor),
                      checked_assign_to(&A::nuisance_sensitivity_scale_floor,
                                        "StatisticConfig.advanced.nuisance_sensitivity_scale_floor"),
                      "Smallest scale by which a shift is divided to make it relative; default 0.001.")
        .def_property("MLE_trace_first_evals", copy_of(&A::MLE_trace_first_evals),
                      checked_assign_to(&A::MLE_trace_first_evals, "StatisticConfig.advanced.MLE_trace_first_evals"),
                      "Trace the first likelihood evaluations of a fit (\"[FITDBG]\" lines); default False.")
        .def_property("MLE_trace_max_evals", copy_of(&A::MLE_trace_max_evals),
                      checked_assign_to(&A::MLE_trace_max_evals, "StatisticConfig.advanced.MLE_trace_max_evals"),
                      "Number of evaluations traced; default 25.")
        .def_property("MLE_allow_profile_hessian_fallback", copy_of(&A::MLE_allow_profile_hessian_fallback),
                      checked_assign_to(&A::MLE_allow_profile_hessian_fallback,
                                        "StatisticConfig.advanced.MLE_allow_profile_hessian_fallback"),
                      "When the minimiser gives no usable covariance, compute the errors from a numerical\n"
                      "Hessian of the profile; default True.")
        .def_property("MLE_profile_hessian_step_scale", copy_of(&A::MLE_profile_hessian_step_scale),
                      checked_assign_to(&A::MLE_profile_hessian_step_scale,
                                        "StatisticConfig.advanced.MLE_profile_hessian_step_scale"),
                      "Factor on the finite-difference steps of that numerical Hessian; default 1.0.")
        .def_property("MLE_profile_hessian_eig_floor_rel", copy_of(&A::MLE_profile_hessian_eig_floor_rel),
                      checked_assign_to(&A::MLE_profile_hessian_eig_floor_rel,
                                        "StatisticConfig.advanced.MLE_profile_hessian_eig_floor_rel"),
                      "Relative floor of the eigenvalues of that Hessian; default 1e-8.")
        .def_property("likelihood_mode", copy_of(&A::likelihood_mode),
                      checked_assign_to(&A::likelihood_mode, "StatisticConfig.advanced.likelihood_mode"),
                      "Which likelihood the fit workflow builds (StatisticLikelihoodMode); default\n"
                      "CHI2_MC_COVARIANCE.")
        .def_property("chi2_covariance_ridge_rel", copy_of(&A::chi2_covariance_ridge_rel),
                      checked_assign_to(&A::chi2_covariance_ridge_rel,
                                        "StatisticConfig.advanced.chi2_covariance_ridge_rel"),
                      "Relative ridge added before the chi-square covariance is inverted; default 1e-8.")
        .def_property("chi2_covariance_ridge_abs", copy_of(&A::chi2_covariance_ridge_abs),
                      checked_assign_to(&A::chi2_covariance_ridge_abs,
                                        "StatisticConfig.advanced.chi2_covariance_ridge_abs"),
                      "Absolute ridge added before the chi-square covariance is inverted; default 1e-12.")
        .def_property("MC_force_decay_threads_to_one", copy_of(&A::MC_force_decay_threads_to_one),
                      checked_assign_to(&A::MC_force_decay_threads_to_one,
                                        "StatisticConfig.advanced.MC_force_decay_threads_to_one"),
                      "In a parallel Monte Carlo run, force the decays' own worker threads to\n"
                      "MC_forced_decay_threads; default True.")
        .def_property("MC_forced_decay_threads", copy_of(&A::MC_forced_decay_threads),
                      checked_assign_to(&A::MC_forced_decay_threads,
                                        "StatisticConfig.advanced.MC_forced_decay_threads"),
                      "The decay thread count forced then; default 1.")
        .def_property("nuisance_sensitivity_contexts", copy_of(&A::nuisance_sensitivity_contexts),
                      checked_assign_to(&A::nuisance_sensitivity_contexts,
                                        "StatisticConfig.advanced.nuisance_sensitivity_contexts"),
                      "Number of parameter contexts (the central one and seeded random ones) in which\n"
                      "sensitivities are probed; 0 counts as one, a negative value skips the sensitivity\n"
                      "pruning. Default 2.")
        .def_property("nuisance_sensitivity_context_sigma", copy_of(&A::nuisance_sensitivity_context_sigma),
                      checked_assign_to(&A::nuisance_sensitivity_context_sigma,
                                        "StatisticConfig.advanced.nuisance_sensitivity_context_sigma"),
                      "Spread of the random contexts, in units of each parameter's uncertainty; default 0.35.")
        .def_property("nuisance_sensitivity_seed", copy_of(&A::nuisance_sensitivity_seed),
                      checked_assign_to(&A::nuisance_sensitivity_seed,
                                        "StatisticConfig.advanced.nuisance_sensitivity_seed"),
                      "Seed of the Mersenne Twister 19937 generator that draws the contexts; default 12345.")
        .def_property("nuisance_sensitivity_keep_on_failure", copy_of(&A::nuisance_sensitivity_keep_on_failure),
                      checked_assign_to(&A::nuisance_sensitivity_keep_on_failure,
                                        "StatisticConfig.advanced.nuisance_sensitivity_keep_on_failure"),
                      "Keep a nuisance whose probe failed instead of pruning it; default True.")
        .def_property("fit_parameter_sensitivity_check", copy_of(&A::fit_parameter_sensitivity_check),
                      checked_assign_to(&A::fit_parameter_sensitivity_check,
                                        "StatisticConfig.advanced.fit_parameter_sensitivity_check"),
                      "Check, at each cache update with fit parameters, that the predictions respond to every\n"
                      "fit parameter; default True.")
        .def_property("fit_parameter_sensitivity_probe_fraction", copy_of(&A::fit_parameter_sensitivity_probe_fraction),
                      checked_assign_to(&A::fit_parameter_sensitivity_probe_fraction,
                                        "StatisticConfig.advanced.fit_parameter_sensitivity_probe_fraction"),
                      "Half-width of that check's probe, as a fraction of the width of the parameter's limits;\n"
                      "default 0.05.")
        .def_property("fit_parameter_sensitivity_rel_cutoff", copy_of(&A::fit_parameter_sensitivity_rel_cutoff),
                      checked_assign_to(&A::fit_parameter_sensitivity_rel_cutoff,
                                        "StatisticConfig.advanced.fit_parameter_sensitivity_rel_cutoff"),
                      "Relative shift of the predictions that makes a fit parameter active; default 1e-10.")
        .def_property("fit_parameter_sensitivity_abs_cutoff", copy_of(&A::fit_parameter_sensitivity_abs_cutoff),
                      checked_assign_to(&A::fit_parameter_sensitivity_abs_cutoff,
                                        "StatisticConfig.advanced.fit_parameter_sensitivity_abs_cutoff"),
                      "Absolute shift of the predictions that makes a fit parameter active; default 1e-12.")
        .def_property("fit_parameter_sensitivity_keep_on_failure",
                      copy_of(&A::fit_parameter_sensitivity_keep_on_failure),
                      checked_assign_to(&A::fit_parameter_sensitivity_keep_on_failure,
                                        "StatisticConfig.advanced.fit_parameter_sensitivity_keep_on_failure"),
                      "Accept a fit parameter whose probing fails (and all of them when the baseline evaluation\n"
                      "fails) instead of failing; default True.");

    // A plain value record of one moment of a run. fraction is stored next to completed and total
    // and is not derived from them by this binding, so the three agree just as far as the reporter
    // makes them agree. A reader that polls can compare sequence with the last one seen to tell
    // whether anything changed.
    py::class_<StatisticProgressEvent>(m, "StatisticProgressEvent")
        .def(py::init<>())
        .def_readwrite("phase", &StatisticProgressEvent::phase,
                       "Short name of the running phase, for example \"monte_carlo\" or \"chi2_pipeline\"; default\n"
                       "\"idle\".")
        .def_readwrite("message", &StatisticProgressEvent::message,
                       "Human-readable status text.")
        .def_readwrite("completed", &StatisticProgressEvent::completed,
                       "Units of work done.")
        .def_readwrite("total", &StatisticProgressEvent::total,
                       "Units of work planned.")
        .def_readwrite("attempts", &StatisticProgressEvent::attempts,
                       "Tries made (Monte Carlo: draws attempted).")
        .def_readwrite("failures", &StatisticProgressEvent::failures,
                       "Tries that failed (Monte Carlo: draws rejected).")
        .def_readwrite("fraction", &StatisticProgressEvent::fraction,
                       "The completed share, 0 to 1.")
        .def_readwrite("elapsed_seconds", &StatisticProgressEvent::elapsed_seconds,
                       "Seconds since the reporter started.")
        .def_readwrite("eta_seconds", &StatisticProgressEvent::eta_seconds,
                       "Estimated seconds left; -1 means no estimate.")
        .def_readwrite("finished", &StatisticProgressEvent::finished,
                       "Whether the phase is complete.")
        .def_readwrite("sequence", &StatisticProgressEvent::sequence,
                       "Change counter, stamped by the monitor.");
    // Held by shared_ptr because the same monitor is used from two sides: a script keeps it to
    // call snapshot, and StatisticConfig.progress_monitor refers to it during a workflow.
    // Whichever side lets go first, the object stays alive for the other. The script should create
    // it and put it in the configuration before starting the workflow whose events it wants to
    // see.
    py::class_<StatisticProgressMonitor, std::shared_ptr<StatisticProgressMonitor>>(m, "StatisticProgressMonitor")
        .def(py::init<>())
        .def("reset", &StatisticProgressMonitor::reset, py::arg("phase") = "preparing",
             py::arg("message") = "Preparing statistic workflow", "Start over at a phase, nothing done.")
        .def("snapshot", &StatisticProgressMonitor::snapshot,
             "The latest progress report (a StatisticProgressEvent), safe to call from another thread.")
        .def(
            "set_progress",
            [](StatisticProgressMonitor& monitor, const std::string& phase, const std::string& message,
               double fraction, std::uint64_t completed, std::uint64_t total, double eta_seconds, bool finished) {
                // Starts from a default event. The attempts, failures and elapsed time are not
                // parameters of set_progress and keep their default values, and the sequence
                // number is left to the monitor.
                StatisticProgressEvent event;
                event.phase = phase;
                event.message = message;
                // Taken as given, not computed: 25 of 100 units reported without a matching
                // fraction of 0.25 would show two different states.
                event.fraction = fraction;
                // An argument the script leaves out is sent as its default, not as the value of
                // the previous report; a call that wants to change just the message must repeat
                // the counts, or the event carries 0 of 0. Both counts are unsigned, so pybind11
                // rejects a negative number with a TypeError.
                event.completed = completed;
                event.total = total;
                // The default is -1 and not 0, because 0 would read as no time left instead of no
                // estimate.
                event.eta_seconds = eta_seconds;
                // Independent of the fraction: a report of 1.0 does not mark the phase as finished
                // unless the caller also passes finished as true.
                event.finished = finished;
                // The monitor gets the complete event in a single call, after all the fields above
                // are set; assignments made after this line would come too late for the report.
                monitor.update(event);
            },
            py::arg("phase"), py::arg("message"), py::arg("fraction"), py::arg("completed") = 0,
            py::arg("total") = 0, py::arg("eta_seconds") = -1.0, py::arg("finished") = false,
            "Report progress (what the workflows do themselves).");

    using S = StatisticConfig;
    // Apart from advanced, each field has a checked setter that is given its dotted name, which
    // must follow a rename. advanced is bound with def_readwrite, so reading it yields a reference
    // into this object: config.advanced.MLE_tol = 0.1 changes the configuration itself. The two
    // progress counts add up: with mc_progress_probe_draws at 5 and mc_progress_update_every at
    // 10, the bar refreshes after 5, 10, 20, 30 accepted draws and so on, so the probe gives an
    // early sign of life before the first regular step.
    py::class_<S>(m, "StatisticConfig", kStatisticConfigDoc)
        .def(py::init<>())
        .def_property("MC_draws", copy_of(&S::MC_draws),
                      checked_assign_to(&S::MC_draws, "StatisticConfig.MC_draws"),
                      "Number of accepted Monte Carlo draws per uncertainty propagation; default 100.")
        .def_property("MC_threads", copy_of(&S::MC_threads),
                      checked_assign_to(&S::MC_threads, "StatisticConfig.MC_threads"),
                      "Monte Carlo worker threads; sampling is serial unless this exceeds 1. Default 1.")
        .def_property("MC_seed", copy_of(&S::MC_seed),
                      checked_assign_to(&S::MC_seed, "StatisticConfig.MC_seed"),
                      "Seed of the random generators of the nuisance and experimental-data distributions (never\n"
                      "of the Monte Carlo run itself); default 123456.")
        .def_property("skew_abs_threshold", copy_of(&S::skew_abs_threshold),
                      checked_assign_to(&S::skew_abs_threshold, "StatisticConfig.skew_abs_threshold"),
                      "A Monte Carlo summary is symmetric when its absolute skewness is strictly below this;\n"
                      "default 0.2.")
        .def_property("print_mc_progress", copy_of(&S::print_mc_progress),
                      checked_assign_to(&S::print_mc_progress, "StatisticConfig.print_mc_progress"),
                      "Show the Monte Carlo progress bar; default True.")
        .def_property("print_chi2_pipeline_progress", copy_of(&S::print_chi2_pipeline_progress),
                      checked_assign_to(&S::print_chi2_pipeline_progress,
                                        "StatisticConfig.print_chi2_pipeline_progress"),
                      "Print the stage progress of the chi-square fit pipeline (also printed when\n"
                      "print_mc_progress or print_debug is set); default False.")
        .def_property("print_mc_config", copy_of(&S::print_mc_config),
                      checked_assign_to(&S::print_mc_config, "StatisticConfig.print_mc_config"),
                      "Print the \"[MC CONFIG]\" diagnostics of nuisance selection, distributions and observable\n"
                      "summaries; default False.")
        .def_property("print_fit_summary", copy_of(&S::print_fit_summary),
                      checked_assign_to(&S::print_fit_summary, "StatisticConfig.print_fit_summary"),
                      "Print the \"[FIT]\" diagnostics of nuisance pruning, sensitivity checks and fits; default\n"
                      "False.")
        .def_property("print_scan_summary", copy_of(&S::print_scan_summary),
                      checked_assign_to(&S::print_scan_summary, "StatisticConfig.print_scan_summary"),
                      "Print the \"[SCAN]\" summaries of scans and manual scan points; default False.")
        .def_property("print_cache_summary", copy_of(&S::print_cache_summary),
                      checked_assign_to(&S::print_cache_summary, "StatisticConfig.print_cache_summary"),
                      "Let print_cache write the cache listing; default False.")
        .def_property("print_debug", copy_of(&S::print_debug),
                      checked_assign_to(&S::print_debug, "StatisticConfig.print_debug"),
                      "Print \"[DEBUG]\" diagnostics and everything the other print flags switch on; default\n"
                      "False.")
        .def_property("write_mc_samples_csv", copy_of(&S::write_mc_samples_csv),
                      checked_assign_to(&S::write_mc_samples_csv, "StatisticConfig.write_mc_samples_csv"),
                      "Write the per-draw observable samples to the CSV file mc_samples_csv_path; default\n"
                      "False.")
        .def_property("mc_samples_csv_path", copy_of(&S::mc_samples_csv_path),
                      checked_assign_to(&S::mc_samples_csv_path, "StatisticConfig.mc_samples_csv_path"),
                      "Path of the CSV file of the Monte Carlo samples; default \"obs_samples.csv\".")
        .def_property("mc_progress_probe_draws", copy_of(&S::mc_progress_probe_draws),
                      checked_assign_to(&S::mc_progress_probe_draws, "StatisticConfig.mc_progress_probe_draws"),
                      "The progress bar also refreshes when exactly this many draws have been accepted; 0 acts\n"
                      "as 1. Default 5.")
        .def_property("mc_progress_update_every", copy_of(&S::mc_progress_update_every),
                      checked_assign_to(&S::mc_progress_update_every, "StatisticConfig.mc_progress_update_every"),
                      "The progress bar refreshes at every multiple of this many accepted draws; 0 acts as 1.\n"
                      "Default 1.")
        .def_property("progress_monitor", copy_of(&S::progress_monitor),
                      checked_assign_to(&S::progress_monitor, "StatisticConfig.progress_monitor"),
                      "A StatisticProgressMonitor that receives the progress events of every workflow, shared\n"
                      "with the caller; default None.")
        .def_property("fit_parameter_bounds", copy_of(&S::fit_parameter_bounds),
                      checked_assign_to(&S::fit_parameter_bounds, "StatisticConfig.fit_parameter_bounds"),
                      "Per fit parameter (ParamId), explicit (lower, upper) limits of the fitted variable, in\n"
                      "fit coordinates; both finite with lower < upper. Default empty.")
        .def_property("fit_parameter_offsets", copy_of(&S::fit_parameter_offsets),
                      checked_assign_to(&S::fit_parameter_offsets, "StatisticConfig.fit_parameter_offsets"),
                      "Per fit parameter (ParamId), the offset added to its value to give the fitted variable\n"
                      "(0 when absent). Default empty.")
        .def_readwrite("advanced", &S::advanced,
                       "The expert settings, an AdvancedStatisticConfig.");
    // The counterpart of FitResult with values looked up by ParamId instead of by position, so a
    // script need not know the fit order. Estimates can be present even though the fit did not
    // converge, so fit_ok has to be read before p_hat is relied on, with status giving the reason.
    // The correlations are nested by key: p_correlations[a][b] is the entry for parameters a and
    // b. The printed form leaves out the nuisance values and the correlations.
    py::class_<FitResultWithMaps>(m, "FitResultWithMaps")
        .def(py::init<>())
        .def_readwrite("fit_ok", &FitResultWithMaps::fit_ok,
                       "Whether the minimiser converged (not merely returned a point).")
        .def_property("p_hat", copy_of(&FitResultWithMaps::p_hat), assign_to(&FitResultWithMaps::p_hat),
                      "The best-fit value of each fit parameter, by ParamId.")
        .def_property("eta_hat", copy_of(&FitResultWithMaps::eta_hat), assign_to(&FitResultWithMaps::eta_hat),
                      "The best-fit value of each nuisance parameter, by ParamId (empty in chi-square mode).")
        .def_property("p_hat_std", copy_of(&FitResultWithMaps::p_hat_std), assign_to(&FitResultWithMaps::p_hat_std),
                      "The standard error of each fit parameter, by ParamId.")
        .def_property("p_correlations", copy_of(&FitResultWithMaps::p_correlations),
                      assign_to(&FitResultWithMaps::p_correlations),
                      "The correlation matrix of the fit parameters, row by row, by ParamId.")
        .def_readwrite("ell_hat", &FitResultWithMaps::ell_hat,
                       "The negative log-likelihood at the minimum found.")
        .def_readwrite("status", &FitResultWithMaps::status,
                       "Why a fit that returned estimates is not fit_ok (the call limit, the distance to the\n"
                       "minimum, invalid parameters); empty when fit_ok.")
        .def("__repr__", &fit_result_repr);
    // delta_nll is measured from the best point of the same grid, not from a fitted minimum: with
    // a smallest nll of 12.0, a point at 12.5 has 0.5 and the best point itself has 0. It is a
    // stored number, so changing nll afterwards does not update it.
    py::class_<LikelihoodScanPoint>(m, "LikelihoodScanPoint")
        .def(py::init<>())
        .def_readwrite("x", &LikelihoodScanPoint::x,
                       "The value of the first scanned parameter.")
        .def_readwrite("y", &LikelihoodScanPoint::y,
                       "The value of the second scanned parameter.")
        .def_readwrite("nll", &LikelihoodScanPoint::nll,
                       "The negative log-likelihood at the point.")
        .def_readwrite("delta_nll", &LikelihoodScanPoint::delta_nll,
                       "nll minus the smallest nll of the grid.");
    // The points form a flat sequence in which y runs fastest: the point at x index i and y index
    // j is number i * ny + j, counted from zero. With nx = 3 and ny = 4 there are 12 points, and i
    // = 1, j = 2 is number 6. Reshape to (nx, ny), not (ny, nx), to get a table. The setters do
    // not compare the number of points with nx and ny, so a script that builds a grid must keep
    // them consistent.
    py::class_<LikelihoodScanGrid>(m, "LikelihoodScanGrid")
        .def(py::init<>())
        .def_readwrite("x_param", &LikelihoodScanGrid::x_param,
                       "The first scanned parameter (ParamId).")
        .def_readwrite("y_param", &LikelihoodScanGrid::y_param,
                       "The second scanned parameter (ParamId).")
        .def_readwrite("x_center", &LikelihoodScanGrid::x_center,
                       "The value of x_param around which the grid was laid.")
        .def_readwrite("y_center", &LikelihoodScanGrid::y_center,
                       "The value of y_param around which the grid was laid.")
        .def_readwrite("nx", &LikelihoodScanGrid::nx,
                       "The number of points along x.")
        .def_readwrite("ny", &LikelihoodScanGrid::ny,
                       "The number of points along y.")
        .def_property("points", copy_of(&LikelihoodScanGrid::points), assign_to(&LikelihoodScanGrid::points),
                      "The LikelihoodScanPoint of the grid, x-major: all y of the first x, then of the second,\n"
                      "and so on.");
}
