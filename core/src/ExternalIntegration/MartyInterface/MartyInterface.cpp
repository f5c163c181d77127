/*
 * Turns a coefficient, a model and a matching scale into a table of values: a symbolic program is
 * generated and run to write a numeric library, whose program is then adapted, built and run in a
 * directory of its own. calculate_isolated reuses finished programs under shared locks and
 * otherwise builds under exclusive ones; prepare builds many tasks together. The steps generate,
 * compile_run, generate_numlib and compile_numlib must keep that order, as each uses files left by
 * the one before. generate_numlib also fills the dependencies map, without which readyLocked
 * reports a task as not ready.
 */
#include "ExternalIntegration/MartyInterface/MartyInterface.h"

#include "Common/Logger.h"
#include "Common/StringUtils.h"
#include "Core/domain/MartyRuntimeConfig.h"
#include "ExternalIntegration/MartyInterface/CodeGenerator.h"
#include "ExternalIntegration/MartyInterface/FileNameManager.h"
#include "ExternalIntegration/MartyInterface/GeneralModelModifier.h"
#include "ExternalIntegration/MartyInterface/GppCompilerStrategy.h"
#include "ExternalIntegration/MartyInterface/MakeCompilerStrategy.h"
#include "ExternalIntegration/MartyInterface/MartyBuildJobs.h"
#include "ExternalIntegration/MartyInterface/MartyCacheLock.h"
#include "ExternalIntegration/MartyInterface/MartyCacheSignature.h"
#include "ExternalIntegration/MartyInterface/MartyCoefficientTable.h"
#include "ExternalIntegration/MartyInterface/MartyGenerationMode.h"
#include "ExternalIntegration/MartyInterface/NonNumericTemplateManager.h"
#include "ExternalIntegration/MartyInterface/NumericTemplateManager.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/GeneralNumModelModifier.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/ParamWriter.h"
#include "ExternalIntegration/MartyInterface/NumericalScriptProcessing/SMParamSetter.h"
#include "ExternalIntegration/MartyInterface/adapters/DefaultInterpreterPortsFactory.h"
#include "ExternalIntegration/MartyInterface/adapters/MartyParameterProxy.h"
#include "PhysicalModel/adapters/ModelAPI.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <regex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace marty_interface_detail {

namespace fs = std::filesystem;
using namespace marty_cache_signature;

// Keeps the threads of this process apart, while the lock file does so for processes. Evaluations
// and reads of dependencies take it shared, builds take it exclusively, and it covers all models
// at once.
std::shared_mutex& build_lock() {
    static std::shared_mutex lock;
    return lock;
}

// Tasks whose layouts give the same output directory share this file, so a build of one also holds
// back the others there.
fs::path build_lock_file(const FileNameManager& layout) { return fs::path(layout.getOutputDir()) / ".build.lock"; }

// Removal that fails loudly: a stale artefact left in place would be taken
// for the current one.
void remove_artefact(const fs::path& path) {
    std::error_code error;
    // remove_all treats a missing path as success and descends into directories, so callers can
    // pass a file, a whole library directory or something that was never made.
    fs::remove_all(path, error);
    if (error) {
        throw std::runtime_error("Cannot remove stale MARTY artefact: " + path.native() + " (" + error.message() + ")");
    }
}

// Temporaries of a build step beside its target; under the exclusive build
// lock no other build is running, so every one left is from a build that
// died.
void remove_leftover_temporaries(const fs::path& target) {
    std::error_code error;
    // For a target "a.cpp" only names beginning with "a.cpp.tmp." match, so the temporaries of
    // neighbouring targets stay. A parent directory that does not exist yet ends the loop before
    // its first pass.
    const std::string prefix = target.filename().native() + ".tmp.";
    for (fs::directory_iterator it(target.parent_path(), error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename().native().rfind(prefix, 0) == 0) remove_artefact(it->path());
    }
}

// Replaces target by the text through a temporary of this process and a
// rename, so that no reader ever sees a part of it.
void publish_text(const fs::path& target, const std::string& text) {
    const std::string temporary = marty_process_identity::temporaryName(target.native());
    {
        // The enclosing block closes the stream before the rename, so the file is complete when it
        // gets its final name.
        std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        out << text;
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw std::runtime_error("Cannot write MARTY cache file: " + temporary);
        }
    }
    std::error_code error;
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error("Cannot publish MARTY cache file: " + target.native() + " (" + error.message() + ")");
    }
}

// A file that cannot be opened yields an empty string, not an exception; a caller that must tell
// the two apart has to test the file first.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each byte that is not an ASCII letter, digit, '-' or '_' becomes '_', so "C7'" turns into "C7_"
// and no '/' can reach a path. Different names may become equal; the later parts of run_name keep
// their directories apart.
std::string sanitised(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const auto byte = static_cast<unsigned char>(c);
        if (!(byte < 128 && (std::isalnum(byte) || c == '-' || c == '_'))) c = '_';
    }
    return out;
}

std::string run_name(const std::string& modelName, const std::string& wilsonName) {
    std::ostringstream name;
    // std::hex stays in force for the numbers that follow. Salt, clock, thread and counter come
    // after the two names, which puts the salt fourth from the end, where salt_of_run looks for
    // it; adding or moving a part means changing both functions.
    name << sanitised(modelName) << '_' << sanitised(wilsonName) << '_' << std::hex << marty_process_identity::salt()
         << '_'
         << std::chrono::duration_cast<std::chrono::nanoseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count()
         << '_' << std::hash<std::thread::id>{}(std::this_thread::get_id()) << '_'
         << marty_process_identity::nextNumber();
    return name.str();
}

