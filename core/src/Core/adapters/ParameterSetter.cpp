#include "Core/adapters/ParameterSetter.h"

#include "Common/Logger.h"
#include "Core/adapters/ParameterMutation.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"

#include <stdexcept>

namespace {

// Wilson coefficients given as input hold at the matching scale they came
// with. Always the process-wide configuration, also on a worker thread.
bool wilson_coefficients_are_user_input() {
    IParameterDatabase& database = ParameterServices::database();
    database.check_if_ready();
    const std::optional<bool> wilson_input = database.flag(DatabaseFlag::HAS_WILSON_INPUT);
    if (!wilson_input) {
        throw std::out_of_range("map::at");
    }
    return *wilson_input;
}

} // namespace

void ParameterSetter::mutate(const ParamId& id, scalar_t value) {
    const ParameterType type = parameter_mutation::type_of(id);
    if (id.block() == "EW_SCALE" && wilson_coefficients_are_user_input()) {
        TOLVARIN_LOG(WARN, "", "Cannot set matching scale when Wilson coefficients are user input.");
        return;
    }
    Parameters::GetInstance(type)->setBlockValue(id.block(), id.id(), value);
}

void ParameterSetter::change_mode(const ParamId& id, ParameterMode mode) { parameter_mutation::change_mode(id, mode); }
