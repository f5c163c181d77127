#pragma once

#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/ParamId.h"
#include "Math/domain/linalg/RealMatrix.h"
#include "Math/domain/linalg/scalar.h"
#include "Statistic/domain/Contour/Contour.h"
#include "Statistic/domain/Contour/ContourOptions.h"
#include "Statistic/domain/EvaluationProgress.h"
#include "Statistic/domain/Fit/FitResult.h"
#include "Statistic/domain/Fit/MLFitter.h"
#include "Statistic/domain/FitBackend/ParameterDefinition.h"
#include "Statistic/domain/IMarginalDistribution.h"
#include "Statistic/domain/INuisanceReader.h"
#include "Statistic/domain/IStatCorrelationProxy.h"
#include "Statistic/domain/IStatDependencyPruner.h"
#include "Statistic/domain/IStatParamOptimizerProxy.h"
#include "Statistic/domain/IStatParameterProxy.h"
#include "Statistic/domain/IStatSourcesProxy.h"
#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/Likelihood/BaseLikelihood.h"
#include "Statistic/domain/Likelihood/LikelihoodContext.h"
#include "Statistic/domain/MarginalConfig.h"
#include "Statistic/domain/MarginalConfigFactory.h"
#include "Statistic/domain/MCEngine/IModel.h"
#include "Statistic/domain/MCEngine/MCConfig.h"
#include "Statistic/domain/MCEngine/MCSummaries.h"
#include "Statistic/domain/NuisanceDefinition.h"
#include "Statistic/domain/StatCache.h"
#include "Statistic/domain/StatisticConfig.h"
#include "Statistic/domain/StatisticResults.h"
#include "Statistic/domain/StatisticStageProgressReporter.h"

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

// The statistics workflow engine behind one StatisticInterface: it keeps the
// cache of the current statistical problem (selected measurements, retained
// nuisances and their correlations, fit parameters), the nuisance
// definitions (user over default), the selections and the state of the prepared
// likelihood and of the last fit. Not locked: one call at a time.
//
// The workflows move the parameter database of the calling thread (the
// statistics facade runs each call on a copy of its own) while they evaluate
// the model; each one puts the fit parameters and the nuisances back to the
// cached central values before it returns, so that the next update reads
// the same centres.
class StatisticManager {
public:
    StatisticManager(StatisticConfig config, std::shared_ptr<IModel> model,
                     std::shared_ptr<IStatCorrelationProxy> correlations,
                     std::shared_ptr<IStatParameterProxy> parameters, std::shared_ptr<IStatSourcesProxy> sources,
                     std::shared_ptr<IStatDependencyPruner> pruner, std::shared_ptr<INuisanceReader> nuisance_reader,
                     std::shared_ptr<IStatParamOptimizerProxy> optimizer);
    // Reattaches what the last cache update detached, so that no fit
    // parameter stays cut from the dependency graph after the facade is gone.
    ~StatisticManager() noexcept;
    StatisticManager(const StatisticManager&) = delete;
    StatisticManager& operator=(const StatisticManager&) = delete;

    void invalidate_fit_state();
    // Detaches again, in the database the calling thread sees now, what the
    // last cache update detached: each workflow runs on a fresh copy of the
    // database, in which an earlier workflow's detaching is gone, while the
    // likelihood a scan or contour reuses still sets those parameters.
    void detach_again();
    void print_cache();
    std::map<ParamId, std::map<ParamId, double>> get_all_correlations();
    std::map<ExperimentObs, std::map<ExperimentObs, double>> get_all_obs_correlations();

    // Selection of measurements.
    void select_experiments(const std::set<std::string>& experiments);
    void select_experiments(const std::vector<std::string>& experiments);
    void select_experiment(const std::string& experiment);
    void select_experiments_all();
    bool has_experiment_selection() const;
    std::set<std::string> selected_experiments() const;
    void select_experiment_observables(const std::set<ExperimentObs>& observables);
    void select_experiment_observables(const std::vector<ExperimentObs>& observables);
    void select_experiment_observables_all();
    bool has_experiment_observable_selection() const;
    std::set<ExperimentObs> selected_experiment_observables() const;
    bool accepts_experiment_observable(const ExperimentObs& obs) const;

