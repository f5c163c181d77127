/*
 * Hands shifts to the instance of the id's type; an id without a type fails in type_of before any
 * lookup.
 */
#include "Core/adapters/ParameterShifter.h"

#include "Core/adapters/ParameterMutation.h"
#include "Core/domain/Parameters.h"

void ParameterShifter::mutate(const ParamId& id, scalar_t shift) {
    Parameters::GetInstance(parameter_mutation::type_of(id))->shiftParameter(id, shift);
}

void ParameterShifter::change_mode(const ParamId& id, ParameterMode mode) { parameter_mutation::change_mode(id, mode); }
