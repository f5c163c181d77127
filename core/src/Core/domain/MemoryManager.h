#pragma once

#include "Common/BlockName.h"
#include "Common/Mapper/ExperimentObs.h"
#include "Common/Mapper/Model.h"
#include "Common/Mapper/ParameterType.h"
#include "Common/ParamId.h"
#include "Core/adapters/IDataLoader.h"
#include "Core/adapters/ILhaPrototypeRegistry.h"
#include "Core/adapters/IMassCalculator.h"
#include "Core/adapters/LhaPrototypeLayout.h"
#include "Core/domain/APIPath.h"
#include "Core/domain/CorrelationMatrixPair.h"
#include "Core/domain/CorrelationRepository.h"
#include "Core/domain/DBMemento.h"
#include "Core/domain/IParameterDatabase.h"
#include "Core/domain/IPathsProvider.h"
#include "Core/domain/InternalFlag.h"
#include "Core/domain/TolvarinConfig.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

class BlockAccessor;
class MemoryManagerTestAccess;

// The process-wide owner of the parameter database's inputs. init reads the
// default files, the user files and the LHA file in three stages, each merged
// over the previous one (the newer stage winning) and snapshotted, so that
// switch_lha and reload_user_input go back to an earlier stage instead of
// reading everything again. The merged result, the input cache, is what the
// per-type Parameters instances and the per-thread runtime contexts take their
// blocks from. It installs itself and the running couplings in
// ParameterServices when it initialises.
//
// No lock of its own. init, switch_lha, reload_user_input, switch_model,
// set_paths_provider and add_lha_prototype run on the thread that drives the
// library while no other thread reads; the read-only services may be called
// from any thread in between.
class MemoryManager : public IParameterDatabase, public std::enable_shared_from_this<MemoryManager> {
public:
    using BlockLoader = IDataLoader<BlockAccessor>;
    using ParamCorrelationLoader = IDataLoader<CorrelationMatrixPair<ParamId>>;
    using ObsCorrelationLoader = IDataLoader<CorrelationMatrixPair<ExperimentObs>>;

    // The instance, created on first call with no ports.
    static MemoryManager* GetInstance();
    // Creates the instance with the six ports, or wires a bare one; an
    // instance that is wired or initialised is returned unchanged.
    static MemoryManager* Create(std::shared_ptr<BlockLoader> block_loader,
                                 std::shared_ptr<ParamCorrelationLoader> param_corr_loader,
                                 std::shared_ptr<ObsCorrelationLoader> obs_corr_loader,
                                 std::shared_ptr<ISpectrumCalculator> spectrum_calculator,
                                 std::shared_ptr<IPathsProvider> paths_provider,
                                 std::shared_ptr<ILhaPrototypeRegistry> lha_registry);

    MemoryManager(const MemoryManager&) = delete;
    MemoryManager& operator=(const MemoryManager&) = delete;
    ~MemoryManager() override = default;

    // The three stages, once; a second call only warns.
    void init(const std::string& lha_path, TolvarinConfig config);
    // Back to the user stage, then the LHA stage with another file. Fails
    // before init. A failure leaves the three earlier stages, configuration,
    // LHA path and instances as they were, and the database ready.
    void switch_lha(const std::string& lha_path, TolvarinConfig config);
    // Back to the default stage, then the user files (with the default
    // correlations reinstalled under them) and the LHA file again. Fails
    // before init; a failure leaves the earlier state as switch_lha does.
    // The cached Parameters instances are dropped either way.
    void reload_user_input(const std::string& lha_path, TolvarinConfig config);
    void reload_user_input(TolvarinConfig config);

