#pragma once

#include "Common/Mapper/Model.h"
#include "DataBase/domain/InterpretedParam.h"
#include "ExternalIntegration/MartyInterface/adapters/IInterpreterPortsFactory.h"
#include "ExternalIntegration/MartyInterface/adapters/IMartyParameterProxy.h"
#include "PhysicalModel/domain/ICoreAPI.h"

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class FileNameManager;

// The MARTY bridge as the Wilson layer sees it. For one task (a coefficient,
// a model, the MARTY model and three generation flags) it builds what is
// missing of the task's cache - symbolic source, symbolic program, the
// numeric library MARTY writes, the numeric program - and evaluates the
// numeric program once per request in a run directory of its own.
//
// Cache state is read from the disk at every request; a step counts as done
// only when its completion stamp (written by rename after the step succeeded)
// is present, so a build killed half-way is redone, never used. A stale cache
// (its recorded ABI, model, template or mode no longer matching) is removed
// and rebuilt, and only the coefficient's own columns leave the model's
// coefficient table.
//
// Threads share one process-wide reader-writer build lock; processes sharing
// the cache share flock locks in the cache directory, taken after the
// in-process lock: exclusive for validation and build, shared for an
// evaluation, exclusive per coefficient table for a merge. No time limit
// applies to the programs it runs: a hung tool holds the build lock.
class MartyInterface {
public:
    using ParameterPort = IMartyParameterProxy<std::string, LhaID>;

    // One task: the arguments of calculate_isolated but the scale.
    struct Task {
        std::string wilsonName;
        std::string modelName;
        std::string mtyModelName;
        std::string modelFilePath;
        bool smLikeFilter = false;
        bool bsmOnly = false;
        bool targetModel = false;

        std::string mode() const;
        std::shared_ptr<FileNameManager> layout() const;
        auto key() const { return std::tie(wilsonName, modelName, mtyModelName, smLikeFilter, bsmOnly, targetModel); }
    };

    // Reads the library's database and model.
    MartyInterface();
    // Reads the given ports instead (tests and outside callers).
    MartyInterface(std::shared_ptr<ParameterPort> smParameters, std::shared_ptr<ParameterPort> bsmParameters,
                   std::shared_ptr<ICoreAPI<Model>> model);

    // Merges the run's table into the model's coefficient table.
    void calculate(std::string wilsonName, std::string modelName, double qMatch, std::string modelFilePath);
    void calculate(std::string wilsonName, std::string modelName, std::string mtyModelName, double qMatch,
                   std::string modelFilePath, bool smLikeFilter, bool bsmOnly, bool targetModel);
    // The path of the run's table ("wilson.csv" in a run directory of its
    // own under <cache>/runs); the caller removes the run directory.
    std::string calculate_isolated(std::string wilsonName, std::string modelName, std::string mtyModelName,
                                   double qMatch, std::string modelFilePath, bool smLikeFilter, bool bsmOnly,
                                   bool targetModel);
    // "BETA", "Finite", "KIN", "REGPROP", "WEIN".
    std::set<std::string> get_special_blocks() const;
    // The database entries read by the coefficient's programs of every task
    // built by this object, including the entries behind the values the
    // bridge computes itself. Logs under "KeyError" and throws
    // std::out_of_range for a coefficient without a built task.
    std::unordered_set<InterpretedParam> get_dependencies(std::string wilsonName) const;

    // Every artefact of the task is present, current and complete, and this
    // object has recorded the task's dependencies.
    bool artifacts_ready(const std::string& wilsonName, const std::string& modelName, const std::string& mtyModelName,
                         const std::string& modelFilePath, bool smLikeFilter, bool bsmOnly, bool targetModel) const;
    // Builds what is missing or stale of the task. Call with the build lock
    // held exclusively (calculate_isolated does).
    void ensure_built(const std::string& wilsonName, const std::string& modelName, const std::string& mtyModelName,
                      const std::string& modelFilePath, bool smLikeFilter, bool bsmOnly, bool targetModel);
    // Builds what is missing or stale of every task, as their first
    // evaluations would one after another, and records their dependencies,
    // so that those evaluations only run the numeric programs. The steps in
    // this process (sources, numeric libraries) go one task after another;
    // the compilers, make and the symbolic programs of different tasks run
    // at the same time, at most marty_build_jobs::configuredJobs() at once.
    // A task that fails leaves the others to be built; then
    // std::runtime_error "MARTY build failed for <n> of <m> programs:"
    // names, line by line in the order of the tasks, each failed task's
    // program and its failure. Takes the build locks exclusively.
    void prepare(const std::vector<Task>& tasks);
    // The Yukawa type of a templated model ("THDM" in any case) from
    // MINPAR(24); empty for every other model.
    std::optional<int> resolve_model_template_index(const std::string& mtyModelName) const;
    // Removes the task's artefacts when its source is missing or stale and
    // logs why at INFO.
    void invalidate_template_model_cache_if_needed(const std::string& wilsonName, const std::string& modelName,
                                                   const std::string& mtyModelName, const std::string& modelFilePath,
                                                   std::optional<int> templateIndex, bool smLikeFilter, bool bsmOnly,
                                                   bool targetModel) const;

    // Names of the completion stamps in a task's library directory.
    static const char* const kLibraryStamp;
    static const char* const kProgramStamp;

private:
    using TaskKey = std::tuple<std::string, std::string, std::string, bool, bool, bool>;

    void generate(const Task& task);
    void compile_run(const Task& task);
    void generate_numlib(const Task& task);
    void compile_numlib(const Task& task);
    std::string evaluate(const Task& task, double qMatch);
    std::unordered_map<std::string, double> snapshot_numeric_params(const Task& task) const;
    std::array<std::string, 5> cacheTexts(const Task& task, const FileNameManager& layout,
                                          std::optional<int> templateIndex) const;
    bool readyLocked(const Task& task) const;

    std::set<std::string> specialBlocks;
    // Guarded by the build lock.
    std::map<TaskKey, std::unordered_set<InterpretedParam>> dependencies;
    std::shared_ptr<ICoreAPI<Model>> modelApi;
    std::shared_ptr<ParameterPort> smParameterProxy;
    std::shared_ptr<IInterpreterPortsFactory> portsFactory;
    std::shared_ptr<ParameterPort> bsmParameterProxy;
};
