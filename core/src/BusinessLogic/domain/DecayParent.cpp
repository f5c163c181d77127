/*
 * Runs the cycle by which a decay gets its Wilson groups, its coefficient reader and its
 * parameters, and decides when an earlier load may stand in for a new one. enable() builds the
 * groups where needed and then either keeps the last load or calls reload(), which runs the
 * derived class's load_params(). A load is remembered by a key stamped before it reads, and
 * compared with a key made now. Bins are not part of that key, so the methods that change them
 * drop it by hand.
 */
#include "BusinessLogic/domain/DecayParent.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/ParameterServices.h"


DecayParent::DecayParent(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                         ObservablePortsConfig& ports)
    : ports(ports),
      use_marty(ports.use_marty),
      sm_parameters(ports.sm_parameter_proxy),
      qcd(ports.qcd_proxy),
      wilson_freezer(ports.wilson_freezer),
      wilson_helper(ports.wilson_group_state) {
    bind_wilson_builder(this->ports.wilson_builder);
    name = std::move(id.name);
    wilson_config.matching_scale = matching_scale;
    wilson_config.hadronic_scale = hadronic_scale;
    // max_order still has its initial value LO here, so a higher order is stored as LO; the owner
    // sets the cap after construction, and set_order then applies it.
    wilson_config.order = check_max_order(order);
}

std::any DecayParent::get_config() const { return {}; }

void DecayParent::keep_loads(bool keep) {
    loads_may_be_kept = keep;
    // Dropped in both directions, so the first enable after a switch always reads.
    kept_load.reset();
}

DecayParent::LoadStamp DecayParent::stamp_now() const {
    // Bit for bit: a scale that moved by one ulp runs the coefficients to
    // another point.
    return LoadStamp{DatabaseChanges::current(), ParameterServices::current_context(), wilson_proxy.get(),
                     wilson_config.matching_scale, wilson_config.hadronic_scale, wilson_config.order};
}

bool DecayParent::coefficient_reads_stand(const CoefficientReadRecord& blocks) const {
    return wilson_proxy->reads_stand(blocks);
}

DecayParent::LoadStamp DecayParent::coefficient_stamp_now() const {
    LoadStamp stamp = stamp_now();
    stamp.database_changes = DatabaseChanges::coefficient_inputs();
    return stamp;
}

std::map<WCoef, std::complex<double>> DecayParent::b_to_s_coefficients_kept() {
    // The order used inside the read is part of the key, so a changed order leads to a fresh read.
    return read_coefficients_kept(kept_b_to_s, [this] {
        return decay_inputs::b_to_s_coefficients(*wilson_proxy, wilson_config.order);
    });
}

DecayParent::ReadWatch::ReadWatch()
    : messages(Logger::messages_on_thread()), callbacks(DatabaseChanges::user_callbacks()) {}

bool DecayParent::ReadWatch::quiet() const {
    // Both counters must be unchanged; a single message or callback during the read is enough to
    // keep its result from being stored.
    return Logger::messages_on_thread() == messages && DatabaseChanges::user_callbacks() == callbacks;
}

KeptKey DecayParent::coefficient_read_key(KeptKey::Bits room) const {
    const LoadStamp stamp = coefficient_stamp_now();
    room.clear();
    KeptKey key(std::move(room));
    // One place for each of the seven parts added below. read_coefficients_kept cuts off the last
    // one to compare the rest, so nothing may be added after the count.
    key.reserve(7);
    // Bit for bit: a scale that moved by one ulp runs the coefficients to
    // another point. The count stands last: the parts before it say what a
    // read went through.
    key.add_each(reinterpret_cast<std::uintptr_t>(stamp.runtime_context), reinterpret_cast<std::uintptr_t>(stamp.reader),
                 stamp.matching_scale, stamp.hadronic_scale, stamp.order, reader_basis(), stamp.database_changes);
    return key;
}

WilsonBasis DecayParent::reader_basis() const { return wilson_proxy->get_basis(); }

bool DecayParent::holds_kept_load() const {
    return enabled && loads_may_be_kept && kept_load_stands();
}

bool DecayParent::kept_load_stands() const {
    if (!kept_load) {
        return false;
    }
    // The buffer moves into the key and is taken back after the comparison, so repeated checks on
    // a thread reuse its memory.
    thread_local KeptKey::Bits room;
    KeptKey now = load_key(std::move(room), stamp_now());
    const bool stands = now == *kept_load;
    room = std::move(now).take();
    return stands;
}

void DecayParent::reload() {
    // Set before the reads, so a load that fails still counts as begun.
    loaded_once = true;
    // Taken before the reads: a write made by the load itself (a dependent
    // value recomputed on reading) makes the next enable read once more.
    KeptKey before = kept_load ? std::move(*kept_load) : KeptKey();
    // Cleared before load_params(), so that a load that throws leaves no key behind and the next
    // enable reads again. The old key's memory goes into the new one.
    kept_load.reset();
    before = load_key(std::move(before).take(), stamp_now());
    const ReadWatch watch;
    load_params();
    if (loads_may_be_kept && watch.quiet()) {
        kept_load = std::move(before);
    }
}

void DecayParent::load_or_keep() {
    if (loads_may_be_kept && kept_load_stands()) {
        repeat_kept_load_output();
        return;
    }
    reload();
}

void DecayParent::set_n_threads(std::size_t n) {
    // The base class only warns and changes nothing; get_n_threads() goes on answering 1.
    TOLVARIN_LOG(WARN, "", "Thread configuration is not implemented for decay", name, ". Requested", n, "threads.");
}

std::size_t DecayParent::get_n_threads() const { return 1; }

bool DecayParent::supports_thread_config() const { return false; }

bool DecayParent::is_observable_binned(SymbolId<ObservableTag>) const { return binned; }