    void read_default_input();
    void read_user_input();
    void read_lha_input(const std::string& lha_path, const TolvarinConfig& config);
    // The card a path names: an absolute path unchanged; a relative one from
    // the working directory when a file is there, else under the assets root.
    // Only the first case looks at the file system's contents.
    static std::filesystem::path locate_lha_file(const std::string& lha_path,
                                                 const std::filesystem::path& assets_root);
    // locate_lha_file with the provider's assets root; fails when the file
    // does not exist (naming both places for a relative path) or the path
    // holds a NUL.
    std::filesystem::path format_lha_path(const std::string& lha_path);
    // The file the LHA stage reads: the card itself, or for SUSY and THDM
    // without IS_LHA_SPECTRUM the spectrum computed into the spectrum cache,
    // under the card's name with a key of what produced it. For THDM the
    // calculator takes the Standard-Model inputs the card lacks from the
    // database, and the stage takes none from the spectrum: they are the
    // card's (as the database reads them) or else stay those of the user
    // files and defaults.
    std::filesystem::path calculate_spectrum(std::filesystem::path input, const TolvarinConfig& config);
    void deduce_parameter_types(const TolvarinConfig& config);
    void save_input_cache();
    // A plain deep copy of the input cache; an empty accessor before init.
    std::shared_ptr<BlockAccessor> clone_input_cache_deep() const;

    void set_paths_provider(std::shared_ptr<IPathsProvider> provider);
    std::filesystem::path get_path(APIPath key) const;
    void add_lha_prototype(BlockName block_name, std::size_t item_count, std::size_t value_idx, int scale_idx,
                           int rg_idx, int bin_idx, bool global_scale);
    void add_lha_prototypes(const std::vector<LhaPrototypeSpec>& layouts);
    void switch_model(Model model);
    // The whole current database: the blocks of the Parameters instances
    // (shared objects) and the input blocks no type owns.
    std::shared_ptr<BlockAccessor> extract_block_accessor();
    std::unordered_set<ParamId> get_all_source_parameters(const std::unordered_set<ParamId>& ids) const;
    CorrelationRepository& get_correlation_repository();

    // IParameterDatabase
    void check_if_ready() const override;
    Model model() const override { return memory_cache.config.model; }
    std::optional<bool> flag(DatabaseFlag flag) const override;
    void set_flag(DatabaseFlag flag, bool value) override;
    const std::vector<ParameterType>& active_parameter_types() const override { return memory_cache.parameter_types; }
    std::unordered_set<BlockName> input_block_names() const override;
    std::shared_ptr<BlockAccessor> extract_blocks(const std::unordered_set<BlockName>& names) override;

    // The stored state, as the facade and the model strategies read it.
    bool is_ready() const { return ready; }
    const TolvarinConfig& get_config() const { return memory_cache.config; }
    const std::map<InternalFlag, bool>& get_internal_flags() const { return memory_cache.internal_flags; }
    // Throws std::out_of_range "map::at" for a flag the map lacks.
    bool get_internal_flag(InternalFlag flag) const { return memory_cache.internal_flags.at(flag); }
    const std::vector<ParameterType>& get_parameter_types() const { return memory_cache.parameter_types; }
    const std::filesystem::path& get_lha_path() const { return memory_cache.lha_path; }
    const std::shared_ptr<BlockAccessor>& get_input_cache() const { return input_cache; }
    const DBMemento& get_memento() const { return memento; }

private:
    friend class MemoryManagerTestAccess;

    struct MemoryCache {
        TolvarinConfig config;
        std::map<InternalFlag, bool> internal_flags{{InternalFlag::MODEL_SWITCHED, false}};
        std::filesystem::path lha_path;
        std::vector<ParameterType> parameter_types;
    };

    // The file that gave each checked input of the running couplings, by
    // entry ("MASS 4"), per stage: defaults, user files, LHA file.
    using InputOrigins = std::array<std::map<std::string, std::filesystem::path>, 3>;
    struct SpectrumRun {
        std::shared_ptr<BlockAccessor> blocks;  // what the LHA stage merges
        std::filesystem::path file;             // where the spectrum now lies
    };

    // An entry a user parameter file changed from the stages before it,
    // kept to name it when the card gives the entry another central value
    // (the card's stands).
    struct UserEntry {
        BlockName block;
        LhaID id;
        double central = 0.0;
        std::filesystem::path file;
    };

