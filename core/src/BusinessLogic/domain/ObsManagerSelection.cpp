/*
 * Keeps the selected observables in step with the decays they belong to. Selecting one passes the
 * QCD order, and for a binned one its bin, to its decay; removing the last observable of a decay
 * drops the decay's bins and, if that decay is the active one, disables it. The records live in
 * `observables` while bins and order live in the decay, so the two listings at the end join both.
 * `active_decay` names the decay that select_decay enabled last; when it is empty, the next
 * selection searches the registered decays for enabled ones. A decay must be registered before its
 * observables are selected.
 */
#include "BusinessLogic/domain/DecayParent.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "BusinessLogic/domain/Observable.h"
#include "Common/Logger.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/ObservableMapper.h"

#include <cmath>
#include <stdexcept>

namespace obs_manager_selection {

// The registered decay of an observable, or null.
std::shared_ptr<DecayParent> find_decay(const ObsManager& manager, const SymbolId<DecayTag>& decay) {
    // Null stands both for an absent key and for an entry registered with a null pointer, so
    // callers need a single test.
    const auto found = manager.decays.find(decay);
    return found == manager.decays.end() ? nullptr : found->second;
}

// Being [[noreturn]], it lets callers use the decay right after their null test without a return
// of their own.
[[noreturn]] void fail_unregistered_parent(const SymbolId<ObservableTag>& id, const SymbolId<DecayTag>& decay) {
    TOLVARIN_FAIL(std::out_of_range, "KeyError", "Observable", id.name, "is attached to decay", decay.name,
                  "but this decay is not registered in ObsManager.");
}

}  // namespace obs_manager_selection

// Called before the decay is looked up or changed, so a refused order leaves the selection and the
// decay as they were.
void ObsManager::check_selection_order(const ObservableId& id, QCDOrder order) {
    if (order == QCDOrder::NONE) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Observable", id.name,
                      "cannot be selected at the QCD order NONE: choose LO, NLO or NNLO.");
    }
}

// The checks come before set_order, so a call refused by them changes nothing. Selecting an
// observable again keeps its record but passes the new order to the decay.
void ObsManager::add_obs(ObservableId id, QCDOrder order, bool add_dependencies) {
    TOLVARIN_LOG(VERBOSE, "", "Adding observable", id.name, "to manager");
    check_selection_order(id, order);
    const DecayId parent = DecayMapper::get_decay_id_or_throw(id);
    std::shared_ptr<DecayParent> decay = obs_manager_selection::find_decay(*this, parent);
    if (!decay) {
        obs_manager_selection::fail_unregistered_parent(id, parent);
    }
    if (decay->is_observable_binned(id)) {
        TOLVARIN_FAIL(std::invalid_argument, "APIError", "Observable", id.name, "requires q² bins in decay",
                      parent.name,
                      ". Use add_observable(BinnedObservableId, ...) or add_observables(decay, ..., bin).");
    }
    decay->set_order(order);
    // An existing record is kept: get_obs hands out shared pointers to it, and a replacement would
    // part their holders from the object that evaluate uses.
    if (!observables.contains(id)) {
        observables.emplace(id, std::make_shared<Observable>(id, decay, ports.sm_parameter_proxy));
    }
    // Has to follow the emplace, because add_all_obs_deps requires the observable to be present
    // before it adds anything.
    if (add_dependencies) {
        add_all_obs_deps(id);
    }
}

void ObsManager::add_obs(Observables observable, QCDOrder order, bool add_dependencies) {
    add_obs(ObservableMapper::to_id(observable), order, add_dependencies);
}