std::optional<ObservableValue> DecayParent::compute_observable_in_bin(SymbolId<ObservableTag> observable,
                                                                      std::pair<double, double> bin) {
    for (ObservableValue& value : compute_observable(std::move(observable))) {
        const std::pair<double, double> own = value.bin.value_or(std::pair<double, double>{0.0, 0.0});
        // The edges are compared exactly: a bin edge computed as 0.1 + 0.2 does not match one
        // given as 0.3.
        if (own.first == bin.first && own.second == bin.second) {
            return std::move(value);
        }
    }
    return std::nullopt;
}

std::optional<ObservableValue> DecayParent::compute_in_only_bin(SymbolId<ObservableTag> observable,
                                                                std::pair<double, double> bin,
                                                                std::optional<std::pair<double, double>>& only) {
    // The destructor resets `only` on every way out, a throw included; otherwise later
    // computations would still be limited to this bin.
    struct OnlyBin {
        std::optional<std::pair<double, double>>& only;
        ~OnlyBin() { only.reset(); }
    } scope{only};
    only = bin;
    std::vector<ObservableValue> values = compute_observable(std::move(observable));
    if (values.empty()) {
        return std::nullopt;
    }
    return std::move(values.front());
}

bool DecayParent::is_observable_binned(Observables observable) const {
    // Goes through the virtual overload, so a decay that overrides that one answers here too. An
    // observable absent from the mapping makes at() throw.
    return is_observable_binned(SymbolId<ObservableTag>(observable_mapping().at(observable)));
}

void DecayParent::enable() {
    if (enabled) {
        // Another decay enabled since (evaluate_all enables every decay in
        // turn) may have frozen this decay's groups or moved the builder's
        // scales: release them and put the scales back before reloading, or
        // the load would read coefficients that no longer follow their inputs.
        // Nothing is built when the groups are there at their signature.
        if (wilson_helper->needs_build(wilson_config)) {
            wilson_helper->build(wilson_config, wilson_builder, wilson_freezer);
        }
        // If load_params() throws here the decay stays enabled, but no key is held, so the next
        // enable loads again.
        load_or_keep();
        return;
    }
    if (!wilson_helper) {
        wilson_helper = std::make_shared<ObsWilsonHelper>();
    }
    wilson_helper->build(wilson_config, wilson_builder, wilson_freezer);
    wilson_proxy = wilson_builder->get_proxy();
    // The basis is set before the load, because the load reads its coefficients through this
    // reader.
    wilson_proxy->set_basis(WilsonBasis::STANDARD);
    load_or_keep();
    // Last, so that a failed first load leaves the decay disabled and the next enable goes through
    // the build and takes a reader again.
    enabled = true;
}

// Clears the flag alone: groups, reader and load key stay, and the next enable takes the full
// path.
void DecayParent::disable() { enabled = false; }

QCDOrder DecayParent::set_order(QCDOrder order) {
    // A missing port counts as MARTY being off.
    const bool marty = use_marty && use_marty->get();
    if (order > QCDOrder::LO && marty) {
        TOLVARIN_LOG(WARN, "", "Using MARTY defaults all calculations to LO in QCD.");
        order = QCDOrder::LO;
    }
    const QCDOrder effective = check_max_order(order);
    // Compares the capped order, not the requested one: asking for more than the cap when the cap
    // is already stored leaves an enabled decay enabled.
    if (effective == wilson_config.order) {
        return effective;
    }
    if (enabled) {
        TOLVARIN_LOG(WARN, "", "Changing QCD order for enabled decay", name, "from",
                     order_mapping().at(wilson_config.order), "to", order_mapping().at(effective),
                     ": cached parameters are invalidated.");
        disable();
    }
    wilson_config.order = effective;
    return effective;
}

QCDOrder DecayParent::check_max_order(QCDOrder order) const {
    // Relies on the enumerators of QCDOrder rising with the order.
    if (order <= max_order) {
        return order;
    }
    TOLVARIN_LOG(WARN, "", "QCD order for decay cannot be higher than", order_mapping().at(max_order));
    return max_order;
}

namespace decay_parent_bins {

void warn_if_inverted(const std::pair<double, double>& bin) {
    // An inverted bin is only reported; the callers store it as given.
    if (bin.first > bin.second) {
        TOLVARIN_LOG(WARN, "", "Found inverted bin [", bin.first, ",", bin.second, "].");
    }
}

}  // namespace decay_parent_bins

void DecayParent::set_bins(Bins new_bins) {
    forget_kept_load();
    for (const auto& bin : new_bins) {
        decay_parent_bins::warn_if_inverted(bin);
    }
    // The list is taken whole, duplicates included, unlike in add_bin.
    bins = std::move(new_bins);
}

void DecayParent::forget_bins() {
    forget_kept_load();
    if (bins) {
        // A decay that was never given bins stays without a list instead of getting an empty one.
        bins->clear();
    }
}

void DecayParent::add_bin(std::pair<double, double> bin) {
    forget_kept_load();
    decay_parent_bins::warn_if_inverted(bin);
    if (!bins) {
        bins = Bins{bin};
        return;
    }
    // Adding (1, 6) twice keeps one entry, while (1, 6) and (1, 8) are both held. The load key is
    // gone by now even when the bin turns out to be a duplicate.
    for (const auto& held : *bins) {
        if (held.first == bin.first && held.second == bin.second) {
            return;
        }
    }
    bins->push_back(bin);
}

std::optional<DecayParent::Bins> DecayParent::get_bins() const { return bins; }

// Shares the builder with the caller. A reader already taken stays in use until an enable that
// follows disable().
void DecayParent::bind_wilson_builder(std::shared_ptr<IObsWilsonBuilder>& builder) { wilson_builder = builder; }
