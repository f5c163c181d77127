#include "BusinessLogic/domain/ObsManager.h"

#include "BusinessLogic/domain/DecayParent.h"
#include "BusinessLogic/domain/Observable.h"
#include "Common/Logger.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/MixingMatrices.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/RunningInputCheck.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <utility>

ObsManager::ObsManager(ObservablePortsConfig ports_given, bool init_decays,
                       const std::vector<BuiltinDecayRow>& builtin)
    : ObsManager(ports_given,
                 Scales{read_scale(*ports_given.sm_parameter_proxy, "EW_SCALE"),
                        read_scale(*ports_given.sm_parameter_proxy, "B_SCALE")},
                 init_decays, builtin) {
    entries_seen = scales;
}

ObsManager::ObsManager(ObservablePortsConfig ports_given, Scales scales_given, bool init_decays,
                       const std::vector<BuiltinDecayRow>& builtin)
    : ports(std::move(ports_given)), scales(scales_given) {
    if (!init_decays) {
        return;
    }
    const double matching_scale = scales.matching;
    const double hadronic_scale = scales.hadronic;
    std::vector<std::pair<DecayId, std::shared_ptr<DecayParent>>> created;
    for (const BuiltinDecayRow& row : builtin) {
        if (row.make == nullptr) {
            continue;
        }
        DecayId id = DecayMapper::to_id(row.decay);
        std::shared_ptr<DecayParent> decay = row.make(id, matching_scale, hadronic_scale, ports);
        decay->wilson_config.groups.clear();
        for (WGroup group : row.groups) {
            decay->wilson_config.groups.insert(GroupMapper::to_id(group));
        }
        decay->max_order = row.max_order;
        decay->binned = row.binned;
        if (decay->supports_thread_config() != row.threads) {
            TOLVARIN_FAIL(std::logic_error, "LogicError", "Built-in decay", id.name,
                          "disagrees with its table row on thread support.");
        }
        created.emplace_back(std::move(id), std::move(decay));
    }
    for (auto& [id, decay] : created) {
        given_manager_scales.insert(id);
        decays.emplace(std::move(id), std::move(decay));
    }
}

