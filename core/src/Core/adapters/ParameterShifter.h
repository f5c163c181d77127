#pragma once

#include "Common/ParamId.h"
#include "Core/adapters/IDataMutator.h"
#include "Core/domain/ParameterMode.h"
#include "Math/domain/linalg/scalar.h"

// Adds a shift to the present value of one parameter of the calling thread's
// instance of the id's type. No matching-scale guard: a shift of "EW_SCALE"
// always goes through.
class ParameterShifter : public IDataMutator<ParamId, scalar_t, ParameterMode> {
public:
    ~ParameterShifter() override {}
    void mutate(const ParamId& id, scalar_t shift) override;
    void change_mode(const ParamId& id, ParameterMode mode) override;
};
