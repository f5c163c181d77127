#pragma once

#include "Common/Mapper/Model.h"
#include "PhysicalModel/domain/ICoreAPI.h"

// Whether the active model is MARTY; the flag TOL_AS_SM_MARTY plays no part.
// Asks the library facade anew at every call and keeps nothing, so it
// answers for the current configuration; the facade's failures (not
// initialised, a setting missing) pass through unchanged.
class UseMarty : public ICoreAPI<bool> {
public:
    bool get() override;
};