// One record serves every bin of an observable. Selecting [1, 6] and then [15, 19] creates the
// Observable once and calls add_bin twice, on the decay rather than on the record.
void ObsManager::add_obs(const BinnedObservableId& binned, QCDOrder order, bool add_dependencies) {
    const ObservableId& id = binned.id;
    TOLVARIN_LOG(VERBOSE, "", "Adding binned observable", id.name, "with bin [", binned.q2_min, ",", binned.q2_max,
                 "]");
    check_selection_order(id, order);
    // A bin edge that is not a number, or infinite, has no average to
    // compute: refused here, before anything is selected, rather than at the
    // evaluation with a message that no longer says why.
    if (!std::isfinite(binned.q2_min) || !std::isfinite(binned.q2_max)) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Observable", id.name, "cannot be selected in the bin [",
                      binned.q2_min, ",", binned.q2_max, "]: its edges must be finite numbers (GeV²).");
    }
    const DecayId parent = DecayMapper::get_decay_id_or_throw(id);
    std::shared_ptr<DecayParent> decay = obs_manager_selection::find_decay(*this, parent);
    if (!decay) {
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Decay", parent.name, "not present in ObsManager for observable",
                      id.name);
    }
    if (!decay->is_observable_binned(id)) {
        TOLVARIN_FAIL(std::invalid_argument, "APIError", "Observable", id.name, "does not require q² bins in decay",
                      parent.name, ". Use add_observable(ObservableId, ...) or add_observables(decay, ...).");
    }
    decay->set_order(order);
    if (!observables.contains(id)) {
        observables.emplace(id, std::make_shared<Observable>(id, decay, ports.sm_parameter_proxy));
        // Only the call that creates the record adds dependences; a further bin leaves the set as
        // it is, whatever `add_dependencies` says.
        if (add_dependencies) {
            add_all_obs_deps(id);
        }
    }
    decay->add_bin({binned.q2_min, binned.q2_max});
    TOLVARIN_LOG(VERBOSE, "", "Successfully added bin [", binned.q2_min, ",", binned.q2_max, "] for observable",
                 id.name, "in decay", parent.name);
}

// An absent observable gives a warning, not an error, and `removed` then stays false.
void ObsManager::remove_obs(ObservableId id) {
    ensure_present(id, false);
    const std::optional<DecayId> parent = DecayMapper::get_decay_id(id);
    // Erased before the loop below, which would otherwise meet this observable itself and take the
    // decay for one still in use.
    const bool removed = observables.erase(id) > 0;
    if (!parent) {
        return;
    }
    // One remaining observable of the same decay is enough to keep its bins and its enabled state.
    for (const auto& [selected, record] : observables) {
        const std::optional<DecayId> other = DecayMapper::get_decay_id(selected);
        if (other && *other == *parent) {
            return;
        }
    }
    std::shared_ptr<DecayParent> decay = obs_manager_selection::find_decay(*this, *parent);
    // The decay's last observable is gone, and with it every bin it was
    // asked for: kept, they would be computed again for the next observable
    // selected with bins of its own.
    if (decay && removed) {
        decay->forget_bins();
    }
    // Only the decay recorded as active is disabled here. After enable_obs or evaluate_all nothing
    // is recorded, and the next select_decay finds the enabled decays by its own search.
    if (!active_decay || !(*active_decay == *parent)) {
        return;
    }
    if (decay) {
        decay->disable();
    }
    active_decay.reset();
}

void ObsManager::remove_obs(Observables observable) { remove_obs(ObservableMapper::to_id(observable)); }

// Never inserts: `strict` only chooses between throwing and logging a warning, and the id comes
// back unchanged either way.
ObsManager::ObservableId ObsManager::ensure_present(ObservableId id, bool strict) {
    if (observables.contains(id)) {
        return id;
    }
    if (strict) {
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Observable manager doesn't contain observable", id.name);
    }
    TOLVARIN_LOG(WARN, "", "Observable manager doesn't contain observable", id.name);
    return id;
}

ObsManager::ObservableId ObsManager::ensure_present(Observables observable, bool strict) {
    return ensure_present(ObservableMapper::to_id(observable), strict);
}

// The link held by the record wins over the mapper, which is asked only when the observable has no
// record or its record has no linked decay. That is why the binned queries also work for
// observables not selected yet.
ObsManager::DecayId ObsManager::decay_of(const ObservableId& id) const {
    const auto found = observables.find(id);
    if (found != observables.end() && found->second) {
        if (const std::optional<DecayId>& parent = found->second->linked_decay()) {
            return *parent;
        }
    }
    return DecayMapper::get_decay_id_or_throw(id);
}