    // Nuisance definitions, user over default.
    const NuisanceSpec* find_nuisance_spec(const ParamId& id) const;
    MarginalType resolve_nuisance_marginal_type(const ParamId& id) const;
    void reload_nuisance_specs();
    void rebuild_merged_nuisance_specs();
    void set_nuisance_user_file(const std::filesystem::path& path);
    void clear_nuisance_user_file();

    // Nuisance selection, cache and uncertainty propagation.
    std::map<ParamId, double> get_all_obss_deps();
    void update_cache(const std::vector<ParamId>& ids);
    MCResult compute_uncertainties_and_sampling();
    std::map<BinnedObservableId, GaussianSummary> compute_uncertainties();

    // Fit parameters.
    std::map<ParamId, double> get_p_specs(const std::vector<ParamId>& ids);
    std::string missing_measurements_text() const;
    void validate_fit_parameter_sensitivity();
    fit_app::ParameterDefinition make_nuisance_parameter_definition(const ParamId& id, double value,
                                                                    double sigma) const;

    // Distributions and measurements.
    MarginalConfig make_nuisance_marginal_config(const ParamId& id, MarginalType type) const;
    std::vector<std::unique_ptr<IMarginalDistribution>> build_nuisance_marginal_distributions();
    std::unique_ptr<JointDistribution> build_nuisance_distribution();
    std::unique_ptr<JointDistribution> build_exp_data_distribution();
    std::map<ExperimentObs, double> get_obs_exp();
    std::map<ExperimentObs, double> collect_experimental_sigmas();

    // Fits, scans and contours.
    FitResultWithMaps compute_MLE(const std::vector<ParamId>& p_specs);
    void prepare_likelihood_for_scan(const std::vector<ParamId>& p_specs);
    void set_manual_scan_point(const std::map<ParamId, double>& p_hat, const std::map<ParamId, double>& eta_hat);
    LikelihoodScanGrid scan_likelihood_around_current_point(ParamId p1, ParamId p2, double x_half_width,
                                                            double y_half_width, std::size_t nx,
                                                            std::size_t ny) const;
    void save_likelihood_scan_csv(const std::string& path, const LikelihoodScanGrid& grid) const;
    Contour confidence_contour(ParamId p1, ParamId p2, double z, std::array<double, 4> bounds,
                               ContourOptions options);

    // Read access for the facade and for checks.
    const StatCache& get_cache() const { return cache; }
    const StatisticConfig& get_config() const { return config; }
    const FitResultWithMaps& get_last_fit() const { return last_fit; }
    const std::unordered_map<ParamId, NuisanceSpec>& get_merged_nuisance_specs() const {
        return merged_nuisance_specs;
    }

private:
    // A point of the likelihood's parameter space and the parameter lists it
    // belongs to; it is only used with a likelihood over the same lists.
    struct ReferencePoint {
        std::vector<double> p;
        std::vector<double> eta;
        std::vector<ParamId> p_ids;
        std::vector<ParamId> eta_ids;
        bool matches(const std::vector<ParamId>& p_now, const std::vector<ParamId>& eta_now) const {
            return p_ids == p_now && eta_ids == eta_now && p.size() == p_now.size() && eta.size() == eta_now.size();
        }
    };

