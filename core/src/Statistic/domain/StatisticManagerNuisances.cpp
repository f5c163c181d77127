/*
 * Supplies the statistic manager with its nuisances, from specification to sampling distribution.
 * Default and user specifications are read, checked and merged, and every later lookup goes
 * through the merged registry. Candidates come from the leaf sources of the observables'
 * dependencies, are cut by relative uncertainty, and may then be cut again by probing how far each
 * one shifts the predictions. The distribution is built from the retained set held in
 * cache.eta_specs_real and the correlations in cache.SigmaEta: one marginal per nuisance, joined
 * by a copula. Fit parameters in cache.p_specs must be known before the selection, which excludes
 * them.
 */
#include "Statistic/domain/StatisticManager.h"

#include "Common/ClosestNames.h"
#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Core/domain/Parameter.h"
#include "Statistic/domain/CentralStateWithTables.h"
#include "Statistic/domain/CopulaConfig.h"
#include "Statistic/domain/CopulaFactory.h"
#include "Statistic/domain/KeyedMapZip.h"
#include "Statistic/domain/MarginalFactory.h"
#include "Statistic/domain/SensitivityProbes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <iomanip>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>

// The nuisances: their specifications (user over default), which of them a
// workflow varies, and the distribution their draws follow.

namespace statistic_manager_nuisances {

const char* marginal_name(MarginalType type) {
    switch (type) {
        case MarginalType::GAUSSIAN: return "Gaussian";
        case MarginalType::HALF_GAUSSIAN: return "Split Gaussian";
        case MarginalType::FLAT: return "Flat";
        case MarginalType::LIKELIHOOD: return "Likelihood";
    }
    // With no default case in the switch, a compiler can warn about an enumerator that has no name
    // yet; this return covers a value outside the enumeration. The names serve the printed
    // configuration only.
    return "Unknown";
}

const char* copula_name(CopulaType type) {
    switch (type) {
        case CopulaType::GAUSSIAN: return "Gaussian";
        case CopulaType::STUDENT_T: return "Student-t";
    }
    return "Unknown";
}

// The uniform deviate of two successive 32-bit outputs, (a + b 2^32) / 2^64,
// kept below 1.
double uniform_from(std::mt19937& engine) {
    // The two engine calls stand in separate statements so that their order is fixed: the first
    // output gives the low half, the second the high half. Merged into one expression, the calls
    // could be evaluated in either order and the same seed could give other numbers.
    const double a = static_cast<double>(engine());
    const double b = static_cast<double>(engine());
    double u = (a + b * 4294967296.0) / 18446744073709551616.0;
    // A double holds 53 significant bits, so a 64-bit integer close to 2^64 rounds up to 2^64 and
    // the quotient becomes exactly 1. The replacement is the largest double below 1, which keeps
    // the range half open.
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
    // Each accepted point (x, y) yields two independent deviates: y * m is returned now and x * m
    // waits for the next call, which then takes nothing from the engine. The sequence therefore
    // depends on the object's state as well as on the engine, and sharing one engine between two
    // objects changes which outputs each one gets.
    double operator()(std::mt19937& engine) {
        if (has_spare) {
            has_spare = false;
            return spare * sigma;
        }
        double x = 0.0, y = 0.0, r = 0.0;
        // Points are drawn uniformly in the square from -1 to 1 until one falls in the unit disc,
        // so a call uses a varying number of engine outputs, four per attempt. The origin is
        // rejected too, since log(r) / r has no finite value at r = 0.
        do {
            x = 2.0 * uniform_from(engine) - 1.0;
            y = 2.0 * uniform_from(engine) - 1.0;
            r = x * x + y * y;
        } while (r > 1.0 || r == 0.0);
        const double m = std::sqrt(-2.0 * std::log(r) / r);
        // The spare is stored before scaling; sigma is applied when it is handed out, just as for
        // the deviate returned directly.
        spare = x * m;
        has_spare = true;
        return y * m * sigma;
    }

private:
    double sigma;
    double spare = 0.0;
    bool has_spare = false;
};

void print_listing(const std::string& title, const char* row_text, const std::vector<std::pair<ParamId, double>>& rows,
                   const std::shared_ptr<IStatParameterProxy>& parameters) {
    // The text is collected in a local stream and written in one piece, so the precision set here
    // does not stay behind on std::cout.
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

// A specification of a parameter the database does not hold would vary
// nothing, whatever its file meant (a misspelt block, a code of another
// block).
void check_nuisance_parameters_exist(const NuisanceRegistry& specs, const IStatParameterProxy& parameters) {
    // The first entry that is not held ends the check with an exception, so the caller must run it
    // before storing the registry. The origin is added to the message only when the specification
    // has one.
    for (const auto& [id, spec] : specs) {
        if (!parameters.holds(id)) {
            throw std::runtime_error("StatisticManager: the nuisance specification of " + param_name(id) +
                                     " names no parameter of the database" +
                                     (spec.origin.empty() ? std::string() : " (" + spec.origin + ")"));
        }
    }
}

// A Gaussian nuisance's bounds do not bound its draws, which centre on the
// database's value; they limit it where a fit profiles it. Bounds that leave
// that value out, or hold no room, then keep the fit away from it or fix it:
// said once, when the file is read.
void warn_of_gaussian_bounds(const NuisanceRegistry& specs, const IStatParameterProxy& parameters) {
    for (const auto& [id, spec] : specs) {
        if (spec.marginal != MarginalType::GAUSSIAN || !parameters.holds(id)) {
            continue;
        }
        // A file's entry names a block and code; the database keys them by type.
        std::shared_ptr<Parameter> held;
        // The types are tried in this order and the first one that holds the block and code
        // supplies the central value. An id that already has a type is looked up once, as it
        // stands, and the loop then ends.
        for (ParameterType type : {ParameterType::SM, ParameterType::FLAVOR, ParameterType::DECAY, ParameterType::BSM}) {
            const ParamId typed = id.parameter_type() ? id : ParamId(type, id.block(), id.id());
            try {
                if (parameters.holds(typed)) held = parameters.get_param(typed);
            } catch (const std::exception&) {
                // A type the running model does not hold holds nothing.
            }
            if (held || id.parameter_type()) break;
        }
        if (!held) {
            continue;
        }
        const double centre = real(held->get_val());
        // Written as a negation so that equal, reversed and NaN bounds all count as empty. For
        // example [1, 1] is empty, while [0.6, 0.9] with a central value of 0.5 has room but
        // leaves the value out; both are reported, with different wording.
        const bool empty = !(spec.min_val() < spec.max_val());
        if (!empty && centre >= spec.min_val() && centre <= spec.max_val()) {
            continue;
        }
        const std::string bounds = "[" + shortest_real(spec.min_val()) + ", " + shortest_real(spec.max_val()) + "]";
        const std::string value = shortest_real(centre), bound = shortest_real(spec.min_val());
        TOLVARIN_LOG(WARN, "", "The Gaussian nuisance", param_name(id),
                     spec.origin.empty() ? std::string() : "(" + spec.origin + ")", "has the bounds", bounds,
                     empty ? "of no width:" : "that leave out its central value " + value + ":",
                     "its Monte-Carlo draws centre on", value, "with its uncertainty, unbounded, while a "
                     "profiled fit", empty ? "holds it fixed at " + bound + "." : "keeps it within them.",
                     "Give bounds around the central value, or the distribution flat to draw within them.");
    }
}

// An override of a parameter that is no retained nuisance changes nothing:
// a misspelt entry, a parameter pruned or never drawn, or a ParamId without
// the nuisance's parameter type (an override matches the type too).
void warn_of_unused_marginal_overrides(const std::map<ParamId, MarginalType>& overrides,
                                       const std::map<ParamId, double>& nuisances) {
    std::vector<std::string> names;
    // Names are collected beside the ids because the two can disagree: an override may print the
    // same name as a nuisance and still miss the map lookup through its parameter type. That case
    // gets its own hint below, since a list of close names would only repeat the name the user
    // already wrote.
    for (const auto& [id, value] : nuisances) names.push_back(param_name(id));
    for (const auto& [id, type] : overrides) {
        if (nuisances.count(id) > 0) continue;
        const std::string name = param_name(id);
        std::string hint;
        if (std::find(names.begin(), names.end(), name) != names.end()) {
            hint = "the nuisance " + name + " has a parameter type, which the ParamId of the override lacks or "
                   "differs from; give the override the nuisance's ParamId";
        } else {
            const std::vector<std::string> near = closest_names::nearest(name, names);
            hint = near.empty() ? "no retained nuisance has a name close to it" : "the closest retained nuisances are";
            for (std::size_t i = 0; i < near.size(); ++i) hint += (i == 0 ? " " : ", ") + near[i];
        }
        TOLVARIN_LOG(WARN, "", "StatisticConfig.advanced.override_nuisance_marginals names " + name +
                                   ", which is no nuisance this computation draws: its override changes nothing (" +
                                   hint + ").");
    }
}

}  // namespace statistic_manager_nuisances

// Looks for the exact id first and then for the same block and code without a parameter type,
// which is how a file's entry may be keyed. A typed entry therefore wins over an untyped one. The
// pointer refers into merged_nuisance_specs and must not be kept across a rebuild of that map;
// null means that neither key has a specification.
const NuisanceSpec* StatisticManager::find_nuisance_spec(const ParamId& id) const {
    auto found = merged_nuisance_specs.find(id);
    if (found != merged_nuisance_specs.end()) {
        return &found->second;
    }
    found = merged_nuisance_specs.find(ParamId(id.block(), id.id()));
    return found != merged_nuisance_specs.end() ? &found->second : nullptr;
}

// The order of precedence is override, then specification, then Gaussian. Unlike the specification
// lookup, the override lookup has no untyped fallback, so an override must carry the nuisance's
// full ParamId.
MarginalType StatisticManager::resolve_nuisance_marginal_type(const ParamId& id) const {
    const NuisanceSpec* spec = find_nuisance_spec(id);
    MarginalType type = spec ? spec->marginal : MarginalType::GAUSSIAN;
    const auto override_type = config.advanced.override_nuisance_marginals.find(id);
    if (override_type != config.advanced.override_nuisance_marginals.end()) {
        type = override_type->second;
    }
    return type;
}

// Each registry is loaded into a local and checked before it replaces the stored one, so an
// unknown parameter in a file does not leave that file's entries behind. The merged map, which the
// lookups use, is rebuilt only after both registries have passed.
void StatisticManager::reload_nuisance_specs() {
    NuisanceRegistry defaults = nuisance_reader->load_default();
    statistic_manager_nuisances::check_nuisance_parameters_exist(defaults, *parameter_proxy);
    default_nuisance_specs = std::move(defaults);
    NuisanceRegistry user =
        nuisance_user_file ? nuisance_reader->load_user(*nuisance_user_file) : nuisance_reader->load_user();
    statistic_manager_nuisances::check_nuisance_parameters_exist(user, *parameter_proxy);
    statistic_manager_nuisances::warn_of_gaussian_bounds(user, *parameter_proxy);
    user_nuisance_specs = std::move(user);
    rebuild_merged_nuisance_specs();
    // New specifications may bring new flat ranges, so a nuisance already warned about may be
    // reported again. The fit state goes as well, as it could rest on the previous specifications.
    warned_flat_ranges.clear();
    invalidate_fit_state();
}

// Starts from a full copy of the defaults, so an entry dropped from the user's file falls back to
// its default. For an equal key the user's specification replaces the default as a whole; fields
// are not merged one by one.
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

// Once the path is reset, the reload calls load_user() without an argument instead of reading the
// file set before.
void StatisticManager::clear_nuisance_user_file() {
    nuisance_user_file.reset();
    reload_nuisance_specs();
}

// The stages narrow one map from id to central value: gather, preselect, optionally prune, then
// report. A negative nuisance_sensitivity_contexts switches the pruning off, whereas zero still
// runs it, with the central point as its single context.
std::map<ParamId, double> StatisticManager::get_all_obss_deps() {
    const AdvancedStatisticConfig& adv = config.advanced;
    std::map<ParamId, double> result = preselect_nuisances(gather_nuisance_candidates());
    // Model-sensitivity pruning, only where fit parameters are given.
    if (adv.nuisance_sensitivity_pruning && adv.nuisance_sensitivity_contexts >= 0 && !result.empty() &&
        !cache.p_specs.empty()) {
        result = prune_nuisances_by_sensitivity(result);
    }
    print_retained_nuisances(result);
    return result;
}

std::unordered_set<ParamId> StatisticManager::gather_nuisance_candidates() const {
    // Several observables can depend on the same parameter; the set keeps it once before the
    // dependencies are resolved to their leaf sources.
    std::unordered_set<ParamId> gathered;
    for (const BinnedObservableId& obs : model->get_obs_ids()) {
        for (const ParamId& id : model->get_obs_deps(obs.id)) {
            gathered.insert(id);
        }
    }
    std::unordered_set<ParamId> candidates = sources_proxy->get_all_leaf_sources(gathered);

    if (config.print_mc_config || config.print_debug) {
        std::vector<std::pair<std::string, ParamId>> sorted;
        // An unordered set has no stable order, so the listing is sorted by name to make printed
        // runs comparable. The returned set is not affected.
        for (const ParamId& id : candidates) sorted.emplace_back(param_name(id), id);
        std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::pair<ParamId, double>> rows;
        for (const auto& [name, id] : sorted) {
            // NaN marks a candidate whose value cannot be read. The listing goes on with the
            // others, because this output is diagnostic and must not stop the selection.
            double value = std::numeric_limits<double>::quiet_NaN();
            try {
                value = real(parameter_proxy->get_param(id)->get_val());
            } catch (...) {
            }
            rows.emplace_back(id, value);
        }
        statistic_manager_nuisances::print_listing("Potential nuisance candidates before pruning",
                                                   "[MC CONFIG]   candidate ", rows, parameter_proxy);
    }
    return candidates;
}

// Works in two passes because the cutoff is relative: the largest finite ratio of uncertainty to
// value has to be known before any ratio can be judged. With ratios 0.3 and 0.06 and a cutoff of
// 0.25, the first scores 1 and stays, while the second scores 0.2 and goes.
std::map<ParamId, double> StatisticManager::preselect_nuisances(const std::unordered_set<ParamId>& candidates) const {
    const AdvancedStatisticConfig& adv = config.advanced;
    std::map<ParamId, double> result;
    std::map<ParamId, double> ratios;
    for (const ParamId& id : candidates) {
        // A parameter that is fitted must not be varied as a nuisance at the same time.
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
        // This test comes before the one on the central value, so a parameter with neither value
        // nor uncertainty gets ratio 0 rather than infinity. It can then pass only under a
        // negative cutoff.
        if (!std::isfinite(abs_s) || fpeq(abs_s, 0.0, 10)) {
            ratio = 0.0;
        } else if (fpeq(v, 0.0, 10)) {
            // A relative uncertainty means nothing around a central value of zero. The infinite
            // ratio keeps such a nuisance whatever the cutoff, and stays out of the reference,
            // which takes finite ratios only.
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
    // No finite ratio above zero was found, so 1 stands in as the divisor and avoids 0 / 0 in the
    // next loop.
    if (!(reference > 0.0)) reference = 1.0;
    for (const auto& [id, ratio] : ratios) {
        // The comparison is strict: a ratio that equals the cutoff after scaling is dropped, so a
        // cutoff of 1 would drop even the largest finite ratio.
        if (!std::isfinite(ratio) || ratio / reference > adv.nuisance_relevance_cutoff) {
            result[id] = real_value(parameter_proxy->get_param(id)->get_val());
        }
    }
    if (config.print_mc_config || config.print_debug) {
        statistic_manager_nuisances::print_listing("Nuisances after relative-uncertainty preselection",
                                                   "[MC CONFIG]   retained ",
                                                   statistic_manager_nuisances::rows_of(result), parameter_proxy);
    }
    return result;
}

namespace statistic_manager_nuisances {

// What the pruning does with one candidate: keep it unprobed, or probe it in
// the contexts where its window does not collapse.
enum class Plan { keep_sigma, keep_step, probe };
struct Planned {
    ParamId id;
    // The central value from the preselection. It is what the pruning returns for a kept nuisance,
    // never a value shifted for a context.
    double x0;
    Plan plan;
    // One entry per context, holding an index into SensitivityPlan::probes. With five probes
    // already planned and three contexts of which the second collapses, the entry reads 5, -1, 6.
    std::vector<std::ptrdiff_t> probe_of_context;  // -1: the window collapses there
};
struct SensitivityPlan {
    std::vector<Planned> planned;
    std::vector<SensitivityProbe> probes;
    // The first failed parameter read; the planning stopped there.
    std::exception_ptr read_error;
};

// Prints one line of the pruning about `id` when fit summaries are asked for.
void print_sensitivity(bool fit_print, const ParamId& id, const std::string& text) {
    if (fit_print) {
        std::cout << "[FIT] sensitivity ";
        print_param_id(id) << text << std::endl;
    }
}

// The parameter reads and probe windows come first, on this thread; a read
// that fails ends the planning and is rethrown at its turn, after the
// parameters before it have been reported.
SensitivityPlan plan_sensitivity_probes(const StatisticManager& manager,
                                        const std::shared_ptr<IStatParameterProxy>& parameter_proxy,
                                        const AdvancedStatisticConfig& adv, const std::map<ParamId, double>& result,
                                        const std::vector<std::map<ParamId, double>>& contexts) {
    // Probes of all parameters go into one flat list that can be evaluated together, and each
    // planned entry remembers where its own lie. Entries keep the map order of the preselected
    // nuisances, which is also the order in which they are reported later.
    SensitivityPlan plan;
    for (const auto& [id, x0] : result) {
        try {
            const double sigma = std::fabs(real(parameter_proxy->get_param(id)->get_combined_std()));
            // Without a usable uncertainty no step can be formed, so nothing shows the nuisance to
            // be irrelevant; it stays. The same reasoning covers an unusable step below.
            if (!std::isfinite(sigma) || fpeq(sigma, 0.0, 10)) {
                plan.planned.push_back({id, x0, Plan::keep_sigma, {}});
                continue;
            }
            const fit_app::ParameterDefinition def = manager.make_nuisance_parameter_definition(id, x0, sigma);
            const double step = sigma * adv.nuisance_sensitivity_probe_sigmas;
            if (!std::isfinite(step) || fpeq(step, 0.0, 10)) {
                plan.planned.push_back({id, x0, Plan::keep_step, {}});
                continue;
            }
            Planned entry{id, x0, Plan::probe, std::vector<std::ptrdiff_t>(contexts.size(), -1)};
            for (std::size_t j = 0; j < contexts.size(); ++j) {
                // Every context is a copy of the preselected map with changed values only, so each
                // id is present and at() finds it.
                const double vj = contexts[j].at(id);
                double lo = vj - step, hi = vj + step;
                if (def.limits) {
                    // Both ends are clamped to the limits of the parameter's definition. With
                    // limits 0 and 1 and a step of 0.2, a context value of 0.9 gives the window
                    // 0.7 to 1, while 1.5 puts both ends at 1, which leaves no window and no
                    // probe.
                    lo = std::min(def.limits->second, std::max(def.limits->first, lo));
                    hi = std::min(def.limits->second, std::max(def.limits->first, hi));
                }
                if (!std::isfinite(lo) || !std::isfinite(hi) || std::fabs(hi - lo) < 1e-14) {
                    continue;
                }
                // The index must be taken before the push, while the size still equals the
                // position the new probe will have.
                entry.probe_of_context[j] = static_cast<std::ptrdiff_t>(plan.probes.size());
                plan.probes.push_back(SensitivityProbe{j, id, lo, hi});
            }
            plan.planned.push_back(std::move(entry));
        } catch (...) {
            // The exception is kept rather than thrown so that the parameters planned so far can
            // still be evaluated and reported. The caller must rethrow it, as the plan covers only
            // part of the nuisances.
            plan.read_error = std::current_exception();
            break;
        }
    }
    return plan;
}

// Whether one planned candidate stays: unprobed ones always, probed ones when
// their largest shift of a prediction over the contexts reaches a cutoff (or
// an evaluation failed and failures keep).
bool keeps_after_probes(const Planned& entry, std::size_t context_count, const SensitivityEvaluations& evaluations,
                        const std::vector<double>& reference_values, const AdvancedStatisticConfig& adv,
                        bool fit_print) {
    const ParamId& id = entry.id;
    if (entry.plan == Plan::keep_sigma) {
        print_sensitivity(fit_print, id, " : sigma not finite or zero -> keep");
        return true;
    }
    if (entry.plan == Plan::keep_step) {
        print_sensitivity(fit_print, id, " : probe step not finite or zero -> keep");
        return true;
    }
    double max_abs_shift = 0.0, max_rel_shift = 0.0;
    std::size_t best_context = 0;
    bool kept_on_failure = false;
    // Contexts are compared in order until one fails. A context with a collapsed window or without
    // predictions adds nothing, so a nuisance with no usable context ends with both shifts at zero
    // and is dropped when the cutoffs are positive.
    for (std::size_t j = 0; j < context_count; ++j) {
        if (entry.probe_of_context[j] < 0) {
            continue;
        }
        const ContextBase& base = evaluations.bases[j];
        const ProbeOutcome& probe = evaluations.probes[static_cast<std::size_t>(entry.probe_of_context[j])];
        // The base point is predicted before the moved ones: its failure is the one reported.
        const ProbeFailure& failure = base.failure.failed ? base.failure : probe.failure;
        if (failure.failed) {
            print_sensitivity(fit_print, id,
                              failure.unknown
                                  ? " : context " + std::to_string(j) + " failed with unknown exception"
                                  : " : context " + std::to_string(j) + " failed with exception: " + failure.message);
            // When failures do not keep, the loop still stops here and the decision rests on the
            // contexts compared before this one.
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
            // Half the distance between the two ends is the shift for one side of the window. With
            // predictions 10.3 and 9.7 the shift is 0.3; with a reference of 10, a base of 9.8 and
            // a smaller floor, the relative shift is 0.03. The floor prevents predictions near
            // zero from making tiny shifts look large.
            const double d = 0.5 * std::fabs(probe.up[i] - probe.down[i]);
            const double scale = std::max(adv.nuisance_sensitivity_scale_floor,
                                          std::max(std::fabs(reference_values[i]), std::fabs(base.values[i])));
            abs_shift = std::max(abs_shift, d);
            rel_shift = std::max(rel_shift, d / scale);
        }
        // The two maxima are tracked separately and may come from different observables and
        // contexts. best_context follows the relative shift first and the absolute one only when
        // the relative one did not grow; it is printed and has no part in the decision.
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
        print_sensitivity(fit_print, id, " : evaluation failed -> keep");
        return true;
    }
    // Reaching either cutoff is enough, and equality counts as reaching it.
    const bool keep = max_abs_shift >= adv.nuisance_sensitivity_abs_cutoff ||
                      max_rel_shift >= adv.nuisance_sensitivity_rel_cutoff;
    if (fit_print) {
        std::ostringstream text;
        text << " : max_abs_shift=" << max_abs_shift << ", max_rel_shift=" << max_rel_shift
             << ", best_context=" << best_context << " -> " << (keep ? "keep" : "drop");
        print_sensitivity(fit_print, id, text.str());
    }
    return keep;
}

}  // namespace statistic_manager_nuisances

std::map<ParamId, double> StatisticManager::prune_nuisances_by_sensitivity(
    const std::map<ParamId, double>& preselected) {
    using namespace statistic_manager_nuisances;
    const bool fit_print = config.print_fit_summary || config.print_debug;
    const AdvancedStatisticConfig& adv = config.advanced;
    const std::map<ParamId, double>& result = preselected;

    // The keys fix the order in which the probes predict the observables, and the values are later
    // read at the same positions, so both must come from this one unzip.
    const auto reference_data = unzip(get_obs_exp());
    const int n = std::max(adv.nuisance_sensitivity_contexts, 1);
    // Context 0 is the central point itself, and the loop below adds the remaining n - 1. A
    // setting of 1 or less therefore probes around the central values only.
    std::vector<std::map<ParamId, double>> contexts{result};
    // Declared ahead of the evaluation and otherwise unused, this object must live until the
    // method ends, including when the stored read error is rethrown. Turning it into a temporary
    // would end its lifetime at once.
    CentralStateWithTables restore(model, cache.p_specs, result, kCentralStateRestoreWarning);
    std::mt19937 engine(adv.nuisance_sensitivity_seed);
    PolarNormal normal(adv.nuisance_sensitivity_context_sigma);
    for (int c = 1; c < n; ++c) {
        std::map<ParamId, double> context = result;
        for (auto& [id, value] : context) {
            // Draws follow the map order, and a nuisance without a positive finite sigma takes
            // none, so the contexts repeat for the same seed, nuisances and sigmas. With central
            // value 2, sigma 0.1 and a deviate of -0.6, already scaled by the context sigma, the
            // context holds 1.94.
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
    // The contexts must be complete before this call, because each probe refers to its context by
    // index and is centred on that context's value.
    const SensitivityPlan plan = plan_sensitivity_probes(*this, parameter_proxy, adv, result, contexts);
    const MCConfig mc = make_mc_config(config, false);
    const SensitivityEvaluations evaluations =
        evaluate_sensitivity_probes(model, cache.p_specs, contexts, reference_data.keys, plan.probes, mc.threads,
                                    ModelWorkerSettings{mc.force_decay_threads_to_one, mc.forced_decay_threads});

    std::map<ParamId, double> kept;
    for (const Planned& entry : plan.planned) {
        if (keeps_after_probes(entry, contexts.size(), evaluations, reference_data.values, adv, fit_print)) {
            kept[entry.id] = entry.x0;
        }
    }
    // Raised only after the loop, so the output shows the verdicts reached before the failed read;
    // the partial map in kept is discarded.
    if (plan.read_error) {
        std::rethrow_exception(plan.read_error);
    }
    return kept;
}

void StatisticManager::print_retained_nuisances(const std::map<ParamId, double>& result) const {
    if (config.print_mc_config || config.print_debug) {
        statistic_manager_nuisances::print_listing("Final retained nuisances passed to MC/fit",
                                                   "[MC CONFIG]   retained ",
                                                   statistic_manager_nuisances::rows_of(result), parameter_proxy);
    }
    if (config.print_fit_summary || config.print_debug) {
        std::ostringstream out;
        out << "[FIT] Significant nuisances retained: " << result.size() << "\n" << std::setprecision(8);
        for (const auto& [id, value] : result) {
            out << "[FIT]   " << id.block() << ":" << id.id() << " = " << value << "\n";
        }
        std::cout << out.str();
    }
}

MarginalConfig StatisticManager::make_nuisance_marginal_config(const ParamId& id, MarginalType type) const {
    // The type is passed apart from the specification because an override may have changed it. The
    // specification still supplies its own settings, even when its marginal differs from the type
    // requested.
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
    statistic_manager_nuisances::warn_of_unused_marginal_overrides(config.advanced.override_nuisance_marginals,
                                                                   cache.eta_specs_real);
    // The marginals carry no id of their own: position alone ties them to a nuisance, so they must
    // be pushed in the map order of cache.eta_specs_real without skipping any.
    for (const auto& [id, value] : cache.eta_specs_real) {
        const MarginalType type = resolve_nuisance_marginal_type(id);
        const MarginalConfig marginal_config = make_nuisance_marginal_config(id, type);
        const auto* flat = std::get_if<FlatMarginalCfg>(&marginal_config);
        // The insertion comes last in the condition, so an id is recorded only when its range
        // really misses the value, and is then reported once until the specifications are
        // reloaded. The negated test also catches a NaN value. A range of 1 to 2 with central
        // value 2.5 triggers it.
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
                        // The last branch takes every remaining configuration type and needs
                        // values and weights in it. An alternative without these members fails to
                        // compile here until it gets a branch of its own.
                        params << "values=" << cfg.values.size() << ", weights=" << cfg.weights.size();
                    }
                },
                marginal_config);
            out << "[MC CONFIG]   retained " << id.block() << ":" << id.id() << " | value=" << format_g(value, 8)
                << " | sigma=" << format_g(param_sigma(parameter_proxy, id), 8)
                << " | marginal=" << statistic_manager_nuisances::marginal_name(type) << " (" << params.str() << ")\n";
        }
        marginals.push_back(MarginalFactory::create(type, marginal_config, config.MC_seed));
    }
    if (print) {
        std::cout << out.str();
    }
    return marginals;
}

void StatisticManager::warn_of_corrected_correlations(const RealMatrix& R, const RealMatrix& P) {
    if (R.rows() == 0) {
        return;
    }
    // The copula samples the nearest positive semi-definite matrix; a change
    // beyond rounding means the declared correlations cannot hold together.
    constexpr double kNoticeable = 1e-6;
    // The matrix rows are built from the same cache.SigmaEta, so row i belongs to ids[i]. Pairwise
    // correlations of 0.9, 0.9 and -0.9 among three nuisances are an example that cannot hold
    // together: the determinant is 1 - 1.458 - 2.43, which is negative.
    const std::vector<ParamId> ids = unzip(cache.SigmaEta).keys;
    double largest = 0.0;
    std::size_t at_i = 0, at_j = 0;
    // An ordered set lists each affected nuisance once, in matrix order, although a changed pair
    // appears twice in a symmetric matrix.
    std::set<std::size_t> moved;
    for (std::size_t i = 0; i < R.rows(); ++i) {
        for (std::size_t j = 0; j < R.cols(); ++j) {
            const double change = std::fabs(P.unchecked_at(i, j) - R.unchecked_at(i, j));
            if (change > kNoticeable) {
                moved.insert(i);
                moved.insert(j);
            }
            // Being strict, the comparison keeps the first of equal changes, so for symmetric
            // matrices the pair is named by its entry above the diagonal.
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
    // Rebuilding the distribution with unchanged correlations gives the same text and stays
    // silent. Only the latest text is remembered, so an earlier warning that comes back after a
    // different one is logged again.
    if (warning != last_correlation_warning) {
        TOLVARIN_LOG(WARN, "", warning);
        last_correlation_warning = warning;
    }
}

std::unique_ptr<JointDistribution> StatisticManager::build_nuisance_distribution() {
    if (config.print_mc_config || config.print_debug) {
        std::cout << "[MC CONFIG] Nuisance distribution: " << cache.eta_specs_real.size()
                  << " retained nuisance(s), copula="
                  << statistic_manager_nuisances::copula_name(config.advanced.nuisance_copula_type) << std::endl;
    }
    RealMatrix R = matrix_from_rows(unzip(cache.SigmaEta).values);
    // A copy is needed because R is moved into the copula's configuration, while the warning has
    // to quote the correlations as declared.
    const RealMatrix declared = R;
    // The copula corrects the matrix itself; the warning compares with its
    // correction rather than making a second one (an eigendecomposition and
    // matrix products of the nuisances' size). A copula that cannot be made
    // still warns first, as its correction would have.
    std::unique_ptr<ICopula> copula;
    try {
        if (config.advanced.nuisance_copula_type == CopulaType::STUDENT_T) {
            // nu follows the number of retained nuisances, so a selection that keeps more or fewer
            // of them also changes the Student-t copula.
            const int nu = static_cast<int>(cache.eta_specs_real.size());
            copula =
                CopulaFactory::create(CopulaType::STUDENT_T, StudentTCopulaConfig{std::move(R), nu}, config.MC_seed);
        } else {
            copula = CopulaFactory::create(config.advanced.nuisance_copula_type, GaussianCopulaConfig{std::move(R)},
                                           config.MC_seed);
        }
    } catch (...) {
        // No copula exists to supply its correction here, so the nearest matrix is computed
        // separately for the warning before the original exception continues to the caller.
        warn_of_corrected_correlations(declared, nearest_psd(declared, 1e-12));
        throw;
    }
    // This must precede the return, which moves the copula away. The joint distribution then owns
    // both the marginals and the copula.
    warn_of_corrected_correlations(declared, copula->corrected_correlation());
    return std::make_unique<JointDistribution>(build_nuisance_marginal_distributions(), std::move(copula));
}
