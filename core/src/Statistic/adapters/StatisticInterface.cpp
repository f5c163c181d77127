/*
 * Builds the statistics ports around one observable facade, hands them to a StatisticManager and
 * forwards script calls to it. Calls that work on the parameter database go through
 * in_own_database, which installs a private copy, detaches the fit parameters again, runs the
 * manager and drops the copy on return. What has to last between calls therefore lives in the
 * manager. Changes to the selection or the nuisance files are followed, in the same copy, by a
 * cache refresh.
 */
#include "Statistic/adapters/StatisticInterface.h"

#include "Statistic/adapters/NuisanceReader.h"
#include "Statistic/adapters/ObservableInterfaceProxy.h"
#include "Statistic/adapters/RuntimeNuisancePathsAdapter.h"
#include "Statistic/adapters/StatCorrelationProxy.h"
#include "Statistic/adapters/StatDependencyPruner.h"
#include "Statistic/adapters/StatParamOptimizerProxy.h"
#include "Statistic/adapters/StatParamSourcesProxy.h"
#include "Statistic/adapters/StatParameterProxy/StatParameterProxy.h"
#include "Statistic/adapters/WorkflowParameterContext.h"

#include <filesystem>
#include <stdexcept>

namespace {

// Runs before any port is built, so a null facade fails while nothing has been wired yet.
std::shared_ptr<ObservableInterface> require_facade(std::shared_ptr<ObservableInterface> facade) {
    if (!facade) {
        throw std::invalid_argument("StatisticInterface: observable_interface is null");
    }
    return facade;
}

// A workflow writes its trial values into the parameter database and keeps
// them there from one evaluation to the next until it puts the central point
// back: it runs on a copy of its own, so that a facade computing on another
// thread meanwhile reads the shared database as it was, and nothing the
// workflow set outlives the call. The copy is taken from what the calling
// thread sees when the call starts: the shared database, or the copy of the
// workflow that a callback calling back runs in.
//
// The copy is the shared database's, where no fit parameter is detached: the
// fit parameters the manager's last cache update detached (a dependent entry
// the fit sets itself) are detached again in it, or a scan or contour after
// the fit would see them recomputed from their sources.
template <class Call>
auto in_own_database(StatisticManager& manager, Call call) {
    // Must stay a named local that outlives the call: an unnamed temporary would drop the copy at
    // the end of its own statement.
    const WorkflowParameterContext workflow;
    // Comes after the copy is installed, so that the detaching lands in the copy and not in the
    // shared database.
    manager.detach_again();
    // The result is returned by value, so it is complete before the copy is dropped; an exception
    // from the call drops the copy too.
    return call();
}

}  // namespace

StatisticInterface::StatisticInterface(StatisticConfig config, std::shared_ptr<ObservableInterface> observable_interface) {
    auto observables = require_facade(std::move(observable_interface));
    auto optimizer = std::make_shared<StatParamOptimizerProxy>();
    // The model and the manager get the same optimizer, so the edits of both go through one
    // object.
    auto model = std::make_shared<ObservableInterfaceProxy>(observables, optimizer);
    auto correlations = std::make_shared<StatCorrelationProxy>();
    auto parameters = std::make_shared<StatParameterProxy>(ParameterType::SM);
    auto sources = std::make_shared<StatParamSourcesProxy>();
    auto pruner = std::make_shared<StatDependencyPruner>();
    auto paths = std::make_shared<RuntimeNuisancePathsAdapter>();
    auto reader = std::make_shared<NuisanceReader>(paths);
    manager = std::make_shared<StatisticManager>(std::move(config), model, correlations, parameters, sources, pruner,
                                                 reader, optimizer);
    // Selects everything and fills the cache before a script can make its first call. An exception
    // here leaves the constructor, so no half-filled object remains.
    in_own_database(*manager, [&] {
        manager->select_experiments_all();
        manager->update_cache({});
    });
}

// Selection and refresh share one copy, and a selection that throws skips the refresh. The refresh
// names no fit parameters, so those given to an earlier update_cache are not passed on again.
void StatisticInterface::select_experiment(const std::string& experiment) {
    in_own_database(*manager, [&] {
        manager->select_experiment(experiment);
        manager->update_cache({});
    });
}

void StatisticInterface::select_experiments(const std::vector<std::string>& experiments) {
    in_own_database(*manager, [&] {
        manager->select_experiments(experiments);
        manager->update_cache({});
    });
}

void StatisticInterface::select_experiments_all() {
    in_own_database(*manager, [&] {
        manager->select_experiments_all();
        manager->update_cache({});
    });
}

bool StatisticInterface::has_experiment_selection() const { return manager->has_experiment_selection(); }

std::set<std::string> StatisticInterface::selected_experiments() const { return manager->selected_experiments(); }

void StatisticInterface::select_experiment_observables(const std::vector<ExperimentObs>& observables) {
    in_own_database(*manager, [&] {
        manager->select_experiment_observables(observables);
        manager->update_cache({});
    });
}

