/*
 * Drives the set-up of the library around one process-wide MemoryManager. The pre_init calls
 * create that database if need be and hand it their settings, or register an external program;
 * init and switch_lha then check the configuration and let the database read its files. Because
 * the database may exist long before init, path overrides reach it by installing a new provider,
 * not by creating it again. The overrides gathered in path_overrides_ accumulate over calls, and
 * each new provider receives the whole map.
 */
#include "Core/adapters/TolvarinMaster.h"

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Core/adapters/CorrelationAdapter.h"
#include "Core/adapters/DefaultPathsProvider.h"
#include "Core/adapters/IMassCalculator.h"
#include "Core/adapters/OverridePathsProvider.h"
#include "Core/adapters/ParamBlockLoader.h"
#include "Core/adapters/PathOverrides.h"
#include "Core/adapters/TolvarinBanner.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "Core/domain/MemoryManager.h"
#include "Core/domain/SoftsusyRuntimeConfig.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

namespace {

// A relative MARTY model file is taken from the working directory of the
// call that names it: generated programs include it from elsewhere.
void make_model_path_absolute(TolvarinConfig& config) {
    // An empty path is left alone, as there is nothing to resolve. Otherwise dots are folded
    // without looking at the disk: "run/../m.h" named from /w becomes /w/m.h.
    if (config.mty_model_path && !config.mty_model_path->empty()) {
        config.mty_model_path = std::filesystem::absolute(*config.mty_model_path).lexically_normal();
    }
}

// Without overrides the default provider answers for all paths.
std::shared_ptr<IPathsProvider> make_paths_provider(const std::map<APIPath, std::filesystem::path>& overrides) {
    if (overrides.empty()) return std::make_shared<DefaultPathsProvider>();
    return std::make_shared<OverridePathsProvider>(overrides);
}

}  // namespace

// Safe to repeat: on a later call the objects built here are dropped again, since an existing
// database keeps its ports. A change to path_overrides_ after the first call therefore has no
// effect through this method and needs set_paths_provider.
void TolvarinMaster::ensure_memory_manager_created() {
    auto block_loader = std::make_shared<ParamBlockLoader>();
    auto param_correlations = std::make_shared<CorrelationLoader<ParamId>>();
    auto obs_correlations = std::make_shared<CorrelationLoader<ExperimentObs>>();
    std::shared_ptr<ISpectrumCalculator> spectrum = make_spectrum_calculator();
    std::shared_ptr<IPathsProvider> paths = make_paths_provider(path_overrides_);
    // One loader serves as block loader and prototype registry, so that the
    // prototypes registered reach every later LHA read.
    MemoryManager::Create(block_loader, param_correlations, obs_correlations, spectrum, paths, block_loader);
}

bool TolvarinMaster::should_validate_marty_runtime(const TolvarinConfig& config) const {
    // Uses find, so a flag absent from the map counts as off, whereas check_flag fails on it.
    const auto flag = config.flags.find(ExternalFlag::TOL_AS_SM_MARTY);
    return (flag != config.flags.end() && flag->second) || config.model == Model::MARTY;
}

bool TolvarinMaster::validate_marty_runtime_if_needed(const TolvarinConfig& config,
                                                      const std::string& context) const {
    // A configuration without MARTY passes without looking for an installation. A missing
    // installation is reported by an exception, which is why init and switch_lha can ignore the
    // returned value.
    if (!should_validate_marty_runtime(config)) return true;
    return MartyRuntimeConfig::require_available(context).available;
}

// The configuration is taken by value, so the caller's copy keeps its relative model path.
void TolvarinMaster::init(const std::string& lha_path, TolvarinConfig config) {
    require_path_without_nul(lha_path, "LHA file");
    ensure_memory_manager_created();
    make_model_path_absolute(config);
    // Checked before the database is touched: when MARTY is required but missing, neither the
    // banner nor the reading of inputs takes place.
    validate_marty_runtime_if_needed(config, "TolvarinMaster::init");
    TolvarinBanner::print_startup(lha_path, config);
    // Has to come last, as the configuration is moved away here and the banner still reads it.
    MemoryManager::GetInstance()->init(lha_path, std::move(config));
}

void TolvarinMaster::init(const std::string& lha_path) { init(lha_path, TolvarinConfig{}); }

void TolvarinMaster::switch_lha(const std::string& lha_path, TolvarinConfig config) {
    require_path_without_nul(lha_path, "LHA file");
    ensure_memory_manager_created();
    // Going back to the inputs before the LHA file needs the snapshots that
    // init takes.
    MemoryManager* database = MemoryManager::GetInstance();
    // Fails on an uninitialised database before any work is done on the configuration.
    database->check_if_ready();
    make_model_path_absolute(config);
    validate_marty_runtime_if_needed(config, "TolvarinMaster::switch_lha");
    // No banner is printed for a switch.
    database->switch_lha(lha_path, std::move(config));
}

