/*
 * Prepares the inputs of a fit from settings, parameters and measurements, and keeps the manager's
 * state consistent from one workflow to the next. fit_start_point moves values into fit
 * coordinates and remove_fit_offsets moves them back. align_predictions and
 * experimental_covariance_matrix both follow the order of the measurement list they get, so one
 * list must serve both for entries and rows to correspond. The detached lists are replayed by
 * detach_again and undone and emptied by reattach_detached, which the destructor also calls.
 */
#include "Statistic/domain/StatisticManager.h"

#include "Common/Logger.h"
#include "Core/domain/Parameter.h"
#include "Statistic/domain/CovarianceTransformer.h"
#include "Statistic/domain/StatisticCachePrinter.h"
#include "Statistic/domain/StatisticConfigCheck.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <stdexcept>

// The manager's workflows stand in files of their own, one per concern
// (StatisticManagerSelection, -Nuisances, -Propagation, -Fits and -Scans);
// this one holds the free routines they share and the manager's
// construction, state and cache.

// ---------------------------------------------------------------------------
// Free routines

double real_value(const scalar_t& z) { return static_cast<double>(z); }

// Takes the real part of the combined error and drops its sign. The pointer is dereferenced at
// once and must not be null.
double abs_sigma_of(const std::shared_ptr<Parameter>& parameter) {
    return std::fabs(real(parameter->get_combined_std()));
}

bool text_contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Uses the stream's default notation, which drops trailing zeros and turns to an exponent for
// small or large values: with 3 digits, 0.5 stays "0.5" and 0.000012345 becomes "1.23e-05".
std::string format_g(double value, int digits) {
    std::ostringstream out;
    out << std::setprecision(digits) << value;
    return out.str();
}

bool shows_evaluation_progress(const StatisticConfig& config) {
    return config.print_mc_progress || config.print_debug;
}

std::vector<double> fit_start_point(const std::vector<ParamId>& ids, const std::vector<double>& values,
                                    const StatisticConfig& config) {
    // The values must be at least as many as the ids, since p0[i] is not range checked. A value of
    // 4.2 with an offset of -4 starts at 0.2, and remove_fit_offsets brings 0.2 back to 4.2.
    std::vector<double> p0(values);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const auto offset = config.fit_parameter_offsets.find(ids[i]);
        p0[i] += offset != config.fit_parameter_offsets.end() ? offset->second : 0.0;
    }
    return p0;
}

RealMatrix symmetrize_covariance_matrix(RealMatrix covariance) {
    return symmetrize_covariance_matrix2(std::move(covariance));
}

RealMatrix inverse_covariance_with_ridge(RealMatrix covariance, double ridge_rel, double ridge_abs,
                                         const std::string& label) {
    if (covariance.rows() != covariance.cols()) {
        throw std::runtime_error("symmetrize_covariance_matrix: covariance must be square");
    }
    // The matrix is moved on, not copied, which is why its shape is tested first.
    return inverse_covariance_with_ridge2(std::move(covariance), ridge_rel, ridge_abs, label);
}

// MC_seed is not passed on: it seeds the distributions and not the run. The progress monitor is
// shared with the configuration, so the run reports to the same object.
MCConfig make_mc_config(const StatisticConfig& config, bool use_chi2_ridges) {
    MCConfig mc;
    mc.draws = config.MC_draws;
    mc.threads = config.MC_threads;
    mc.force_decay_threads_to_one = config.advanced.MC_force_decay_threads_to_one;
    mc.forced_decay_threads = config.advanced.MC_forced_decay_threads;
    mc.skew_abs_threshold = config.skew_abs_threshold;
    // Otherwise both ridges keep the defaults of MCConfig.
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
        // A failed lookup becomes NaN instead of an exception; make_fit_parameter_definition
        // treats NaN as no usable error and picks a step itself.
        return std::numeric_limits<double>::quiet_NaN();
    }
}

