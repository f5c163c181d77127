#pragma once

#include <filesystem>

// Where the default and the user nuisance files lie.
class INuisancePathsProvider {
public:
    virtual ~INuisancePathsProvider() = default;
    virtual std::filesystem::path default_nuisances_path() const = 0;
    virtual std::filesystem::path user_nuisances_path() const = 0;
};
