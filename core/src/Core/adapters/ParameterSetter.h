#pragma once

#include "Common/ParamId.h"
#include "Core/adapters/IDataMutator.h"
#include "Core/domain/ParameterMode.h"
#include "Math/domain/linalg/scalar.h"

// Writes a new value into one parameter of the calling thread's instance of
// the id's type: the private copy of a worker with a runtime context, the
// process-wide database otherwise, checked as parameter_mutation::set
// checks it (an entry its block lacks is created with a WARN).
//
// While the Wilson coefficients are user input (HAS_WILSON_INPUT, read from
// the process-wide configuration at every call) the matching scale is theirs:
// a write to any entry of a block named "EW_SCALE" (in any letter case, as
// the database finds it) is refused with a warning and the call returns
// normally.
class ParameterSetter : public IDataMutator<ParamId, scalar_t, ParameterMode> {
public:
    ~ParameterSetter() override {}
    void mutate(const ParamId& id, scalar_t value) override;
    void change_mode(const ParamId& id, ParameterMode mode) override;
};
