/*
 * Answers both path requests by asking the held provider at each call and keeps no path itself, so
 * a caller gets what the provider returns then.
 */
#include "Statistic/adapters/RuntimeNuisancePathsAdapter.h"

#include "Core/adapters/APIAdapter.h"

#include <stdexcept>

RuntimeNuisancePathsAdapter::RuntimeNuisancePathsAdapter() : paths(std::make_shared<APIAdapter>()) {}

RuntimeNuisancePathsAdapter::RuntimeNuisancePathsAdapter(std::shared_ptr<IPathProvider<APIPath>> paths_)
    : paths(std::move(paths_)) {
    // Tests the member, because paths_ has been moved from and is null here even for a valid
    // provider.
    if (!paths) {
        throw std::invalid_argument("RuntimeNuisancePathsAdapter requires a non-null path provider");
    }
}

std::filesystem::path RuntimeNuisancePathsAdapter::default_nuisances_path() const {
    return paths->get_path(APIPath::DEFAULT_NUISANCES);
}

std::filesystem::path RuntimeNuisancePathsAdapter::user_nuisances_path() const {
    return paths->get_path(APIPath::USER_NUISANCES);
}
