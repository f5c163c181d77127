#pragma once

#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/domain/APIPath.h"

#include <filesystem>
#include <map>

// The default locations with some of them replaced. The overrides arrive
// checked and absolute; an ASSETS_ROOT override moves every asset-derived
// default that is not itself overridden. Immutable after construction.
class OverridePathsProvider : public DefaultPathsProvider {
public:
    explicit OverridePathsProvider(std::map<APIPath, std::filesystem::path> overrides);

    std::filesystem::path assets_root() const override;
    std::filesystem::path default_param_values() const override;
    std::filesystem::path default_obs_values() const override;
    std::filesystem::path default_param_corr() const override;
    std::filesystem::path default_obs_corr() const override;
    std::filesystem::path default_nuisances() const override;
    std::filesystem::path user_sm_params() const override;
    std::filesystem::path user_flavor_params() const override;
    std::filesystem::path user_decay_params() const override;
    std::filesystem::path user_obs_values() const override;
    std::filesystem::path user_param_corr() const override;
    std::filesystem::path user_obs_corr() const override;
    std::filesystem::path user_nuisances() const override;
    std::filesystem::path spectrum_dir() const override;
    std::filesystem::path marty_temp_dir() const override;
    std::filesystem::path param_mapping_dir_path() const override;
    std::filesystem::path template_dir_path() const override;

private:
    // The stored override of key, null when there is none.
    const std::filesystem::path* find(APIPath key) const;

    // Read-only after construction.
    std::map<APIPath, std::filesystem::path> overrides;
};
