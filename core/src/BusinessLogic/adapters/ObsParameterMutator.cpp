/*
 * Forwards each write to the member that performs it: set to the setter, shift and change_mode to
 * the shifter.
 */
#include "BusinessLogic/adapters/ObsParameterMutator.h"

void ObsParameterMutator::set(const ParamId& id, scalar_t value) { setter.mutate(id, value); }

void ObsParameterMutator::shift(const ParamId& id, scalar_t value) { shifter.mutate(id, value); }

void ObsParameterMutator::change_mode(const ParamId& id, ParameterMode mode) { shifter.change_mode(id, mode); }
