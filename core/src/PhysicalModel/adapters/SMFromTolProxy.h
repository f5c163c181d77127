#pragma once

#include "PhysicalModel/domain/ICoreAPI.h"

// TOL_AS_SM_MARTY: in MARTY mode the Standard-Model part comes from the
// library's own formulas.
// Asks the library facade anew at every call and keeps nothing, so it
// answers for the current configuration; the facade's failures (not
// initialised, a setting missing) pass through unchanged.
class SMFromTolProxy : public ICoreAPI<bool> {
public:
    bool get() override;
};
