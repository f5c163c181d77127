#pragma once

#include "BusinessLogic/domain/BuiltinDecayTable.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "BusinessLogic/domain/ObservableSelectionEntry.h"
#include "BusinessLogic/domain/ObservableValue.h"
#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/Decays.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/ParamId.h"

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class DecayParent;
class Observable;

// The registry behind one observable facade: every decay by identifier, the
// selected observables, the facade's ports and the one active decay. Copies
// are shallow: they share the decays, the observables and the ports.
//
// Used by one thread at a time; a Monte Carlo worker has a manager of its own.
class ObsManager {
public:
    using ObservableId = SymbolId<ObservableTag>;
    using DecayId = SymbolId<DecayTag>;
    using ThreadSnapshot = std::unordered_map<DecayId, unsigned long>;
    using ConfigSnapshot = std::unordered_map<DecayId, std::any>;

    // The matching and hadronic scales of the built-in decays, in GeV.
    struct Scales {
        double matching;
        double hadronic;
    };

    // Reads the matching and hadronic scales (WILSON EW_SCALE 1, B_SCALE 1)
    // strictly and, when asked, registers the decays of `builtin` whose
    // constructor slot is filled.
    ObsManager(ObservablePortsConfig ports, bool init_decays,
               const std::vector<BuiltinDecayRow>& builtin = builtin_decay_table());
    // The same at the given scales, reading none.
    ObsManager(ObservablePortsConfig ports, Scales scales, bool init_decays,
               const std::vector<BuiltinDecayRow>& builtin = builtin_decay_table());

    // A scale read through the SM parameter port: missing, not finite or not
    // positive fails naming the entry.
    static double read_scale(ObsParameterPort& port, const std::string& block);

    // The scales the built-in decays were given.
    const Scales& get_scales() const { return scales; }
    // The scale entries (WILSON EW_SCALE 1, B_SCALE 1) as read_scale reads
    // them now; read again only after a number of the databases moved or on
    // another runtime context, otherwise the numbers of the last read.
    Scales scale_entries();
    // Gives the built-in decays still at the scales read before the scale
    // entries as they are now, where an entry moved with the inputs it is
    // derived from, or where something other than this facade wrote it since
    // the facade last saw it (a script moving a scale, a Wilson build of its
    // own): the decays then compute what a facade made after the change
    // computes. The hadronic scale is computed from the bottom pole mass, so
    // alpha_s(M_Z) moves it: a decay kept at the old number would write it
    // back at its next build. An entry the facade's own builds wrote (see
    // note_scale_entries) is not followed, a manager given its scales follows
    // derived values only, and a decay registered in place of a built-in one
    // keeps its scales.
    void follow_scale_entries();
    // The scale entries as they are now were written by the facade itself
    // (its own Wilson groups installed at their scales): not to be followed.
    void note_scale_entries();

    // --- decays
    // Registers the decay under `id`. Observables selected with the decay it
    // replaces are computed by the new one from then on, at their order and
    // bins; the replaced decay is no longer used.
    void add_custom_decay(DecayId id, std::shared_ptr<DecayParent> decay);
    void reload_params();

    // --- threads and configurations
    void set_decay_threads(Decays decay, unsigned long n);
    void set_bkstarll_threads(unsigned long n);
    void set_bkll_threads(unsigned long n);
    void set_bsphi_threads(unsigned long n);
    void set_lblll_threads(unsigned long n);
    void set_all_decay_threads(unsigned long n);
    ThreadSnapshot snapshot_decay_threads() const;
    void restore_decay_threads(const ThreadSnapshot& snapshot);
    void set_decay_config(Decays decay, std::any config);
    ConfigSnapshot snapshot_decay_configs() const;
    void restore_decay_configs(const ConfigSnapshot& snapshot);
    // Each decay takes over what the decay of `origin` under its id keeps
    // (DecayParent::adopt_kept_values). Reads `origin` only.
    void adopt_kept_values(const ObsManager& origin);

