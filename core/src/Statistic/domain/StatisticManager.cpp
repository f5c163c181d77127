#include "Statistic/domain/StatisticManager.h"

#include "Common/Logger.h"
#include "Common/RunStop.h"
#include "Core/domain/Parameter.h"
#include "DataBase/infrastructure/AtomicFileWriter.h"
#include "Statistic/domain/CopulaConfig.h"
#include "Statistic/domain/CopulaFactory.h"
#include "Statistic/domain/CovarianceTransformer.h"
#include "Statistic/domain/KeyedMapZip.h"
#include "Statistic/domain/Likelihood/ChiSquaredLikelihood.h"
#include "Statistic/domain/MarginalFactory.h"
#include "Statistic/domain/MCEngine/MonteCarloEngine.h"
#include "Statistic/domain/RvgNuisanceSampler.h"
#include "Statistic/domain/SensitivityProbes.h"
#include "Statistic/domain/StatisticCachePrinter.h"
#include "Statistic/domain/StatisticConfigCheck.h"
#include "Statistic/domain/StatisticStageProgressReporter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iomanip>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>

namespace {

double real_value(const scalar_t& z) { return static_cast<double>(z); }

double abs_sigma_of(const std::shared_ptr<Parameter>& parameter) {
    return std::fabs(real(parameter->get_combined_std()));
}

// The combined error of a measurement a fit uses: its statistical and
// systematic errors must not be negative and must not both be zero, else
// the measurement would weigh without bound (or take a sign that the
// combination hides).
double measurement_sigma(const ExperimentObs& obs, const std::shared_ptr<Parameter>& parameter) {
    const auto [stat, syst] = parameter->get_std();
    const double s = real(stat);
    const double y = real(syst);
    const double combined = std::fabs(real(parameter->get_combined_std()));
    if (s >= 0.0 && y >= 0.0 && combined > 0.0 && std::isfinite(combined)) {
        return combined;
    }
    std::ostringstream message;
    message << "StatisticManager: the measurement " << obs.experiment << " :: " << obs.observable << " has "
            << (s < 0.0 || y < 0.0 ? "a negative error" : combined > 0.0 ? "an error that is not finite" : "no error")
            << " (stat_error " << s << ", syst_error " << y << "); a fit needs a positive one";
    throw std::invalid_argument(message.str());
}

const char* marginal_name(MarginalType type) {
    switch (type) {
        case MarginalType::GAUSSIAN: return "Gaussian";
        case MarginalType::HALF_GAUSSIAN: return "Split Gaussian";
        case MarginalType::FLAT: return "Flat";
        case MarginalType::LIKELIHOOD: return "Likelihood";
    }
    return "Unknown";
}

const char* marginal_enum_name(MarginalType type) {
    switch (type) {
        case MarginalType::GAUSSIAN: return "GAUSSIAN";
        case MarginalType::HALF_GAUSSIAN: return "HALF_GAUSSIAN";
        case MarginalType::FLAT: return "FLAT";
        case MarginalType::LIKELIHOOD: return "LIKELIHOOD";
    }
    return "UNKNOWN";
}

const char* copula_name(CopulaType type) {
    switch (type) {
        case CopulaType::GAUSSIAN: return "Gaussian";
        case CopulaType::STUDENT_T: return "Student-t";
    }
    return "Unknown";
}

const char* likelihood_mode_name(StatisticLikelihoodMode mode) {
    switch (mode) {
        case StatisticLikelihoodMode::PROFILED_NUISANCE: return "profiled nuisance";
        case StatisticLikelihoodMode::CHI2_MC_COVARIANCE: return "chi-square with MC covariance";
    }
    return "unknown";
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

std::string format_g(double value, int digits) {
    std::ostringstream out;
    out << std::setprecision(digits) << value;
    return out.str();
}

// The uniform deviate of two successive 32-bit outputs, (a + b 2^32) / 2^64,
// kept below 1.
double uniform_from(std::mt19937& engine) {
    const double a = static_cast<double>(engine());
    const double b = static_cast<double>(engine());
    double u = (a + b * 4294967296.0) / 18446744073709551616.0;
    if (u >= 1.0) {
        u = std::nextafter(1.0, 0.0);
    }
    return u;
}

// Normal deviates by the polar method; the second deviate of a pair is kept
// for the next draw.
class PolarNormal {
public:
    explicit PolarNormal(double sigma_) : sigma(sigma_) {}
    double operator()(std::mt19937& engine) {
        if (has_spare) {
            has_spare = false;
            return spare * sigma;
        }
        double x = 0.0, y = 0.0, r = 0.0;
        do {
            x = 2.0 * uniform_from(engine) - 1.0;
            y = 2.0 * uniform_from(engine) - 1.0;
            r = x * x + y * y;
        } while (r > 1.0 || r == 0.0);
        const double m = std::sqrt(-2.0 * std::log(r) / r);
        spare = x * m;
        has_spare = true;
        return y * m * sigma;
    }

private:
    double sigma;
    double spare = 0.0;
    bool has_spare = false;
};

// Puts the model back to a central point when a stage that moves it ends,
// however it ends; a failure is printed, never thrown.
class CentralStateRestorer {
public:
    CentralStateRestorer(std::shared_ptr<IModel> model_, std::map<ParamId, double> p_,
                         std::map<ParamId, double> eta_, std::string prefix_)
        : model(std::move(model_)), p(std::move(p_)), eta(std::move(eta_)), prefix(std::move(prefix_)) {}
    CentralStateRestorer(const CentralStateRestorer&) = delete;
    CentralStateRestorer& operator=(const CentralStateRestorer&) = delete;
    ~CentralStateRestorer() {
        try {
            (void)model->predict_optimized(p, eta);
        } catch (const std::exception& e) {
            std::cout << prefix << e.what() << std::endl;
        } catch (...) {
            std::cout << prefix << "unknown exception" << std::endl;
        }
    }

private:
    std::shared_ptr<IModel> model;
    std::map<ParamId, double> p;
    std::map<ParamId, double> eta;
    std::string prefix;
};

constexpr const char* kRestoreWarning = "[FIT] WARNING: failed to restore central model state: ";

void print_listing(const std::string& title, const char* row_text, const std::vector<std::pair<ParamId, double>>& rows,
                   const std::shared_ptr<IStatParameterProxy>& parameters) {
    std::ostringstream out;
    out << "[MC CONFIG] " << title << ": " << rows.size() << "\n";
    out << std::setprecision(8);
    for (const auto& [id, value] : rows) {
        out << row_text << id.block() << ":" << id.id() << " | value=" << value
            << " | sigma=" << param_sigma(parameters, id) << "\n";
    }
    std::cout << out.str();
}

std::vector<std::pair<ParamId, double>> rows_of(const std::map<ParamId, double>& values) {
    return {values.begin(), values.end()};
}

}  // namespace

// ---------------------------------------------------------------------------
// Free routines

RealMatrix symmetrize_covariance_matrix(RealMatrix covariance) {
    return symmetrize_covariance_matrix2(std::move(covariance));
}

RealMatrix inverse_covariance_with_ridge(RealMatrix covariance, double ridge_rel, double ridge_abs,
                                         const std::string& label) {
    if (covariance.rows() != covariance.cols()) {
        throw std::runtime_error("symmetrize_covariance_matrix: covariance must be square");
    }
    return inverse_covariance_with_ridge2(std::move(covariance), ridge_rel, ridge_abs, label);
}

MCConfig make_mc_config(const StatisticConfig& config, bool use_chi2_ridges) {
    MCConfig mc;
    mc.draws = config.MC_draws;
    mc.threads = config.MC_threads;
    mc.force_decay_threads_to_one = config.advanced.MC_force_decay_threads_to_one;
    mc.forced_decay_threads = config.advanced.MC_forced_decay_threads;
    mc.skew_abs_threshold = config.skew_abs_threshold;
    if (use_chi2_ridges) {
        mc.covariance_ridge_rel = config.advanced.chi2_covariance_ridge_rel;
        mc.covariance_ridge_abs = config.advanced.chi2_covariance_ridge_abs;
    }
    mc.print_progress = config.print_mc_progress;
    mc.progress_probe_draws = config.mc_progress_probe_draws;
    mc.progress_update_every = config.mc_progress_update_every;
    mc.progress_monitor = config.progress_monitor;
    mc.write_samples_csv = config.write_mc_samples_csv;
    mc.samples_csv_path = config.mc_samples_csv_path;
    return mc;
}

double param_sigma(const std::shared_ptr<IStatParameterProxy>& parameters, const ParamId& id) {
    try {
        return abs_sigma_of(parameters->get_param(id));
    } catch (...) {
        return std::numeric_limits<double>::quiet_NaN();
    }
}

std::ostream& print_param_id(const ParamId& id) { return std::cout << id.block() << ":" << id.id(); }

std::string param_name(const ParamId& id) {
    std::ostringstream out;
    out << id.block() << ":" << id.id();
    return out.str();
}

fit_app::ParameterDefinition make_fit_parameter_definition(const ParamId& id, const StatisticConfig& config,
                                                           double value, double sigma) {
    fit_app::ParameterDefinition def;
    def.name = param_name(id);
    def.value = value;
    def.error = std::isfinite(sigma) && sigma > 0.0 ? sigma : 0.01 * std::max(std::fabs(value), 1.0);
    const auto bounds = config.fit_parameter_bounds.find(id);
    if (bounds != config.fit_parameter_bounds.end()) {
        const auto [lower, upper] = bounds->second;
        if (!(std::isfinite(lower) && std::isfinite(upper) && lower < upper)) {
            throw std::invalid_argument("Invalid explicit fit bounds for " + def.name);
        }
        def.limits = bounds->second;
    } else if (contains(def.name, "FCONST")) {
        def.limits = std::make_pair(0.05, 0.35);
    }
    return def;
}

std::vector<double> align_predictions(const std::vector<ExperimentObs>& measurements,
                                      const ObservablePrediction& predictions) {
    std::vector<double> aligned;
    aligned.reserve(measurements.size());
    for (const ExperimentObs& obs : measurements) {
        const std::vector<ObservableValue>& values = predictions.at(obs.observable.id);
        bool found = false;
        for (const ObservableValue& v : values) {
            const std::pair<double, double> bin = v.bin.value_or(std::make_pair(0.0, 0.0));
            if (bin.first == obs.observable.q2_min && bin.second == obs.observable.q2_max) {
                aligned.push_back(v.value);
                found = true;
                break;
            }
        }
        if (!found) {
            throw std::runtime_error("Missing predicted observable/bin.");
        }
    }
    return aligned;
}

std::vector<double> remove_fit_offsets(std::vector<double> p, const std::vector<ParamId>& ids,
                                       const StatisticConfig& config) {
    const std::size_t n = std::min(p.size(), ids.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto offset = config.fit_parameter_offsets.find(ids[i]);
        if (offset != config.fit_parameter_offsets.end()) {
            p[i] -= offset->second;
        }
    }
    return p;
}

RealMatrix experimental_covariance_matrix(const std::vector<ExperimentObs>& observables,
                                          const std::map<ExperimentObs, std::map<ExperimentObs, double>>& correlations,
                                          const std::map<ExperimentObs, double>& sigmas) {
    const std::size_t n = observables.size();
    RealMatrix C(n, n);
    auto sigma_of = [&](const ExperimentObs& obs, const char* which) {
        const auto found = sigmas.find(obs);
        if (found == sigmas.end()) {
            std::ostringstream message;
            message << "experimental_covariance_matrix: missing sigma for observable " << obs.experiment << " :: "
                    << obs.observable;
            throw std::runtime_error(message.str());
        }
        const double sigma = std::fabs(found->second);
        if (!std::isfinite(sigma)) {
            throw std::runtime_error(std::string("experimental_covariance_matrix: non-finite ") + which);
        }
        return sigma;
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double sigma_i = sigma_of(observables[i], "sigma_i");
        const auto row = correlations.find(observables[i]);
        for (std::size_t j = 0; j < n; ++j) {
            const double sigma_j = sigma_of(observables[j], "sigma_j");
            double rho = i == j ? 1.0 : 0.0;
            if (row != correlations.end()) {
                const auto entry = row->second.find(observables[j]);
                if (entry != row->second.end()) {
                    rho = entry->second;
                    if (!std::isfinite(rho)) {
                        throw std::runtime_error("experimental_covariance_matrix: non-finite correlation");
                    }
                }
            }
            C.unchecked_at(i, j) = rho * sigma_i * sigma_j;
        }
    }
    return symmetrize_covariance_matrix(std::move(C));
}

void print_matrix_diagnostics(const RealMatrix& matrix, const std::vector<ParamId>& row_ids,
                              const std::string& label) {
    std::ostringstream out;
    const bool symmetric = matrix.is_symmetric();
    out << "[FIT] Matrix " << label << " shape=" << matrix.rows() << "x" << matrix.cols()
        << " symmetric=" << (symmetric ? 1 : 0) << "\n";
    double diag_min = std::numeric_limits<double>::infinity();
    double diag_max = -std::numeric_limits<double>::infinity();
    std::size_t nonpos_diag = 0;
    double max_abs_offdiag = 0.0;
    std::size_t n_abs_offdiag_gt_1 = 0;
    for (std::size_t i = 0; i < matrix.rows(); ++i) {
        for (std::size_t j = 0; j < matrix.cols(); ++j) {
            const double v = matrix.unchecked_at(i, j);
            if (i == j) {
                if (v < diag_min) diag_min = v;
                if (v > diag_max) diag_max = v;
                if (!(v > 0.0)) ++nonpos_diag;
            } else if (j > i) {
                const double a = std::fabs(v);
                if (a > max_abs_offdiag) max_abs_offdiag = a;
                if (a > 1.0000000001) ++n_abs_offdiag_gt_1;
            }
        }
    }
    out << "[FIT] " << label << " diag_min=" << diag_min << " diag_max=" << diag_max << " nonpos_diag=" << nonpos_diag
        << " max_abs_offdiag=" << max_abs_offdiag << " n_abs_offdiag_gt_1=" << n_abs_offdiag_gt_1 << "\n";
    // An empty matrix has no eigenvalues: nothing more to say about it.
    if (matrix.rows() == matrix.cols() && matrix.rows() > 0 && symmetric) {
        const EigenSystem es = matrix.eig();
        std::size_t k = 0;
        for (std::size_t i = 1; i < es.D.rows(); ++i) {
            if (es.D.unchecked_at(i, i) < es.D.unchecked_at(k, k)) k = i;
        }
        std::vector<std::pair<std::size_t, double>> entries;
        for (std::size_t j = 0; j < matrix.rows(); ++j) entries.emplace_back(j, std::fabs(es.P.unchecked_at(j, k)));
        std::stable_sort(entries.begin(), entries.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        out << "[FIT] " << label << " smallest_eigenvalue=" << es.D.unchecked_at(k, k) << "\n";
        out << "[FIT] " << label << " dominant entries of smallest mode:\n";
        for (std::size_t r = 0; r < std::min<std::size_t>(entries.size(), 10); ++r) {
            const std::size_t j = entries[r].first;
            out << "[FIT]   " << row_ids.at(j).block() << ":" << row_ids.at(j).id()
                << " coeff=" << es.P.unchecked_at(j, k) << "\n";
        }
    }
    std::cout << out.str();
}

RealMatrix matrix_from_rows(std::vector<std::vector<double>> rows) {
    if (rows.empty()) {
        return RealMatrix(0, 0);
    }
    return RealMatrix(std::move(rows));
}

// ---------------------------------------------------------------------------
// Construction, state and cache

StatisticManager::StatisticManager(StatisticConfig config_, std::shared_ptr<IModel> model_,
                                   std::shared_ptr<IStatCorrelationProxy> correlations,
                                   std::shared_ptr<IStatParameterProxy> parameters,
                                   std::shared_ptr<IStatSourcesProxy> sources,
                                   std::shared_ptr<IStatDependencyPruner> pruner,
                                   std::shared_ptr<INuisanceReader> nuisance_reader_,
                                   std::shared_ptr<IStatParamOptimizerProxy> optimizer)
    : model(std::move(model_)),
      correlation_proxy(std::move(correlations)),
      parameter_proxy(std::move(parameters)),
      marginal_factory(parameter_proxy),
      sources_proxy(std::move(sources)),
      dependency_pruner(std::move(pruner)),
      nuisance_reader(std::move(nuisance_reader_)),
      optimizer_proxy(std::move(optimizer)),
      config(std::move(config_)) {
    if (!nuisance_reader) {
        throw std::invalid_argument("StatisticManager: nuisance_reader is null");
    }
    check_statistic_config(config);
    model->compute_observables();
    reload_nuisance_specs();
    invalidate_fit_state();
}

StatisticManager::~StatisticManager() noexcept {
    try {
        reattach_detached();
    } catch (const std::exception& e) {
        TOLVARIN_LOG(WARN, "", "StatisticManager: could not reattach the detached fit parameters:", e.what());
    } catch (...) {
        TOLVARIN_LOG(WARN, "", "StatisticManager: could not reattach the detached fit parameters");
    }
}

void StatisticManager::reattach_detached() {
    for (const auto& [type, name] : detached_blocks) {
        dependency_pruner->reattach_block(type, name);
    }
    for (const ParamId& id : detached_parameters) {
        if (id.parameter_type()) {
            dependency_pruner->reattach_parameter(*id.parameter_type(), id.block().to_string(), id.id());
        }
    }
    detached_blocks.clear();
    detached_parameters.clear();
}

void StatisticManager::invalidate_fit_state() {
    last_fit = FitResultWithMaps{};
    likelihood_context.reset();
    likelihood.reset();
    fitter.reset();
    fit_param_ids.clear();
    nuisance_ids.clear();
    fit_param_index.clear();
}

void StatisticManager::print_cache() {
    if (config.print_cache_summary || config.print_debug) {
        StatisticCachePrinter::print(cache, std::cout);
    }
}

std::map<ParamId, std::map<ParamId, double>> StatisticManager::get_all_correlations() {
    return CovarianceTransformer{correlation_proxy, parameter_proxy}.transform(cache.eta_specs_real);
}

std::map<ExperimentObs, std::map<ExperimentObs, double>> StatisticManager::get_all_obs_correlations() {
    return CovarianceTransformer{correlation_proxy, parameter_proxy}.transform(cache.exp_obs);
}

// ---------------------------------------------------------------------------
// Selection

void StatisticManager::select_experiments(const std::set<std::string>& experiments) {
    if (experiments.empty()) {
        throw std::invalid_argument("StatisticManager::select_experiments: empty experiment set.");
    }
    // A name no measurement carries would select nothing, and the fit would
    // only say later that no observable is available.
    if (const auto known = parameter_proxy->experiments()) {
        for (const std::string& name : experiments) {
            if (known->count(name) == 0) {
                std::string names;
                for (const std::string& k : *known) names += (names.empty() ? "" : ", ") + k;
                throw std::invalid_argument("StatisticManager::select_experiments: unknown experiment '" + name +
                                            "'; the database holds measurements of: " +
                                            (names.empty() ? std::string("none") : names));
            }
        }
    }
    experiment_selection = experiments;
    invalidate_fit_state();
}

void StatisticManager::select_experiments(const std::vector<std::string>& experiments) {
    select_experiments(std::set<std::string>(experiments.begin(), experiments.end()));
}

void StatisticManager::select_experiment(const std::string& experiment) {
    select_experiments(std::set<std::string>{experiment});
}

void StatisticManager::select_experiments_all() {
    experiment_selection.reset();
    invalidate_fit_state();
}

bool StatisticManager::has_experiment_selection() const { return experiment_selection.has_value(); }

std::set<std::string> StatisticManager::selected_experiments() const {
    return experiment_selection.value_or(std::set<std::string>{});
}

void StatisticManager::select_experiment_observables(const std::set<ExperimentObs>& observables) {
    if (observables.empty()) {
        throw std::invalid_argument("StatisticManager::select_experiment_observables: empty observable set.");
    }
    experiment_observable_selection = observables;
    invalidate_fit_state();
}

void StatisticManager::select_experiment_observables(const std::vector<ExperimentObs>& observables) {
    select_experiment_observables(std::set<ExperimentObs>(observables.begin(), observables.end()));
}

void StatisticManager::select_experiment_observables_all() {
    experiment_observable_selection.reset();
    invalidate_fit_state();
}

bool StatisticManager::has_experiment_observable_selection() const {
    return experiment_observable_selection.has_value();
}

std::set<ExperimentObs> StatisticManager::selected_experiment_observables() const {
    return experiment_observable_selection.value_or(std::set<ExperimentObs>{});
}

bool StatisticManager::accepts_experiment_observable(const ExperimentObs& obs) const {
    if (experiment_selection && experiment_selection->count(obs.experiment) == 0) {
        return false;
    }
    if (experiment_observable_selection) {
        return experiment_observable_selection->count(obs) > 0;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Nuisance registry

const NuisanceSpec* StatisticManager::find_nuisance_spec(const ParamId& id) const {
    auto found = merged_nuisance_specs.find(id);
    if (found != merged_nuisance_specs.end()) {
        return &found->second;
    }
    found = merged_nuisance_specs.find(ParamId(id.block(), id.id()));
    return found != merged_nuisance_specs.end() ? &found->second : nullptr;
}

MarginalType StatisticManager::resolve_nuisance_marginal_type(const ParamId& id) const {
    const NuisanceSpec* spec = find_nuisance_spec(id);
    MarginalType type = spec ? spec->marginal : MarginalType::GAUSSIAN;
    const auto override_type = config.advanced.override_nuisance_marginals.find(id);
    if (override_type != config.advanced.override_nuisance_marginals.end()) {
        type = override_type->second;
    }
    return type;
}

namespace {

// A specification of a parameter the database does not hold would vary
// nothing, whatever its file meant (a misspelt block, a code of another
// block).
void check_nuisance_parameters_exist(const NuisanceRegistry& specs, const IStatParameterProxy& parameters) {
    for (const auto& [id, spec] : specs) {
        if (!parameters.holds(id)) {
            throw std::runtime_error("StatisticManager: the nuisance specification of " + param_name(id) +
                                     " names no parameter of the database" +
                                     (spec.origin.empty() ? std::string() : " (" + spec.origin + ")"));
        }
    }
}

}  // namespace

void StatisticManager::reload_nuisance_specs() {
    NuisanceRegistry defaults = nuisance_reader->load_default();
    check_nuisance_parameters_exist(defaults, *parameter_proxy);
    default_nuisance_specs = std::move(defaults);
    NuisanceRegistry user =
        nuisance_user_file ? nuisance_reader->load_user(*nuisance_user_file) : nuisance_reader->load_user();
    check_nuisance_parameters_exist(user, *parameter_proxy);
    user_nuisance_specs = std::move(user);
    rebuild_merged_nuisance_specs();
    warned_flat_ranges.clear();
    invalidate_fit_state();
}

void StatisticManager::rebuild_merged_nuisance_specs() {
    merged_nuisance_specs = default_nuisance_specs;
    for (const auto& [id, spec] : user_nuisance_specs) {
        merged_nuisance_specs[id] = spec;
    }
}

void StatisticManager::set_nuisance_user_file(const std::filesystem::path& path) {
    nuisance_user_file = path;
    reload_nuisance_specs();
}

void StatisticManager::clear_nuisance_user_file() {
    nuisance_user_file.reset();
    reload_nuisance_specs();
}

// ---------------------------------------------------------------------------
// Nuisance selection

std::map<ParamId, double> StatisticManager::get_all_obss_deps() {
    const bool mc_print = config.print_mc_config || config.print_debug;
    const bool fit_print = config.print_fit_summary || config.print_debug;
    const AdvancedStatisticConfig& adv = config.advanced;

    std::unordered_set<ParamId> gathered;
    for (const BinnedObservableId& obs : model->get_obs_ids()) {
        for (const ParamId& id : model->get_obs_deps(obs.id)) {
            gathered.insert(id);
        }
    }
    const std::unordered_set<ParamId> candidates = sources_proxy->get_all_leaf_sources(gathered);

    if (mc_print) {
        std::vector<std::pair<std::string, ParamId>> sorted;
        for (const ParamId& id : candidates) sorted.emplace_back(param_name(id), id);
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<ParamId, double>> rows;
        for (const auto& [name, id] : sorted) {
            double value = std::numeric_limits<double>::quiet_NaN();
            try {
                value = real(parameter_proxy->get_param(id)->get_val());
            } catch (...) {
            }
            rows.emplace_back(id, value);
        }
        print_listing("Potential nuisance candidates before pruning", "[MC CONFIG]   candidate ", rows,
                      parameter_proxy);
    }

    // Relative-uncertainty preselection.
    std::map<ParamId, double> result;
    std::map<ParamId, double> ratios;
    for (const ParamId& id : candidates) {
        if (cache.p_specs.count(id) > 0) {
            continue;
        }
        // A declared input that this database (for instance an LHA card's
        // block) does not hold has nothing to vary.
        if (!parameter_proxy->holds(id)) {
            TOLVARIN_RECORD(INFO, "Nuisance candidate not held by the database, not varied:", param_name(id));
            continue;
        }
        const double s = real(parameter_proxy->get_param(id)->get_combined_std());
        const double v = real(parameter_proxy->get_param(id)->get_val());
        const double abs_s = std::fabs(s);
        double ratio = 0.0;
        if (!std::isfinite(abs_s) || fpeq(abs_s, 0.0, 10)) {
            ratio = 0.0;
        } else if (fpeq(v, 0.0, 10)) {
            result[id] = v;
            ratio = std::numeric_limits<double>::infinity();
        } else {
            ratio = std::fabs(s / v);
        }
        ratios[id] = ratio;
    }
    double reference = 0.0;
    for (const auto& [id, ratio] : ratios) {
        if (std::isfinite(ratio) && ratio > reference) reference = ratio;
    }
    if (!(reference > 0.0)) reference = 1.0;
    for (const auto& [id, ratio] : ratios) {
        if (!std::isfinite(ratio) || ratio / reference > adv.nuisance_relevance_cutoff) {
            result[id] = real_value(parameter_proxy->get_param(id)->get_val());
        }
    }
    if (mc_print) {
        print_listing("Nuisances after relative-uncertainty preselection", "[MC CONFIG]   retained ", rows_of(result),
                      parameter_proxy);
    }

    // Model-sensitivity pruning, only where fit parameters are given.
    if (adv.nuisance_sensitivity_pruning && adv.nuisance_sensitivity_contexts >= 0 && !result.empty() &&
        !cache.p_specs.empty()) {
        const auto reference_data = unzip(get_obs_exp());
        const int n = std::max(adv.nuisance_sensitivity_contexts, 1);
        std::vector<std::map<ParamId, double>> contexts{result};
        CentralStateRestorer restore(model, cache.p_specs, result, kRestoreWarning);
        std::mt19937 engine(adv.nuisance_sensitivity_seed);
        PolarNormal normal(adv.nuisance_sensitivity_context_sigma);
        for (int c = 1; c < n; ++c) {
            std::map<ParamId, double> context = result;
            for (auto& [id, value] : context) {
                const double sigma = std::fabs(real(parameter_proxy->get_param(id)->get_combined_std()));
                if (std::isfinite(sigma) && sigma > 0.0) {
                    value += normal(engine) * sigma;
                }
            }
            contexts.push_back(std::move(context));
        }
        if (fit_print) {
            std::cout << "[FIT] Model-sensitivity pruning on " << result.size() << " nuisance candidates using " << n
                      << " contexts" << std::endl;
        }
        // The parameter reads and probe windows come first, on this thread; a
        // read that fails ends the planning and is rethrown at its turn below,
        // after the parameters before it have been reported.
        enum class Plan { keep_sigma, keep_step, probe };
        struct Planned {
            ParamId id;
            double x0;
            Plan plan;
            std::vector<std::ptrdiff_t> probe_of_context;  // -1: the window collapses there
        };
        std::vector<Planned> planned;
        std::vector<SensitivityProbe> probes;
        std::exception_ptr read_error;
        for (const auto& [id, x0] : result) {
            try {
                const double sigma = std::fabs(real(parameter_proxy->get_param(id)->get_combined_std()));
                if (!std::isfinite(sigma) || fpeq(sigma, 0.0, 10)) {
                    planned.push_back({id, x0, Plan::keep_sigma, {}});
                    continue;
                }
                const fit_app::ParameterDefinition def = make_nuisance_parameter_definition(id, x0, sigma);
                const double step = sigma * adv.nuisance_sensitivity_probe_sigmas;
                if (!std::isfinite(step) || fpeq(step, 0.0, 10)) {
                    planned.push_back({id, x0, Plan::keep_step, {}});
                    continue;
                }
                Planned entry{id, x0, Plan::probe, std::vector<std::ptrdiff_t>(contexts.size(), -1)};
                for (std::size_t j = 0; j < contexts.size(); ++j) {
                    const double vj = contexts[j].at(id);
                    double lo = vj - step, hi = vj + step;
                    if (def.limits) {
                        lo = std::min(def.limits->second, std::max(def.limits->first, lo));
                        hi = std::min(def.limits->second, std::max(def.limits->first, hi));
                    }
                    if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(hi - lo) < 1e-14) {
                        continue;
                    }
                    entry.probe_of_context[j] = static_cast<std::ptrdiff_t>(probes.size());
                    probes.push_back(SensitivityProbe{j, id, lo, hi});
                }
                planned.push_back(std::move(entry));
            } catch (...) {
                read_error = std::current_exception();
                break;
            }
        }
        const MCConfig mc = make_mc_config(config, false);
        const SensitivityEvaluations evaluations =
            evaluate_sensitivity_probes(model, cache.p_specs, contexts, reference_data.keys, probes, mc.threads,
                                        ModelWorkerSettings{mc.force_decay_threads_to_one, mc.forced_decay_threads});

        std::map<ParamId, double> kept;
        for (const Planned& entry : planned) {
            const ParamId& id = entry.id;
            auto verbose = [&](const std::string& text) {
                if (fit_print) {
                    std::cout << "[FIT] sensitivity ";
                    print_param_id(id) << text << std::endl;
                }
            };
            if (entry.plan == Plan::keep_sigma) {
                kept[id] = entry.x0;
                verbose(" : sigma not finite or zero -> keep");
                continue;
            }
            if (entry.plan == Plan::keep_step) {
                kept[id] = entry.x0;
                verbose(" : probe step not finite or zero -> keep");
                continue;
            }
            double max_abs_shift = 0.0, max_rel_shift = 0.0;
            std::size_t best_context = 0;
            bool kept_on_failure = false;
            for (std::size_t j = 0; j < contexts.size(); ++j) {
                if (entry.probe_of_context[j] < 0) {
                    continue;
                }
                const ContextBase& base = evaluations.bases[j];
                const ProbeOutcome& probe = evaluations.probes[static_cast<std::size_t>(entry.probe_of_context[j])];
                // The base point is predicted before the moved ones: its failure is the one reported.
                const ProbeFailure& failure = base.failure.failed ? base.failure : probe.failure;
                if (failure.failed) {
                    verbose(failure.unknown
                                ? " : context " + std::to_string(j) + " failed with unknown exception"
                                : " : context " + std::to_string(j) + " failed with exception: " + failure.message);
                    if (adv.nuisance_sensitivity_keep_on_failure) {
                        kept_on_failure = true;
                    }
                    break;
                }
                if (base.values.empty()) {
                    continue;
                }
                double abs_shift = 0.0, rel_shift = 0.0;
                for (std::size_t i = 0; i < base.values.size(); ++i) {
                    const double d = 0.5 * std::fabs(probe.up[i] - probe.down[i]);
                    const double scale =
                        std::max(adv.nuisance_sensitivity_scale_floor,
                                 std::max(std::fabs(reference_data.values[i]), std::fabs(base.values[i])));
                    abs_shift = std::max(abs_shift, d);
                    rel_shift = std::max(rel_shift, d / scale);
                }
                if (rel_shift > max_rel_shift) {
                    max_rel_shift = rel_shift;
                    max_abs_shift = std::max(max_abs_shift, abs_shift);
                    best_context = j;
                } else if (abs_shift > max_abs_shift) {
                    max_abs_shift = abs_shift;
                    best_context = j;
                }
            }
            if (kept_on_failure) {
                kept[id] = entry.x0;
                verbose(" : evaluation failed -> keep");
                continue;
            }
            const bool keep = max_abs_shift >= adv.nuisance_sensitivity_abs_cutoff ||
                              max_rel_shift >= adv.nuisance_sensitivity_rel_cutoff;
            if (fit_print) {
                std::ostringstream text;
                text << " : max_abs_shift=" << max_abs_shift << ", max_rel_shift=" << max_rel_shift
                     << ", best_context=" << best_context << " -> " << (keep ? "keep" : "drop");
                verbose(text.str());
            }
            if (keep) {
                kept[id] = entry.x0;
            }
        }
        if (read_error) {
            std::rethrow_exception(read_error);
        }
        result = std::move(kept);
    }

    if (mc_print) {
        print_listing("Final retained nuisances passed to MC/fit", "[MC CONFIG]   retained ", rows_of(result),
                      parameter_proxy);
    }
    if (fit_print) {
        std::ostringstream out;
        out << "[FIT] Significant nuisances retained: " << result.size() << "\n" << std::setprecision(8);
        for (const auto& [id, value] : result) {
            out << "[FIT]   " << id.block() << ":" << id.id() << " = " << value << "\n";
        }
        std::cout << out.str();
    }
    return result;
}

// ---------------------------------------------------------------------------
// Cache update and uncertainty propagation

void StatisticManager::update_cache(const std::vector<ParamId>& ids) {
    if (experiment_selection) {
        for (const std::string& name : *experiment_selection) {
            TOLVARIN_LOG(VERBOSE, "", "USING SELECTED EXPERIMENT: ", name);
        }
    } else {
        TOLVARIN_LOG(VERBOSE, "", "USING ALL EXPERIMENTS");
    }
    if (experiment_observable_selection) {
        TOLVARIN_LOG(VERBOSE, "", "USING EXPLICIT EXPERIMENT-OBSERVABLE SELECTION: ",
                     experiment_observable_selection->size(), " entries");
    }
    reattach_detached();
    cache.p_specs = get_p_specs(ids);
    std::set<std::string> blocks_done;
    for (const auto& [id, value] : cache.p_specs) {
        if (!id.parameter_type()) {
            continue;
        }
        const ParameterType type = *id.parameter_type();
        const std::string block = id.block().to_string();
        const std::string key = std::to_string(static_cast<int>(type)) + "::" + block;
        if (blocks_done.insert(key).second) {
            dependency_pruner->detach_block(type, block);
            detached_blocks.emplace_back(type, block);
        }
        dependency_pruner->detach_parameter(type, block, id.id());
        detached_parameters.push_back(id);
    }
    cache.eta_specs_real = get_all_obss_deps();
    for (const auto& [id, value] : cache.p_specs) {
        cache.eta_specs_real.erase(id);
    }
    for (auto it = cache.eta_specs_real.begin(); it != cache.eta_specs_real.end();) {
        if (contains(it->first.block().to_string(), "__BSM")) {
            TOLVARIN_RECORD(INFO, "Dropping BSM nuisance from cache", param_name(it->first));
            it = cache.eta_specs_real.erase(it);
        } else {
            ++it;
        }
    }
    cache.SigmaEta = get_all_correlations();
    cache.exp_obs = get_obs_exp();
    // Which measurements a likelihood will use, so that a measurement entered
    // twice (an average beside its inputs) shows in the log.
    for (const auto& [obs, value] : cache.exp_obs) {
        std::ostringstream entry;
        entry << obs.experiment << " :: " << obs.observable;
        TOLVARIN_LOG(VERBOSE, "", "USING MEASUREMENT:", entry.str(), "=", value);
    }
    validate_fit_parameter_sensitivity();
    cache.SigmaObs = get_all_obs_correlations();
    write_covariance_csv();
}

double StatisticManager::sampled_width(const ParamId& id) const {
    // A flat range read from a nuisance file is drawn uniformly over its
    // bounds, whatever the database's uncertainty says; a flat marginal
    // without one is centred on the value with the database's width.
    if (resolve_nuisance_marginal_type(id) == MarginalType::FLAT) {
        if (const NuisanceSpec* spec = find_nuisance_spec(id)) {
            return (spec->max_val() - spec->min_val()) / std::sqrt(12.0);
        }
    }
    return param_sigma(parameter_proxy, id);
}

void StatisticManager::write_covariance_csv() const {
    const std::string path = "covariance.csv";
    AtomicFileWriter writer(path);
    if (writer.is_open()) {
        std::ostream& out = writer.stream();
        for (const auto& [i, row] : cache.SigmaEta) {
            const double sigma_i = sampled_width(i);
            bool first = true;
            for (const auto& [j, rho] : row) {
                out << (first ? "" : ",") << sigma_i * rho * sampled_width(j);
                first = false;
            }
            out << "\n";
        }
        if (writer.commit()) {
            return;
        }
    }
    // The cache itself is sound; only the copy for the user is missing.
    TOLVARIN_LOG(WARN, "", "Could not write the nuisance covariance to", std::filesystem::absolute(path).string());
}

MCResult StatisticManager::propagate_uncertainties(bool with_covariance) {
    if (config.progress_monitor) {
        config.progress_monitor->reset("preparing", "Preparing Monte-Carlo uncertainty propagation");
    }
    update_cache({});
    RvgNuisanceSampler sampler(unzip(cache.eta_specs_real).keys, build_nuisance_distribution());
    const MCConfig mc = make_mc_config(config, false);
    const MonteCarloEngine engine{model, sampler, mc};
    return with_covariance ? engine.summarize(cache.p_specs) : engine.summarize_without_covariance(cache.p_specs);
}

MCResult StatisticManager::compute_uncertainties_and_sampling() { return propagate_uncertainties(true); }

std::map<BinnedObservableId, GaussianSummary> StatisticManager::compute_uncertainties() {
    // The summaries need no covariance: an observable that no nuisance
    // moves gets its summary of width 0 beside the others.
    const MCResult result = propagate_uncertainties(false);
    for (const GaussianSummary& s : result.summary) {
        if (s.sigma == 0.0) {
            std::ostringstream id;
            id << s.id;
            TOLVARIN_LOG(WARN, "", "No nuisance moves the prediction of", id.str() + ":", "its summary has width 0.");
        }
    }
    if (config.print_debug) {
        std::ostringstream out;
        out << "[DEBUG] Merged nuisance specification registry: " << merged_nuisance_specs.size()
            << " entry/entries\n";
        for (const auto& [id, spec] : merged_nuisance_specs) {
            out << "[DEBUG]   " << param_name(id) << "\n"
                << "NuisanceSpec{param_id=" << param_name(spec.param_id) << ", bounds=(" << spec.min_val() << ", "
                << spec.max_val() << "), marginal=" << marginal_enum_name(spec.marginal) << "}\n";
        }
        std::cout << out.str();
    }
    std::map<BinnedObservableId, GaussianSummary> summaries;
    for (const GaussianSummary& s : result.summary) {
        summaries[s.id] = s;
    }
    if (config.print_mc_config || config.print_debug) {
        // A local stream: the listing's precisions must not stay on stdout.
        std::ostringstream out;
        out << "[MC CONFIG] Observable MC summaries: " << result.summary.size() << "\n";
        for (const GaussianSummary& s : result.summary) {
            out << "[MC CONFIG]   " << s.id.id.name << "[" << s.id.q2_min << "," << s.id.q2_max << "] = ";
            if (s.symmetric) {
                out << format_g(s.mu, 4) << " +- " << format_g(s.sigma, 4);
            } else {
                out << format_g(s.mode, 4) << " + " << format_g(s.sigma_p, 4) << " - " << format_g(s.sigma_m, 4);
            }
            out << " (skew = " << format_g(s.skew, 2) << ")\n";
        }
        std::cout << out.str();
    }
    return summaries;
}

// ---------------------------------------------------------------------------
// Fit parameters

std::map<ParamId, double> StatisticManager::get_p_specs(const std::vector<ParamId>& ids) {
    std::map<ParamId, double> values;
    for (const ParamId& id : ids) {
        values.emplace(id, real_value(parameter_proxy->get_param(id)->get_val()));
    }
    return values;
}

fit_app::ParameterDefinition StatisticManager::make_nuisance_parameter_definition(const ParamId& id, double value,
                                                                                  double sigma) const {
    fit_app::ParameterDefinition def;
    def.name = param_name(id);
    def.value = value;
    def.error = std::isfinite(sigma) && sigma > 0.0 ? sigma : std::max(0.01 * std::fabs(value), 0.001);
    if (resolve_nuisance_marginal_type(id) == MarginalType::FLAT) {
        // Outside its support a flat prior is a wall the minimiser cannot
        // see: the support is the parameter's range.
        const MarginalConfig flat = make_nuisance_marginal_config(id, MarginalType::FLAT);
        def.limits = std::make_pair(std::get<FlatMarginalCfg>(flat).a, std::get<FlatMarginalCfg>(flat).b);
    } else if (const NuisanceSpec* spec = find_nuisance_spec(id)) {
        def.limits = std::make_pair(spec->min_val(), spec->max_val());
    } else if (contains(def.name, "SMINPUTS:3")) {
        def.limits = std::make_pair(0.05, 0.3);
    } else if (contains(def.name, "MASS:") || contains(def.name, "FLIFE:") || contains(def.name, "FCONST:") ||
               contains(def.name, "FMASS:") || contains(def.name, "SMINPUTS:5") ||
               contains(def.name, "SMINPUTS:6")) {
        def.limits = std::make_pair(std::max(value - 5.0 * def.error, 1e-12), value + 5.0 * def.error);
    }
    // The sine through which Minuit bounds a parameter has almost no slope
    // at a limit, and a flat prior adds none: a nuisance started on its
    // limit stays there (outside it, Minuit puts it there). It starts at the
    // middle of its range instead.
    if (def.limits && !(def.limits->first < value && value < def.limits->second) &&
        std::isfinite(def.limits->first) && std::isfinite(def.limits->second) &&
        def.limits->first < def.limits->second) {
        def.value = 0.5 * (def.limits->first + def.limits->second);
    }
    return def;
}

void StatisticManager::validate_fit_parameter_sensitivity() {
    const AdvancedStatisticConfig& adv = config.advanced;
    if (!adv.fit_parameter_sensitivity_check || cache.p_specs.empty()) {
        return;
    }
    if (cache.exp_obs.empty()) {
        throw std::invalid_argument(
            "Fit parameter sensitivity check failed: no experimental observable is available for the current "
            "observable/experiment selection.");
    }
    const auto measured = unzip(cache.exp_obs);
    const std::map<ParamId, double> P = cache.p_specs;
    const std::map<ParamId, double> E = cache.eta_specs_real;
    CentralStateRestorer restore(model, P, E,
                                 "[FIT] WARNING: failed to restore central model state after fit-parameter "
                                 "sensitivity checks: ");
    std::vector<double> base;
    try {
        base = align_predictions(measured.keys, model->predict_optimized(P, E));
        for (double b : base) {
            if (!std::isfinite(b)) {
                throw std::runtime_error("non-finite observable prediction at the central fit point");
            }
        }
    } catch (const std::exception& e) {
        if (adv.fit_parameter_sensitivity_keep_on_failure) {
            TOLVARIN_LOG(WARN, "",
                         "Fit-parameter sensitivity baseline could not be evaluated; continuing conservatively. "
                         "Reason:",
                         e.what());
            return;
        }
        throw std::runtime_error(std::string("Fit-parameter sensitivity baseline failed: ") + e.what());
    }
    const double frac = std::min(0.5, std::max(1e-6, adv.fit_parameter_sensitivity_probe_fraction));
    const bool verbose = config.print_fit_summary || config.print_debug;
    std::vector<ParamId> insensitive;
    for (const auto& entry : P) {
        // Named, not bound: the probes' lambdas below capture the identifier.
        const ParamId& id = entry.first;
        const double v = entry.second;
        const auto offset_entry = config.fit_parameter_offsets.find(id);
        const double o = offset_entry != config.fit_parameter_offsets.end() ? offset_entry->second : 0.0;
        const double c = v + o;
        const double sigma = abs_sigma_of(parameter_proxy->get_param(id));
        const fit_app::ParameterDefinition def = make_fit_parameter_definition(id, config, c, sigma);
        double h = def.error;
        if (def.limits) {
            h = std::max(frac * (def.limits->second - def.limits->first), def.error);
        }
        if (!std::isfinite(h) || !(h > 0.0)) {
            h = 0.01 * std::max(std::fabs(c), 1.0);
        }
        double lo = c - h, hi = c + h;
        if (def.limits) {
            lo = std::min(def.limits->second, std::max(def.limits->first, lo));
            hi = std::min(def.limits->second, std::max(def.limits->first, hi));
        }
        double max_abs_shift = 0.0, max_rel_shift = 0.0;
        bool probed = false;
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
                moved[id] = x - o;
                const std::vector<double> pred = align_predictions(measured.keys, model->predict_optimized(moved, E));
                probed = true;
                for (std::size_t i = 0; i < pred.size(); ++i) {
                    if (!std::isfinite(pred[i]) || !std::isfinite(measured.values[i])) {
                        throw std::runtime_error("non-finite observable value during fit-parameter probe");
                    }
                    const double d = std::fabs(pred[i] - base[i]);
                    max_abs_shift = std::max(max_abs_shift, d);
                    max_rel_shift = std::max(
                        max_rel_shift, d / std::max(adv.nuisance_sensitivity_scale_floor,
                                                    std::max(std::fabs(measured.values[i]), std::fabs(base[i]))));
                }
            }
        } catch (const std::exception& e) {
            keep_or_reject(e.what());
            continue;
        } catch (const RunStopped&) {
            throw;
        } catch (...) {
            keep_or_reject("unknown exception");
            continue;
        }
        if (!probed) {
            keep_or_reject("no valid probe point");
            continue;
        }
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

// ---------------------------------------------------------------------------
// Distributions and measurements

MarginalConfig StatisticManager::make_nuisance_marginal_config(const ParamId& id, MarginalType type) const {
    if (const NuisanceSpec* spec = find_nuisance_spec(id)) {
        return marginal_factory.create(id, type, *spec);
    }
    return marginal_factory.create(id, type);
}

std::vector<std::unique_ptr<IMarginalDistribution>> StatisticManager::build_nuisance_marginal_distributions() {
    const bool print = config.print_mc_config || config.print_debug;
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    marginals.reserve(cache.eta_specs_real.size());
    std::ostringstream out;
    if (print) {
        out << "[MC CONFIG] Retained nuisance marginals used by MC: " << cache.eta_specs_real.size() << "\n";
    }
    for (const auto& [id, value] : cache.eta_specs_real) {
        const MarginalType type = resolve_nuisance_marginal_type(id);
        const MarginalConfig marginal_config = make_nuisance_marginal_config(id, type);
        const auto* flat = std::get_if<FlatMarginalCfg>(&marginal_config);
        if (flat != nullptr && !(value >= flat->a && value <= flat->b) && warned_flat_ranges.insert(id).second) {
            const NuisanceSpec* spec = find_nuisance_spec(id);
            TOLVARIN_LOG(WARN, "", "The flat nuisance range [" + format_g(flat->a, 6) + ", " + format_g(flat->b, 6) +
                                       "] of " + param_name(id) + " does not contain its central value " +
                                       format_g(value, 6) + "; every draw lies in the range" +
                                       (spec != nullptr && !spec->origin.empty() ? " (" + spec->origin + ")" : ""));
        }
        if (print) {
            std::ostringstream params;
            params << std::setprecision(8);
            std::visit(
                [&](const auto& cfg) {
                    using T = std::decay_t<decltype(cfg)>;
                    if constexpr (std::is_same_v<T, FlatMarginalCfg>) {
                        params << "a=" << cfg.a << ", b=" << cfg.b;
                    } else if constexpr (std::is_same_v<T, GaussianMarginalCfg>) {
                        params << "mu=" << cfg.mu << ", sigma=" << cfg.sigma;
                    } else if constexpr (std::is_same_v<T, SplitGaussianMarginalCfg>) {
                        params << "mu=" << cfg.mu << ", sigma_p=" << cfg.sigma_p << ", sigma_m=" << cfg.sigma_m;
                    } else {
                        params << "values=" << cfg.values.size() << ", weights=" << cfg.weights.size();
                    }
                },
                marginal_config);
            out << "[MC CONFIG]   retained " << id.block() << ":" << id.id() << " | value=" << format_g(value, 8)
                << " | sigma=" << format_g(param_sigma(parameter_proxy, id), 8) << " | marginal=" << marginal_name(type)
                << " (" << params.str() << ")\n";
        }
        marginals.push_back(MarginalFactory::create(type, marginal_config, config.MC_seed));
    }
    if (print) {
        std::cout << out.str();
    }
    return marginals;
}

void StatisticManager::warn_of_corrected_correlations(const RealMatrix& R) {
    if (R.rows() == 0) {
        return;
    }
    // The copula samples the nearest positive semi-definite matrix; a change
    // beyond rounding means the declared correlations cannot hold together.
    constexpr double kNoticeable = 1e-6;
    const RealMatrix P = nearest_psd(R, 1e-12);
    const std::vector<ParamId> ids = unzip(cache.SigmaEta).keys;
    double largest = 0.0;
    std::size_t at_i = 0, at_j = 0;
    std::set<std::size_t> moved;
    for (std::size_t i = 0; i < R.rows(); ++i) {
        for (std::size_t j = 0; j < R.cols(); ++j) {
            const double change = std::fabs(P.unchecked_at(i, j) - R.unchecked_at(i, j));
            if (change > kNoticeable) {
                moved.insert(i);
                moved.insert(j);
            }
            if (change > largest) {
                largest = change;
                at_i = i;
                at_j = j;
            }
        }
    }
    if (!(largest > kNoticeable)) {
        return;
    }
    std::string names;
    for (std::size_t k : moved) names += (names.empty() ? "" : ", ") + param_name(ids[k]);
    const std::string warning = "The correlations of the nuisances " + names +
                                " are not positive semi-definite; the nearest valid ones are sampled instead. The "
                                "largest change is that of " + param_name(ids[at_i]) + " and " +
                                param_name(ids[at_j]) + ", declared " + format_g(R.unchecked_at(at_i, at_j), 6) +
                                ", sampled " + format_g(P.unchecked_at(at_i, at_j), 6) + ".";
    if (warning != last_correlation_warning) {
        TOLVARIN_LOG(WARN, "", warning);
        last_correlation_warning = warning;
    }
}

std::unique_ptr<JointDistribution> StatisticManager::build_nuisance_distribution() {
    if (config.print_mc_config || config.print_debug) {
        std::cout << "[MC CONFIG] Nuisance distribution: " << cache.eta_specs_real.size()
                  << " retained nuisance(s), copula=" << copula_name(config.advanced.nuisance_copula_type)
                  << std::endl;
    }
    RealMatrix R = matrix_from_rows(unzip(cache.SigmaEta).values);
    warn_of_corrected_correlations(R);
    std::unique_ptr<ICopula> copula;
    if (config.advanced.nuisance_copula_type == CopulaType::STUDENT_T) {
        const int nu = static_cast<int>(cache.eta_specs_real.size());
        copula = CopulaFactory::create(CopulaType::STUDENT_T, StudentTCopulaConfig{std::move(R), nu}, config.MC_seed);
    } else {
        copula = CopulaFactory::create(config.advanced.nuisance_copula_type, GaussianCopulaConfig{std::move(R)},
                                       config.MC_seed);
    }
    return std::make_unique<JointDistribution>(build_nuisance_marginal_distributions(), std::move(copula));
}

std::unique_ptr<JointDistribution> StatisticManager::build_exp_data_distribution() {
    collect_experimental_sigmas();  // every measurement the fit draws needs a positive error
    const unsigned int seed = config.MC_seed ^ 0x9e3779b9u;
    std::map<ExperimentObs, MarginalType> types;
    for (const auto& [obs, value] : cache.exp_obs) {
        types.emplace(obs, MarginalType::GAUSSIAN);
    }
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

std::map<ExperimentObs, double> StatisticManager::get_obs_exp() {
    std::map<ExperimentObs, double> result;
    for (const BinnedObservableId& id : model->get_obs_ids()) {
        for (const auto& [obs, parameter] : parameter_proxy->get_obs_param(id)) {
            if (accepts_experiment_observable(obs)) {
                result.insert_or_assign(obs, real_value(parameter->get_val()));
            }
        }
    }
    return result;
}

std::map<ExperimentObs, double> StatisticManager::collect_experimental_sigmas() {
    std::map<ExperimentObs, double> sigmas;
    for (const BinnedObservableId& id : model->get_obs_ids()) {
        for (const auto& [obs, parameter] : parameter_proxy->get_obs_param(id)) {
            if (accepts_experiment_observable(obs)) {
                sigmas.insert_or_assign(obs, measurement_sigma(obs, parameter));
            }
        }
    }
    return sigmas;
}

// ---------------------------------------------------------------------------
// Fits

std::uint64_t scaled_call_limit(std::size_t n_parameters) {
    const std::uint64_t n = n_parameters;
    return 200 + 100 * n + 5 * n * n;
}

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

namespace {

std::string fit_status(const FitResult& result) {
    if (result.p_hat.empty()) return "the fitter returned no estimate";
    return result.converged ? "" : result.status;
}

// Points the model functions' count at one progress for the length of a
// workflow, and away from it however the workflow ends.
class CountedEvaluations {
public:
    CountedEvaluations(EvaluationProgress*& slot, EvaluationProgress& progress) : slot(slot) { slot = &progress; }
    ~CountedEvaluations() { slot = nullptr; }
    CountedEvaluations(const CountedEvaluations&) = delete;
    CountedEvaluations& operator=(const CountedEvaluations&) = delete;

private:
    EvaluationProgress*& slot;
};

bool shows_progress(const StatisticConfig& config) { return config.print_mc_progress || config.print_debug; }

std::vector<double> start_point(const std::vector<ParamId>& ids, const std::vector<double>& values,
                                const StatisticConfig& config) {
    std::vector<double> p0(values);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto offset = config.fit_parameter_offsets.find(ids[i]);
        p0[i] += offset != config.fit_parameter_offsets.end() ? offset->second : 0.0;
    }
    return p0;
}

}  // namespace

PredictionFunction StatisticManager::profiled_model_function(const std::vector<ExperimentObs>& observables,
                                                             const std::vector<ParamId>& p_ids,
                                                             const std::vector<ParamId>& eta_ids) {
    StatisticManager* self = this;
    return [self, observables, p_ids, eta_ids](const std::vector<double>& p, const std::vector<double>& eta) {
        if (self->evaluation_progress) self->evaluation_progress->evaluated();
        const std::vector<double> shifted = remove_fit_offsets(p, p_ids, self->config);
        return align_predictions(observables, self->model->predict_optimized(zip(p_ids, shifted), zip(eta_ids, eta)));
    };
}

PredictionFunction StatisticManager::chi2_model_function(const std::vector<ExperimentObs>& observables,
                                                         const std::vector<ParamId>& p_ids,
                                                         std::map<ParamId, double> eta_central) {
    StatisticManager* self = this;
    return [self, observables, p_ids, eta_central](const std::vector<double>& p, const std::vector<double>& eta) {
        if (self->evaluation_progress) self->evaluation_progress->evaluated();
        if (!eta.empty()) {
            throw std::runtime_error("CHI2_MC_COVARIANCE model_fn expects empty eta vector");
        }
        const std::vector<double> shifted = remove_fit_offsets(p, p_ids, self->config);
        return align_predictions(observables, self->model->predict_optimized(zip(p_ids, shifted), eta_central));
    };
}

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
// correlations, and so does this one, with the same ridge.
void StatisticManager::require_positive_definite_obs_correlations() const {
    const auto rows = unzip(cache.SigmaObs);
    if (rows.keys.empty()) {
        return;
    }
    RealMatrix R = matrix_from_rows(rows.values);
    const double ridge = std::max(config.advanced.chi2_covariance_ridge_rel, config.advanced.chi2_covariance_ridge_abs);
    for (std::size_t i = 0; i < R.rows(); ++i) R.at(i, i) += ridge;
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
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::fabs(es.P.at(a, smallest)) > std::fabs(es.P.at(b, smallest));
    });
    std::ostringstream message;
    message << "The correlations of the selected measurements are not positive definite (smallest eigenvalue "
            << es.D.at(smallest, smallest) - ridge << "); the likelihood would not be a probability. Measurements most "
            << "involved:";
    for (std::size_t k = 0; k < order.size() && k < 3; ++k) message << (k ? ", " : " ") << rows.keys[order[k]];
    throw std::runtime_error(message.str());
}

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

RealMatrix StatisticManager::chi2_total_covariance_inverse(const std::vector<ExperimentObs>& observables,
                                                           const std::vector<ParamId>& eta_ids,
                                                           StatisticStageProgressReporter& progress) {
    const std::size_t n = observables.size();
    // Without a retained nuisance the theory covariance is zero: nothing to sample.
    RealMatrix mc_covariance(n, n);
    if (!eta_ids.empty() && n > 0) {
        RvgNuisanceSampler sampler(eta_ids, build_nuisance_distribution());
        const MCConfig mc = make_mc_config(config, true);
        const MCRealization draws = MonteCarloEngine{model, sampler, mc}.sample_predictions(cache.p_specs);
        progress.step(1, "Monte-Carlo sampling completed; building the MC covariance matrix.");
        std::vector<BinnedObservableId> ids;
        for (const ExperimentObs& obs : observables) ids.push_back(obs.observable);
        if (draws.sampled_obss.empty()) {
            throw std::invalid_argument("covariance_from_obs_samples: no samples");
        }
        // The sample covariance alone: an observable that no nuisance moves has
        // zero theory variance, which only the total covariance may invert.
        mc_covariance = sample_covariance(draws.sampled_obss, ids);
    } else {
        progress.step(1, "Monte-Carlo sampling completed; building the MC covariance matrix.");
    }
    progress.step(2, "MC covariance ready; collecting experimental uncertainties.");
    const std::map<ExperimentObs, double> sigmas = collect_experimental_sigmas();
    progress.step(3, "Experimental uncertainties ready; assembling the total covariance matrix.");
    RealMatrix total = experimental_covariance_matrix(observables, cache.SigmaObs, sigmas);
    total += mc_covariance;
    total = symmetrize_covariance_matrix(std::move(total));
    progress.step(4, "Total covariance assembled; inverting the regularized covariance matrix.");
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

FitResultWithMaps StatisticManager::compute_MLE(const std::vector<ParamId>& p_specs) {
    if (config.progress_monitor) {
        config.progress_monitor->reset("preparing", "Preparing chi-square fit");
    }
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
    const std::vector<double> p0 = start_point(p.keys, p.values, config);
    const bool profiled = config.advanced.likelihood_mode != StatisticLikelihoodMode::CHI2_MC_COVARIANCE;
    const MLFitOptions options = ml_fit_options(config.advanced, p.keys.size() + (profiled ? eta.keys.size() : 0));
    // The fit moves the shared parameters; the cached centres go back afterwards.
    CentralStateRestorer restore(model, cache.p_specs, cache.eta_specs_real, kRestoreWarning);

    if (config.advanced.likelihood_mode == StatisticLikelihoodMode::CHI2_MC_COVARIANCE) {
        if (fit_print) {
            std::cout << "[FIT] Likelihood backend: " << likelihood_mode_name(config.advanced.likelihood_mode) << ".\n";
        }
        // A covariance without rows has no inverse: nothing would constrain the fit.
        if (obs.keys.empty()) {
            throw std::invalid_argument(
                "compute_MLE: the chi-square fit needs at least one selected measurement; none is selected.");
        }
        const bool enabled = config.print_chi2_pipeline_progress || config.print_mc_progress || config.print_debug;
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
        EvaluationProgress progress(shows_progress(config), "Profiled fit", "likelihood evaluations", 0, std::cout,
                                    config.progress_monitor, "profiled_fit");
        {
            const CountedEvaluations counted(evaluation_progress, progress);
            fit_result = fitter->maximum_likelihood_fit(p0);
        }
        progress.finish();
    }

    fit_point = ReferencePoint{fit_result.p_hat, fit_result.eta_hat, fit_param_ids, nuisance_ids};
    // A fit replaces a manual point loaded for an earlier likelihood.
    manual_point_set = false;

    FitResultWithMaps result;
    result.fit_ok = !fit_result.p_hat.empty() && fit_result.converged;
    result.status = fit_status(fit_result);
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
    last_fit = result;
    return result;
}

// ---------------------------------------------------------------------------
// Scans and contours

void StatisticManager::prepare_likelihood_for_scan(const std::vector<ParamId>& p_specs) {
    update_cache(p_specs);
    if (cache.p_specs.empty()) {
        throw std::invalid_argument("prepare_likelihood_for_scan called with an empty fit parameter list.");
    }
    const auto p = unzip(cache.p_specs);
    const auto eta = unzip(cache.eta_specs_real);
    const auto obs = unzip(cache.exp_obs);
    const std::vector<double> p0 = start_point(p.keys, p.values, config);
    likelihood_context = profiled_context(p.keys, p0, eta.keys, eta.values, obs.values);
    const PredictionFunction fn = profiled_model_function(obs.keys, p.keys, eta.keys);
    likelihood = std::make_shared<BaseLikelihood>(fn, likelihood_context, p.keys.size());
    adopt_parameter_lists(p.keys, eta.keys);
    fitter = std::make_shared<MLFitter>(likelihood_context, fn, MLFitOptions{});
    reference_point = ReferencePoint{p0, eta.values, fit_param_ids, nuisance_ids};
    manual_point_set = false;
    if (config.print_scan_summary || config.print_debug) {
        std::cout << "[SCAN] Likelihood prepared without MLE.\n"
                  << "[SCAN] n_fit_params = " << fit_param_ids.size() << ", n_nuisances = " << nuisance_ids.size()
                  << "\n";
    }
}

void StatisticManager::set_manual_scan_point(const std::map<ParamId, double>& p_hat,
                                             const std::map<ParamId, double>& eta_hat) {
    if (!likelihood) {
        throw std::runtime_error(
            "Please call prepare_likelihood_for_scan(...) or compute_MLE(...) before set_manual_scan_point(...).");
    }
    // Every key is checked before anything is written: a refused point
    // leaves the stored one whole.
    ReferencePoint point{{}, {}, fit_param_ids, nuisance_ids};
    for (const ParamId& id : fit_param_ids) {
        const auto found = p_hat.find(id);
        if (found == p_hat.end()) {
            throw std::invalid_argument("Missing manual fit-parameter value for one scanned parameter.");
        }
        point.p.push_back(found->second);
    }
    for (const ParamId& id : nuisance_ids) {
        const auto found = eta_hat.find(id);
        if (found == eta_hat.end()) {
            throw std::invalid_argument("Missing manual nuisance value for one nuisance parameter.");
        }
        point.eta.push_back(found->second);
    }
    reference_point = std::move(point);
    manual_point_set = true;
    if (config.print_scan_summary || config.print_debug) {
        std::cout << "[SCAN] Manual scan point loaded.\n";
    }
}

const StatisticManager::ReferencePoint& StatisticManager::scan_reference_point() const {
    const char* foreign =
        "The reference point belongs to other fit or nuisance parameters than the prepared likelihood. Use "
        "compute_MLE(...), set_manual_scan_point(...), or prepare_likelihood_for_scan(...).";
    if (manual_point_set) {
        if (!reference_point.matches(fit_param_ids, nuisance_ids)) {
            throw std::runtime_error(foreign);
        }
        return reference_point;
    }
    if (!fit_point.p.empty() && (!fit_point.eta.empty() || nuisance_ids.empty()) &&
        fit_point.matches(fit_param_ids, nuisance_ids)) {
        return fit_point;
    }
    if (!reference_point.p.empty() && reference_point.matches(fit_param_ids, nuisance_ids)) {
        return reference_point;
    }
    if (!fit_point.p.empty() || !reference_point.p.empty()) {
        throw std::runtime_error(foreign);
    }
    throw std::runtime_error(
        "No reference point available. Use compute_MLE(...), set_manual_scan_point(...), or "
        "prepare_likelihood_for_scan(...).");
}

LikelihoodScanGrid StatisticManager::scan_likelihood_around_current_point(ParamId p1, ParamId p2,
                                                                          double x_half_width, double y_half_width,
                                                                          std::size_t nx, std::size_t ny) const {
    if (!likelihood) {
        throw std::runtime_error(
            "Please call prepare_likelihood_for_scan(...) or compute_MLE(...) before requesting a likelihood scan.");
    }
    if (fit_param_index.count(p1) == 0 || fit_param_index.count(p2) == 0) {
        throw std::invalid_argument(
            "Likelihood scan requested for parameters that are not in the current prepared parameter set.");
    }
    if (p1 == p2) {
        throw std::invalid_argument("Likelihood scan requires two distinct parameters.");
    }
    // No points, every point at the centre, or a mirrored grid: never what was meant.
    for (const auto& [name, count] : {std::pair<const char*, std::size_t>{"nx", nx}, {"ny", ny}}) {
        if (count == 0) {
            throw std::invalid_argument(std::string("scan_likelihood_around_current_point: ") + name +
                                        " takes a number of grid points >= 1, not 0");
        }
    }
    for (const auto& [name, width] :
         {std::pair<const char*, double>{"x_half_width", x_half_width}, {"y_half_width", y_half_width}}) {
        if (!(std::isfinite(width) && width > 0.0)) {
            std::ostringstream message;
            message << "scan_likelihood_around_current_point: " << name << " takes a finite half-width > 0, not "
                    << width;
            throw std::invalid_argument(message.str());
        }
    }
    const std::size_t ix = fit_param_index.at(p1);
    const std::size_t iy = fit_param_index.at(p2);
    const ReferencePoint& ref = scan_reference_point();
    if (std::max(ix, iy) >= ref.p.size()) {
        throw std::runtime_error("Internal error: parameter index out of range.");
    }
    std::vector<double> theta_ref = ref.p;
    theta_ref.insert(theta_ref.end(), ref.eta.begin(), ref.eta.end());
    CentralStateRestorer restore(model, cache.p_specs, cache.eta_specs_real, kRestoreWarning);
    const double nll_ref = likelihood->nll(theta_ref);

    LikelihoodScanGrid grid;
    grid.x_param = p1;
    grid.y_param = p2;
    const double cx = ref.p[ix], cy = ref.p[iy];
    grid.x_center = cx;
    grid.y_center = cy;
    grid.nx = nx;
    grid.ny = ny;
    grid.points.reserve(nx * ny);
    const double x_lo = cx - x_half_width, span_x = (cx + x_half_width) - x_lo;
    const double y_lo = cy - y_half_width, y_hi = cy + y_half_width;
    double minimum = std::numeric_limits<double>::infinity();
    // A single row or column sits at the centre (the spacing formula is 0/0 there).
    auto coordinate = [](std::size_t i, std::size_t n, double lo, double span, double centre) {
        return n == 1 ? centre : (static_cast<double>(i) * span) / static_cast<double>(n - 1) + lo;
    };
    EvaluationProgress progress(shows_progress(config), "Likelihood scan", "grid points", nx * ny, std::cout,
                                config.progress_monitor, "likelihood_scan");
    for (std::size_t i = 0; i < nx; ++i) {
        const double x = coordinate(i, nx, x_lo, span_x, cx);
        for (std::size_t j = 0; j < ny; ++j) {
            const double y = coordinate(j, ny, y_lo, y_hi - y_lo, cy);
            std::vector<double> theta = theta_ref;
            theta[ix] = x;
            theta[iy] = y;
            run_stop::poll();
            const double nll = likelihood->nll(theta);
            if (nll < minimum) minimum = nll;
            grid.points.push_back(LikelihoodScanPoint{x, y, nll, 0.0});
            progress.evaluated();
        }
    }
    progress.finish();
    for (LikelihoodScanPoint& point : grid.points) {
        point.delta_nll = point.nll - minimum;
    }
    if (config.print_scan_summary || config.print_debug) {
        std::ostringstream out;
        out << "[SCAN] Built likelihood scan around current point\n"
            << "[SCAN] center x = " << cx << "\n"
            << "[SCAN] center y = " << cy << "\n"
            << "[SCAN] nll at reference point = " << nll_ref << "\n"
            << "[SCAN] min nll on grid        = " << minimum << "\n";
        std::cout << out.str();
    }
    return grid;
}

void StatisticManager::save_likelihood_scan_csv(const std::string& path, const LikelihoodScanGrid& grid) const {
    AtomicFileWriter writer(path);
    if (!writer.is_open()) {
        throw std::runtime_error("Cannot open likelihood scan CSV: " + path);
    }
    std::ostream& out = writer.stream();
    out << std::setprecision(17);
    out << "# x=" << grid.x_param.block() << ":" << grid.x_param.id() << "\n"
        << "# y=" << grid.y_param.block() << ":" << grid.y_param.id() << "\n"
        << "# x_center=" << grid.x_center << "\n"
        << "# y_center=" << grid.y_center << "\n"
        << "# nx=" << grid.nx << "\n"
        << "# ny=" << grid.ny << "\n"
        << "x,y,nll,delta_nll\n";
    for (const LikelihoodScanPoint& p : grid.points) {
        out << p.x << "," << p.y << "," << p.nll << "," << p.delta_nll << "\n";
    }
    if (!writer.commit()) {
        throw std::runtime_error("Cannot write likelihood scan CSV: " + path);
    }
}

Contour StatisticManager::confidence_contour(ParamId p1, ParamId p2, double z, std::array<double, 4> bounds,
                                             ContourOptions options) {
    if (!last_fit.fit_ok || !fitter) {
        throw std::runtime_error("Please run compute_MLE before requesting a confidence contour.");
    }
    if (fit_param_index.count(p1) == 0 || fit_param_index.count(p2) == 0) {
        throw std::invalid_argument("Contour requested for parameters that are not in the last fitted parameter set.");
    }
    if (p1 == p2) {
        throw std::invalid_argument("Contour requires two distinct parameters.");
    }
    CentralStateRestorer restore(model, cache.p_specs, cache.eta_specs_real, kRestoreWarning);
    EvaluationProgress progress(shows_progress(config), "Confidence contour", "likelihood evaluations", 0, std::cout,
                                config.progress_monitor, "contour");
    Contour contour;
    {
        const CountedEvaluations counted(evaluation_progress, progress);
        contour = fitter->contour(fit_param_index.at(p1), fit_param_index.at(p2), z, bounds, std::move(options));
    }
    progress.finish();
    return contour;
}
