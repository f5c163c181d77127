/*
 * Joins run-time links with the built-in tables. Lookups by identifier ask DecayGraph as well as
 * the built-in catalogue, while those by enumerator read the tables alone; the exception is
 * get_decay_id, which turns its enumerator into an identifier first and so sees links too. The
 * index from observable to decay is derived from decay_observable_mapping and does not change when
 * links are added.
 */
#include "Common/Mapper/DecayMapper.h"

#include "Common/Mapper/DecayGraph.h"
#include "Common/Mapper/DecayObservables.h"

#include <stdexcept>
#include <unordered_set>

namespace {

// Inverts the table of lists. If an observable stood in two lists, try_emplace would keep the
// decay with the lower enumerator value, the same answer get_decay reaches by scanning the map in
// that order.
std::unordered_map<SymbolId<ObservableTag>, SymbolId<DecayTag>> build_observable_to_decay() {
    std::unordered_map<SymbolId<ObservableTag>, SymbolId<DecayTag>> index;
    for (const auto& [decay, observables] : decay_observable_mapping()) {
        const SymbolId<DecayTag> decay_id(decays_mapping().at(decay));
        for (Observables observable : observables) {
            index.try_emplace(SymbolId<ObservableTag>(observable_mapping().at(observable)), decay_id);
        }
    }
    return index;
}

// Filled when the library loads, so that worker threads only ever read the
// registry and the index.
[[maybe_unused]] const bool decay_mapper_filled_at_load =
    (DecayMapper::ensure_builtin_registered(), DecayMapper::observable_to_decay(), true);

}  // namespace

const std::map<Decays, LhaID>& decay_external_mapping() {
    static const std::map<Decays, LhaID> table;
    return table;
}

std::vector<Observables> DecayMapper::get_observables(Decays decay) { return decay_observable_mapping().at(decay); }

std::vector<DecayMapper::ObservableId> DecayMapper::get_observable_ids(Decays decay) {
    const auto& observables = decay_observable_mapping().at(decay);
    std::vector<ObservableId> ids;
    ids.reserve(observables.size());
    for (Observables observable : observables) ids.emplace_back(observable_mapping().at(observable));
    return ids;
}

std::vector<DecayMapper::ObservableId> DecayMapper::get_observables(const Id& decay) {
    std::vector<ObservableId> result;
    // An observable may be both linked at run time and in the built-in list. Links are appended
    // first, so their order and spelling win and the built-in duplicate is dropped.
    std::unordered_set<ObservableId> seen;
    auto append = [&](const ObservableId& observable) {
        if (seen.insert(observable).second) result.push_back(observable);
    };
    for (const auto& observable : DecayGraph::instance().observables_of(decay)) append(observable);
    if (auto builtin = enum_of(decay)) {
        for (const auto& observable : get_observable_ids(*builtin)) append(observable);
    }
    if (result.empty()) throw std::runtime_error("Decay has no observable: " + decay.name);
    return result;
}

Decays DecayMapper::get_decay(Observables observable) {
    for (const auto& [decay, observables] : decay_observable_mapping()) {
        for (Observables member : observables) {
            if (member == observable) return decay;
        }
    }
    throw std::runtime_error("Observable not mapped to any decay");
}

std::optional<DecayMapper::Id> DecayMapper::get_decay_id(const ObservableId& observable) {
    // A link wins over the index: a built-in observable linked to another decay reports that decay
    // here, while get_decay still returns the built-in one.
    if (auto linked = DecayGraph::instance().parent_of(observable)) return linked;
    const auto& index = observable_to_decay();
    auto it = index.find(observable);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

std::optional<DecayMapper::Id> DecayMapper::get_decay_id(Observables observable) {
    return get_decay_id(ObservableId(observable_mapping().at(observable)));
}

DecayMapper::Id DecayMapper::get_decay_id_or_throw(const ObservableId& observable) {
    if (auto decay = get_decay_id(observable)) return *decay;
    throw std::runtime_error("Observable not mapped to any decay: " + observable.name);
}

bool DecayMapper::has_observables(const Id& decay) {
    if (DecayGraph::instance().has_observables(decay)) return true;
    auto builtin = enum_of(decay);
    if (!builtin) return false;
    const auto& table = decay_observable_mapping();
    // Uses find because a decay without a row must give false here, where at() would throw
    // std::out_of_range.
    auto it = table.find(*builtin);
    return it != table.end() && !it->second.empty();
}

void DecayMapper::require_observables(const Id& decay) {
    if (!has_observables(decay)) {
        throw std::runtime_error("Decay must have at least one observable: " + decay.name);
    }
}

bool DecayMapper::set_external(const Id& decay, LhaID external) {
    return registry().set_external(decay.name, std::move(external));
}

const std::unordered_map<DecayMapper::ObservableId, DecayMapper::Id>& DecayMapper::observable_to_decay() {
    // Whoever calls first builds the index, and a concurrent first call waits until it is
    // complete.
    static const std::unordered_map<ObservableId, Id> index = build_observable_to_decay();
    return index;
}
