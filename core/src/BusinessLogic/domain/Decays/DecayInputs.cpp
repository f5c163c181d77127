#include "BusinessLogic/domain/Decays/DecayInputs.h"

#include "Common/Logger.h"
#include "Common/Mapper/ObservableMapper.h"

#include <stdexcept>

namespace decay_inputs {

Observables builtin_observable(const SymbolId<ObservableTag>& id) { return ObservableMapper::enum_of(id).value(); }

std::vector<ObservableValue> single_value(Observables observable, double value) {
    return {ObservableValue{SymbolId<ObservableTag>(observable_mapping().at(observable)), value, std::nullopt}};
}

void fail_foreign_observable(Observables observable, const std::string& decay_name) {
    TOLVARIN_FAIL(std::out_of_range, "IndexError", "Observable", observable_mapping().at(observable),
                  "doesn't belong to the decay", decay_name);
}

}  // namespace decay_inputs
