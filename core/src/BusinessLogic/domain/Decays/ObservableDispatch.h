#pragma once

#include "BusinessLogic/domain/ObservableValue.h"
#include "Common/Mapper/DecayObservables.h"
#include "Common/Mapper/Decays.h"
#include "Common/Mapper/Observables.h"

#include <cctype>
#include <cstddef>
#include <iterator>
#include <map>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// A decay's observables found by their identifiers in the catalogue: the
// identifier of each is the name of its kind (what is computed, such as
// "F_L") followed by the ending of its process (lepton, meson charge, such
// as "_B0__K*0_mu_mu"), or the name of an observable of its own (a ratio
// over leptons). The table is built from the names alone, never from the
// enumerators' values, so that the order of the catalogue decides nothing.
namespace observable_dispatch {

// A kind of observable of `Decay`: the name its identifiers begin with, and
// what computes it.
template <class Decay>
struct Kind {
    std::string_view name;
    std::vector<ObservableValue> (*compute)(Decay&, Observables);
};

// A process of a decay by one lepton: the ending of its identifiers and the
// lepton.
template <class Lepton>
struct LeptonProcess {
    std::string_view ending;
    Lepton gen;
};

// The kind and the process of an observable, as indices into the decay's
// lists of them.
struct Place {
    std::size_t kind = 0;
    std::size_t process = 0;
};

// The places of a decay's observables, looked up by enumerator in one step
// (a dispatch asks at every computation).
class Places {
public:
    const Place* find(Observables observable) const {
        const auto value = static_cast<std::size_t>(observable);
        return value < known.size() && known[value] ? &places[value] : nullptr;
    }
    // The place of `observable`; std::out_of_range when it has none.
    const Place& at(Observables observable) const {
        const Place* place = find(observable);
        if (place == nullptr) {
            throw std::out_of_range("No place for the observable " + observable_mapping().at(observable));
        }
        return *place;
    }
    std::size_t size() const { return count; }
    void add(Observables observable, Place place) {
        const auto value = static_cast<std::size_t>(observable);
        if (value >= known.size()) {
            known.resize(value + 1, false);
            places.resize(value + 1);
        }
        count += known[value] ? 0 : 1;
        known[value] = true;
        places[value] = place;
    }

private:
    std::vector<bool> known;
    std::vector<Place> places;
    std::size_t count = 0;
};

inline std::string lower(std::string_view name) {
    std::string text(name);
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The observables of `decay` by their identifiers, compared without regard
// to case as identifiers are.
inline std::map<std::string, Observables> family_by_name(Decays decay) {
    std::map<std::string, Observables> named;
    for (const Observables observable : decay_observable_mapping().at(decay)) {
        named.emplace(lower(observable_mapping().at(observable)), observable);
    }
    return named;
}

// The observable of `decay` named `name`; std::logic_error when the decay
// has none of that name.
inline Observables named(Decays decay, std::string_view name) {
    const std::map<std::string, Observables> family = family_by_name(decay);
    const auto found = family.find(lower(name));
    if (found == family.end()) {
        throw std::logic_error("The catalogue names no observable " + std::string(name) + " of the decay " +
                               decays_mapping().at(decay));
    }
    return found->second;
}

// The place of every observable of `decay` named by a kind of `kinds` (its
// `name`) and a process of `processes` (its `ending`). std::logic_error when
// such a pair names no observable of the decay, and when an observable of
// the decay is neither named by a pair nor among `own` (the observables the
// decay dispatches apart): the catalogue and the decay's lists then
// disagree, and no observable is to be computed by a guess.
template <class Kinds, class Processes>
Places places(Decays decay, const Kinds& kinds, const Processes& processes, std::span<const Observables> own = {}) {
    const std::map<std::string, Observables> family = family_by_name(decay);
    Places table;
    for (std::size_t p = 0; p < std::size(processes); ++p) {
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            const std::string name = std::string(kinds[k].name) + std::string(processes[p].ending);
            const auto found = family.find(lower(name));
            if (found == family.end()) {
                throw std::logic_error("The catalogue names no observable " + name + " of the decay " +
                                       decays_mapping().at(decay));
            }
            table.add(found->second, Place{k, p});
        }
    }
    for (const auto& [name, observable] : family) {
        bool apart = false;
        for (const Observables o : own) {
            apart = apart || o == observable;
        }
        if (!apart && table.find(observable) == nullptr) {
            throw std::logic_error("No kind and process of the decay " + decays_mapping().at(decay) +
                                   " name its observable " + observable_mapping().at(observable));
        }
    }
    return table;
}

}  // namespace observable_dispatch
