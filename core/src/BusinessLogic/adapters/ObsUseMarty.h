#pragma once

#include "BusinessLogic/domain/IObsCoreAPI.h"

// Whether the library's Wilson coefficients come from MARTY: true exactly
// when the initialised model is MARTY, asked afresh at every call.
class ObsUseMarty final : public IObsCoreAPI<bool> {
public:
    bool get() override;
};