    // --- selection
    // An observable is computed at LO, NLO or NNLO: NONE fails (ValueError)
    // naming the observable, before anything is selected.
    static void check_selection_order(const ObservableId& id, QCDOrder order);
    void add_obs(const BinnedObservableId& binned, QCDOrder order, bool add_dependencies);
    void add_obs(ObservableId id, QCDOrder order, bool add_dependencies);
    void add_obs(Observables observable, QCDOrder order, bool add_dependencies);
    void remove_obs(ObservableId id);
    void remove_obs(Observables observable);
    ObservableId ensure_present(ObservableId id, bool strict);
    ObservableId ensure_present(Observables observable, bool strict);
    void select_decay(ObservableId id);
    bool is_observable_binned(ObservableId id) const;
    bool is_observable_binned(Observables observable) const;
    bool is_decay_binned(DecayId decay) const;
    bool is_decay_binned(Decays decay) const;
    std::vector<BinnedObservableId> get_current_obss();
    std::vector<ObservableSelectionEntry> snapshot_observable_selection() const;

    // --- evaluation and dependences
    void enable_obs();
    std::vector<ObservableValue> evaluate(ObservableId id);
    std::vector<ObservableValue> evaluate(Observables observable);
    // The value of exactly that bin; std::out_of_range when the decay gives
    // none for it.
    ObservableValue evaluate(const BinnedObservableId& binned);
    // Every selected observable, from a copy of the selection taken first:
    // each decay is enabled again right before its observables are computed,
    // so that it reads its Wilson groups at its own scales and order whatever
    // decays were enabled beside it. Afterwards every decay of the selection
    // is enabled and none is active.
    std::map<ObservableId, std::vector<ObservableValue>> evaluate_all();
    std::shared_ptr<Observable> get_obs(ObservableId id);
    std::shared_ptr<Observable> get_obs(Observables observable);
    void add_obs_dep(ObservableId id, ParamId parameter);
    void add_obs_dep(Observables observable, ParamId parameter);
    void add_obs_deps(ObservableId id, std::unordered_set<ParamId> parameters);
    void add_obs_deps(Observables observable, std::unordered_set<ParamId> parameters);
    void add_all_obs_deps(ObservableId id);
    void add_all_obs_deps(Observables observable);
    std::unordered_set<ParamId> get_all_ops_deps(ObservableId id);

    std::unordered_map<DecayId, std::shared_ptr<DecayParent>> decays;
    std::map<ObservableId, std::shared_ptr<Observable>> observables;
    ObservablePortsConfig ports;
    std::optional<DecayId> active_decay;

private:
    DecayParent& registered_decay(Decays decay);
    // The registered decays of the selected observables, each once, in the
    // order of their first observable. Fails, enabling nothing, for an
    // observable without decay or a decay not registered.
    std::vector<std::shared_ptr<DecayParent>> selected_decays();
    // The decay `id` belongs to, through its record when selected: workers
    // computing their own copies then do not meet on the process-wide
    // mapping's lock. Throws std::runtime_error when unmapped.
    DecayId decay_of(const ObservableId& id) const;

    Scales scales;
    // What the thread read through, taken before the reads: the count of
    // database changes that can reach a coefficient (and so the scale
    // entries) and the runtime context.
    struct ReadStamp {
        std::uint64_t database_changes = 0;
        const void* runtime_context = nullptr;
        friend bool operator==(const ReadStamp&, const ReadStamp&) = default;
    };
    static ReadStamp stamp_now();
    // The last scale_entries read and the last follow_scale_entries.
    std::optional<std::pair<ReadStamp, Scales>> scale_entries_read;
    std::optional<ReadStamp> followed_at;
    // The scale entries as the facade last saw them, left by its own
    // operations: read by the constructor that reads the scales, empty for a
    // manager given its scales.
    std::optional<Scales> entries_seen;
    // The built-in decays registered by the constructor and not replaced
    // since: those given `scales`.
    std::unordered_set<DecayId> given_manager_scales;
};
