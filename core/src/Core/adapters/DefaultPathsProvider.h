#pragma once

#include "Core/domain/IPathsProvider.h"

#include <filesystem>

// The library's own locations: the data files below the build-time assets
// root and the two caches below the cache root. Checks no path and reads no
// file; only the last fallback of the cache root touches the file system.
class DefaultPathsProvider : public IPathsProvider {
public:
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

    // TOLVARIN_CACHE_ROOT unchanged, else XDG_CACHE_HOME/pytolvarin, else
    // HOME/.cache/pytolvarin (an empty variable counts as unset), read at
    // every call. Without any of them: a directory of the current user under
    // the temporary directory, created private when missing, and refused when
    // it is a symbolic link, not a directory, someone else's or open to others,
    // because spectra are written and generated code is built and run there.
    static std::filesystem::path default_cache_root();
};
