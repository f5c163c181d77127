#pragma once

#include "Common/KeptValues.h"
#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "BusinessLogic/domain/ObservableValue.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/QCDOrder.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/WilsonBasis.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Core/domain/CoefficientReadRecord.h"
#include "PhysicalModel/domain/WilsonBuildConfig.h"

#include <any>
#include <complex>
#include <map>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

class IObsWilsonProxy;

// Base of every decay. It holds the decay's Wilson-group request (groups,
// scales, QCD order capped at the decay's highest), the ports through which a
// decay reads coefficients and parameters, the q² bins asked of it, and the
// enable cycle: a decay is enabled before it computes, which builds or reuses
// its groups, takes a fresh coefficient reader and loads its parameters.
//
// A decay and its manager are used by one thread at a time.
class DecayParent {
public:
    using Bins = std::vector<std::pair<double, double>>;

    DecayParent(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                ObservablePortsConfig& ports);
    virtual ~DecayParent() = default;
    DecayParent(const DecayParent&) = delete;
    DecayParent& operator=(const DecayParent&) = delete;

    // Reads the decay's parameters and coefficients through its ports.
    virtual void load_params() = 0;
    virtual std::vector<ObservableValue> compute_observable(Observables observable) = 0;
    virtual std::vector<ObservableValue> compute_observable(SymbolId<ObservableTag> observable) = 0;
    // The value of a binned observable in the first bin of the list equal
    // to `bin` (a value without bin stands for (0, 0)); nothing when no
    // value has that bin. Computes every value and picks one, unless a
    // decay computes only the one asked for.
    virtual std::optional<ObservableValue> compute_observable_in_bin(SymbolId<ObservableTag> observable,
                                                                     std::pair<double, double> bin);
    virtual void set_config(std::any config) = 0;
    virtual std::any get_config() const;
    virtual void set_n_threads(std::size_t n);
    virtual std::size_t get_n_threads() const;
    virtual bool supports_thread_config() const;
    virtual bool is_observable_binned(SymbolId<ObservableTag> observable) const;
    virtual bool is_observable_binned(Observables observable) const;
    // Takes over what `origin`, the decay of the facade this decay's facade
    // was cloned from, keeps to save time (tables, grids, loop functions), so
    // that a worker's copy starts from the values its origin computed. Each
    // kept value still follows every input it was computed from; the next
    // load reads every input as ever. Nothing by default.
    virtual void adopt_kept_values(const DecayParent& origin) { (void)origin; }
    // Told before the enable that computes `observable`. A decay that takes
    // its lepton and B charge from each observable takes them here while it
    // has never loaded, so that its first load is the one the observable
    // reads, not a load of the default configuration that the observable's
    // own would replace at once (a whole grid fill of a B -> K* l l decay).
    // Nothing by default.
    virtual void configure_first_load(SymbolId<ObservableTag> observable) { (void)observable; }
    // Told before and after one pass over several observables of this decay
    // (evaluate_all), the enable before them included; the end also when the
    // pass fails. What the decay would write at each observable and replace
    // before the pass ends (a diagnostic table per lepton switch) it may
    // write once, at the end. Nothing by default.
    virtual void begin_observable_series() {}
    virtual void end_observable_series() {}
    // Whether a load was ever begun.
    bool has_loaded() const { return loaded_once; }

    // Enabled: reloads the parameters only. Otherwise builds or reuses the
    // groups, takes a new reader in the STANDARD basis, loads, and only then
    // counts as enabled. A decay that may keep its loads skips a load while
    // the values of its last one still hold (see keep_loads).
    void enable();
    // Loads, and remembers the load when it may be kept.
    void reload();

    // Lets the decay keep a load in place of the next one while no number
    // of any parameter database moved since it began (DatabaseChanges), the
    // thread reads the same runtime context, the decay reads through the same
    // coefficient reader at the same scales and order, and its configuration
    // and bins stand. A kept load is exactly the load it replaces, so only a
    // decay whose load reads nothing but the databases may keep it: the
    // built-in ones. A load that logged a message or called into a user's
    // callback is never kept, so that the user sees them as often as before.
    void keep_loads(bool keep);
    bool keeps_loads() const { return loads_may_be_kept; }
    // Whether the next enable of an enabled decay would skip its load.
    bool holds_kept_load() const;
    void disable();
    bool is_enabled() const { return enabled; }

