/*
 * Exposes the statistics facade to Python and sets the order in which the statistic bindings are
 * registered. Each bound method of the facade goes through guarded, which takes the object's call
 * guard without waiting and raises RuntimeError if another call holds it. The four long workflows
 * go through released, which first gives up the interpreter lock and then calls guarded, so Python
 * code needed by the computation can run meanwhile. Arguments are already C++ values when these
 * helpers run, and results are turned into Python objects after the guard is freed and the
 * interpreter lock is held again.
 */
#include "Submodules.h"

#include "PythonRunStop.h"
#include "StatisticBindings.h"

#include "Statistic/adapters/StatisticInterface.h"

#include <pybind11/stl.h>

#include <stdexcept>
#include <utility>

namespace py = pybind11;

namespace statistic_interface_bindings {

// Reaches Python as the text of a RuntimeError. It is the same for every method and does not say
// which call is running.
constexpr const char* kBusy = "StatisticInterface: another call on this object is running";

// One call on a facade at a time, refused rather than waited for: a thread
// waiting here with the interpreter lock would starve the running call's
// Python decays, which need that lock.
template <class F>
auto guarded(const StatisticInterface& facade, F&& call) {
    // The lock lives until this function returns or throws, so it covers the whole call. The guard
    // is taken through a const reference, which lets read-only methods use it too:
    // selected_experiments called from a second thread while compute_MLE runs is refused and does
    // not read a state in the middle of a change.
    auto lock = facade.try_begin_call();
    if (!lock.owns_lock()) {
        throw std::runtime_error(kBusy);
    }
    // The plain auto return type gives a value and not a reference, so a result is complete before
    // the guard is freed and does not point into the facade's state. Calls that return nothing
    // pass through the same line.
    return call();
}

// The long workflows run without the interpreter lock; the facade's own
// guard is tried only once the lock is released.
template <class F>
auto released(const StatisticInterface& facade, F&& call) {
    // Called before the release below, while this thread still holds the interpreter lock.
    watch_sigint();
    // From here to the end of the scope no Python object may be touched, so the callables passed
    // in use only converted C++ arguments. The destructor takes the interpreter lock back on an
    // exception as well, before pybind11 translates it.
    py::gil_scoped_release release;
    // The guard is freed inside guarded, before the destructor of release waits for the
    // interpreter lock. No thread therefore waits for that lock while holding the guard, which
    // keeps the two from blocking each other.
    return guarded(facade, std::forward<F>(call));
}

}  // namespace statistic_interface_bindings

