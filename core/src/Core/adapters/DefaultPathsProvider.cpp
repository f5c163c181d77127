/*
 * Builds each path by joining a fixed relative path to one of two roots. Data files and templates
 * hang below the assets root, which is set at build time; the spectrum and Marty directories hang
 * below the cache root, which is worked out from the environment. No result is kept, so a change
 * of environment between two calls moves the cache directories.
 */
#include "Core/adapters/DefaultPathsProvider.h"

#include "BuildInfo.h"
#include "Core/infrastructure/PrivateDirectory.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kDefaultDir = "default";
const fs::path kInputFilesDir = "input_files";
// Constants of one file are initialised in the order they are defined, so the directory names
// above must stay ahead of the paths built from them. All of them must stay relative, since
// joining an absolute path would discard the root.
const fs::path kDefaultParamValues = kDefaultDir / "parameters.json";
const fs::path kDefaultObsValues = kDefaultDir / "observables.json";
const fs::path kDefaultParamCorr = kDefaultDir / "parameters_corr.json";
const fs::path kDefaultObsCorr = kDefaultDir / "observables_corr.json";
const fs::path kDefaultNuisances = kDefaultDir / "nuisances.json";
const fs::path kUserSmParams = kInputFilesDir / "parameters" / "sm.yaml";
const fs::path kUserFlavorParams = kInputFilesDir / "parameters" / "flavor.yaml";
const fs::path kUserDecayParams = kInputFilesDir / "parameters" / "decay.yaml";
const fs::path kUserObsValues = kInputFilesDir / "observables" / "observables.yaml";
const fs::path kUserParamCorr = kInputFilesDir / "parameters" / "correlations.yaml";
const fs::path kUserObsCorr = kInputFilesDir / "observables" / "correlations.yaml";
const fs::path kUserNuisances = kInputFilesDir / "parameters" / "nuisances.yaml";
const fs::path kParamMappingDir = kInputFilesDir / "marty_mapping";
const fs::path kTemplateDir = "template";
const fs::path kSpectrumDir = "Spectrum";
const fs::path kMartyTempDir = "MartyTemp";

// The value of an environment variable, empty when unset.
std::string env_value(const char* name) {
    // A null result has to be caught, because building a string from a null pointer is undefined.
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The per-user fallback below temp_dir, created private when missing and
// refused when anything about it could let another user in.
fs::path private_cache_root(const fs::path& temp_dir) {
    // The user id in the name gives each user a separate directory, such as pytolvarin-1000. The
    // effective id is used because new files are owned by it.
    return ensure_private_directory(temp_dir / ("pytolvarin-" + std::to_string(geteuid())));
}

}  // namespace

// The data path getters call this virtual method, so a subclass that overrides it moves all of
// them together.
fs::path DefaultPathsProvider::assets_root() const { return TOLVARIN_ASSETS_ROOT; }

fs::path DefaultPathsProvider::default_param_values() const {
    return assets_root() / kDefaultParamValues;
}
fs::path DefaultPathsProvider::default_obs_values() const {
    return assets_root() / kDefaultObsValues;
}
fs::path DefaultPathsProvider::default_param_corr() const {
    return assets_root() / kDefaultParamCorr;
}
fs::path DefaultPathsProvider::default_obs_corr() const { return assets_root() / kDefaultObsCorr; }
fs::path DefaultPathsProvider::default_nuisances() const {
    return assets_root() / kDefaultNuisances;
}
fs::path DefaultPathsProvider::user_sm_params() const { return assets_root() / kUserSmParams; }
fs::path DefaultPathsProvider::user_flavor_params() const {
    return assets_root() / kUserFlavorParams;
}
fs::path DefaultPathsProvider::user_decay_params() const {
    return assets_root() / kUserDecayParams;
}
fs::path DefaultPathsProvider::user_obs_values() const { return assets_root() / kUserObsValues; }
fs::path DefaultPathsProvider::user_param_corr() const { return assets_root() / kUserParamCorr; }
fs::path DefaultPathsProvider::user_obs_corr() const { return assets_root() / kUserObsCorr; }
fs::path DefaultPathsProvider::user_nuisances() const { return assets_root() / kUserNuisances; }
fs::path DefaultPathsProvider::param_mapping_dir_path() const {
    return assets_root() / kParamMappingDir;
}
fs::path DefaultPathsProvider::template_dir_path() const { return assets_root() / kTemplateDir; }

// May create or refuse the fallback root, but does not create the subdirectory itself.
fs::path DefaultPathsProvider::spectrum_dir() const { return default_cache_root() / kSpectrumDir; }
fs::path DefaultPathsProvider::marty_temp_dir() const {
    return default_cache_root() / kMartyTempDir;
}

fs::path DefaultPathsProvider::default_cache_root() {
    // Used without a pytolvarin level: a value of /a puts spectra in /a/Spectrum, whereas
    // XDG_CACHE_HOME set to /a puts them in /a/pytolvarin/Spectrum.
    if (const std::string root = env_value("TOLVARIN_CACHE_ROOT"); !root.empty()) {
        return root;
    }
    if (const std::string xdg = env_value("XDG_CACHE_HOME"); !xdg.empty()) {
        return fs::path(xdg) / "pytolvarin";
    }
    if (const std::string home = env_value("HOME"); !home.empty()) {
        return fs::path(home) / ".cache" / "pytolvarin";
    }
    // The branch that can fail on the state of the disk: the standard call throws when the
    // temporary directory is not usable.
    return private_cache_root(fs::temp_directory_path());
}