    // Stores the order under the MARTY rule and the cap; a change disables an
    // enabled decay. Returns what was stored.
    QCDOrder set_order(QCDOrder order);
    QCDOrder check_max_order(QCDOrder order) const;

    void set_bins(Bins bins);
    void add_bin(std::pair<double, double> bin);
    // Drops every bin held (the list stays, empty).
    void forget_bins();
    std::optional<Bins> get_bins() const;

    void bind_wilson_builder(std::shared_ptr<IObsWilsonBuilder>& builder);

    const std::string& get_name() const { return name; }
    const WilsonBuildConfig& get_wilson_config() const { return wilson_config; }
    QCDOrder get_max_order() const { return max_order; }
    bool is_binned() const { return binned; }

protected:
    // What the decay read through, taken before it read: the count of
    // database changes, the thread's runtime context, the coefficient reader
    // and its scales and order. A value read while the stamp stands may be
    // kept in place of the next read.
    struct LoadStamp {
        std::uint64_t database_changes = 0;
        const void* runtime_context = nullptr;
        const IObsWilsonProxy* reader = nullptr;
        double matching_scale = 0.0;
        double hadronic_scale = 0.0;
        QCDOrder order = QCDOrder::LO;
        void add_bits(KeptKey& key) const {
            key.add_each(database_changes, reinterpret_cast<std::uintptr_t>(runtime_context),
                         reinterpret_cast<std::uintptr_t>(reader), matching_scale, hadronic_scale, order);
        }
    };
    LoadStamp stamp_now() const;
    WilsonBasis reader_basis() const;
    // The same with the count of only those changes that can reach a Wilson
    // coefficient (DatabaseChanges::coefficient_inputs): what the decay read
    // through its coefficient reader under this stamp stands while it does,
    // whatever hadronic input moved.
    LoadStamp coefficient_stamp_now() const;
    // Whether every block a read recorded is as it was then (the Wilson
    // proxy's view; out of line, where the proxy's class is complete).
    bool coefficient_reads_stand(const CoefficientReadRecord& blocks) const;

    // What a read of coefficients gave, in the reader's basis then, with the
    // blocks it read and what it was read through (the coefficient stamp but
    // for its count of changes, and the basis).
    template <class Value>
    struct CoefficientsRead {
        Value value;
        CoefficientReadRecord blocks;
        KeptKey::Bits reader;
        // The value alone: what a fresh read gives again.
        void add_bits(KeptKey& key) const {
            if constexpr (std::is_class_v<Value> && std::is_trivially_copyable_v<Value> &&
                          !std::is_base_of_v<std::complex<double>, Value>) {
                key.add_words(value);
            } else {
                key.add(value);
            }
        }
    };
    // A decay's kept read of coefficients: one, under the coefficient stamp
    // taken before it and the reader's basis. A count of changes is the key
    // of what the decay reads through its reader because keying the inputs of
    // every coefficient by their values would read them, which is the read
    // that keeping saves; the blocks a read found its numbers in tell, when
    // the count moved, whether the same read would find the same numbers.
    template <class Value>
    using KeptCoefficients = KeptValues<CoefficientsRead<Value>>;

    // The key of a read of coefficients now: what it is read through, and
    // the count of changes that can reach a coefficient last.
    // Made in `room` (emptied first), the room of a key made before: a key
    // is made at every read, and taking memory for it each time cost a tenth
    // of a kept read.
    KeptKey coefficient_read_key(KeptKey::Bits room) const;

