#pragma once

#include <filesystem>

// Where the library reads its default and user inputs and writes its caches.
// The parameter database answers every path query through one of these.
class IPathsProvider {
public:
    virtual ~IPathsProvider() = default;

    virtual std::filesystem::path assets_root() const = 0;
    virtual std::filesystem::path default_param_values() const = 0;
    virtual std::filesystem::path default_obs_values() const = 0;
    virtual std::filesystem::path default_param_corr() const = 0;
    virtual std::filesystem::path default_obs_corr() const = 0;
    virtual std::filesystem::path default_nuisances() const = 0;
    virtual std::filesystem::path user_sm_params() const = 0;
    virtual std::filesystem::path user_flavor_params() const = 0;
    virtual std::filesystem::path user_decay_params() const = 0;
    virtual std::filesystem::path user_obs_values() const = 0;
    virtual std::filesystem::path user_param_corr() const = 0;
    virtual std::filesystem::path user_obs_corr() const = 0;
    virtual std::filesystem::path user_nuisances() const = 0;
    virtual std::filesystem::path spectrum_dir() const = 0;
    virtual std::filesystem::path marty_temp_dir() const = 0;
    virtual std::filesystem::path param_mapping_dir_path() const = 0;
    virtual std::filesystem::path template_dir_path() const = 0;
};
