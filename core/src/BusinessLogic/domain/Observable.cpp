/*
 * Ties one observable to the decay that computes it and to its measured values. Predictions are
 * forwarded to the decay, once a check has found that it holds a Wilson coefficient reader.
 * Measured values and uncertainties take another path: bin and experiment are turned into a
 * parameter identifier, which is read through the parameter port. The link from observable to
 * decay is cached against the decay graph's generation counter.
 */
#include "BusinessLogic/domain/Observable.h"

#include "BusinessLogic/domain/DecayParent.h"
#include "Common/Logger.h"
#include "Common/Mapper/BinnedObservableId.h"
#include "Common/Mapper/DataType.h"
#include "Common/Mapper/DecayGraph.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/ObservableMapper.h"

#include <map>
#include <stdexcept>

namespace observable_record {

const std::map<UncertaintyType, DataType>& uncertainty_data_types() {
    // Built on the first call and shared by later ones; initialisation of a local static is
    // thread-safe.
    static const std::map<UncertaintyType, DataType> table{
        {UncertaintyType::STAT, DataType::STD_STAT},
        {UncertaintyType::SYST, DataType::STD_SYST},
        {UncertaintyType::COMBINED, DataType::STD_COMBINED},
    };
    return table;
}

}  // namespace observable_record

Observable::Observable(SymbolId<ObservableTag> id, std::shared_ptr<DecayParent> decay,
                       std::shared_ptr<ObsParameterPort> parameters)
    : id(std::move(id)), decay(std::move(decay)), parameters(std::move(parameters)) {}

namespace observable_record {

// A decay reads its Wilson coefficients through the reader its first enable
// gives it.
void require_enabled_once(const SymbolId<ObservableTag>& id, const DecayParent& decay) {
    if (!decay.wilson_proxy) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Observable", id.name, "is computed by decay", decay.get_name(),
                      "before the decay was ever enabled.");
    }
}

}  // namespace observable_record

std::vector<ObservableValue> Observable::compute() const {
    observable_record::require_enabled_once(id, *decay);
    return decay->compute_observable(id);
}

std::optional<ObservableValue> Observable::compute_in_bin(std::pair<double, double> bin) const {
    observable_record::require_enabled_once(id, *decay);
    return decay->compute_observable_in_bin(id, bin);
}

const std::optional<SymbolId<DecayTag>>& Observable::linked_decay() {
    // Read before asking: a link made meanwhile leaves an older generation
    // behind, and the next call asks again.
    const std::uint64_t generation = DecayGraph::instance().generation();
    // An empty linked_generation differs from every number, so the first call always asks the
    // mapper.
    if (linked_generation != generation) {
        // An empty answer is cached too: an unmapped observable is looked up again only once the
        // generation has moved.
        linked_parent = DecayMapper::get_decay_id(id);
        linked_generation = generation;
    }
    return linked_parent;
}

ParamId Observable::experimental_entry(std::pair<double, double> bin, const std::string& experiment) const {
    // The bin is part of the key, so its edges select the entry; with experiment "X" the block is
    // "FOBS_X".
    const LhaID key = ObservableMapper::binned_flha_or_throw(BinnedObservableId{id, bin.first, bin.second});
    return ParamId(ParameterType::OBSERVABLE, BlockName("FOBS_" + experiment), key);
}

scalar_t Observable::get_exp_val(std::pair<double, double> bin, std::string experiment) const {
    return (*parameters)(experimental_entry(bin, experiment), DataType::VALUE);
}

scalar_t Observable::get_exp_uncertainty(std::pair<double, double> bin, std::string experiment,
                                         UncertaintyType type) const {
    // A type missing from the table throws std::out_of_range here, before the port is read.
    const DataType what = observable_record::uncertainty_data_types().at(type);
    return (*parameters)(experimental_entry(bin, experiment), what);
}

// Inserting into a set makes a repeated parameter harmless.
void Observable::add_dependence(const ParamId& parameter) { dependences.insert(parameter); }

void Observable::add_dependences(const std::unordered_set<ParamId>& parameters_to_add) {
    TOLVARIN_LOG(DEBUG, "", "Adding parameter list to compound");
    for (const ParamId& parameter : parameters_to_add) {
        dependences.insert(parameter);
    }
}