    // What read() gives, or, for a decay that keeps its loads, the value it
    // gave under a coefficient stamp that still stands, or, when an input of
    // some coefficient moved since, while every block the read found its
    // numbers in is up to date with the numbers it had (the reader, context,
    // scales, order and basis being the same). read() may read nothing but
    // coefficients through the decay's reader. A read that logged a message
    // or called into a user's callback is not kept. In the shadow mode a
    // value found kept is read afresh beside it.
    template <class Value, class Read>
    Value read_coefficients_kept(std::optional<KeptCoefficients<Value>>& kept, Read read) {
        if (!keeps_loads()) {
            return read();
        }
        if (!kept) {
            kept.emplace(1, KeptEviction::OLDEST);
        }
        thread_local KeptKey::Bits room;
        KeptKey key = coefficient_read_key(std::move(room));
        const auto fresh = [&read] { return CoefficientsRead<Value>{read(), CoefficientReadRecord(), {}}; };
        constexpr std::string_view what = "the coefficients a decay read";
        if (const CoefficientsRead<Value>* found = kept->find(key.bits(), what, fresh)) {
            room = std::move(key).take();
            return found->value;
        }
        // What the read goes through: the key but for its count.
        KeptKey::Bits reader(key.bits().begin(), key.bits().end() - 1);
        const auto same_reader = [&reader](const KeptKey::Bits&, const CoefficientsRead<Value>& held) {
            return held.reader == reader;
        };
        if (const CoefficientsRead<Value>* held = kept->latest(same_reader);
            held != nullptr && coefficient_reads_stand(held->blocks)) {
            kept_shadow::check(what, key.bits(), *held, fresh);
            return kept->keep_latest_under(std::move(key).take(), same_reader)->value;
        }
        kept->clear();
        const ReadWatch watch;
        CoefficientsRead<Value> made{Value{}, CoefficientReadRecord(), std::move(reader)};
        {
            const CoefficientReadRecord::Recording recording(made.blocks);
            made.value = read();
        }
        if (!watch.quiet()) {
            return made.value;
        }
        return kept->keep(std::move(key).take(), std::move(made)).value;
    }

    // compute_observable(observable) with `only` set to `bin`, for a decay
    // whose bin loops then give the first bin equal to it alone: its value,
    // or nothing. `only` is reset afterwards, also when the computation fails.
    std::optional<ObservableValue> compute_in_only_bin(SymbolId<ObservableTag> observable,
                                                      std::pair<double, double> bin,
                                                      std::optional<std::pair<double, double>>& only);

    // What a kept load shows the user of the load it stands for: a load that
    // writes a line of its own to standard output writes it again here.
    virtual void repeat_kept_load_output() {}
    // The b -> s coefficients at the decay's order
    // (decay_inputs::b_to_s_coefficients), kept as read_coefficients_kept
    // keeps: the semileptonic b -> s decays read them at every load.
    std::map<WCoef, std::complex<double>> b_to_s_coefficients_kept();

    // Whether nothing was logged on this thread and no user callback was
    // called since it was made.
    class ReadWatch {
    public:
        ReadWatch();
        bool quiet() const;

    private:
        std::uint64_t messages;
        std::uint64_t callbacks;
    };

    // The load in hand no longer stands for the next one (a new
    // configuration, new bins).
    void forget_kept_load() { kept_load.reset(); }

public:

    // Highest QCD order the decay supports; the owner sets it after
    // construction.
    QCDOrder max_order = QCDOrder::LO;
    // A copy of the facade's port record, so that the decay outlives the
    // record it was made from.
    ObservablePortsConfig ports;
    std::shared_ptr<IObsWilsonBuilder> wilson_builder;
    std::shared_ptr<IObsWilsonProxy> wilson_proxy;
    std::shared_ptr<IObsCoreAPI<bool>> use_marty;
    std::shared_ptr<ObsParameterPort> sm_parameters;
    std::shared_ptr<IObsQCDProxy> qcd;
    std::shared_ptr<ObsWilsonFreezerPort> wilson_freezer;
    std::shared_ptr<ObsWilsonHelper> wilson_helper;
    // Groups the owner fills after construction; scales from the
    // constructor; order only through set_order.
    WilsonBuildConfig wilson_config;
    bool enabled = false;
    // Observables computed once per q² bin.
    bool binned = false;
    std::string name;
    // Bins in GeV², in the order given; once engaged never disengaged.
    std::optional<Bins> bins;

private:
    // Loads unless the load in hand may stand for this one.
    void load_or_keep();

    bool loads_may_be_kept = false;
    bool loaded_once = false;
    // The key of the last load (its stamp, taken before it read), when it may
    // be kept. The count of every database change is the key: what a load
    // reads is each decay's own, and a load kept stands for all of it. A
    // load fills the decay's members, so no fresh value stands beside it in
    // the shadow mode; the kept reads of coefficients and the decays' kept
    // values are checked there.
    std::optional<KeptKey> kept_load;
    // Made in `room` (emptied first), as coefficient_read_key is.
    static KeptKey load_key(KeptKey::Bits room, const LoadStamp& stamp) {
        room.clear();
        KeptKey key(std::move(room));
        key.reserve(6);
        key.add(stamp);
        return key;
    }
    // Whether the last load stands for one now.
    bool kept_load_stands() const;
    std::optional<KeptCoefficients<std::map<WCoef, std::complex<double>>>> kept_b_to_s;
};
