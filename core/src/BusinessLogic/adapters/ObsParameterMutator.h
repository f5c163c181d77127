#pragma once

#include "BusinessLogic/domain/IObsParameterMutator.h"
#include "Common/ParamId.h"
#include "Core/adapters/ParameterSetter.h"
#include "Core/adapters/ParameterShifter.h"
#include "Core/domain/ParameterMode.h"
#include "Math/domain/linalg/scalar.h"

// How a decay writes a parameter (the hadronic scale before reading run
// coefficients at it) in the calling thread's instance of the id's type.
// Made on the spot and dropped after use.
class ObsParameterMutator final : public IObsParameterMutator<ParamId, scalar_t, ParameterMode> {
public:
    void set(const ParamId& id, scalar_t value) override;
    void shift(const ParamId& id, scalar_t value) override;
    void change_mode(const ParamId& id, ParameterMode mode) override;

private:
    ParameterSetter setter;
    ParameterShifter shifter;
};
