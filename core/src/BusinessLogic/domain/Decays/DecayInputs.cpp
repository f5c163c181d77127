#include "BusinessLogic/domain/Decays/DecayInputs.h"

#include "Common/Mapper/ObservableMapper.h"

namespace decay_inputs {

Observables builtin_observable(const SymbolId<ObservableTag>& id) { return ObservableMapper::enum_of(id).value(); }

std::vector<ObservableValue> single_value(Observables observable, double value) {
    return {ObservableValue{SymbolId<ObservableTag>(observable_mapping().at(observable)), value, std::nullopt}};
}

}  // namespace decay_inputs
