#pragma once

#include "Core/domain/APIPath.h"
#include "Core/domain/IPathProvider.h"
#include "Statistic/domain/INuisancePathsProvider.h"

#include <memory>

// The nuisance files where the library's paths provider puts them (the
// defaults, or the overrides set before initialisation).
class RuntimeNuisancePathsAdapter : public INuisancePathsProvider {
public:
    // Over the library's own APIAdapter.
    RuntimeNuisancePathsAdapter();
    // Throws std::invalid_argument for a null provider.
    explicit RuntimeNuisancePathsAdapter(std::shared_ptr<IPathProvider<APIPath>> paths);

    std::filesystem::path default_nuisances_path() const override;
    std::filesystem::path user_nuisances_path() const override;

private:
    std::shared_ptr<IPathProvider<APIPath>> paths;
};
