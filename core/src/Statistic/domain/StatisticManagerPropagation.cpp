#include "Statistic/domain/StatisticManager.h"

#include "Common/Logger.h"
#include "Common/AtomicFileWriter.h"
#include "Common/StringUtils.h"
#include "Core/domain/Parameter.h"
#include "Statistic/domain/CentralStateWithTables.h"
#include "Statistic/domain/KeyedMapZip.h"
#include "Statistic/domain/MCEngine/MonteCarloEngine.h"
#include "Statistic/domain/RvgNuisanceSampler.h"
#include "Statistic/domain/StatisticConfigCheck.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <map>

// The cache update and the propagation of the nuisances' uncertainties into
// the predictions by Monte Carlo.

namespace statistic_manager_propagation {

const char* marginal_enum_name(MarginalType type) {
    switch (type) {
        case MarginalType::GAUSSIAN: return "GAUSSIAN";
        case MarginalType::HALF_GAUSSIAN: return "HALF_GAUSSIAN";
        case MarginalType::FLAT: return "FLAT";
        case MarginalType::LIKELIHOOD: return "LIKELIHOOD";
    }
    return "UNKNOWN";
}

}  // namespace statistic_manager_propagation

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
        if (text_contains(it->first.block().to_string(), "__BSM")) {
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
        // Each width read once: a read resolves the marginal and the
        // database's entry, and the matrix has the nuisances' square of
        // entries.
        std::map<ParamId, double> widths;
        for (const auto& [i, row] : cache.SigmaEta) {
            widths.emplace(i, sampled_width(i));
        }
        const auto width = [&](const ParamId& id) {
            const auto found = widths.find(id);
            return found != widths.end() ? found->second : sampled_width(id);
        };
        for (const auto& [i, row] : cache.SigmaEta) {
            const double sigma_i = widths.at(i);
            bool first = true;
            for (const auto& [j, rho] : row) {
                out << (first ? "" : ",") << sigma_i * rho * width(j);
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

MCConfig StatisticManager::mc_config(bool use_chi2_ridges) const {
    MCConfig mc = make_mc_config(config, use_chi2_ridges);
    mc.describe_draw = [this](const std::map<ParamId, double>& draw, std::size_t rejected, const std::string& failure) {
        return describe_rejected_draw(draw, rejected, failure);
    };
    return mc;
}

namespace statistic_manager_propagation {

// Whether `text` names the entry as "BLOCK code" or "BLOCK:code", the code
// not followed by another digit.
bool names_entry(const std::string& text, const ParamId& id) {
    const std::string block = id.block().to_string();
    const std::string code = id.id().to_string();
    for (const std::string& form : {block + " " + code, block + ":" + code}) {
        for (std::size_t at = text.find(form); at != std::string::npos; at = text.find(form, at + 1)) {
            const std::size_t end = at + form.size();
            if (end == text.size() || !std::isdigit(static_cast<unsigned char>(text[end]))) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace statistic_manager_propagation

// The model refuses an input the draw made (a mass above another, a
// negative width): the value is the draw's, but the input at fault is the
// uncertainty it was drawn with, which a message naming the value alone
// hides. The entries the failure names come first; without one, those whose
// uncertainty reaches their central value (not 0), else the one drawn
// furthest from its centre.
std::string StatisticManager::describe_rejected_draw(const std::map<ParamId, double>& draw, std::size_t rejected,
                                                     const std::string& failure) const {
    struct Drawn {
        ParamId id;
        double value;
        double centre;
        double width;
        bool wide() const { return centre != 0.0 && width >= std::fabs(centre); }
        double pull() const { return width > 0.0 ? std::fabs(value - centre) / width : 0.0; }
    };
    std::vector<Drawn> named;
    std::vector<Drawn> wide;
    std::optional<Drawn> furthest;
    for (const auto& [id, value] : draw) {
        const auto central = cache.eta_specs_real.find(id);
        if (central == cache.eta_specs_real.end()) {
            continue;
        }
        const Drawn drawn{id, value, central->second, sampled_width(id)};
        if (statistic_manager_propagation::names_entry(failure, id)) {
            named.push_back(drawn);
        } else if (drawn.wide()) {
            wide.push_back(drawn);
        }
        if (!furthest || drawn.pull() > furthest->pull()) {
            furthest = drawn;
        }
    }
    std::vector<Drawn> shown_entries = !named.empty() ? named : !wide.empty() ? wide : std::vector<Drawn>();
    if (shown_entries.empty() && furthest) {
        shown_entries.push_back(*furthest);
    }
    const auto shown = [&](const Drawn& d) {
        std::string text = param_name(d.id) + " = " + shortest_real(d.value) + ", drawn around its central value " +
                           shortest_real(d.centre) + " with the width " + shortest_real(d.width);
        try {
            const auto [stat, syst] = parameter_proxy->get_param(d.id)->get_std();
            const std::string origin = parameter_proxy->error_origin(d.id);
            text += " (stat_error " + shortest_real(std::fabs(real(stat))) + ", syst_error " +
                    shortest_real(std::fabs(real(syst))) + (origin.empty() ? "" : "; given in " + origin) + ")";
        } catch (const std::exception&) {
        }
        if (d.wide()) {
            return text + ", an uncertainty at least as large as the central value: the input at fault is that "
                          "uncertainty";
        }
        return text + ", " + format_g(d.pull(), 3) + " widths from its centre";
    };
    std::ostringstream out;
    out << "from a Monte-Carlo draw, the last of " << rejected << " rejected: ";
    if (shown_entries.empty()) {
        out << "the draw moved no nuisance the run holds a central value for";
        return out.str();
    }
    out << "the draw set ";
    for (std::size_t i = 0; i < shown_entries.size() && i < 3; ++i) {
        out << (i == 0 ? "" : "; ") << shown(shown_entries[i]);
    }
    return out.str();
}

MCResult StatisticManager::propagate_uncertainties(bool with_covariance) {
    check_mc_draws(config);
    if (config.progress_monitor) {
        config.progress_monitor->reset("preparing", "Preparing Monte-Carlo uncertainty propagation");
    }
    // The draws move the model (their edits of the database are undone by
    // the engine); the diagnostic tables come from its centre.
    CentralStateWithTables restore;
    update_cache({});
    restore.restore_at(model, cache.p_specs, cache.eta_specs_real, kCentralStateRestoreWarning, false);
    RvgNuisanceSampler sampler(unzip(cache.eta_specs_real).keys, build_nuisance_distribution());
    const MCConfig mc = mc_config(false);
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
                << spec.max_val() << "), marginal=" << statistic_manager_propagation::marginal_enum_name(spec.marginal)
                << "}\n";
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