void StatisticInterface::select_experiment_observables_all() {
    in_own_database(*manager, [&] {
        manager->select_experiment_observables_all();
        manager->update_cache({});
    });
}

bool StatisticInterface::has_experiment_observable_selection() const {
    return manager->has_experiment_observable_selection();
}

std::set<ExperimentObs> StatisticInterface::selected_experiment_observables() const {
    return manager->selected_experiment_observables();
}

// The specifications are reloaded before the refresh, so that the refresh does not run on the old
// ones.
void StatisticInterface::reload_nuisance_specs() {
    in_own_database(*manager, [&] {
        manager->reload_nuisance_specs();
        manager->update_cache({});
    });
}

void StatisticInterface::set_nuisance_user_file(const std::string& user_yaml_path) {
    in_own_database(*manager, [&] {
        manager->set_nuisance_user_file(std::filesystem::path(user_yaml_path));
        manager->update_cache({});
    });
}

void StatisticInterface::clear_nuisance_user_file() {
    in_own_database(*manager, [&] {
        manager->clear_nuisance_user_file();
        manager->update_cache({});
    });
}

// The only direct refresh in this class that takes fit parameters from the caller; the others pass
// an empty list.
void StatisticInterface::update_cache(const std::vector<ParamId>& p_specs) {
    in_own_database(*manager, [&] { manager->update_cache(p_specs); });
}

std::map<ParamId, double> StatisticInterface::get_all_obss_deps() {
    return in_own_database(*manager, [&] { return manager->get_all_obss_deps(); });
}

// Makes the same manager call as get_all_obss_deps, so both names give the same map.
std::map<ParamId, double> StatisticInterface::get_active_observable_dependencies() {
    return in_own_database(*manager, [&] { return manager->get_all_obss_deps(); });
}

std::map<ParamId, double> StatisticInterface::get_p_specs(const std::vector<ParamId>& p_specs) {
    return in_own_database(*manager, [&] { return manager->get_p_specs(p_specs); });
}

std::map<ParamId, std::map<ParamId, double>> StatisticInterface::get_all_correlations() {
    return in_own_database(*manager, [&] { return manager->get_all_correlations(); });
}

std::map<ExperimentObs, std::map<ExperimentObs, double>> StatisticInterface::get_all_obs_correlations() {
    return in_own_database(*manager, [&] { return manager->get_all_obs_correlations(); });
}

std::map<ExperimentObs, double> StatisticInterface::get_obs_exp() {
    return in_own_database(*manager, [&] { return manager->get_obs_exp(); });
}

void StatisticInterface::print_cache() { manager->print_cache(); }

std::map<BinnedObservableId, GaussianSummary> StatisticInterface::compute_uncertainties() {
    return in_own_database(*manager, [&] { return manager->compute_uncertainties(); });
}

MCResult StatisticInterface::compute_uncertainties_and_sampling() {
    return in_own_database(*manager, [&] { return manager->compute_uncertainties_and_sampling(); });
}

// Trial values written during the fit vanish with the copy; the caller keeps the returned result,
// and later calls see only what the manager stores.
FitResultWithMaps StatisticInterface::compute_MLE(const std::vector<ParamId>& p_specs) {
    return in_own_database(*manager, [&] { return manager->compute_MLE(p_specs); });
}

// Preparing, setting a point and scanning are separate calls with a separate copy each, so the
// prepared state reaches the scan only through the manager.
void StatisticInterface::prepare_likelihood_for_scan(const std::vector<ParamId>& p_specs) {
    in_own_database(*manager, [&] { manager->prepare_likelihood_for_scan(p_specs); });
}

void StatisticInterface::set_manual_scan_point(const std::map<ParamId, double>& p_hat,
                                               const std::map<ParamId, double>& eta_hat) {
    in_own_database(*manager, [&] { manager->set_manual_scan_point(p_hat, eta_hat); });
}

LikelihoodScanGrid StatisticInterface::scan_likelihood_around_current_point(ParamId p1, ParamId p2,
                                                                            double x_half_width, double y_half_width,
                                                                            std::size_t nx, std::size_t ny) const {
    // The method is const, yet the manager may change: const covers the pointer, not the object it
    // points to.
    return in_own_database(*manager, [&] {
        return manager->scan_likelihood_around_current_point(std::move(p1), std::move(p2), x_half_width, y_half_width,
                                                             nx, ny);
    });
}

// Writes a grid the caller already has, so no database copy is made.
void StatisticInterface::save_likelihood_scan_csv(const std::string& path, const LikelihoodScanGrid& grid) const {
    manager->save_likelihood_scan_csv(path, grid);
}

Contour StatisticInterface::compute_confidence_contour(ParamId p1, ParamId p2, double z, std::array<double, 4> bounds,
                                                       ContourOptions options) {
    return in_own_database(*manager, [&] {
        // The lambda holds the parameters by reference and moves from them, which works because
        // in_own_database runs it exactly once, before this method returns.
        return manager->confidence_contour(std::move(p1), std::move(p2), z, bounds, std::move(options));
    });
}
