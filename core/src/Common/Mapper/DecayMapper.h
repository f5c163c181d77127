#pragma once

#include "Common/LhaID.h"
#include "Common/Mapper/Decays.h"
#include "Common/Mapper/GenericMapperWithExt.h"
#include "Common/Mapper/Observables.h"
#include "Common/Mapper/SymbolId.h"

#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

// External identifiers of the built-in decays: none has one. Decays receive
// one only at run time (registration or set_external).
const std::map<Decays, LhaID>& decay_external_mapping();

// Translates decays between enumerator, name, identifier and external
// identifier, and answers which observables a decay provides and which decay
// an observable belongs to. Links made at run time (DecayGraph) are asked
// first, the built-in catalogue second.
class DecayMapper : public GenericMapperWithExt<DecayTag, Decays, LhaID, std::hash<LhaID>, decays_mapping,
                                                decay_external_mapping> {
public:
    using Id = SymbolId<DecayTag>;
    using ObservableId = SymbolId<ObservableTag>;

    // The built-in observables of a built-in decay, in stored order;
    // std::out_of_range "map::at" for a value without list.
    static std::vector<Observables> get_observables(Decays decay);
    static std::vector<ObservableId> get_observable_ids(Decays decay);
    // The observables linked at run time, then the built-in ones, each once;
    // std::runtime_error "Decay has no observable: " + name when empty.
    static std::vector<ObservableId> get_observables(const Id& decay);

    // The built-in decay providing a built-in observable; std::runtime_error
    // "Observable not mapped to any decay" for TEST. Run-time links are not
    // consulted.
    static Decays get_decay(Observables observable);
    static std::optional<Id> get_decay_id(const ObservableId& observable);
    static std::optional<Id> get_decay_id(Observables observable);
    // std::runtime_error "Observable not mapped to any decay: " + name.
    static Id get_decay_id_or_throw(const ObservableId& observable);

    static bool has_observables(const Id& decay);
    // std::runtime_error "Decay must have at least one observable: " + name.
    static void require_observables(const Id& decay);

    // Gives the registry entry filed under exactly this name (not the
    // decay's other aliases) the external identifier; false when nothing is
    // registered under it.
    static bool set_external(const Id& decay, LhaID external);

    // Each built-in observable (530) to the name of its built-in decay,
    // letter case ignored. Built once, read-only afterwards.
    static const std::unordered_map<ObservableId, Id>& observable_to_decay();
};
