#include "Core/adapters/ParameterMutation.h"

#include "Common/Logger.h"
#include "Core/domain/Parameters.h"

#include <stdexcept>

namespace parameter_mutation {

ParameterType type_of(const ParamId& id) {
    if (!id.parameter_type()) {
        TOLVARIN_FAIL(std::logic_error, "LogicError",
                      "Use of incomplete ParamId to mutate parameter. Please specify a ParameterType.");
    }
    return *id.parameter_type();
}

void change_mode(const ParamId& id, ParameterMode mode) {
    Parameters::GetInstance(type_of(id))->changeParameterMode(id, mode);
}

} // namespace parameter_mutation
