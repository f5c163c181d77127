#pragma once

#include "Common/Mapper/Model.h"
#include "PhysicalModel/domain/ICoreAPI.h"

// The active model.
// Asks the library facade anew at every call and keeps nothing, so it
// answers for the current configuration; the facade's failures (not
// initialised, a setting missing) pass through unchanged.
class ModelAPI : public ICoreAPI<Model> {
public:
    Model get() override;
};