namespace obs_manager_scales {

// Whether a scale entry holds the value its block derives from the reference
// mass and the scale-variation exponent: a value a build or a script wrote
// stays where it was put, only a derived one moves with the inputs.
bool holds_derived_value(ObsParameterPort& port, double entry, const ParamId& reference, const ParamId& exponent) {
    try {
        const double mass = port(reference, DataType::VALUE).real();
        const double p = port(exponent, DataType::VALUE).real();
        return entry == MixingMatrices::upward_scale_variation(mass, p);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace obs_manager_scales

ObsManager::ReadStamp ObsManager::stamp_now() {
    // The scale entries follow the W and b masses and the scale-variation
    // exponents, none of them a hadronic input: a scan of a decay constant or
    // a form factor leaves what was read of them standing.
    return ReadStamp{DatabaseChanges::coefficient_inputs(), ParameterServices::current_context()};
}

ObsManager::Scales ObsManager::scale_entries() {
    const ReadStamp now = stamp_now();
    if (scale_entries_read && scale_entries_read->first == now) {
        return scale_entries_read->second;
    }
    scale_entries_read.reset();
    if (now.runtime_context != nullptr) {
        // The scale entries are dependent blocks that the Standard-Model
        // parameters set up when they are made, and a runtime context makes
        // its own on first use: a facade made before the context was
        // installed may be the first to read there.
        Parameters::GetInstance(ParameterType::SM);
    }
    ObsParameterPort& port = *ports.sm_parameter_proxy;
    const Scales read{read_scale(port, "EW_SCALE"), read_scale(port, "B_SCALE")};
    scale_entries_read.emplace(now, read);
    return read;
}

void ObsManager::follow_scale_entries() {
    // Whether to follow depends on the databases alone: with none of their
    // numbers moved since the last pass, this one would change nothing.
    const ReadStamp stamp = stamp_now();
    if (followed_at == stamp) {
        return;
    }
    followed_at.reset();
    ObsParameterPort& port = *ports.sm_parameter_proxy;
    Scales now = scales;
    // Made once: a pass follows every change of a coefficient input.
    static const ParamId w_mass(ParameterType::SM, BlockName("MASS"), LhaID{24});
    static const ParamId b_pole_mass(ParameterType::SM, BlockName("QCD"), LhaID{5, 2});
    // The scale-variation exponents of the two scales.
    static const ParamId matching_exponent(ParameterType::WILSON, BlockName("SCALE_NUIS"), LhaID{1});
    static const ParamId hadronic_exponent(ParameterType::WILSON, BlockName("SCALE_NUIS"), LhaID{2});
    const Scales entries = scale_entries();
    // What the facade saw last; from here on, what it sees now.
    const std::optional<Scales> seen = entries_seen;
    if (entries_seen) {
        entries_seen = entries;
    }
    const double matching = entries.matching;
    if (matching != scales.matching &&
        ((seen && matching != seen->matching) ||
         obs_manager_scales::holds_derived_value(port, matching, w_mass, matching_exponent))) {
        now.matching = matching;
    }
    const double hadronic = entries.hadronic;
    if (hadronic != scales.hadronic &&
        ((seen && hadronic != seen->hadronic) ||
         obs_manager_scales::holds_derived_value(port, hadronic, b_pole_mass, hadronic_exponent))) {
        now.hadronic = hadronic;
    }
    if (now.matching == scales.matching && now.hadronic == scales.hadronic) {
        followed_at = stamp;
        return;
    }
    for (auto& [id, decay] : decays) {
        if (!decay || !given_manager_scales.contains(id)) {
            continue;
        }
        WilsonBuildConfig& config = decay->wilson_config;
        if (config.matching_scale == scales.matching) config.matching_scale = now.matching;
        if (config.hadronic_scale == scales.hadronic) config.hadronic_scale = now.hadronic;
    }
    scales = now;
    followed_at = stamp;
}

void ObsManager::note_scale_entries() {
    if (entries_seen) {
        entries_seen = scale_entries();
    }
}

namespace obs_manager_scales {

// Entry 1 of a scale block. The two read after every change of an input are
// made once: building a name from text each time was a noticeable share of a
// prediction after such a change.
const ParamId& scale_entry(const std::string& block, std::optional<ParamId>& other) {
    static const ParamId matching(ParameterType::WILSON, BlockName("EW_SCALE"), LhaID{1});
    static const ParamId hadronic(ParameterType::WILSON, BlockName("B_SCALE"), LhaID{1});
    if (block == "EW_SCALE") {
        return matching;
    }
    if (block == "B_SCALE") {
        return hadronic;
    }
    return other.emplace(ParameterType::WILSON, BlockName(block), LhaID{1});
}

}  // namespace obs_manager_scales

double ObsManager::read_scale(ObsParameterPort& port, const std::string& block) {
    std::optional<ParamId> other;
    const ParamId& entry = obs_manager_scales::scale_entry(block, other);
    const scalar_t value = port(entry, DataType::VALUE);
    if (value.real() == 0.0 && value.imag() == 0.0) {
        // The port reads a missing Wilson entry as zero: tell the two apart.
        bool held = false;
        try {
            held = port.get_parameter(entry) != nullptr;
        } catch (const std::exception&) {
            held = false;
        }
        if (!held) {
            TOLVARIN_FAIL(std::out_of_range, "KeyError", "Scale entry WILSON", block,
                          "1 is missing from the parameter database.");
        }
    }
    const double scale = static_cast<double>(value);
    if (!std::isfinite(scale)) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Scale entry WILSON", block, "1 is not finite:", scale);
    }
    if (scale <= 0.0) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Scale entry WILSON", block, "1 must be positive, got",
                      scale);
    }
    if (block == "B_SCALE") {
        // A scale the database derives (from the b mass and its variation)
        // is set nowhere else.
        RunningInputCheck::check_hadronic_scale(scale);
    }
    return scale;
}