bool TolvarinMaster::check_flag(ExternalFlag flag) {
    MemoryManager* database = MemoryManager::GetInstance();
    database->check_if_ready();
    return database->get_config().flags.at(flag);
}

Model TolvarinMaster::get_model() {
    MemoryManager* database = MemoryManager::GetInstance();
    database->check_if_ready();
    return database->get_config().model;
}

// Creates the database first, so settings can be given before init has run. When the database is
// already initialised the call only warns, and the setting is still applied by the caller.
MemoryManager* TolvarinMaster::database_for_pre_init(const char* too_late) {
    ensure_memory_manager_created();
    MemoryManager* database = MemoryManager::GetInstance();
    // Still done after init, for the reloads to come.
    if (database->is_ready()) TOLVARIN_LOG(WARN, "", "TolvarinMaster", too_late);
    return database;
}

void TolvarinMaster::pre_init_add_block(BlockName block_name, std::size_t item_count, std::size_t value_idx,
                                        int scale_idx, int rg_idx, int bin_idx, bool global_scale) {
    MemoryManager* database = database_for_pre_init(
        "pre_init_add_block must be called before init; this prototype will only affect future LHA reloads.");
    database->add_lha_prototype(std::move(block_name), item_count, value_idx, scale_idx, rg_idx, bin_idx,
                                global_scale);
}

void TolvarinMaster::pre_init_add_blocks(const std::vector<LhaPrototypeSpec>& layouts) {
    MemoryManager* database = database_for_pre_init(
        "pre_init_add_blocks must be called before init; these prototypes will only affect future LHA reloads.");
    database->add_lha_prototypes(layouts);
}

void TolvarinMaster::pre_init_set_marty_path(const std::string& marty_path) {
    require_path_without_nul(marty_path, "MARTY");
    const MartyRuntimeConfig::InstallInfo info = MartyRuntimeConfig::register_install_path(marty_path);
    // The executable is optional, so its absence draws a warning and the registration stands.
    if (info.has_executable) {
        TOLVARIN_LOG(DEBUG, "", "MARTY executable detected at", info.executable.native());
    } else {
        TOLVARIN_LOG(WARN, "", "MartyRuntimeConfig", "No bin/marty executable found under", info.prefix.native(),
                     "continuing because libmarty and marty.h are present.");
    }
    TOLVARIN_LOG(INFO, "", "MARTY runtime path registered:", info.prefix.native());
}

void TolvarinMaster::pre_init_set_softsusy_path(const std::string& softsusy_path) {
    require_path_without_nul(softsusy_path, "SOFTSUSY");
    const SoftsusyResolution resolution = SoftsusyRuntimeConfig::set_external_path(softsusy_path);
    // The resolution's own message becomes the exception text; nothing is logged in this case.
    if (!resolution.found) throw std::runtime_error(resolution.message);
    TOLVARIN_LOG(INFO, "", "SOFTSUSY runtime path registered:", resolution.executable.native());
}

void TolvarinMaster::pre_init_set_paths(const std::map<APIPath, std::string>& path_overrides) {
    MemoryManager* database = database_for_pre_init(
        "pre_init_set_paths must be called before init; these path overrides will only affect future reloads.");
    // An empty map does not clear earlier overrides. The check comes after the database is
    // fetched, so even this call may create it.
    if (path_overrides.empty()) {
        TOLVARIN_LOG(WARN, "", "TolvarinMaster",
                     "pre_init_set_paths called with an empty override map; keeping existing paths.");
        return;
    }
    for (const auto& [key, text] : path_overrides) {
        // Validation must precede normalisation: it creates a missing cache directory, and the
        // path can then be resolved in full, links included.
        validate_pre_init_path_override(key, text);
        path_overrides_[key] = normalize_path_override(text);
    }
    // Installed once after the whole loop, with earlier overrides included. A MARTY_TEMP_DIR set
    // in one call and a SPECTRUM_DIR set in the next are both in the second provider.
    database->set_paths_provider(std::make_shared<OverridePathsProvider>(path_overrides_));
    TOLVARIN_LOG(INFO, "", "Tolvarin path overrides registered:", path_overrides_.size());
}

// Goes through the general method to get the same checks; overrides of other keys remain.
void TolvarinMaster::pre_init_set_marty_cache_dir(const std::string& cache_dir) {
    pre_init_set_paths({{APIPath::MARTY_TEMP_DIR, cache_dir}});
}

void TolvarinMaster::pre_init_set_spectrum_cache_dir(const std::string& cache_dir) {
    pre_init_set_paths({{APIPath::SPECTRUM_DIR, cache_dir}});
}