void ObsManager::select_decay(ObservableId id) {
    const DecayId parent = decay_of(id);
    std::shared_ptr<DecayParent> decay = obs_manager_selection::find_decay(*this, parent);
    if (!decay) {
        obs_manager_selection::fail_unregistered_parent(id, parent);
    }
    // With a known active decay only that one needs disabling. Selecting the same decay again
    // disables nothing but still enables it, since its groups may have been frozen or rebuilt for
    // another decay in the meantime.
    if (active_decay) {
        if (!(*active_decay == parent)) {
            if (std::shared_ptr<DecayParent> previous = obs_manager_selection::find_decay(*this, *active_decay)) {
                previous->disable();
            }
        }
    } else {
        // No active decay is recorded, as after enable_obs, which may leave several enabled: every
        // other enabled decay is disabled.
        for (auto& [other_id, other] : decays) {
            if (other && other->enabled && !(other_id == parent)) {
                other->disable();
            }
        }
    }
    // Set before enable, so that the first load is made for this observable.
    decay->configure_first_load(id);
    decay->enable();
    active_decay = parent;
}

bool ObsManager::is_observable_binned(ObservableId id) const {
    const DecayId parent = decay_of(id);
    std::shared_ptr<DecayParent> decay = obs_manager_selection::find_decay(*this, parent);
    if (!decay) {
        obs_manager_selection::fail_unregistered_parent(id, parent);
    }
    return decay->is_observable_binned(id);
}

bool ObsManager::is_observable_binned(Observables observable) const {
    return is_observable_binned(ObservableMapper::to_id(observable));
}

bool ObsManager::is_decay_binned(DecayId decay_id) const {
    std::shared_ptr<DecayParent> decay = obs_manager_selection::find_decay(*this, decay_id);
    if (!decay) {
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Decay", decay_id.name, "is not registered in ObsManager.");
    }
    return decay->binned;
}

bool ObsManager::is_decay_binned(Decays decay) const { return is_decay_binned(DecayMapper::to_id(decay)); }

// Bins belong to the decay, so each binned observable of a decay is listed with all of its bins:
// two observables and the bins [1, 6] and [15, 19] give four entries.
std::vector<BinnedObservableId> ObsManager::get_current_obss() {
    std::vector<BinnedObservableId> current;
    for (const auto& [id, record] : observables) {
        const DecayId parent = DecayMapper::get_decay_id(id).value();
        const auto found = decays.find(parent);
        if (found == decays.end()) {
            throw std::out_of_range("unordered_map::at");
        }
        const std::optional<DecayParent::Bins> bins = found->second->get_bins();
        if (found->second->is_observable_binned(id) && bins) {
            for (const auto& [low, high] : *bins) {
                current.push_back(BinnedObservableId{id, low, high});
            }
        } else {
            // The edges 0, 0 mark an entry without a bin.
            current.push_back(BinnedObservableId{id, 0.0, 0.0});
        }
    }
    return current;
}

std::vector<ObservableSelectionEntry> ObsManager::snapshot_observable_selection() const {
    std::vector<ObservableSelectionEntry> snapshot;
    for (const auto& [id, record] : observables) {
        const DecayId parent = DecayMapper::get_decay_id_or_throw(id);
        std::shared_ptr<DecayParent> decay = obs_manager_selection::find_decay(*this, parent);
        if (!decay) {
            TOLVARIN_FAIL(std::out_of_range, "KeyError", "Decay", parent.name,
                          "not present while snapshotting observable", id.name);
        }
        const bool binned = decay->is_observable_binned(id);
        // Order and bins are read from the decay, so observables of one decay share them in the
        // snapshot; the dependences come from each record.
        const QCDOrder order = decay->wilson_config.order;
        const std::unordered_set<ParamId> dependences = record ? record->get_dependences()
                                                               : std::unordered_set<ParamId>{};
        const std::optional<DecayParent::Bins> bins = decay->get_bins();
        if (binned && bins && !bins->empty()) {
            for (const auto& bin : *bins) {
                snapshot.push_back(ObservableSelectionEntry{id, bin, order, dependences, true});
            }
        } else {
            // Covers two cases that the last field tells apart: an unbinned observable (false) and
            // a binned one whose decay holds no bins yet (true).
            snapshot.push_back(ObservableSelectionEntry{id, {0.0, 0.0}, order, dependences, binned});
        }
    }
    return snapshot;
}
