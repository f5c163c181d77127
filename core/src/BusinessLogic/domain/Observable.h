#pragma once

#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "BusinessLogic/domain/ObservableValue.h"
#include "Common/Mapper/SymbolId.h"
#include "Common/Mapper/UncertaintyType.h"
#include "Common/ParamId.h"
#include "Math/domain/linalg/scalar.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

class DecayParent;

// One selected observable: the decay that computes it, the parameters it
// depends on, and its measured value, read from the OBSERVABLE block
// "FOBS_" + experiment under its binned FLHA identifier.
class Observable {
public:
    Observable(SymbolId<ObservableTag> id, std::shared_ptr<DecayParent> decay,
               std::shared_ptr<ObsParameterPort> parameters);
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    // What the decay computes; the caller has enabled it. A decay never
    // enabled has no coefficient reader: std::logic_error.
    std::vector<ObservableValue> compute() const;
    // The value in one bin (see DecayParent::compute_observable_in_bin).
    std::optional<ObservableValue> compute_in_bin(std::pair<double, double> bin) const;

    // Bin in GeV², (0, 0) for an observable without bins.
    scalar_t get_exp_val(std::pair<double, double> bin, std::string experiment) const;
    scalar_t get_exp_uncertainty(std::pair<double, double> bin, std::string experiment,
                                 UncertaintyType type) const;

    void add_dependence(const ParamId& parameter);
    void add_dependences(const std::unordered_set<ParamId>& parameters);
    const std::unordered_set<ParamId>& get_dependences() const { return dependences; }

    const SymbolId<ObservableTag>& get_id() const { return id; }
    const std::shared_ptr<DecayParent>& get_decay() const { return decay; }
    // The decay that computes it from now on: the manager's when a decay is
    // registered again under the name of this one's.
    void repoint(std::shared_ptr<DecayParent> replacement) { decay = std::move(replacement); }

    // The decay the identifier belongs to now (none when unmapped). Asked of
    // the process-wide mapping again only after a script linked observables,
    // so that workers computing their own copies share no lock.
    const std::optional<SymbolId<DecayTag>>& linked_decay();

private:
    ParamId experimental_entry(std::pair<double, double> bin, const std::string& experiment) const;

    SymbolId<ObservableTag> id;
    // The decay that computes it: the one it was selected with, or the one
    // registered later under the same name.
    std::shared_ptr<DecayParent> decay;
    // Only grows.
    std::unordered_set<ParamId> dependences;
    std::shared_ptr<ObsParameterPort> parameters;
    std::optional<SymbolId<DecayTag>> linked_parent;
    // The decay graph's generation when linked_parent was found; empty until then.
    std::optional<std::uint64_t> linked_generation;
};
