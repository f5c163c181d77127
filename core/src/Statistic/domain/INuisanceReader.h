/*
 * Interface that keeps default and user nuisance registries apart; the user one can also be loaded
 * from a path the caller names.
 */
#pragma once

#include "Statistic/domain/NuisanceDefinition.h"

#include <filesystem>

// Reads nuisance specification files into registries.
class INuisanceReader {
public:
    virtual ~INuisanceReader() = default;
    virtual NuisanceRegistry load_default() const = 0;
    virtual NuisanceRegistry load_user() const = 0;
    virtual NuisanceRegistry load_user(const std::filesystem::path& path) const = 0;
};
