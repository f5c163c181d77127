#pragma once

#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/domain/ParameterMode.h"

// What the setter and the shifter share.
namespace parameter_mutation {

// The id's type; an id without one fails under "LogicError", before
// anything is looked up or changed.
ParameterType type_of(const ParamId& id);

// Hands the mode to the calling thread's instance of the id's type.
void change_mode(const ParamId& id, ParameterMode mode);

} // namespace parameter_mutation