// The database entries behind a value the bridge computes itself: a change
// to any of them changes the value handed to the numeric program.
std::vector<InterpretedParam> sources_of(const InterpretedParam& param) {
    const auto sm = [](const char* block, LhaID id) { return InterpretedParam{block, std::move(id), false, false}; };
    if (param.block == "WEIN") return {sm("SMINPUTS", LhaID{7, 1})};
    // Only entry 4 of GAUGE is computed, from three SMINPUTS entries; its other entries fall
    // through to the empty list at the end.
    if (param.block == "GAUGE" && param.lhaId == LhaID{4}) {
        return {sm("SMINPUTS", LhaID{4}), sm("SMINPUTS", LhaID{2}), sm("SMINPUTS", LhaID{7, 1})};
    }
    if (param.block == "BETA") return {InterpretedParam{"MINPAR", LhaID{3}, true, false}};
    if (param.block == "MASS" && param.lhaId == LhaID{3}) return {sm("MASS_EW_SCALE", LhaID{3})};
    // Entry 5 has a second index in MASS_EW_SCALE, unlike 3 and 6, so {5} alone would name a
    // different key.
    if (param.block == "MASS" && param.lhaId == LhaID{5}) return {sm("MASS_EW_SCALE", LhaID{5, 1})};
    if (param.block == "MASS" && param.lhaId == LhaID{6}) return {sm("MASS_EW_SCALE", LhaID{6})};
    if (param.block == "KIN") {
        // Every mass the kinematic invariants may be made of.
        std::vector<InterpretedParam> masses;
        for (int pdg : {1, 2, 3, 4, 11, 13, 15, 23, 24, 25}) masses.push_back(sm("MASS", LhaID{pdg}));
        masses.push_back(sm("MASS_EW_SCALE", LhaID{5, 1}));
        masses.push_back(sm("MASS_EW_SCALE", LhaID{6}));
        return masses;
    }
    // No sources: generate_numlib then records the parameter just as it was found.
    return {};
}

// The templated two-Higgs-doublet model, whose class MINPAR(24) selects.
bool reads_yukawa_type(const std::string& mtyModelName) {
    // The comparison ignores case but takes the whole name: "thdm" matches and "THDM2" does not.
    // The cast to unsigned char is needed because toupper is undefined for negative values.
    std::string upper = mtyModelName;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == "THDM";
}

// These entries are left out of the recorded dependencies in favour of their sources. MASS {3} is
// not among them, so it is recorded both as itself and as MASS_EW_SCALE {3}.
bool computed_outside_special_blocks(const InterpretedParam& param) {
    return (param.block == "GAUGE" && param.lhaId == LhaID{4}) ||
           (param.block == "MASS" && (param.lhaId == LhaID{5} || param.lhaId == LhaID{6}));
}

// ---- owners of run directories ------------------------------------------
//
// A run directory is named with the salt of the process that made it, and
// that process holds a shared lock on run-owners/<salt>.lock beside "runs"
// for the rest of its life: its caller reads the run's table after the build
// lock is gone. A process that died released its lock, so its run
// directories are nobody's.

std::string salt_text(std::uint64_t salt) {
    // Same form as in run_name, hexadecimal without leading zeros (255 gives "ff"), because salts
    // are compared as text.
    std::ostringstream text;
    text << std::hex << salt;
    return text.str();
}

// For "out/runs" this is "out/run-owners", so the walk over the runs never meets the owner files.
fs::path owners_of(const fs::path& runs) { return runs.parent_path() / "run-owners"; }
fs::path owner_file(const fs::path& runs, const std::string& salt) { return owners_of(runs) / (salt + ".lock"); }

// Takes this process's owner lock of `runs` once; the descriptor stays open
// until the process ends.
void hold_run_owner_lock(const fs::path& runs) {
    static std::mutex mutex;
    static std::set<std::string> held;  // guarded by mutex
    const std::lock_guard<std::mutex> lock(mutex);
    // One descriptor per runs directory is enough; later calls return here without opening the
    // file again.
    if (held.count(runs.native()) != 0) return;
    const fs::path file = owner_file(runs, salt_text(marty_process_identity::salt()));
    std::error_code made;
    fs::create_directories(file.parent_path(), made);
    // O_CLOEXEC matters: a flock lock lasts as long as any copy of its descriptor, so a started
    // program that inherited it could keep the lock alive after this process ended.
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0 || ::flock(descriptor, LOCK_SH) != 0) {
        // The reason is copied before close, which may change errno.
        const std::string reason = std::strerror(errno);
        if (descriptor >= 0) ::close(descriptor);
        throw std::runtime_error("Cannot hold the MARTY run owner lock: " + file.native() + " (" + reason + ")");
    }
    held.insert(runs.native());
}

