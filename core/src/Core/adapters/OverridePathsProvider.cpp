/*
 * Replaces single paths of DefaultPathsProvider with entries of a map keyed by APIPath. Each
 * getter looks up its own key with find and returns either the stored path or the base class's
 * result for the same method. The map is filled by the constructor and only read by the methods
 * here.
 */
#include "Core/adapters/OverridePathsProvider.h"

#include <utility>

namespace fs = std::filesystem;

// In the initialiser the outer name is the member and the inner one the parameter. Taking the map
// by value and moving it spares a caller who passes a temporary a copy.
OverridePathsProvider::OverridePathsProvider(std::map<APIPath, fs::path> overrides)
    : overrides(std::move(overrides)) {}

// Null means that the key has no override. Otherwise the pointer refers into the map and holds
// only while that entry exists, which is why the getters return copies. An empty path stored under
// a key still counts as an override and is returned in place of the default.
const fs::path* OverridePathsProvider::find(APIPath key) const {
    const auto found = overrides.find(key);
    return found == overrides.end() ? nullptr : &found->second;
}

// The defaults are computed only when no override stands in their place: the
// cache root may create its fallback directory, and asset paths go through
// this object's assets_root, so an ASSETS_ROOT override moves them.

fs::path OverridePathsProvider::assets_root() const {
    const fs::path* overridden = find(APIPath::ASSETS_ROOT);
    // The qualified call switches off virtual dispatch. A plain assets_root() would come back to
    // this method and recurse without end; the same holds for the base calls in the other getters.
    return overridden != nullptr ? *overridden : DefaultPathsProvider::assets_root();
}

fs::path OverridePathsProvider::default_param_values() const {
    const fs::path* overridden = find(APIPath::DEFAULT_PARAM_VALUES);
    // An override is returned whole and not joined to assets_root: with ASSETS_ROOT at /data and
    // this key at /tmp/p.json, the result is /tmp/p.json.
    return overridden != nullptr ? *overridden : DefaultPathsProvider::default_param_values();
}

fs::path OverridePathsProvider::default_obs_values() const {
    const fs::path* overridden = find(APIPath::DEFAULT_OBS_VALUES);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::default_obs_values();
}

fs::path OverridePathsProvider::default_param_corr() const {
    // The key, the method and the base call must name the same path. As the getters share one
    // return type, a key copied from a neighbour would compile and silently return the wrong path.
    const fs::path* overridden = find(APIPath::DEFAULT_PARAM_CORR);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::default_param_corr();
}

fs::path OverridePathsProvider::default_obs_corr() const {
    const fs::path* overridden = find(APIPath::DEFAULT_OBS_CORR);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::default_obs_corr();
}

fs::path OverridePathsProvider::default_nuisances() const {
    const fs::path* overridden = find(APIPath::DEFAULT_NUISANCES);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::default_nuisances();
}

fs::path OverridePathsProvider::user_sm_params() const {
    // A relative override comes back relative, exactly as it was stored.
    const fs::path* overridden = find(APIPath::USER_SM_PARAMS);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::user_sm_params();
}

fs::path OverridePathsProvider::user_flavor_params() const {
    const fs::path* overridden = find(APIPath::USER_FLAVOR_PARAMS);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::user_flavor_params();
}

fs::path OverridePathsProvider::user_decay_params() const {
    const fs::path* overridden = find(APIPath::USER_DECAY_PARAMS);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::user_decay_params();
}

fs::path OverridePathsProvider::user_obs_values() const {
    const fs::path* overridden = find(APIPath::USER_OBS_VALUES);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::user_obs_values();
}

fs::path OverridePathsProvider::user_param_corr() const {
    const fs::path* overridden = find(APIPath::USER_PARAM_CORR);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::user_param_corr();
}

fs::path OverridePathsProvider::user_obs_corr() const {
    const fs::path* overridden = find(APIPath::USER_OBS_CORR);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::user_obs_corr();
}

fs::path OverridePathsProvider::user_nuisances() const {
    const fs::path* overridden = find(APIPath::USER_NUISANCES);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::user_nuisances();
}

fs::path OverridePathsProvider::spectrum_dir() const {
    // Neither the existence of an overridden directory is checked here, nor is the directory
    // created.
    const fs::path* overridden = find(APIPath::SPECTRUM_DIR);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::spectrum_dir();
}

fs::path OverridePathsProvider::marty_temp_dir() const {
    const fs::path* overridden = find(APIPath::MARTY_TEMP_DIR);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::marty_temp_dir();
}

fs::path OverridePathsProvider::param_mapping_dir_path() const {
    const fs::path* overridden = find(APIPath::PARAM_MAPPING_DIR);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::param_mapping_dir_path();
}

fs::path OverridePathsProvider::template_dir_path() const {
    // MartyAdapter appends "MARTY" to the path it gets for TEMPLATE_DIR, so an override names the
    // parent directory: /t stands for templates in /t/MARTY.
    const fs::path* overridden = find(APIPath::TEMPLATE_DIR);
    return overridden != nullptr ? *overridden : DefaultPathsProvider::template_dir_path();
}