void bind_statistic_interface(py::module_& m) {
    using namespace statistic_interface_bindings;
    using SI = StatisticInterface;
    py::class_<SI, std::shared_ptr<SI>>(m, "StatisticInterface", R"doc(
Uncertainties, fits, scans and contours of the observables selected on an
ObservableInterface, against the measurements the database holds.

    stats = StatisticInterface(StatisticConfig(), facade)
    stats.compute_uncertainties()            # {BinnedObservableId: GaussianSummary}
    fit = stats.compute_MLE([param_id, ...]) # FitResultWithMaps
    stats.compute_confidence_contour(p1, p2, 1.0, [x_min, x_max, y_min, y_max])

The nuisances are the parameters the observables were added with
(add_dependencies=True) that have an uncertainty; the measurements those of
every experiment unless select_experiments or select_experiment_observables
narrows them. The object runs one call at a time: a second call while one runs
is refused. compute_uncertainties, compute_uncertainties_and_sampling,
compute_MLE and compute_confidence_contour release the interpreter lock.
)doc")
        .def(py::init([](const StatisticConfig& config, const std::shared_ptr<ObservableInterface>& observables) {
                 // pybind11 turns None into an empty shared_ptr here instead of rejecting it, so
                 // the test is needed to give the script a TypeError at construction and not a
                 // null pointer later.
                 if (!observables) {
                     throw py::type_error("StatisticInterface: observable_interface must not be None");
                 }
                 return std::make_shared<SI>(config, observables);
             }),
             py::arg("config"), py::arg("observable_interface"),
             "A statistics facade over the observables selected on ``observable_interface``, with its own\n"
             "copy of ``config`` (only its progress_monitor stays shared).")
        .def(
            "select_experiment",
            [](SI& s, const std::string& e) { guarded(s, [&] { s.select_experiment(e); }); }, py::arg("experiment"),
            "Use the measurements of this experiment only (a block FOBS_<experiment>).")
        .def(
            "select_experiments",
            [](SI& s, const std::vector<std::string>& e) { guarded(s, [&] { s.select_experiments(e); }); },
            py::arg("experiments"), "Use the measurements of these experiments only (names compared exactly).")
        .def("select_experiments_all", [](SI& s) { guarded(s, [&] { s.select_experiments_all(); }); },
             "Drop the experiment selection: every experiment's measurements count again.")
        .def("has_experiment_selection",
             [](const SI& s) { return guarded(s, [&] { return s.has_experiment_selection(); }); },
             "Whether an experiment selection is in force.")
        .def("selected_experiments", [](const SI& s) { return guarded(s, [&] { return s.selected_experiments(); }); },
             "The selected experiment names (an empty set without a selection).")
        .def(
            "select_experiment_observables",
            [](SI& s, const std::vector<ExperimentObs>& o) { guarded(s, [&] { s.select_experiment_observables(o); }); },
            py::arg("observables"),
            "Use exactly these measurements (a list of ExperimentObs: experiment and binned observable);\n"
            "applies together with the experiment selection.")
        .def("select_experiment_observables_all",
             [](SI& s) { guarded(s, [&] { s.select_experiment_observables_all(); }); },
             "Drop the measurement selection.")
        .def("has_experiment_observable_selection",
             [](const SI& s) { return guarded(s, [&] { return s.has_experiment_observable_selection(); }); },
             "Whether a measurement selection is in force.")
        .def("selected_experiment_observables",
             [](const SI& s) { return guarded(s, [&] { return s.selected_experiment_observables(); }); },
             "The selected measurements (an empty set without a selection).")
        .def("compute_uncertainties",
             [](SI& s) { return released(s, [&] { return s.compute_uncertainties(); }); },
             "Propagate the nuisances to the selected observables by Monte Carlo (config.MC_draws draws on\n"
             "config.MC_threads threads, seed config.MC_seed): one GaussianSummary per observable and bin.")
        .def("compute_uncertainties_and_sampling",
             [](SI& s) { return released(s, [&] { return s.compute_uncertainties_and_sampling(); }); },
             "The same Monte Carlo, with its draws: an MCResult (summary, covariance of the predictions,\n"
             "the draws).")
        .def(
            "compute_MLE",
            [](SI& s, const std::vector<ParamId>& p) { return released(s, [&] { return s.compute_MLE(p); }); },
            py::arg("p_specs"),
            "Fit the parameters ``p_specs`` (database entries, from their current values) to the selected\n"
            "measurements by maximum likelihood: a FitResultWithMaps (fit_ok, p_hat, p_hat_std,\n"
            "p_correlations, ell_hat = -ln L at the minimum, chi2/2 in the default chi-square mode).\n"
            "A parameter the measurements do not constrain is refused with a ValueError.")
        .def(
            "compute_confidence_contour",
            [](SI& s, ParamId p1, ParamId p2, double z, std::array<double, 4> bounds, ContourOptions options) {
                // The lambda refers to this function's own by-value parameters, which outlive the
                // call, and it runs at most once, so moving out of them is sound. If the guard
                // refuses, nothing has been moved. The array type of bounds makes pybind11 reject
                // a sequence that does not have exactly four numbers. By the formula in the doc
                // string, z = 1 has coverage 0.683 and a level of about 1.15, where a single
                // parameter would have 0.5.
                return released(s, [&] {
                    return s.compute_confidence_contour(std::move(p1), std::move(p2), z, bounds, std::move(options));
                });
            },
            py::arg("p1"), py::arg("p2"), py::arg("z"), py::arg("bounds"), py::arg("options") = ContourOptions{},
            "After a converged compute_MLE: the contour of p1 and p2 with the two-dimensional coverage of\n"
            "``z`` Gaussian standard deviations (Delta(-ln L) = -ln(1 - erf(z/sqrt 2))), every other\n"
            "parameter profiled, traced inside ``bounds`` = [x_min, x_max, y_min, y_max]. A Contour\n"
            "(success, level, paths of (x, y) points).")
        .def("reload_nuisance_specs", [](SI& s) { guarded(s, [&] { s.reload_nuisance_specs(); }); },
             "Read the nuisance files again (the shipped one and the user's).")
        .def(
            "set_nuisance_user_file",
            [](SI& s, const std::string& path) { guarded(s, [&] { s.set_nuisance_user_file(path); }); },
            py::arg("user_yaml_path"),
            "Take the nuisance definitions of this YAML file over the shipped ones (entry by entry).")
        .def("clear_nuisance_user_file", [](SI& s) { guarded(s, [&] { s.clear_nuisance_user_file(); }); },
             "Forget the file given to set_nuisance_user_file: back to the default user file.")
        .def(
            "prepare_likelihood_for_scan",
            [](SI& s, const std::vector<ParamId>& p) { guarded(s, [&] { s.prepare_likelihood_for_scan(p); }); },
            py::arg("p_specs"),
            "Build the likelihood of these parameters (nuisances profiled) without fitting, for\n"
            "scan_likelihood_around_current_point.")
        .def(
            "set_manual_scan_point",
            [](SI& s, const std::map<ParamId, double>& p, const std::map<ParamId, double>& eta) {
                // Both maps are handed over under one guard, so another thread cannot start a scan
                // between the fit parameters and the nuisances.
                guarded(s, [&] { s.set_manual_scan_point(p, eta); });
            },
            py::arg("p_hat"), py::arg("eta_hat"),
            "Set the point a scan centres on: a value for every fit parameter and every nuisance.")
        .def(
            "scan_likelihood_around_current_point",
            [](const SI& s, ParamId p1, ParamId p2, double hx, double hy, std::size_t nx, std::size_t ny) {
                // Unlike the four long workflows, the scan goes straight to guarded: the binding
                // does not release the interpreter lock around the grid, which has nx times ny
                // points, 10000 for 100 by 100.
                watch_sigint();
                return guarded(s, [&] {
                    return s.scan_likelihood_around_current_point(std::move(p1), std::move(p2), hx, hy, nx, ny);
                });
            },
            py::arg("p1"), py::arg("p2"), py::arg("x_half_width"), py::arg("y_half_width"), py::arg("nx"),
            py::arg("ny"),
            "-ln L on an nx by ny grid around the last fit (or the point set or prepared), every other\n"
            "parameter held: a LikelihoodScanGrid (delta_nll relative to the grid's minimum).")
        .def(
            "save_likelihood_scan_csv",
            [](const SI& s, const std::string& path, const LikelihoodScanGrid& grid) {
                // The grid comes from the caller and not from the facade, so a scan kept from
                // earlier can be written after the facade has moved on. The guard still applies,
                // and writing is refused while another call runs.
                guarded(s, [&] { s.save_likelihood_scan_csv(path, grid); });
            },
            py::arg("path"), py::arg("grid"),
            "Write a scan as CSV: six comment lines (# x=, # y=, # x_center=, # y_center=, # nx=, # ny=),\n"
            "the header x,y,nll,delta_nll, one line per point.")
        .def(
            "update_cache",
            [](SI& s, const std::vector<ParamId>& p) { guarded(s, [&] { s.update_cache(p); }); },
            py::arg("p_specs") = std::vector<ParamId>{},
            "Rebuild the cache (nuisance selection, measurements, correlations) for these fit parameters;\n"
            "the workflows do it themselves. Writes covariance.csv in the working directory.")
        .def("get_all_obss_deps", [](SI& s) { return guarded(s, [&] { return s.get_all_obss_deps(); }); },
             "The selected nuisances with their values: {ParamId: value}.")
        .def(
            "get_active_observable_dependencies",
            [](SI& s) { return guarded(s, [&] { return s.get_active_observable_dependencies(); }); },
            "Return the parameter dependencies currently visible to the Statistic manager.")
        .def(
            "get_p_specs",
            [](SI& s, const std::vector<ParamId>& p) { return guarded(s, [&] { return s.get_p_specs(p); }); },
            py::arg("p_specs"), "The current values of these parameters: {ParamId: value}.")
        .def("get_all_correlations", [](SI& s) { return guarded(s, [&] { return s.get_all_correlations(); }); },
             "The correlations between the selected nuisances: {ParamId: {ParamId: rho}}.")
        .def("get_all_obs_correlations",
             [](SI& s) { return guarded(s, [&] { return s.get_all_obs_correlations(); }); },
             "The correlations between the selected measurements: {ExperimentObs: {ExperimentObs: rho}}.")
        .def("get_obs_exp", [](SI& s) { return guarded(s, [&] { return s.get_obs_exp(); }); },
             "The selected measurements' values: {ExperimentObs: value}.")
        .def("print_cache", [](SI& s) { guarded(s, [&] { s.print_cache(); }); },
             "Print the cache (nuisances, measurements) to standard output.");
}

// The interface comes last because its default ContourOptions is converted to Python while the
// method is being defined, which fails unless that class is already registered. Binding the enums
// and classes first also lets pybind11 show their Python names in the signatures of later
// functions. A new binding belongs before the first one that uses it as a base class or default
// value.
void bind_statistic_module(py::module_& m) {
    bind_marginals(m);
    bind_marginal_config_factory(m);
    bind_copulas(m);
    bind_joint_distribution(m);
    bind_likelihoods(m);
    bind_fit_options(m);
    bind_statistic_records(m);
    bind_statistic_interface(m);
}
