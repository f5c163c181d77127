#pragma once

#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Statistic/domain/StatisticManager.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The statistics entry point for scripts: wires the statistics ports over
// the script's observable facade into one StatisticManager, fills its cache,
// and forwards every call. A selection or nuisance-registry change is
// followed by a cache refresh without fit parameters. Calls on one facade
// must not overlap; a call that reads or moves the parameter database runs
// on a copy of its own (WorkflowParameterContext), so facades on several
// threads run their workflows side by side and none of them moves what the
// others, or any facade computing meanwhile, read.
class StatisticInterface {
public:
    // Throws std::invalid_argument for a null observable facade.
    StatisticInterface(StatisticConfig config, std::shared_ptr<ObservableInterface> observable_interface);

    void select_experiment(const std::string& experiment);
    void select_experiments(const std::vector<std::string>& experiments);
    void select_experiments_all();
    bool has_experiment_selection() const;
    std::set<std::string> selected_experiments() const;
    void select_experiment_observables(const std::vector<ExperimentObs>& observables);
    void select_experiment_observables_all();
    bool has_experiment_observable_selection() const;
    std::set<ExperimentObs> selected_experiment_observables() const;

    void reload_nuisance_specs();
    void set_nuisance_user_file(const std::string& user_yaml_path);
    void clear_nuisance_user_file();

    void update_cache(const std::vector<ParamId>& p_specs);
    std::map<ParamId, double> get_all_obss_deps();
    std::map<ParamId, double> get_active_observable_dependencies();
    std::map<ParamId, double> get_p_specs(const std::vector<ParamId>& p_specs);
    std::map<ParamId, std::map<ParamId, double>> get_all_correlations();
    std::map<ExperimentObs, std::map<ExperimentObs, double>> get_all_obs_correlations();
    std::map<ExperimentObs, double> get_obs_exp();
    void print_cache();

    std::map<BinnedObservableId, GaussianSummary> compute_uncertainties();
    MCResult compute_uncertainties_and_sampling();
    FitResultWithMaps compute_MLE(const std::vector<ParamId>& p_specs);
    void prepare_likelihood_for_scan(const std::vector<ParamId>& p_specs);
    void set_manual_scan_point(const std::map<ParamId, double>& p_hat, const std::map<ParamId, double>& eta_hat);
    LikelihoodScanGrid scan_likelihood_around_current_point(ParamId p1, ParamId p2, double x_half_width,
                                                            double y_half_width, std::size_t nx,
                                                            std::size_t ny) const;
    void save_likelihood_scan_csv(const std::string& path, const LikelihoodScanGrid& grid) const;
    Contour compute_confidence_contour(ParamId p1, ParamId p2, double z, std::array<double, 4> bounds,
                                       ContourOptions options);

    const StatisticManager& get_manager() const { return *manager; }

    // The facade's call guard for callers that may reach it from several
    // threads (the Python binding): taken without waiting, it does not own
    // its mutex when another call holds it.
    std::unique_lock<std::mutex> try_begin_call() const { return std::unique_lock<std::mutex>(call_mutex, std::try_to_lock); }

private:
    std::shared_ptr<StatisticManager> manager;
    mutable std::mutex call_mutex;  // held for the duration of one call, never waited for
};