    void reattach_detached();
    using PrunerBlockCall = void (IStatDependencyPruner::*)(ParameterType, const std::string&);
    using PrunerParameterCall = void (IStatDependencyPruner::*)(ParameterType, const std::string&, const LhaID&);
    // Calls the pruner on each block, then each entry, the last cache update
    // detached.
    void for_each_detached(PrunerBlockCall on_block, PrunerParameterCall on_parameter);
    // The stages of get_all_obss_deps, in its order; each prints its listing
    // when the configuration asks. The leaf sources of every dependency of
    // the selected observables:
    std::unordered_set<ParamId> gather_nuisance_candidates() const;
    // those not fitted whose relative uncertainty passes the relevance cutoff,
    // at their central values:
    std::map<ParamId, double> preselect_nuisances(const std::unordered_set<ParamId>& candidates) const;
    // those whose probes move a prediction enough, in contexts drawn around
    // the centre:
    std::map<ParamId, double> prune_nuisances_by_sensitivity(const std::map<ParamId, double>& preselected);
    void print_retained_nuisances(const std::map<ParamId, double>& retained) const;
    // The Monte Carlo propagation of compute_uncertainties_and_sampling,
    // with or without the sample covariance and its inverse.
    MCResult propagate_uncertainties(bool with_covariance);
    void write_covariance_csv() const;
    // The standard deviation of the draws of a nuisance: that of its flat
    // range when a nuisance file gives one, else the database's.
    double sampled_width(const ParamId& id) const;
    // The Monte-Carlo settings of a run of this manager (make_mc_config),
    // whose failure names the draw it gave up on (describe_rejected_draw).
    MCConfig mc_config(bool use_chi2_ridges) const;
    // What a rejected draw set, for the message of a run that gives up with
    // `failure`: the drawn entries the failure names, else those drawn with
    // an uncertainty at least as large as their central value, else the one
    // drawn furthest from its centre; each with its value, centre and width
    // (stat_error and syst_error, and the file that gave them when known).
    std::string describe_rejected_draw(const std::map<ParamId, double>& draw, std::size_t rejected,
                                       const std::string& failure) const;
    // Warns, naming the parameters and the largest change, when the nuisance
    // correlations R (the rows of the cache's SigmaEta) are not positive
    // semi-definite and the copula samples the corrected ones P.
    void warn_of_corrected_correlations(const RealMatrix& R, const RealMatrix& P);
    void adopt_parameter_lists(const std::vector<ParamId>& p_ids, const std::vector<ParamId>& eta_ids);
    PredictionFunction profiled_model_function(const std::vector<ExperimentObs>& observables,
                                               const std::vector<ParamId>& p_ids,
                                               const std::vector<ParamId>& eta_ids);
    PredictionFunction chi2_model_function(const std::vector<ExperimentObs>& observables,
                                           const std::vector<ParamId>& p_ids,
                                           std::map<ParamId, double> eta_central);
    void require_positive_definite_obs_correlations() const;
    std::shared_ptr<LikelihoodContext> profiled_context(const std::vector<ParamId>& p_ids,
                                                        const std::vector<double>& p0,
                                                        const std::vector<ParamId>& eta_ids,
                                                        const std::vector<double>& eta0,
                                                        const std::vector<double>& x_exp);
    std::vector<fit_app::ParameterDefinition> fit_parameter_definitions(const std::vector<ParamId>& p_ids,
                                                                        const std::vector<double>& p0) const;
    RealMatrix chi2_total_covariance_inverse(const std::vector<ExperimentObs>& observables,
                                             const std::vector<ParamId>& eta_ids, StatisticStageProgressReporter& progress);
    const ReferencePoint& scan_reference_point() const;

