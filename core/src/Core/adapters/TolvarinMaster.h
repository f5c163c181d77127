#pragma once

#include "Common/BlockName.h"
#include "Common/Mapper/Model.h"
#include "Core/adapters/LhaPrototypeLayout.h"
#include "Core/domain/APIPath.h"
#include "Core/domain/ExternalFlag.h"
#include "Core/domain/IMonitor.h"
#include "Core/domain/TolvarinConfig.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

class MemoryManager;

// The front door of the library. Before initialisation it collects the
// settings the later stages need and forwards each at once to its user:
// extra LHA block prototypes (the database), the MARTY installation and the
// SOFTSUSY executable (process-wide registrations), path overrides and the
// two cache directories (a paths provider installed in the database).
// `init` creates the parameter database with its ports, checks the MARTY
// installation when the configuration asks for MARTY, prints the banner and
// has the database read its inputs; `switch_lha` reads another LHA file.
//
// The only state of an object is its map of path overrides. No lock: the
// facade is driven from one thread.
class TolvarinMaster : public IMonitor<ExternalFlag> {
public:
    void init(const std::string& lha_path, TolvarinConfig config);
    void init(const std::string& lha_path);
    // Goes back to the inputs before the last LHA file and reads lha_path
    // instead; fails unless the database is initialised.
    void switch_lha(const std::string& lha_path, TolvarinConfig config);

    // The flag as the database's configuration holds it; a flag missing from
    // that map fails with std::out_of_range.
    bool check_flag(ExternalFlag flag) override;
    Model get_model();

    void pre_init_add_block(BlockName block_name, std::size_t item_count = 2, std::size_t value_idx = 1,
                            int scale_idx = -1, int rg_idx = -1, int bin_idx = -1, bool global_scale = false);
    void pre_init_add_blocks(const std::vector<LhaPrototypeSpec>& layouts);
    // Registers the MARTY installation at marty_path only when it is usable,
    // so an invalid path never replaces an earlier valid one.
    void pre_init_set_marty_path(const std::string& marty_path);
    void pre_init_set_softsusy_path(const std::string& softsusy_path);
    void pre_init_set_paths(const std::map<APIPath, std::string>& path_overrides);
    void pre_init_set_marty_cache_dir(const std::string& cache_dir);
    void pre_init_set_spectrum_cache_dir(const std::string& cache_dir);

    // Creates the database with its six ports on the first call; later calls
    // leave its ports as they are.
    void ensure_memory_manager_created();
    bool should_validate_marty_runtime(const TolvarinConfig& config) const;
    // True, or a failure under "MartyConfigError" naming `context`.
    bool validate_marty_runtime_if_needed(const TolvarinConfig& config, const std::string& context) const;

private:
    // The database, created with its ports if need be; warns with too_late
    // when it is already initialised.
    MemoryManager* database_for_pre_init(const char* too_late);

    // Normalised absolute overrides registered through this object; copied
    // into every provider it installs.
    std::map<APIPath, std::filesystem::path> path_overrides_;
};