void ObsManager::add_custom_decay(DecayId id, std::shared_ptr<DecayParent> decay) {
    decay->bind_wilson_builder(ports.wilson_builder);
    const auto found = decays.find(id);
    const std::shared_ptr<DecayParent> replaced = found == decays.end() ? nullptr : found->second;
    if (replaced && replaced != decay) {
        // The replaced decay is never enabled again: an observable left with
        // it would serve the old definition, or read a decay never enabled.
        std::size_t moved = 0;
        for (auto& [observable, record] : observables) {
            if (record && record->get_decay() == replaced) {
                record->repoint(decay);
                ++moved;
            }
        }
        if (moved > 0) {
            decay->set_order(replaced->get_wilson_config().order);
            const std::optional<DecayParent::Bins> bins = replaced->get_bins();
            if (bins && !decay->get_bins()) {
                decay->set_bins(*bins);
            }
            // A script run again redefines its decays on purpose; one defined
            // twice by mistake is told here.
            TOLVARIN_LOG(WARN, "", "Decay", id.name, "was registered again: its", moved,
                         "selected observables are computed by the new definition.");
        }
        replaced->disable();
        if (active_decay && *active_decay == id) {
            active_decay.reset();
        }
    }
    if (replaced != decay) {
        given_manager_scales.erase(id);
    }
    decays.insert_or_assign(std::move(id), std::move(decay));
}

void ObsManager::reload_params() {
    for (auto& [id, decay] : decays) {
        if (decay && decay->enabled) {
            decay->reload();
        }
    }
}

DecayParent& ObsManager::registered_decay(Decays decay) {
    const auto found = decays.find(DecayMapper::to_id(decay));
    if (found == decays.end() || !found->second) {
        throw std::out_of_range("unordered_map::at");
    }
    return *found->second;
}

void ObsManager::set_decay_threads(Decays decay, unsigned long n) { registered_decay(decay).set_n_threads(n); }
void ObsManager::set_bkstarll_threads(unsigned long n) { set_decay_threads(Decays::B__Kstar_l_l, n); }
void ObsManager::set_bkll_threads(unsigned long n) { set_decay_threads(Decays::B__K_l_l, n); }
void ObsManager::set_bsphi_threads(unsigned long n) { set_decay_threads(Decays::Bs__phi_l_l, n); }
void ObsManager::set_lblll_threads(unsigned long n) { set_decay_threads(Decays::Lambda_b__Lambda_l_l, n); }

void ObsManager::set_all_decay_threads(unsigned long n) {
    for (auto& [id, decay] : decays) {
        if (decay && decay->supports_thread_config()) {
            decay->set_n_threads(n);
        }
    }
}

ObsManager::ThreadSnapshot ObsManager::snapshot_decay_threads() const {
    ThreadSnapshot snapshot;
    for (const auto& [id, decay] : decays) {
        if (decay && decay->supports_thread_config()) {
            snapshot.emplace(id, decay->get_n_threads());
        }
    }
    return snapshot;
}

void ObsManager::restore_decay_threads(const ThreadSnapshot& snapshot) {
    for (const auto& [id, n] : snapshot) {
        const auto found = decays.find(id);
        if (found == decays.end() || !found->second || !found->second->supports_thread_config()) {
            continue;
        }
        found->second->set_n_threads(n);
    }
}

void ObsManager::set_decay_config(Decays decay, std::any config) { registered_decay(decay).set_config(config); }

ObsManager::ConfigSnapshot ObsManager::snapshot_decay_configs() const {
    ConfigSnapshot snapshot;
    for (const auto& [id, decay] : decays) {
        if (!decay) {
            continue;
        }
        std::any config = decay->get_config();
        if (config.has_value()) {
            snapshot.emplace(id, std::move(config));
        }
    }
    return snapshot;
}

void ObsManager::adopt_kept_values(const ObsManager& origin) {
    for (const auto& [id, decay] : decays) {
        const auto found = origin.decays.find(id);
        if (decay && found != origin.decays.end() && found->second && found->second != decay) {
            decay->adopt_kept_values(*found->second);
        }
    }
}

void ObsManager::restore_decay_configs(const ConfigSnapshot& snapshot) {
    for (const auto& [id, config] : snapshot) {
        const auto found = decays.find(id);
        if (found == decays.end() || !found->second || !config.has_value()) {
            continue;
        }
        found->second->set_config(config);
    }
}