    std::shared_ptr<IModel> model;
    std::shared_ptr<IStatCorrelationProxy> correlation_proxy;
    std::shared_ptr<IStatParameterProxy> parameter_proxy;
    MarginalConfigFactory marginal_factory;
    std::shared_ptr<IStatSourcesProxy> sources_proxy;
    std::shared_ptr<IStatDependencyPruner> dependency_pruner;
    std::shared_ptr<INuisanceReader> nuisance_reader;
    std::shared_ptr<IStatParamOptimizerProxy> optimizer_proxy;
    StatisticConfig config;
    StatCache cache;
    FitResultWithMaps last_fit;
    std::unordered_map<ParamId, NuisanceSpec> default_nuisance_specs;
    std::unordered_map<ParamId, NuisanceSpec> user_nuisance_specs;
    std::unordered_map<ParamId, NuisanceSpec> merged_nuisance_specs;
    std::optional<std::filesystem::path> nuisance_user_file;
    std::shared_ptr<LikelihoodContext> likelihood_context;
    std::shared_ptr<BaseLikelihood> likelihood;
    std::shared_ptr<MLFitter> fitter;
    FitResult fit_result;
    std::vector<ParamId> fit_param_ids;
    std::vector<ParamId> nuisance_ids;
    std::map<ParamId, std::size_t> fit_param_index;
    ReferencePoint fit_point;        // the point of fit_result
    ReferencePoint reference_point;  // prepared start point or manual point
    bool manual_point_set = false;
    std::vector<ParamId> detached_parameters;
    std::vector<std::pair<ParameterType, std::string>> detached_blocks;
    std::optional<std::set<std::string>> experiment_selection;
    std::optional<std::set<ExperimentObs>> experiment_observable_selection;
    // Counts every evaluation of the model functions while a profiled fit or
    // a contour runs; null otherwise.
    EvaluationProgress* evaluation_progress = nullptr;
    // Flat ranges already reported as missing their parameter's central
    // value, so that the warning comes once per load of the specifications.
    std::set<ParamId> warned_flat_ranges;
    // The last warning about nuisance correlations replaced by the nearest
    // positive semi-definite ones, given once for the same correlations.
    std::string last_correlation_warning;
};

// Free routines of the manager, shared by its workflows.
// A parameter's value as a real number (warning of a dropped imaginary
// part), and the size of its combined error.
double real_value(const scalar_t& z);
double abs_sigma_of(const std::shared_ptr<Parameter>& parameter);
bool text_contains(const std::string& text, const char* part);
// The value with `digits` significant digits, as a stream prints it.
std::string format_g(double value, int digits);
// Whether profiled fits, scans and contours count their evaluations aloud.
bool shows_evaluation_progress(const StatisticConfig& config);
// The start of a fit in fit coordinates: each value plus its fit offset;
// remove_fit_offsets below goes back.
std::vector<double> fit_start_point(const std::vector<ParamId>& ids, const std::vector<double>& values,
                                    const StatisticConfig& config);
RealMatrix symmetrize_covariance_matrix(RealMatrix covariance);
MCConfig make_mc_config(const StatisticConfig& config, bool use_chi2_ridges);
// The fitter's options from the expert settings for a fit of n_parameters
// (fit parameters and nuisances); a call limit beyond the 32-bit field is
// clamped to its largest signed value.
MLFitOptions ml_fit_options(const AdvancedStatisticConfig& advanced, std::size_t n_parameters);
// Minuit's own call limit for n parameters: 200 + 100 n + 5 n².
std::uint64_t scaled_call_limit(std::size_t n_parameters);
double param_sigma(const std::shared_ptr<IStatParameterProxy>& parameters, const ParamId& id);
std::ostream& print_param_id(const ParamId& id);
std::string param_name(const ParamId& id);
fit_app::ParameterDefinition make_fit_parameter_definition(const ParamId& id, const StatisticConfig& config,
                                                           double value, double sigma);
std::vector<double> align_predictions(const std::vector<ExperimentObs>& measurements,
                                      const ObservablePrediction& predictions);
std::vector<double> remove_fit_offsets(std::vector<double> p, const std::vector<ParamId>& ids,
                                       const StatisticConfig& config);
RealMatrix experimental_covariance_matrix(const std::vector<ExperimentObs>& observables,
                                          const std::map<ExperimentObs, std::map<ExperimentObs, double>>& correlations,
                                          const std::map<ExperimentObs, double>& sigmas);
// The inverse through the correlation matrix with the larger ridge on its
// diagonal; a matrix that is not positive definite after the ridge is
// refused with its label and smallest eigenvalue.
RealMatrix inverse_covariance_with_ridge(RealMatrix covariance, double ridge_rel, double ridge_abs,
                                         const std::string& label = "covariance");
void print_matrix_diagnostics(const RealMatrix& matrix, const std::vector<ParamId>& row_ids,
                              const std::string& label);
// A matrix from rows; no rows gives 0 x 0.
RealMatrix matrix_from_rows(std::vector<std::vector<double>> rows);
