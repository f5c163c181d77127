#pragma once

#include "PhysicalModel/domain/ICoreAPI.h"

#include <filesystem>

// The configured MARTY model file.
// Asks the library facade anew at every call and keeps nothing, so it
// answers for the current configuration; the facade's failures (not
// initialised, a setting missing) pass through unchanged.
class MartyModelPathAPI : public ICoreAPI<std::filesystem::path> {
public:
    std::filesystem::path get() override;
};
