#pragma once

#include "PhysicalModel/domain/ICoreAPI.h"

// HAS_WILSON_INPUT: the coefficients are given in the input block FWCOEF.
// Asks the library facade anew at every call and keeps nothing, so it
// answers for the current configuration; the facade's failures (not
// initialised, a setting missing) pass through unchanged.
class HasWilsonAPI : public ICoreAPI<bool> {
public:
    bool get() override;
};
