#pragma once

#include "PhysicalModel/domain/ICoreAPI.h"

#include <string>

// The configured MARTY model name.
// Asks the library facade anew at every call and keeps nothing, so it
// answers for the current configuration; the facade's failures (not
// initialised, a setting missing) pass through unchanged.
class MartyModelNameAPI : public ICoreAPI<std::string> {
public:
    std::string get() override;
};
