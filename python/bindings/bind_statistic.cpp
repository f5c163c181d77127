#include "Submodules.h"

#include "PythonRunStop.h"
#include "StatisticBindings.h"

#include "Statistic/adapters/StatisticInterface.h"

#include <pybind11/stl.h>

#include <stdexcept>
#include <utility>

namespace py = pybind11;

namespace statistic_interface_bindings {

constexpr const char* kBusy = "StatisticInterface: another call on this object is running";

// One call on a facade at a time, refused rather than waited for: a thread
// waiting here with the interpreter lock would starve the running call's
// Python decays, which need that lock.
template <class F>
auto guarded(const StatisticInterface& facade, F&& call) {
    auto lock = facade.try_begin_call();
    if (!lock.owns_lock()) {
        throw std::runtime_error(kBusy);
    }
    return call();
}

// The long workflows run without the interpreter lock; the facade's own
// guard is tried only once the lock is released.
template <class F>
auto released(const StatisticInterface& facade, F&& call) {
    watch_sigint();
    py::gil_scoped_release release;
    return guarded(facade, std::forward<F>(call));
}

}  // namespace statistic_interface_bindings

void bind_statistic_interface(py::module_& m) {
    using namespace statistic_interface_bindings;
    using SI = StatisticInterface;
    py::class_<SI, std::shared_ptr<SI>>(m, "StatisticInterface")
        .def(py::init([](const StatisticConfig& config, const std::shared_ptr<ObservableInterface>& observables) {
                 if (!observables) {
                     throw py::type_error("StatisticInterface: observable_interface must not be None");
                 }
                 return std::make_shared<SI>(config, observables);
             }),
             py::arg("config"), py::arg("observable_interface"))
        .def(
            "select_experiment",
            [](SI& s, const std::string& e) { guarded(s, [&] { s.select_experiment(e); }); }, py::arg("experiment"))
        .def(
            "select_experiments",
            [](SI& s, const std::vector<std::string>& e) { guarded(s, [&] { s.select_experiments(e); }); },
            py::arg("experiments"))
        .def("select_experiments_all", [](SI& s) { guarded(s, [&] { s.select_experiments_all(); }); })
        .def("has_experiment_selection",
             [](const SI& s) { return guarded(s, [&] { return s.has_experiment_selection(); }); })
        .def("selected_experiments", [](const SI& s) { return guarded(s, [&] { return s.selected_experiments(); }); })
        .def(
            "select_experiment_observables",
            [](SI& s, const std::vector<ExperimentObs>& o) { guarded(s, [&] { s.select_experiment_observables(o); }); },
            py::arg("observables"))
        .def("select_experiment_observables_all",
             [](SI& s) { guarded(s, [&] { s.select_experiment_observables_all(); }); })
        .def("has_experiment_observable_selection",
             [](const SI& s) { return guarded(s, [&] { return s.has_experiment_observable_selection(); }); })
        .def("selected_experiment_observables",
             [](const SI& s) { return guarded(s, [&] { return s.selected_experiment_observables(); }); })
        .def("compute_uncertainties",
             [](SI& s) { return released(s, [&] { return s.compute_uncertainties(); }); })
        .def("compute_uncertainties_and_sampling",
             [](SI& s) { return released(s, [&] { return s.compute_uncertainties_and_sampling(); }); })
        .def(
            "compute_MLE",
            [](SI& s, const std::vector<ParamId>& p) { return released(s, [&] { return s.compute_MLE(p); }); },
            py::arg("p_specs"))
        .def(
            "compute_confidence_contour",
            [](SI& s, ParamId p1, ParamId p2, double z, std::array<double, 4> bounds, ContourOptions options) {
                return released(s, [&] {
                    return s.compute_confidence_contour(std::move(p1), std::move(p2), z, bounds, std::move(options));
                });
            },
            py::arg("p1"), py::arg("p2"), py::arg("z"), py::arg("bounds"), py::arg("options") = ContourOptions{})
        .def("reload_nuisance_specs", [](SI& s) { guarded(s, [&] { s.reload_nuisance_specs(); }); })
        .def(
            "set_nuisance_user_file",
            [](SI& s, const std::string& path) { guarded(s, [&] { s.set_nuisance_user_file(path); }); },
            py::arg("user_yaml_path"))
        .def("clear_nuisance_user_file", [](SI& s) { guarded(s, [&] { s.clear_nuisance_user_file(); }); })
        .def(
            "prepare_likelihood_for_scan",
            [](SI& s, const std::vector<ParamId>& p) { guarded(s, [&] { s.prepare_likelihood_for_scan(p); }); },
            py::arg("p_specs"))
        .def(
            "set_manual_scan_point",
            [](SI& s, const std::map<ParamId, double>& p, const std::map<ParamId, double>& eta) {
                guarded(s, [&] { s.set_manual_scan_point(p, eta); });
            },
            py::arg("p_hat"), py::arg("eta_hat"))
        .def(
            "scan_likelihood_around_current_point",
            [](const SI& s, ParamId p1, ParamId p2, double hx, double hy, std::size_t nx, std::size_t ny) {
                watch_sigint();
                return guarded(s, [&] {
                    return s.scan_likelihood_around_current_point(std::move(p1), std::move(p2), hx, hy, nx, ny);
                });
            },
            py::arg("p1"), py::arg("p2"), py::arg("x_half_width"), py::arg("y_half_width"), py::arg("nx"),
            py::arg("ny"))
        .def(
            "save_likelihood_scan_csv",
            [](const SI& s, const std::string& path, const LikelihoodScanGrid& grid) {
                guarded(s, [&] { s.save_likelihood_scan_csv(path, grid); });
            },
            py::arg("path"), py::arg("grid"))
        .def(
            "update_cache",
            [](SI& s, const std::vector<ParamId>& p) { guarded(s, [&] { s.update_cache(p); }); },
            py::arg("p_specs") = std::vector<ParamId>{})
        .def("get_all_obss_deps", [](SI& s) { return guarded(s, [&] { return s.get_all_obss_deps(); }); })
        .def(
            "get_active_observable_dependencies",
            [](SI& s) { return guarded(s, [&] { return s.get_active_observable_dependencies(); }); },
            "Return the parameter dependencies currently visible to the Statistic manager.")
        .def(
            "get_p_specs",
            [](SI& s, const std::vector<ParamId>& p) { return guarded(s, [&] { return s.get_p_specs(p); }); },
            py::arg("p_specs"))
        .def("get_all_correlations", [](SI& s) { return guarded(s, [&] { return s.get_all_correlations(); }); })
        .def("get_all_obs_correlations",
             [](SI& s) { return guarded(s, [&] { return s.get_all_obs_correlations(); }); })
        .def("get_obs_exp", [](SI& s) { return guarded(s, [&] { return s.get_obs_exp(); }); })
        .def("print_cache", [](SI& s) { guarded(s, [&] { s.print_cache(); }); });
}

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