// Writes to standard output and returns that stream, so a caller can go on printing after the id.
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
    // Without a finite positive sigma the step is 1% of the value's size, and never less than
    // 0.01, so a parameter at zero can still move. With sigma NaN, a value of 4.18 gives 0.0418
    // and a value of 0.001 gives 0.01.
    def.error = std::isfinite(sigma) && sigma > 0.0 ? sigma : 0.01 * std::max(std::fabs(value), 1.0);
    const auto bounds = config.fit_parameter_bounds.find(id);
    if (bounds != config.fit_parameter_bounds.end()) {
        const auto [lower, upper] = bounds->second;
        // Equal bounds are refused along with reversed, infinite and NaN ones, so the limits
        // always span a real interval.
        if (!(std::isfinite(lower) && std::isfinite(upper) && lower < upper)) {
            throw std::invalid_argument("Invalid explicit fit bounds for " + def.name);
        }
        def.limits = bounds->second;
    } else if (text_contains(def.name, "FCONST")) {
        // Applies only without explicit bounds, which take precedence. The match is on any part of
        // the "block:id" name.
        def.limits = std::make_pair(0.05, 0.35);
    }
    return def;
}

// Returns one prediction per measurement, in the order of the measurements. Two experiments that
// measured the same observable and bin each get the same value.
std::vector<double> align_predictions(const std::vector<ExperimentObs>& measurements,
                                      const ObservablePrediction& predictions) {
    std::vector<double> aligned;
    aligned.reserve(measurements.size());
    for (const ExperimentObs& obs : measurements) {
        // An observable with no predictions at all makes at() throw std::out_of_range; a known
        // observable without the right bin reaches the runtime_error below.
        const std::vector<ObservableValue>& values = predictions.at(obs.observable.id);
        bool found = false;
        for (const ObservableValue& v : values) {
            // A prediction without a bin counts as the bin (0, 0), so it matches a measurement
            // whose q2 limits are both 0.
            const std::pair<double, double> bin = v.bin.value_or(std::make_pair(0.0, 0.0));
            // The comparison is exact: the edges on both sides must be the same doubles, and an
            // edge that differs by rounding counts as missing. The first match wins.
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
    // The shorter length bounds the loop, so entries of p beyond the ids come back unchanged. p is
    // a copy, and the caller's vector is not touched.
    const std::size_t n = std::min(p.size(), ids.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto offset = config.fit_parameter_offsets.find(ids[i]);
        if (offset != config.fit_parameter_offsets.end()) {
            p[i] -= offset->second;
        }
    }
    return p;
}

// Each element is rho * sigma_i * sigma_j. Errors of 0.3 and 0.5 with a correlation of 0.4 give
// 0.09 and 0.25 on the diagonal and 0.06 off it.
RealMatrix experimental_covariance_matrix(const std::vector<ExperimentObs>& observables,
                                          const std::map<ExperimentObs, std::map<ExperimentObs, double>>& correlations,
                                          const std::map<ExperimentObs, double>& sigmas) {
    const std::size_t n = observables.size();
    RealMatrix C(n, n);
    // Each measurement must have a finite error. A missing one is reported with its experiment and
    // observable, a non-finite one only by its place in the product.
    auto sigma_of = [&](const ExperimentObs& obs, const char* which) {
        const auto found = sigmas.find(obs);
        if (found == sigmas.end()) {
            std::ostringstream message;
            message << "experimental_covariance_matrix: missing sigma for observable " << obs.experiment << " :: "
                    << obs.observable;
            throw std::runtime_error(message.str());
        }
        // A negative error would otherwise flip the sign of the covariances in its row and column.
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
            // A pair that is not listed counts as uncorrelated, and a measurement as fully
            // correlated with itself. A stored entry replaces either default, the diagonal one
            // included.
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
    // Elements (i, j) and (j, i) are looked up in different rows of the map, so a correlation
    // stored in one direction only leaves the two halves unequal until this step.
    return symmetrize_covariance_matrix(std::move(C));
}

// Gathers the report in a buffer and prints it in one go at the end, so an exception on the way
// prints nothing. row_ids must follow the order of the matrix rows; a list that is too short can
// throw std::out_of_range when the smallest mode is listed.
void print_matrix_diagnostics(const RealMatrix& matrix, const std::vector<ParamId>& row_ids,
                              const std::string& label) {
    std::ostringstream out;
    const bool symmetric = matrix.is_symmetric();
    out << "[FIT] Matrix " << label << " shape=" << matrix.rows() << "x" << matrix.cols()
        << " symmetric=" << (symmetric ? 1 : 0) << "\n";
    // Starting from the infinities lets the first diagonal element replace both; an empty matrix
    // prints them as they are.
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
                // Written as a negation so that NaN is counted too, although it never becomes the
                // minimum or maximum above.
                if (!(v > 0.0)) ++nonpos_diag;
            } else if (j > i) {
                const double a = std::fabs(v);
                if (a > max_abs_offdiag) max_abs_offdiag = a;
                // A correlation cannot exceed 1 in size; the small margin keeps rounding from
                // being counted. Only the upper triangle is scanned, so a symmetric pair counts
                // once.
                if (a > 1.0000000001) ++n_abs_offdiag_gt_1;
            }
        }
    }
    out << "[FIT] " << label << " diag_min=" << diag_min << " diag_max=" << diag_max << " nonpos_diag=" << nonpos_diag
        << " max_abs_offdiag=" << max_abs_offdiag << " n_abs_offdiag_gt_1=" << n_abs_offdiag_gt_1 << "\n";
    // An empty matrix has no eigenvalues: nothing more to say about it.
    if (matrix.rows() == matrix.cols() && matrix.rows() > 0 && symmetric) {
        const EigenSystem es = matrix.eig();
        // The eigenvalues lie on the diagonal of D and column k of P belongs to the k-th. The
        // smallest is searched for, so no ordering by eig() is relied on.
        std::size_t k = 0;
        for (std::size_t i = 1; i < es.D.rows(); ++i) {
            if (es.D.unchecked_at(i, i) < es.D.unchecked_at(k, k)) k = i;
        }
        std::vector<std::pair<std::size_t, double>> entries;
        for (std::size_t j = 0; j < matrix.rows(); ++j) entries.emplace_back(j, std::fabs(es.P.unchecked_at(j, k)));
        // Sorted by size, with ties kept in row order: coefficients 0.1, -0.7 and 0.7 list rows 1,
        // 2, 0. The signed value is what gets printed, since it shows which parameters pull
        // against each other.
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
    // The initialiser list hands marginal_factory the parameter_proxy member, not the argument
    // already moved from; this relies on the member being declared before the factory.
    if (!nuisance_reader) {
        throw std::invalid_argument("StatisticManager: nuisance_reader is null");
    }
    // Runs before the model is evaluated, so a bad setting is refused without that work.
    check_statistic_config(config);
    model->compute_observables();
    reload_nuisance_specs();
    invalidate_fit_state();
}

StatisticManager::~StatisticManager() noexcept {
    // An exception leaving a noexcept destructor would end the program, so a failure to reattach
    // is only logged.
    try {
        reattach_detached();
    } catch (const std::exception& e) {
        TOLVARIN_LOG(WARN, "", "StatisticManager: could not reattach the detached fit parameters:", e.what());
    } catch (...) {
        TOLVARIN_LOG(WARN, "", "StatisticManager: could not reattach the detached fit parameters");
    }
}

// The caller chooses detaching or reattaching through the two member function pointers, so both
// directions walk the same lists in the same order.
void StatisticManager::for_each_detached(PrunerBlockCall on_block, PrunerParameterCall on_parameter) {
    for (const auto& [type, name] : detached_blocks) {
        ((*dependency_pruner).*on_block)(type, name);
    }
    for (const ParamId& id : detached_parameters) {
        // The pruner addresses a parameter by its type, so an id without one is skipped in both
        // directions.
        if (id.parameter_type()) {
            ((*dependency_pruner).*on_parameter)(*id.parameter_type(), id.block().to_string(), id.id());
        }
    }
}

void StatisticManager::reattach_detached() {
    for_each_detached(&IStatDependencyPruner::reattach_block, &IStatDependencyPruner::reattach_parameter);
    // Cleared only after the pruner has taken every call: if one throws, the lists still record
    // what was detached. A second call finds them empty and does nothing.
    detached_blocks.clear();
    detached_parameters.clear();
}

void StatisticManager::detach_again() {
    // The lists stay filled, so this can be repeated for each new copy of the database, and
    // reattach_detached can still undo it.
    for_each_detached(&IStatDependencyPruner::detach_block, &IStatDependencyPruner::detach_parameter);
}

// Forgets the prepared likelihood, the fitter, the last fit's maps and the parameter lists that
// index them, together, so that none refers to another problem's parameters. The cache, the
// selections and the detached lists are kept.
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
    // Computed anew at each call for the nuisances now in the cache, so the result depends on the
    // last cache update. It is returned and not stored in SigmaEta here.
    return CovarianceTransformer{correlation_proxy, parameter_proxy}.transform(cache.eta_specs_real);
}

std::map<ExperimentObs, std::map<ExperimentObs, double>> StatisticManager::get_all_obs_correlations() {
    return CovarianceTransformer{correlation_proxy, parameter_proxy}.transform(cache.exp_obs);
}