// The salt part of a run directory's name (the fourth part from the end),
// empty when the name is not one of a run.
std::string salt_of_run(const std::string& name) {
    // Counting from the end copes with names that contain '_' themselves. "SM_C9_1f_a3_7_2" has
    // six parts and gives "1f"; "MY_SM_C9_1f_a3_7_2" has seven and gives the same.
    const std::vector<std::string> parts = split(name, '_');
    if (parts.size() < 6) return "";
    const std::string& salt = parts[parts.size() - 4];
    // A 64-bit salt has at most 16 hexadecimal digits; anything else in this place marks a
    // directory that no run made, and such a directory is left alone.
    const bool hex = !salt.empty() && salt.size() <= 16 &&
                     std::all_of(salt.begin(), salt.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    return hex ? salt : "";
}

// Whether the process of `salt` has ended: its owner file is gone, or its
// lock can be taken.
bool owner_ended(const fs::path& runs, const std::string& salt) {
    // Opened without O_CREAT, so that asking about a process does not create an owner file for it.
    const int descriptor = ::open(owner_file(runs, salt).c_str(), O_RDWR | O_CLOEXEC);
    // Other failures, such as a denied permission, count as still running: keeping a directory too
    // long costs space, while removing a live one would lose a result.
    if (descriptor < 0) return errno == ENOENT;
    // LOCK_NB makes the attempt fail at once while the owner still holds its shared lock. If it
    // succeeds, the close below gives the lock back.
    const bool ended = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    ::close(descriptor);
    return ended;
}

// Removes the run directories, and then the owner files, of processes that
// ended. Call with the build lock held exclusively, so that no process is
// making its owner file meanwhile.
void remove_runs_of_ended_processes(const fs::path& runs) {
    // This process is recognised by its salt, not by its lock: before hold_run_owner_lock has run
    // there is no owner file, and owner_ended would call this process ended.
    const std::string own = salt_text(marty_process_identity::salt());
    // Answers are kept so that each salt is probed once, and so that both loops below act on the
    // same verdict even if a process ends between them.
    std::map<std::string, bool> ended;
    const auto gone = [&](const std::string& salt) {
        const auto known = ended.find(salt);
        return known != ended.end() ? known->second : (ended[salt] = owner_ended(runs, salt));
    };
    std::error_code error;
    for (fs::directory_iterator it(runs, error), end; !error && it != end; it.increment(error)) {
        const std::string salt = salt_of_run(it->path().filename().native());
        if (salt.empty() || salt == own || !gone(salt)) continue;
        std::error_code ignored;
        // A failed removal is not an error here. The directory stays for a later sweep, which
        // still takes it for abandoned, because a missing owner file counts as an ended process.
        fs::remove_all(it->path(), ignored);
        TOLVARIN_LOG(DEBUG, "", "MartyInterface", "Removed the run directory of an ended process:",
                     it->path().native());
    }
    // The constructor sets error anew, so a failed walk over the runs does not stop this one. The
    // owner files go last, when the directories they speak for have been dealt with.
    for (fs::directory_iterator it(owners_of(runs), error), end; !error && it != end; it.increment(error)) {
        const fs::path file = it->path();
        const std::string salt = file.stem().native();
        if (file.extension() != ".lock" || salt == own || !gone(salt)) continue;
        std::error_code ignored;
        fs::remove(file, ignored);
    }
}

// Removes the run directory unless released: a failed run leaves nothing.
class RunDirectory {
public:
    explicit RunDirectory(fs::path path) : path(std::move(path)) {}
    // Copies are forbidden because each copy would delete the same directory when it went out of
    // scope.
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;
    ~RunDirectory() {
        if (!path.empty()) {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    }
    // An empty path tells the destructor that there is nothing to remove; from then on the
    // directory is the caller's to delete.
    void release() { path.clear(); }

private:
    fs::path path;
};

}  // namespace marty_interface_detail

// Both stamps are written as the last act of their step, after its output files have been checked.
// A step that died halfway therefore leaves its program or library without a stamp and is
// repeated.
const char* const MartyInterface::kLibraryStamp = ".tolvarin_marty_library_complete";
const char* const MartyInterface::kProgramStamp = ".tolvarin_marty_program_complete";

MartyInterface::MartyInterface()
    : MartyInterface(std::make_shared<MartyParameterProxy>(ParameterType::SM),
                     std::make_shared<MartyParameterProxy>(ParameterType::BSM), std::make_shared<ModelAPI>()) {}

MartyInterface::MartyInterface(std::shared_ptr<ParameterPort> smParameters,
                               std::shared_ptr<ParameterPort> bsmParameters, std::shared_ptr<ICoreAPI<Model>> model)
    : specialBlocks{"KIN", "WEIN", "Finite", "REGPROP", "BETA"},
      modelApi(std::move(model)),
      smParameterProxy(std::move(smParameters)),
      portsFactory(std::make_shared<DefaultInterpreterPortsFactory>(nullptr, nullptr)),
      bsmParameterProxy(std::move(bsmParameters)) {}

// Derived from the flags at each call rather than stored, so mode and flags of a task cannot
// disagree.
std::string MartyInterface::Task::mode() const {
    return marty_generation_mode::generationMode(wilsonName, smLikeFilter, bsmOnly, targetModel);
}

std::shared_ptr<FileNameManager> MartyInterface::Task::layout() const {
    return FileNameManager::getInstance(wilsonName, modelName, mode());
}

void MartyInterface::calculate(std::string wilsonName, std::string modelName, double qMatch,
                               std::string modelFilePath) {
    // Uses the model's name as its MARTY name too and sets no flag, which selects the mode "full".
    calculate(wilsonName, modelName, modelName, qMatch, std::move(modelFilePath), false, false, false);
}

void MartyInterface::calculate(std::string wilsonName, std::string modelName, std::string mtyModelName,
                               double qMatch, std::string modelFilePath, bool smLikeFilter, bool bsmOnly,
                               bool targetModel) {
    namespace fs = std::filesystem;
    MartyRuntimeConfig::require_available("MartyInterface::calculate");
    const std::string runTable = calculate_isolated(wilsonName, modelName, mtyModelName, qMatch, modelFilePath,
                                                    smLikeFilter, bsmOnly, targetModel);
    // Deletes the run's directory at the end of the scope, after merge has read the table or has
    // thrown. The build locks were released when calculate_isolated returned, so the merge holds
    // only the table's own locks.
    const marty_interface_detail::RunDirectory run(fs::path(runTable).parent_path());
    const auto layout = FileNameManager::getInstance(wilsonName, modelName);
    marty_coefficient_table::merge(runTable, layout->getCsvWilsonFileName());
}

std::string MartyInterface::calculate_isolated(std::string wilsonName, std::string modelName,
                                               std::string mtyModelName, double qMatch, std::string modelFilePath,
                                               bool smLikeFilter, bool bsmOnly, bool targetModel) {
    using namespace marty_interface_detail;
    MartyRuntimeConfig::require_available("MartyInterface::calculate_isolated");
    const Task task{wilsonName, modelName, mtyModelName, modelFilePath, smLikeFilter, bsmOnly, targetModel};
    const fs::path lockFile = build_lock_file(*task.layout());
    {
        // The thread lock comes before the file lock here, below and in prepare; a path that took
        // them the other way round could deadlock with these.
        const std::shared_lock<std::shared_mutex> shared(build_lock());
        const MartyCacheLock fileLock(lockFile, MartyCacheLock::Mode::Shared);
        // The program runs while the shared locks are held, so no build can replace it meanwhile,
        // yet several evaluations may run side by side.
        if (readyLocked(task)) return evaluate(task, qMatch);
    }
    // std::shared_mutex has no upgrade, and waiting for exclusive access while still holding the
    // shared lock would deadlock; the block above has to end first.
    const std::unique_lock<std::shared_mutex> exclusive(build_lock());
    const MartyCacheLock fileLock(lockFile, MartyCacheLock::Mode::Exclusive);
    remove_runs_of_ended_processes(fs::path(task.layout()->getOutputDir()) / "runs");
    // Another thread or process may have built the task meanwhile.
    if (!readyLocked(task)) {
        ensure_built(wilsonName, modelName, mtyModelName, modelFilePath, smLikeFilter, bsmOnly, targetModel);
    }
    // Still under the exclusive locks, so that no other build can discard the programs between the
    // check and the run.
    return evaluate(task, qMatch);
}

std::set<std::string> MartyInterface::get_special_blocks() const { return specialBlocks; }

std::unordered_set<InterpretedParam> MartyInterface::get_dependencies(std::string wilsonName) const {
    // Shared access suffices for reading, but it is needed: generate_numlib changes the map during
    // builds.
    const std::shared_lock<std::shared_mutex> shared(marty_interface_detail::build_lock());
    std::unordered_set<InterpretedParam> all;
    bool known = false;
    for (const auto& [key, params] : dependencies) {
        // Only the coefficient part of the key is compared, so the result is the union over all
        // models and modes recorded for it.
        if (std::get<0>(key) != wilsonName) continue;
        known = true;
        all.insert(params.begin(), params.end());
    }
    // Tested by a flag and not by an empty set, because a recorded coefficient may have no
    // dependencies at all.
    if (!known) {
        TOLVARIN_FAIL(std::out_of_range, "KeyError", "Trying to access dependencies for unknown wilson coefficient",
                      wilsonName, "in WilsonInterface.");
    }
    return all;
}

std::array<std::string, 5> MartyInterface::cacheTexts(const Task& task, const FileNameManager& layout,
                                                      std::optional<int> templateIndex) const {
    using namespace marty_cache_signature;
    // The order is fixed: the same array goes to checkCacheHeader and headerBlock, and the log
    // lines of the invalidation take the mode from position 3 and the model signature from
    // position 1.
    std::array<std::string, 5> texts;
    texts[0] = kCacheAbiText;
    texts[1] = GeneralModelModifier::modelSignature(task.mtyModelName, task.modelFilePath, templateIndex);
    texts[2] = templateSignatureLine(task.wilsonName, layout);
    texts[3] = generationModeLine(task.wilsonName, task.smLikeFilter, task.bsmOnly, task.targetModel);
    texts[4] = installSignatureLine(MartyRuntimeConfig::require_available("MartyInterface::cacheTexts"));
    return texts;
}

bool MartyInterface::artifacts_ready(const std::string& wilsonName, const std::string& modelName,
                                     const std::string& mtyModelName, const std::string& modelFilePath,
                                     bool smLikeFilter, bool bsmOnly, bool targetModel) const {
    return readyLocked(Task{wilsonName, modelName, mtyModelName, modelFilePath, smLikeFilter, bsmOnly, targetModel});
}

bool MartyInterface::readyLocked(const Task& task) const {
    namespace fs = std::filesystem;
    using namespace marty_cache_signature;
    const auto layout = task.layout();
    // This can throw, for instance on an invalid Yukawa type; prepare catches that for each task,
    // while calculate_isolated passes it on.
    const auto texts = cacheTexts(task, *layout, resolve_model_template_index(task.mtyModelName));
    if (!checkCacheHeader(layout->getGeneratedFileName(), texts).passes()) return false;
    const fs::path libDir = layout->getLibDir();
    std::error_code error;
    // Files alone are not enough: the dependencies entry lives in memory, so a task whose files
    // come from an earlier process still goes through the build path once. There compile_run and
    // compile_numlib find their stamps and return early, while generate_numlib records the entry.
    return isRegularNonEmpty(layout->getExecutableFileName()) && fs::exists(libDir / kLibraryStamp, error) &&
           carriesGenerationMarker(layout->getNumGeneratedFileName()) &&
           isRegularNonEmpty(layout->getNumExecutableFileName()) && fs::exists(libDir / kProgramStamp, error) &&
           dependencies.count(task.key()) == 1;
}

std::optional<int> MartyInterface::resolve_model_template_index(const std::string& mtyModelName) const {
    // Other models have no template index, and their parameters are not read at all.
    if (!marty_interface_detail::reads_yukawa_type(mtyModelName)) return std::nullopt;
    if (!bsmParameterProxy) {
        TOLVARIN_FAIL(std::runtime_error, "MartyConfigError",
                      "Cannot instantiate the templated THDM MARTY model: no BSM parameter proxy is available to read "
                      "MINPAR(24). ",
                      "Set the THDM Yukawa type in the LHA card or provide a BSM parameter provider before MARTY "
                      "generation.");
    }
    const double x = static_cast<double>((*bsmParameterProxy)("MINPAR", LhaID{24}));
    const double n = std::round(x);
    // The first test is negated so that NaN, for which every comparison is false, is refused as
    // well. 2.0000000001 differs from 2 by about 1e-10 and passes as 2; 2.4 and 5 are refused.
    if (!(std::abs(x - n) <= 1e-9) || n < 1 || n > 4) {
        TOLVARIN_FAIL(std::runtime_error, "MartyConfigError", "Invalid THDM Yukawa type MINPAR(24)=", x,
                      ". MARTY THDM generation expects an integer type in {1,2,3,4}.");
    }
    const int type = static_cast<int>(n);
    TOLVARIN_LOG(INFO, "", "MartyInterface", "Using THDM Yukawa type ", type, " from MINPAR(24) for MARTY generation.");
    return type;
}

void MartyInterface::invalidate_template_model_cache_if_needed(const std::string& wilsonName,
                                                               const std::string& modelName,
                                                               const std::string& mtyModelName,
                                                               const std::string& modelFilePath,
                                                               std::optional<int> templateIndex, bool smLikeFilter,
                                                               bool bsmOnly, bool targetModel) const {
    namespace fs = std::filesystem;
    using namespace marty_interface_detail;
    const Task task{wilsonName, modelName, mtyModelName, modelFilePath, smLikeFilter, bsmOnly, targetModel};
    const auto layout = task.layout();
    // Uses the index that generate resolved, so that this check and the later one in generate
    // compare against the same Yukawa type.
    const auto texts = cacheTexts(task, *layout, templateIndex);
    const HeaderCheck check = checkCacheHeader(layout->getGeneratedFileName(), texts);
    if (check.passes()) return;
    bool existed = false;
    for (const std::string& artefact :
         {layout->getGeneratedFileName(), layout->getExecutableFileName(), layout->getLibDir()}) {
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // something to clear away.
        if (fs::exists(fs::symlink_status(fs::path(artefact), error))) existed = true;
        // The stamps lie inside the library directory and go with it; otherwise the later steps
        // would find them and return early with old results.
        remove_artefact(artefact);
    }
    // Only this coefficient's values go stale: the model's other
    // coefficients keep theirs.
    // An empty cache is not stale: nothing of the task was there to throw
    // away. Either way the line is a diagnostic, one per coefficient of a
    // model, kept in the log file off the terminal.
    if (!existed) {
        TOLVARIN_RECORD(INFO, "MartyInterface", "No MARTY cache yet for ", wilsonName, " / ", modelName,
                        ": generating it. Mode: ", texts[3], "; model signature: ", texts[1]);
        return;
    }
    // Reached only if some artefact was there. When the files had never been made, the function
    // has returned above and the table keeps its columns.
    marty_coefficient_table::removeCoefficientColumns(layout->getCsvWilsonFileName(), wilsonName);
    TOLVARIN_RECORD(INFO, "MartyInterface", "Invalidated stale MARTY cache for ", wilsonName, " / ", modelName,
                    " because ", check.staleReason(), ". Expected mode: ", texts[3],
                    "; expected model signature: ", texts[1]);
}

// Needs the exclusive build locks. An exception from one step reaches the caller at once and the
// later steps do not run; on the next call the finished steps are recognised by their header or
// stamp and skipped, except generate_numlib, which runs again.
void MartyInterface::ensure_built(const std::string& wilsonName, const std::string& modelName,
                                  const std::string& mtyModelName, const std::string& modelFilePath,
                                  bool smLikeFilter, bool bsmOnly, bool targetModel) {
    const Task task{wilsonName, modelName, mtyModelName, modelFilePath, smLikeFilter, bsmOnly, targetModel};
    generate(task);
    compile_run(task);
    generate_numlib(task);
    compile_numlib(task);
}

void MartyInterface::prepare(const std::vector<Task>& tasks) {
    namespace fs = std::filesystem;
    using namespace marty_interface_detail;
    if (tasks.empty()) return;
    MartyRuntimeConfig::require_available("MartyInterface::prepare");
    const std::size_t jobs = marty_build_jobs::configuredJobs();
    std::vector<Task> unique;
    std::set<TaskKey> seen;
    std::set<fs::path> lockFiles;  // sorted: every process takes them in one order
    for (const Task& task : tasks) {
        // Two tasks with the same key would write the same files, possibly at the same time, so
        // only the first is kept.
        if (!seen.insert(task.key()).second) continue;
        unique.push_back(task);
        lockFiles.insert(build_lock_file(*task.layout()));
    }
    // The locks last as long as the returned vector. If one cannot be taken, the unique_ptrs
    // already stored release those taken before it.
    const auto lockAll = [&](MartyCacheLock::Mode mode) {
        std::vector<std::unique_ptr<MartyCacheLock>> locks;
        for (const fs::path& lockFile : lockFiles) locks.push_back(std::make_unique<MartyCacheLock>(lockFile, mode));
        return locks;
    };
    {
        // A complete cache needs the shared locks only, as an evaluation
        // does. A task whose state cannot be read is left to the exclusive
        // pass below, which reads it again and reports the failure.
        const std::shared_lock<std::shared_mutex> shared(build_lock());
        const auto fileLocks = lockAll(MartyCacheLock::Mode::Shared);
        const auto ready = [&](const Task& task) {
            try {
                return readyLocked(task);
            } catch (...) {
                return false;
            }
        };
        // Everything is ready, so running evaluations were never held up by an exclusive lock.
        if (std::all_of(unique.begin(), unique.end(), ready)) return;
    }
    const std::unique_lock<std::shared_mutex> exclusive(build_lock());
    const auto fileLocks = lockAll(MartyCacheLock::Mode::Exclusive);
    for (const fs::path& lockFile : lockFiles) {
        // build_lock_file puts the lock directly into the output directory, so the lock's parent
        // is also the parent of "runs".
        remove_runs_of_ended_processes(lockFile.parent_path() / "runs");
    }
    // The failure of each task, by its index; a task that failed takes no
    // further step, and a ready one none at all.
    std::vector<Task> pending;
    // failures and programs run parallel to pending, and an empty text in failures means that the
    // task is still in play.
    std::vector<std::string> failures;
    std::vector<std::string> programs;
    const auto failed = [&](std::size_t i, const std::exception_ptr& failure, const std::string& program) {
        programs[i] = fs::path(program).filename().native();
        try {
            // Rethrowing is the way to read the message behind an exception_ptr; exceptions not
            // derived from std::exception get a fixed text.
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            failures[i] = e.what();
        } catch (...) {
            failures[i] = "unknown failure";
        }
        // An empty message would look like success to alive() and to the final report.
        if (failures[i].empty()) failures[i] = "failure without a message";
    };
    for (const Task& task : unique) {
        bool ready = false;
        std::exception_ptr failure;
        try {
            ready = readyLocked(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (ready) continue;
        // The three vectors grow together before failed writes to the last index. A task whose
        // state could not be read is therefore listed with its failure and takes no build step.
        pending.push_back(task);
        failures.emplace_back();
        programs.emplace_back();
        if (failure) failed(pending.size() - 1, failure, task.layout()->getExecutableFileName());
    }
    // Evaluated afresh for every step: with three pending tasks of which number 1 has failed, it
    // gives 0 and 2.
    const auto alive = [&] {
        std::vector<std::size_t> indices;
        for (std::size_t i = 0; i < pending.size(); ++i) {
            if (failures[i].empty()) indices.push_back(i);
        }
        return indices;
    };
    // One task after another, because generate_numlib inserts into the dependencies map, which has
    // no lock of its own against threads of the same build. A failure is noted and the next task
    // goes on.
    const auto inThisProcess = [&](void (MartyInterface::*step)(const Task&), bool numeric) {
        for (std::size_t i : alive()) {
            try {
                (this->*step)(pending[i]);
            } catch (...) {
                const auto layout = pending[i].layout();
                failed(i, std::current_exception(),
                       numeric ? layout->getNumExecutableFileName() : layout->getExecutableFileName());
            }
        }
    };
    const auto outsidePrograms = [&](void (MartyInterface::*step)(const Task&), bool numeric) {
        const std::vector<std::size_t> indices = alive();
        // Here k counts within indices, not within pending: with indices 0 and 2, k = 1 is task 2.
        // The outcome holds one entry per step, null where it succeeded, and is turned into
        // failures only after runSteps has returned.
        const std::vector<std::exception_ptr> outcome = marty_build_jobs::runSteps(
            indices.size(), jobs, [&](std::size_t k) { (this->*step)(pending[indices[k]]); });
        for (std::size_t k = 0; k < indices.size(); ++k) {
            if (!outcome[k]) continue;
            const auto layout = pending[indices[k]].layout();
            failed(indices[k], outcome[k],
                   numeric ? layout->getNumExecutableFileName() : layout->getExecutableFileName());
        }
    };
    // A step is finished for all tasks before the next begins. The flag picks the program named in
    // the report: the symbolic one for the first two steps, the numeric one for the last two.
    inThisProcess(&MartyInterface::generate, false);
    outsidePrograms(&MartyInterface::compile_run, false);
    inThisProcess(&MartyInterface::generate_numlib, true);
    outsidePrograms(&MartyInterface::compile_numlib, true);

    std::string report;
    std::size_t count = 0;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (failures[i].empty()) continue;
        ++count;
        report += "\n" + programs[i] + ": " + failures[i];
    }
    // Thrown only after every task has gone as far as it could, so the successful ones stay built
    // for the next call. The total counts pending tasks, not requested ones: of five tasks with
    // two ready and one failed, the message says 1 of 3.
    if (count > 0) {
        throw std::runtime_error("MARTY build failed for " + std::to_string(count) + " of " +
                                 std::to_string(pending.size()) + " programs:" + report);
    }
}

void MartyInterface::generate(const Task& task) {
    namespace fs = std::filesystem;
    using namespace marty_interface_detail;
    MartyRuntimeConfig::require_available("MartyInterface::generate");
    // Resolved once and passed on, so that the invalidation, the header block and the generated
    // code all use the same type.
    const std::optional<int> templateIndex = resolve_model_template_index(task.mtyModelName);
    const auto layout = task.layout();
    const bool treeFirst = genericTreeFirst(task.wilsonName, *layout);
    invalidate_template_model_cache_if_needed(task.wilsonName, task.modelName, task.mtyModelName, task.modelFilePath,
                                              templateIndex, task.smLikeFilter, task.bsmOnly, task.targetModel);
    const fs::path source = layout->getGeneratedFileName();
    remove_leftover_temporaries(source);
    const auto texts = cacheTexts(task, *layout, templateIndex);
    // A passing header after the invalidation means that the existing source is current, and it is
    // left untouched.
    if (checkCacheHeader(source.native(), texts).passes()) return;

    // Source and header block appear together, by one rename.
    const std::string temporary = marty_process_identity::temporaryName(source.native());
    auto rewriter = std::make_unique<GeneralModelModifier>(
        task.wilsonName, FileNameManager::modeQualifiedName(task.modelName, task.mode()), task.mtyModelName,
        task.modelFilePath, templateIndex, task.smLikeFilter, task.bsmOnly, task.targetModel, treeFirst);
    try {
        CodeGenerator(std::make_unique<NonNumericTemplateManager>(layout->getTemplateDir(), task.wilsonName,
                                                                  task.modelName, std::move(rewriter)))
            .generate(task.wilsonName, temporary);
        std::error_code error;
        if (!fs::is_regular_file(temporary, error)) {
            throw std::runtime_error("MARTY source generation did not create the expected file: " + source.native());
        }
        std::string text = read_all(temporary);
        // The block is added at the end of the source; a text that contains the first header line
        // already is not given a second block.
        if (text.find(kCacheAbiText) == std::string::npos) text += headerBlock(texts);
        // publish_text writes through a temporary of its own, so this file has served its purpose
        // once its text is in memory.
        fs::remove(temporary, error);
        publish_text(source, text);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        // The source has not been given its final name, so the next attempt finds no header there
        // and generates again.
        throw;
    }
}

void MartyInterface::compile_run(const Task& task) {
    namespace fs = std::filesystem;
    using namespace marty_interface_detail;
    MartyRuntimeConfig::require_available("MartyInterface::compile_run");
    const auto layout = task.layout();
    const fs::path program = layout->getExecutableFileName();
    const fs::path libDir = layout->getLibDir();
    std::error_code error;
    // The program alone proves only that it was linked; the stamp proves that it also ran and left
    // a complete library.
    if (isRegularNonEmpty(program) && fs::exists(libDir / kLibraryStamp, error)) {
        TOLVARIN_LOG(DEBUG, "", "Already run !");
        return;
    }
    remove_leftover_temporaries(program);
    GppCompilerStrategy strategy(task.modelName, task.wilsonName, task.mode());
    // A linked program whose run did not finish is kept, and only the run below is repeated.
    if (!isRegularNonEmpty(program)) {
        // Linked under a name of its own: a killed link never leaves a
        // program that looks built.
        const std::string temporary = marty_process_identity::temporaryName(program.native());
        try {
            strategy.compile(layout->getGeneratedFileName(), temporary);
            fs::rename(temporary, program);
        } catch (...) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw;
        }
    }
    // Matters when the stamp outlived its program: a run killed halfway would otherwise leave
    // partial files beside a stamp that calls them complete.
    remove_artefact(libDir / kLibraryStamp);
    strategy.compile_run(layout->getGeneratedFileName(), program.native());
    for (const fs::path& written :
         {fs::path(layout->getNumParamFileName()), fs::path(layout->getNumGeneratedFileName()), libDir / "makefile"}) {
        // The later steps read these files, so a missing or empty one is reported here, with its
        // name, and not as an obscure failure of make.
        if (!isRegularNonEmpty(written)) {
            throw std::runtime_error("MARTY did not write the numeric library of " + task.wilsonName + ": " +
                                     written.native() + " is missing");
        }
    }
    // Only the existence of the stamp is tested, not its text; it must therefore come after the
    // checks.
    publish_text(libDir / kLibraryStamp, "complete\n");
}

void MartyInterface::generate_numlib(const Task& task) {
    MartyRuntimeConfig::require_available("MartyInterface::generate_numlib");
    const auto layout = task.layout();
    auto setter = std::make_unique<SMParamSetter>(task.mtyModelName, specialBlocks, smParameterProxy,
                                                  bsmParameterProxy, layout->getGeneratedFileName());
    auto modifier = std::make_unique<GeneralNumModelModifier>(task.wilsonName, task.modelName, task.mtyModelName,
                                                              std::move(setter), modelApi, portsFactory, false,
                                                              task.bsmOnly, task.targetModel, task.mode());
    auto manager = std::make_unique<NumericTemplateManager>(layout->getLibDir(), task.wilsonName, task.modelName,
                                                            task.mode(), std::move(modifier));
    // Taken now because the manager is moved into the CodeGenerator at the end.
    std::unordered_set<InterpretedParam> found = manager->get_dependencies();
    // The Yukawa type chooses the model class the programs were built for:
    // a change makes the task stale, and its value must be computed again.
    if (marty_interface_detail::reads_yukawa_type(task.mtyModelName)) {
        found.insert(InterpretedParam{"MINPAR", LhaID{24}, true, false});
    }
    // operator[] creates the entry even if nothing was found, which readyLocked needs to call the
    // task ready. A rebuild adds to the set; parameters recorded earlier stay in it.
    std::unordered_set<InterpretedParam>& recorded = dependencies[task.key()];
    for (const InterpretedParam& param : found) {
        // GAUGE {4} and the masses MASS {5}, {6} are computed from other
        // entries and stand in the dependencies as those entries.
        if (!marty_interface_detail::computed_outside_special_blocks(param)) recorded.insert(param);
        // For GAUGE {4} this adds three SMINPUTS entries in its place; for a parameter without
        // sources the loop does nothing.
        for (InterpretedParam& source : marty_interface_detail::sources_of(param)) recorded.insert(std::move(source));
    }
    const std::string numeric = layout->getNumGeneratedFileName();
    // Input and output are the same path: the program written by the symbolic run is rewritten in
    // place.
    CodeGenerator(std::move(manager)).generate(numeric, numeric);
}

void MartyInterface::compile_numlib(const Task& task) {
    namespace fs = std::filesystem;
    using namespace marty_interface_detail;
    const auto layout = task.layout();
    const fs::path program = layout->getNumExecutableFileName();
    const fs::path stamp = fs::path(layout->getLibDir()) / kProgramStamp;
    std::error_code error;
    if (isRegularNonEmpty(program) && fs::exists(stamp, error)) {
        TOLVARIN_LOG(DEBUG, "", "Already compiled !");
        return;
    }
    // The stamp goes before the program, so that being killed between the two removals cannot
    // leave a stamp without its program.
    remove_artefact(stamp);
    // make would take a program left by a killed build for up to date.
    remove_artefact(program);
    MakeCompilerStrategy(task.modelName, task.wilsonName).compile(layout->getLibDir(), program.native());
    // The stamp below must vouch for a program that exists, so the result is checked even though
    // the call to make returned normally.
    if (!isRegularNonEmpty(program)) {
        throw std::runtime_error("make did not build the MARTY numeric program: " + program.native());
    }
    publish_text(stamp, "complete\n");
}

std::unordered_map<std::string, double> MartyInterface::snapshot_numeric_params(const Task& task) const {
    const auto layout = task.layout();
    auto setter = std::make_unique<SMParamSetter>(task.mtyModelName, specialBlocks, smParameterProxy,
                                                  bsmParameterProxy, layout->getGeneratedFileName());
    // Takes the same arguments as the modifier in generate_numlib, so that the values fit the
    // parameters which that step wrote into the program. It is built anew for each run, since the
    // values are handed over in a file and not compiled in.
    const GeneralNumModelModifier modifier(task.wilsonName, task.modelName, task.mtyModelName, std::move(setter),
                                           modelApi, portsFactory, false, task.bsmOnly, task.targetModel,
                                           task.mode());
    return modifier.getValues();
}

std::string MartyInterface::evaluate(const Task& task, double qMatch) {
    namespace fs = std::filesystem;
    using namespace marty_interface_detail;
    const auto layout = task.layout();
    const fs::path runs = fs::path(layout->getOutputDir()) / "runs";
    const fs::path runDir = runs / run_name(task.modelName, task.wilsonName);
    std::error_code error;
    fs::create_directories(runs, error);
    // The owner lock comes before the run directory. Once the build lock is released, a sweep by
    // another process would take a directory without a living owner for abandoned and delete it.
    if (!error) hold_run_owner_lock(runs);
    // Created here and nowhere else: a directory that exists already belongs
    // to another run.
    if (error || ::mkdir(runDir.c_str(), 0700) != 0) {
        // The reason has two sources: error from creating "runs", or errno from mkdir. When error
        // is set, mkdir was not called and errno says nothing about it.
        const std::string reason = error ? error.message() : std::strerror(errno);
        throw std::runtime_error("Cannot create invocation-local MARTY directory: " + runDir.native() + " (" + reason +
                                 ")");
    }
    // From here on any exception removes the directory with everything in it.
    RunDirectory guard(runDir);
    const std::unordered_map<std::string, double> values = snapshot_numeric_params(task);
    const fs::path paramFile = runDir / "paramlist.csv";
    {
        std::ofstream out(paramFile, std::ios::out | std::ios::trunc);
        if (!out) throw std::runtime_error("Cannot write MARTY parameter snapshot: " + paramFile.native());
        ParamWriter().writeParams(out, values);
        // Flushed before the test, so that a full disk is noticed before the numeric program reads
        // a shortened parameter file.
        out.flush();
        if (!out) throw std::runtime_error("Failed while writing MARTY parameter snapshot: " + paramFile.native());
    }
    MakeCompilerStrategy strategy(task.modelName, task.wilsonName);
    // These fields must be set before compile_run; they point the shared program at this run's own
    // scale, input and output, which lets runs proceed side by side.
    strategy.qMatch = qMatch;
    strategy.paramFile = paramFile;
    strategy.outputFile = runDir / "wilson.csv";
    strategy.compile_run(layout->getLibDir(), layout->getNumExecutableFileName());
    // The run counts as successful only if it wrote something; an exception here still deletes the
    // directory.
    if (!isRegularNonEmpty(strategy.outputFile)) {
        throw std::runtime_error("MARTY numeric execution did not create a non-empty invocation-local CSV: " +
                                 strategy.outputFile.native());
    }
    // The caller now owns the directory: calculate deletes it after merging, and other callers of
    // calculate_isolated have to do so themselves. What they leave stays until this process has
    // ended and a later build sweeps it away.
    guard.release();
    return strategy.outputFile.native();
}