    // What a switch or reload may have to put back.
    struct Checkpoint {
        DBMemento memento;
        std::shared_ptr<BlockAccessor> input_cache;
        CorrelationRepository correlations;
        InputOrigins input_origins;
        std::vector<UserEntry> user_entries;
        std::vector<std::pair<ParamId, std::string>> user_param_correlated;
    };

    MemoryManager() = default;
    static std::shared_ptr<MemoryManager>& instance_slot();

    void install_services();
    // Drops the n most recent stages: the input cache becomes the stage below.
    // Dropping, rather than rewriting the top accessor in place, leaves every
    // stage untouched for a rollback.
    void go_back(std::size_t n);
    void rollback(Checkpoint checkpoint);
    // switch_lha (one stage back) and reload_user_input (two stages back):
    // the stages again from there, all or nothing.
    void rerun_from(std::size_t steps_back, const std::string& lha_path, TolvarinConfig config);
    std::shared_ptr<BlockAccessor> load_blocks(const std::filesystem::path& file, bool grouped);
    // Refuses a value of the file that the running couplings cannot take,
    // naming the file, and notes the file as the origin of what it gave.
    // WARN when a card selects a model other than the one initialised.
    static void warn_of_unused_model(const BlockAccessor& loaded, const std::filesystem::path& card,
                                     const TolvarinConfig& config);
    // WARN for each SMINPUTS entry of the card that SLHA does not define.
    static void warn_of_unknown_sminputs(const BlockAccessor& loaded, const std::filesystem::path& card);
    void check_running_inputs(const BlockAccessor& loaded, const std::filesystem::path& file, std::size_t stage);
    // WARN, once per user file, naming the entries of the file whose central
    // value the card replaces.
    void warn_of_card_over_user_files(const BlockAccessor& loaded, const std::filesystem::path& card) const;
    void note_user_entry(UserEntry entry, std::map<std::filesystem::path, std::vector<std::string>>& replaced);
    static void warn_of_later_user_file(const std::filesystem::path& later,
                                        const std::map<std::filesystem::path, std::vector<std::string>>& replaced);
    // Refuses merged inputs out of the threshold order, naming their files.
    void check_running_input_order() const;
    // Whether the LHA stage reads a computed spectrum rather than the card
    // (warns when it would but no calculator was given).
    bool computes_spectrum(const TolvarinConfig& config) const;
    SpectrumRun compute_spectrum(const std::filesystem::path& card, const TolvarinConfig& config);
    void reinstall_default_correlations();
    // Warns of a user correlation of an experiment that no measurement gives.
    void merge_user_correlations();
    // Warns of a user correlation of a parameter that no input gives, once
    // the card is read (a file may hold the parameters of other cards).
    void check_user_param_correlations() const;
    void store_run(const std::string& lha_path, TolvarinConfig config);
    std::shared_ptr<BlockAccessor> combined_accessor() const;
    const IPathsProvider& paths() const;

    MemoryCache memory_cache;
    bool ready = false;
    std::shared_ptr<BlockAccessor> input_cache;
    DBMemento memento;
    CorrelationRepository correlations;
    InputOrigins input_origins;
    std::vector<UserEntry> user_entries;
    // The parameters the user's correlation file names, with their places.
    std::vector<std::pair<ParamId, std::string>> user_param_correlated;
    // The default pairs as loaded, kept apart from the repository's tables
    // (which user merges change in place) so a reload can start from them.
    std::shared_ptr<const CorrelationMatrixPair<ParamId>> default_param_corr;
    std::shared_ptr<const CorrelationMatrixPair<ExperimentObs>> default_obs_corr;

    std::shared_ptr<ISpectrumCalculator> spectrum_calculator;
    // The spectrum file this process last placed for each card.
    std::map<std::filesystem::path, std::filesystem::path> computed_spectra;
    std::shared_ptr<BlockLoader> block_loader;
    std::shared_ptr<ParamCorrelationLoader> param_corr_loader;
    std::shared_ptr<ObsCorrelationLoader> obs_corr_loader;
    std::shared_ptr<IPathsProvider> paths_provider;
    std::shared_ptr<ILhaPrototypeRegistry> lha_registry;
};
