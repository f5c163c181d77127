/*
 * Implements the facade through which a user selects observables, computes them, and changes the
 * parameters, decays and coefficients behind them. A facade makes its ports from an assembly and
 * gives them to an ObsManager, which does the selecting and evaluating. Computing calls check the
 * runtime context, remember the database's scale entries, evaluate, and put the entries back.
 * Definitions added by a script are checked before any name is registered, then recorded, so that
 * clone_for_worker can replay them in a new facade with its own ports. Changing and computing
 * calls hold a scope of the facade's guard.
 */
#include "BusinessLogic/adapters/ObservableInterface.h"

#include "BusinessLogic/adapters/ObsParameterProxy.h"
#include "BusinessLogic/adapters/ObsQCDProxy.h"
#include "BusinessLogic/adapters/ObsUseMarty.h"
#include "BusinessLogic/adapters/ObsWilsonBuilder.h"
#include "BusinessLogic/adapters/WilsonFreezer.h"
#include "BusinessLogic/domain/DecayParent.h"
#include "BusinessLogic/domain/FacadeGuard.h"
#include "BusinessLogic/domain/Observable.h"
#include "Common/ClosestNames.h"
#include "Common/Logger.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/DecayObservables.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Common/RecentBlockName.h"
#include "Core/adapters/ParameterMutation.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/Parameters.h"
#include "PhysicalModel/adapters/ScaleSetter.h"
#include "PhysicalModel/adapters/WilsonBuilder.h"

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace observable_interface {

// The library's own ports. The SM parameter port comes first: the Wilson
// builder's first build writes its scales into the database's scale entries,
// so it is given the entries' own values, read strictly.
ObservablePortsConfig make_library_ports() {
    // This one reader serves twice: it gives the first build its scales here, and then becomes the
    // SM port of the configuration, through which ScalesPutBack later reads the scale entries.
    auto sm_parameters = std::make_shared<ObsParameterProxy>(ParameterType::SM);
    WilsonBuildConfig first_build;
    first_build.matching_scale = ObsManager::read_scale(*sm_parameters, "EW_SCALE");
    first_build.hadronic_scale = ObsManager::read_scale(*sm_parameters, "B_SCALE");
    // The lowest order is enough to begin with; requests for more reach the same builder through
    // ObsWilsonBuilder, which adds to the manager it finds instead of building anew.
    first_build.order = QCDOrder::LO;
    auto library_builder = std::make_shared<WilsonBuilder>(first_build);
    library_builder->warn_order_caps = false;
    // The WilsonBuilder is wrapped once and shared. The freezer below gets its reader from this
    // wrapper, so the coefficients it reads belong to the same builder that the decays extend; a
    // second WilsonBuilder here would split the two.
    auto wilson_builder = std::make_shared<ObsWilsonBuilder>(library_builder);
    auto helper = std::make_shared<ObsWilsonHelper>();
    auto flavor_parameters = std::make_shared<ObsParameterProxy>(ParameterType::FLAVOR);
    auto qcd = std::make_shared<ObsQCDProxy>();
    auto use_marty = std::make_shared<ObsUseMarty>();
    auto freezer = std::make_shared<WilsonFreezer>(wilson_builder->get_proxy());
    return ObservablePortsConfig(wilson_builder, sm_parameters, flavor_parameters, qcd, use_marty, freezer, helper);
}

// Puts the database's scale entries (WILSON EW_SCALE 1 and B_SCALE 1) back as
// they were before a computation: every Wilson build moves them to its
// decay's scales, and what is computed next, or a facade made next, reads
// them. It keeps no computed value: the count of database changes only tells
// that nothing was written, so that nothing is to be put back.
class ScalesPutBack {
public:
    // The builder is checked first: after a switch of the card the scale
    // entries are gone with the Wilson blocks, and the user is told to build
    // again rather than that an entry is missing.
    ScalesPutBack(const ObservablePortsConfig& ports, ObsManager& manager)
        : ports((ports.wilson_builder->check_current(), ports)),
          matching(manager.scale_entries().matching),
          hadronic(manager.scale_entries().hadronic),
          changes(DatabaseChanges::current()) {}
    // Not copyable: each copy would write the entries back in its own destructor, and the later
    // one could overwrite a change made between the two.
    ScalesPutBack(const ScalesPutBack&) = delete;
    ScalesPutBack& operator=(const ScalesPutBack&) = delete;
    // Runs when the computation returns and also when it throws, so a failed evaluation does not
    // leave a decay's scales in the database.
    ~ScalesPutBack() {
        // Nothing written since the entries were read: they hold what they held.
        if (DatabaseChanges::current() == changes) {
            return;
        }
        try {
            // Two statements rather than one condition: || stops at the first true, and the
            // hadronic entry would then stay where the computation left it.
            const bool moved_matching = put_back(ScaleType::MATCHING, matching);
            const bool moved_hadronic = put_back(ScaleType::HADRONIC, hadronic);
            if (moved_matching || moved_hadronic) {
                // Told only when an entry really moved. After that the entries no longer hold the
                // scales of the last build, so a remembered pair must not be taken for the current
                // one.
                ports.wilson_group_state->forget_builder_scales();
            }
        } catch (const std::exception& e) {
            // Logged and not passed on: a destructor is noexcept by default, so an exception
            // leaving it would end the program.
            TOLVARIN_LOG(ERROR, "ObservableInterface", "The scale entries could not be put back:", e.what());
        }
    }

private:
    // Written as a Wilson build writes them.
    bool put_back(ScaleType kind, double kept) const {
        // Made once: every computation after a change of an input puts back.
        static const ParamId matching_entry(ParameterType::WILSON, BlockName("EW_SCALE"), LhaID{1});
        static const ParamId hadronic_entry(ParameterType::WILSON, BlockName("B_SCALE"), LhaID{1});
        const ParamId& entry = kind == ScaleType::MATCHING ? matching_entry : hadronic_entry;
        const double now = static_cast<double>((*ports.sm_parameter_proxy)(entry, DataType::VALUE));
        // An entry that already holds the kept value is not written again, so it adds no database
        // change. If the kept matching scale is 160 and a build left 81, 160 is written and the
        // result is true; if the hadronic entry still holds its kept 5, the result is false and
        // nothing is written.
        if (now == kept) {
            return false;
        }
        ScaleSetter(kind).set(kept);
        return true;
    }

    // A reference, not a copy: the configuration must outlive this object. The facade holds it by
    // shared pointer for longer than the computing call that makes the guard.
    const ObservablePortsConfig& ports;
    double matching;
    double hadronic;
    // Declared last, so it is initialised after the two scales have been read: C++ follows the
    // order of declaration, not that of the initialiser list. A change caused by reading them is
    // therefore not counted as one to undo.
    std::uint64_t changes;
};

}  // namespace observable_interface

std::shared_ptr<const ObservableInterface::Assembly> ObservableInterface::default_assembly() {
    // Made at the first call and shared as const by every facade that uses the default. It holds
    // the function that makes ports, not the ports themselves, so each facade still gets its own
    // set.
    static const std::shared_ptr<const Assembly> assembly =
        std::make_shared<const Assembly>(Assembly{&observable_interface::make_library_ports, builtin_decay_table()});
    return assembly;
}

ObservableInterface::ObservableInterface() : ObservableInterface(default_assembly()) {}

ObservableInterface::ObservableInterface(std::shared_ptr<const Assembly> assembly_given)
    : ObservableInterface(std::move(assembly_given), std::nullopt) {}

ObservableInterface::ObservableInterface(std::shared_ptr<const Assembly> assembly_given,
                                         std::optional<ObsManager::Scales> scales)
    : assembly(std::move(assembly_given)) {
    try {
        // Ports come first because the manager is constructed from them. With the library's
        // assembly this already reads the database and makes the first Wilson build, so parameters
        // must have been loaded before a facade is made.
        ports = std::make_shared<ObservablePortsConfig>(assembly->make_ports());
    } catch (const std::runtime_error& error) {
        // The database's own message, and the call a newcomer has missed.
        static const std::string not_ready = "Please init the memory manager before using it.";
        // Recognised by its exact text. Any other runtime error passes on unchanged, and if the
        // database's wording were altered without this string, users would get the bare message
        // without the hint that follows.
        if (error.what() != not_ready) throw;
        TOLVARIN_FAIL(std::runtime_error, "MemoryManager", not_ready,
                      "Call TolvarinMaster().init(card) before making an ObservableInterface.");
    }
    // Scales are given when clone_for_worker makes a copy, which then starts from the scales of
    // the facade it came from. Without them the manager is constructed from the ports alone.
    manager = scales ? std::make_shared<ObsManager>(*ports, *scales, true, assembly->builtin_decays)
                     : std::make_shared<ObsManager>(*ports, true, assembly->builtin_decays);
}

// ---------------------------------------------------------------- selection

ObservableInterface& ObservableInterface::add_observable(Observables observable, QCDOrder order,
                                                         bool add_dependencies) {
    // The scope is taken before the manager is touched and held until the call returns. Keep it a
    // named variable: an unnamed temporary would be destroyed at the end of its own statement and
    // cover nothing.
    const FacadeGuard::Scope scope = guard.change("add_observable");
    manager->add_obs(observable, order, add_dependencies);
    return *this;
}

ObservableInterface& ObservableInterface::add_observable(SymbolId<ObservableTag> id, QCDOrder order,
                                                         bool add_dependencies) {
    const FacadeGuard::Scope scope = guard.change("add_observable");
    manager->add_obs(std::move(id), order, add_dependencies);
    return *this;
}

ObservableInterface& ObservableInterface::add_observable(const BinnedObservableId& binned, QCDOrder order,
                                                         bool add_dependencies) {
    const FacadeGuard::Scope scope = guard.change("add_observable");
    manager->add_obs(binned, order, add_dependencies);
    return *this;
}

void ObservableInterface::add_observables(const std::map<Observables, QCDOrder>& observables,
                                          bool add_dependencies) {
    const FacadeGuard::Scope scope = guard.change("add_observables");
    // The scope covers the whole loop. If one observable is refused, the exception ends the loop
    // and nothing here removes those already added.
    for (const auto& [observable, order] : observables) manager->add_obs(observable, order, add_dependencies);
}

void ObservableInterface::add_observables(const std::map<SymbolId<ObservableTag>, QCDOrder>& observables,
                                          bool add_dependencies) {
    const FacadeGuard::Scope scope = guard.change("add_observables");
    for (const auto& [id, order] : observables) manager->add_obs(id, order, add_dependencies);
}

void ObservableInterface::add_observables(Decays decay, QCDOrder order, bool add_dependencies,
                                          std::pair<double, double> bin) {
    const FacadeGuard::Scope scope = guard.change("add_observables");
    const std::vector<Observables> list = decay_observable_mapping().at(decay);
    for (Observables observable : list) {
        // The bin is used only for the decay's binned observables; the others are added without
        // it. With the bin {1.1, 6.0}, a binned observable is selected as its id with limits 1.1
        // and 6.0, and an unbinned one of the same decay as its plain enum.
        if (manager->is_observable_binned(observable)) {
            const SymbolId<ObservableTag> id(observable_mapping().at(observable));
            manager->add_obs(BinnedObservableId{id, bin.first, bin.second}, order, add_dependencies);
        } else {
            manager->add_obs(observable, order, add_dependencies);
        }
    }
}

void ObservableInterface::add_observables(SymbolId<DecayTag> decay, QCDOrder order, bool add_dependencies,
                                          std::pair<double, double> bin) {
    const FacadeGuard::Scope scope = guard.change("add_observables");
    // The same choice as in the overload by enum, but the list comes from DecayMapper, so decays
    // registered by name, which have no enum value, can be selected too.
    for (const SymbolId<ObservableTag>& id : DecayMapper::get_observables(decay)) {
        if (manager->is_observable_binned(id)) {
            manager->add_obs(BinnedObservableId{id, bin.first, bin.second}, order, add_dependencies);
        } else {
            manager->add_obs(id, order, add_dependencies);
        }
    }
}

void ObservableInterface::remove_observable(Observables observable) {
    const FacadeGuard::Scope scope = guard.change("remove_observable");
    manager->remove_obs(observable);
}
void ObservableInterface::remove_observable(SymbolId<ObservableTag> id) {
    const FacadeGuard::Scope scope = guard.change("remove_observable");
    manager->remove_obs(std::move(id));
}

void ObservableInterface::remove_observables(const std::unordered_set<Observables>& observables) {
    const FacadeGuard::Scope scope = guard.change("remove_observables");
    for (Observables observable : observables) manager->remove_obs(observable);
}

void ObservableInterface::remove_observables(Decays decay) {
    const FacadeGuard::Scope scope = guard.change("remove_observables");
    // Goes through the decay's full list in the mapping, not through the current selection, so
    // remove_obs is also called for observables that were never added.
    for (Observables observable : decay_observable_mapping().at(decay)) manager->remove_obs(observable);
}

bool ObservableInterface::is_observable_binned(Observables observable) const {
    return manager->is_observable_binned(observable);
}
bool ObservableInterface::is_observable_binned(SymbolId<ObservableTag> id) const {
    return manager->is_observable_binned(std::move(id));
}
bool ObservableInterface::is_decay_binned(Decays decay) const { return manager->is_decay_binned(decay); }
bool ObservableInterface::is_decay_binned(SymbolId<DecayTag> decay) const {
    return manager->is_decay_binned(std::move(decay));
}

std::vector<BinnedObservableId> ObservableInterface::get_current_observables() { return manager->get_current_obss(); }

// ---------------------------------------------------------------- evaluation

std::vector<ObservableValue> ObservableInterface::compute_observable(Observables observable) const {
    // The order of these steps matters. The context is checked before any entry is read.
    // ScalesPutBack must remember the entries before evaluate can move them. Being declared after
    // the guard scope, it is destroyed first, so the entries are written back while the scope is
    // still held. The returned values are built before either is destroyed.
    const FacadeGuard::Scope scope = guard.compute("compute_observable");
    check_runtime_context();
    const observable_interface::ScalesPutBack scales(*ports, *manager);
    manager->follow_scale_entries();
    return manager->evaluate(observable);
}
std::vector<ObservableValue> ObservableInterface::compute_observable(SymbolId<ObservableTag> id) const {
    const FacadeGuard::Scope scope = guard.compute("compute_observable");
    check_runtime_context();
    const observable_interface::ScalesPutBack scales(*ports, *manager);
    manager->follow_scale_entries();
    return manager->evaluate(std::move(id));
}
ObservableValue ObservableInterface::compute_observable(const BinnedObservableId& binned) const {
    const FacadeGuard::Scope scope = guard.compute("compute_observable");
    check_runtime_context();
    const observable_interface::ScalesPutBack scales(*ports, *manager);
    manager->follow_scale_entries();
    return manager->evaluate(binned);
}
std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>> ObservableInterface::compute_all() {
    const FacadeGuard::Scope scope = guard.compute("compute_all");
    check_runtime_context();
    // One put-back for the whole selection: the decays may each move the entries in turn, and only
    // the values from before the first of them are restored at the end.
    const observable_interface::ScalesPutBack scales(*ports, *manager);
    manager->follow_scale_entries();
    return manager->evaluate_all();
}
void ObservableInterface::enable_obs() {
    const FacadeGuard::Scope scope = guard.compute("enable_obs");
    check_runtime_context();
    const observable_interface::ScalesPutBack scales(*ports, *manager);
    manager->follow_scale_entries();
    // Enabling goes through the same steps as computing, so scales written while the observables
    // are enabled are put back as well.
    manager->enable_obs();
}
void ObservableInterface::reload_params() {
    const FacadeGuard::Scope scope = guard.compute("reload_params");
    check_runtime_context();
    // Unlike the other computing calls, this one neither follows the scale entries nor remembers
    // them; it only checks the context and hands over to the manager.
    manager->reload_params();
}

// ---------------------------------------------------------------- dependences

std::unordered_set<ParamId> ObservableInterface::get_all_ops_deps(SymbolId<ObservableTag> id) {
    return manager->get_all_ops_deps(std::move(id));
}
std::unordered_set<ParamId> ObservableInterface::get_all_ops_deps(Observables observable) {
    // Translated to a symbol id so that both overloads give the same answer from one path.
    return get_all_ops_deps(SymbolId<ObservableTag>(observable_mapping().at(observable)));
}
void ObservableInterface::add_observable_parameter(Observables observable, ParamId parameter) {
    const FacadeGuard::Scope scope = guard.change("add_observable_parameter");
    // Adds a dependence by hand, beside those the manager already holds for the observable; it
    // does not change the parameter's value.
    manager->add_obs_dep(observable, std::move(parameter));
}
void ObservableInterface::add_observable_parameter(SymbolId<ObservableTag> id, ParamId parameter) {
    const FacadeGuard::Scope scope = guard.change("add_observable_parameter");
    manager->add_obs_dep(std::move(id), std::move(parameter));
}
void ObservableInterface::add_observable_parameters(Observables observable, std::unordered_set<ParamId> parameters) {
    const FacadeGuard::Scope scope = guard.change("add_observable_parameters");
    manager->add_obs_deps(observable, std::move(parameters));
}
void ObservableInterface::add_observable_parameters(SymbolId<ObservableTag> id,
                                                    std::unordered_set<ParamId> parameters) {
    const FacadeGuard::Scope scope = guard.change("add_observable_parameters");
    manager->add_obs_deps(std::move(id), std::move(parameters));
}

// ---------------------------------------------------------------- measured values

namespace observable_interface {

// A constant, so that loading the library builds nothing of this unit.
constexpr const char* kDefaultExperiment = "DEFAULT";

}  // namespace observable_interface

scalar_t ObservableInterface::get_exp_value(Observables observable) {
    // An observable asked for without a bin is looked up under the limits {0.0, 0.0} and the
    // default experiment. A measurement filed under a real bin has to be asked for with a
    // BinnedObservableId.
    return manager->get_obs(observable)->get_exp_val({0.0, 0.0}, observable_interface::kDefaultExperiment);
}
scalar_t ObservableInterface::get_exp_value(SymbolId<ObservableTag> id) {
    return manager->get_obs(std::move(id))->get_exp_val({0.0, 0.0}, observable_interface::kDefaultExperiment);
}
scalar_t ObservableInterface::get_exp_value(const BinnedObservableId& binned) {
    // The bin's own limits are part of the lookup: an id with limits 1.1 and 6.0 asks for exactly
    // that pair, again for the default experiment.
    return manager->get_obs(binned.id)->get_exp_val({binned.q2_min, binned.q2_max},
                                                    observable_interface::kDefaultExperiment);
}
scalar_t ObservableInterface::get_exp_value(const ExperimentObs& measurement) {
    const BinnedObservableId& binned = measurement.observable;
    // The only form of this read that names an experiment itself; the other three use the default
    // one.
    return manager->get_obs(binned.id)->get_exp_val({binned.q2_min, binned.q2_max}, measurement.experiment);
}
scalar_t ObservableInterface::get_exp_uncertainty(Observables observable, UncertaintyType type) {
    // The uncertainty is looked up with the same bin and experiment as the value, so the matching
    // overloads of both getters describe one measurement; the type picks which of its
    // uncertainties is returned.
    return manager->get_obs(observable)->get_exp_uncertainty({0.0, 0.0}, observable_interface::kDefaultExperiment,
                                                             type);
}
scalar_t ObservableInterface::get_exp_uncertainty(SymbolId<ObservableTag> id, UncertaintyType type) {
    return manager->get_obs(std::move(id))
        ->get_exp_uncertainty({0.0, 0.0}, observable_interface::kDefaultExperiment, type);
}
scalar_t ObservableInterface::get_exp_uncertainty(const BinnedObservableId& binned, UncertaintyType type) {
    return manager->get_obs(binned.id)->get_exp_uncertainty({binned.q2_min, binned.q2_max},
                                                            observable_interface::kDefaultExperiment, type);
}
scalar_t ObservableInterface::get_exp_uncertainty(const ExperimentObs& measurement, UncertaintyType type) {
    const BinnedObservableId& binned = measurement.observable;
    return manager->get_obs(binned.id)->get_exp_uncertainty({binned.q2_min, binned.q2_max}, measurement.experiment,
                                                            type);
}

// ---------------------------------------------------------------- database entries

void ObservableInterface::set_param(const std::string& block, LhaID code, double value, ParameterType type) {
    const std::shared_ptr<const BlockName> name = recent_block_name(block);
    // A real value is stored with a zero imaginary part and goes through parameter_mutation,
    // whereas the complex overload writes to the Parameters instance itself. A rule added to one
    // way does not reach the other.
    parameter_mutation::set(type, *name, std::move(code), scalar_t(value, 0.0));
}

void ObservableInterface::set_param(const std::string& block, LhaID code, scalar_t value, ParameterType type) {
    const std::shared_ptr<const BlockName> name = recent_block_name(block);
    // The name is held by a local shared pointer, so it stays valid for the whole write whatever
    // happens to the store it came from.
    Parameters::GetInstance(type)->setBlockValue(*name, std::move(code), value);
}

double ObservableInterface::get_param(const std::string& block, LhaID code, ParameterType type) {
    const std::shared_ptr<const BlockName> name = recent_block_name(block);
    const std::shared_ptr<Parameters> parameters = Parameters::GetInstance(type);
    // Looked up only on the way out: a read is on the path of every scan.
    if (parameters->get_accessor()->find(*name) == nullptr) parameter_mutation::require_block(type, *name);
    // Reads from the instance fetched above, so the block test and the read look at the same one
    // even if the thread's instance were exchanged in between.
    return static_cast<double>((*parameters)(*name, std::move(code)));
}

// ---------------------------------------------------------------- threads and configurations

void ObservableInterface::set_decay_threads(Decays decay, std::size_t n) {
    const FacadeGuard::Scope scope = guard.change("set_decay_threads");
    manager->set_decay_threads(decay, n);
}
// These shorthands take no guard scope of their own, because set_decay_threads opens one for the
// change.
void ObservableInterface::set_bkstarll_threads(std::size_t n) { set_decay_threads(Decays::B__Kstar_l_l, n); }
void ObservableInterface::set_bkll_threads(std::size_t n) { set_decay_threads(Decays::B__K_l_l, n); }
void ObservableInterface::set_bsphi_threads(std::size_t n) { set_decay_threads(Decays::Bs__phi_l_l, n); }
void ObservableInterface::set_lblll_threads(std::size_t n) { set_decay_threads(Decays::Lambda_b__Lambda_l_l, n); }
void ObservableInterface::set_all_decay_threads(std::size_t n) {
    const FacadeGuard::Scope scope = guard.change("set_all_decay_threads");
    // Goes to the manager in one call under one scope, instead of calling set_decay_threads once
    // per decay.
    manager->set_all_decay_threads(n);
}

std::unordered_map<SymbolId<DecayTag>, std::size_t> ObservableInterface::snapshot_decay_threads() const {
    // Pairs with restore_decay_threads: take the snapshot, change the counts for a while, then
    // give the same map back.
    return manager->snapshot_decay_threads();
}

void ObservableInterface::restore_decay_threads(const std::unordered_map<SymbolId<DecayTag>, std::size_t>& snapshot) {
    const FacadeGuard::Scope scope = guard.change("restore_decay_threads");
    manager->restore_decay_threads(snapshot);
}

void ObservableInterface::set_decay_config(Decays decay, std::any config) {
    const FacadeGuard::Scope scope = guard.change("set_decay_config");
    // The configuration arrives as std::any, so the compiler cannot check that its type suits the
    // decay; a wrong type can only show at run time.
    manager->set_decay_config(decay, std::move(config));
}

// ---------------------------------------------------------------- decays and coefficients of the script

void ObservableInterface::add_custom_decay(SymbolId<DecayTag> id, std::shared_ptr<DecayParent> decay) {
    const FacadeGuard::Scope scope = guard.change("add_custom_decay");
    manager->add_custom_decay(std::move(id), std::move(decay));
}

ObservableInterface& ObservableInterface::add_matching_patch(const WilsonMatchingPatch& patch) {
    const FacadeGuard::Scope scope = guard.change("add_matching_patch");
    // The builder comes first: if it refuses the patch, the exception leaves before the patch is
    // recorded, and later clones do not replay it. The scale entries are noted afresh because
    // adding a patch can involve a build, and a build writes them.
    ports->wilson_builder->add_matching_patch(patch);
    manager->note_scale_entries();
    builder_additions.emplace_back(patch);
    return *this;
}

ObservableInterface& ObservableInterface::addMatchingPatch(const WilsonMatchingPatch& patch) {
    return add_matching_patch(patch);
}

// The first call records the calling thread's context and later calls compare with it. Whether one
// was recorded is kept apart from its value, so a null context counts as recorded too. The method
// is const because the const compute calls need it, although it fills in the record.
void ObservableInterface::check_runtime_context() const {
    const void* now = ParameterServices::current_context();
    if (!built_on_context) {
        built_on_context = now;
        return;
    }
    if (*built_on_context != now) {
        TOLVARIN_FAIL(std::logic_error, "LogicError",
                      "The observable facade built its Wilson coefficients on another parameter runtime context than "
                      "the calling thread's: make the facade, or a copy with clone_for_worker, after installing the "
                      "runtime context.");
    }
}

// Does not add the group to builder_additions; both callers do that themselves after it returns.
// The group state is marked only once the builder has accepted the group, so a refused one is not
// taken for built.
void ObservableInterface::install_custom_group(const CustomWilsonGroupConfig& group) {
    check_runtime_context();
    ports->wilson_builder->add_custom_group(group);
    ports->wilson_group_state->mark_built(group.group, group.matching_scale, group.hadronic_scale, group.order,
                                          false);
    // The group was built at its own scales, which the entries now hold.
    manager->note_scale_entries();
}

void ObservableInterface::install_lambda_decay(const LambdaDecayConfig& config) {
    // The canonical name must be registered by now, since the id is looked up and not made. Kept
    // apart from the registration so that clone_for_worker can make the decay again without
    // registering its names twice.
    const SymbolId<DecayTag> id = DecayMapper::id_of(config.canonical);
    auto decay = std::make_shared<LambdaDecay>(id, config, *ports);
    manager->add_custom_decay(id, std::move(decay));
}

namespace {

// A declared dependency the database does not hold has nothing a nuisance
// could vary: a misspelt entry, or an entry of a card not read this run
// (a definition written for several cards), so it is told, not refused.
void warn_of_dependency_not_held(const LambdaDecayConfig& config, const LambdaObservableConfig& observable,
                                 const ParamId& dependency) {
    const std::string name = dependency.block().canonical() + " " + dependency.id().to_string();
    std::string detail;
    try {
        if (!dependency.parameter_type()) return;  // untyped: the statistics layer names it
        const std::shared_ptr<BlockAccessor>& blocks = Parameters::GetInstance(*dependency.parameter_type())->get_accessor();
        // The usual case leaves here without a word; the lists of known names below are gathered
        // only for a dependency that is missing.
        if (blocks->has_param(dependency.block(), dependency.id())) return;
        std::vector<std::string> known;
        const std::shared_ptr<Block>* block = blocks->find(dependency.block());
        // The suggestions depend on how far the lookup got. If the block exists but lacks entry 7,
        // "7" is compared with the ids in that block; if the block itself is missing, its name is
        // compared with the names of the blocks held.
        if (block != nullptr && *block) {
            for (const auto& [id, value] : (*block)->raw_items()) known.push_back(id.to_string());
            detail = closest_names::unknown_name_detail("entry of block " + dependency.block().canonical(),
                                                        dependency.id().to_string(), known, "the parameter files");
        } else {
            for (const BlockName& held : blocks->get_block_names()) known.push_back(held.canonical());
            detail = closest_names::unknown_name_detail("block", dependency.block().canonical(), known,
                                                        "the parameter files");
        }
    } catch (const std::exception& e) {
        // A failure while looking becomes part of the warning. The decay is already installed and
        // recorded at this point, so an exception from here would break off a definition that is
        // half selected.
        detail = std::string(": ") + e.what();
    }
    TOLVARIN_LOG(WARN, "", "Lambda observable " + observable.canonical + " of decay " + config.canonical +
                               " declares the dependency " + name + ", which the database does not hold" + detail +
                               ". No nuisance varies it.");
}

}  // namespace

ObservableInterface& ObservableInterface::add_lambda_decay(LambdaDecayConfig config, bool add_observables) {
    const FacadeGuard::Scope scope = guard.change("add_lambda_decay");
    // Every check on the definition stands before the registration further down, because names are
    // registered for good: a definition refused after that point would leave its names behind. A
    // new check belongs in this part. The test for an empty list also has to precede the use of
    // front() below.
    if (config.observables.empty()) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Cannot register lambda decay", config.canonical,
                      "without observables.");
    }
    // An empty name would be registered for good, and read back as "".
    if (config.canonical.empty()) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError",
                      "Cannot register a lambda decay without a name: LambdaDecayConfig.canonical is empty.");
    }
    for (std::size_t i = 0; i < config.observables.size(); ++i) {
        if (config.observables[i].canonical.empty()) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError",
                          "Cannot register lambda decay " + config.canonical + ": its observable " +
                              std::to_string(i) + " has no name (LambdaObservableConfig.canonical is empty).");
        }
    }
    // Checked before any name is registered for good.
    if (add_observables) {
        // One test stands for all observables, since each of them is later added at the same
        // config.order. Without add_observables nothing is selected and the order is not tested.
        ObsManager::check_selection_order(SymbolId<ObservableTag>(config.observables.front().canonical),
                                          config.order);
    }
    for (const LambdaObservableConfig& observable : config.observables) {
        if (!observable.compute) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Lambda observable", observable.canonical,
                          "has no compute function.");
        }
        // A built-in name keeps its built-in meaning in the mapper: unless
        // the definition replaces that observable's own decay, the
        // observable would answer the built-in value instead of its callable's.
        std::vector<std::string> names{observable.canonical};
        // Aliases are tested like the canonical name, because they are registered with it and
        // could hide a built-in name just as well.
        names.insert(names.end(), observable.aliases.begin(), observable.aliases.end());
        const std::optional<Decays> replaced = DecayMapper::find_enum(config.canonical);
        for (const std::string& name : names) {
            const auto builtin = ObservableMapper::find_enum(name);
            // A built-in name passes only if the definition's canonical name is that of the
            // built-in decay owning the observable. A definition named like built-in decay A may
            // reuse the names of A's observables, but not one belonging to decay B; a definition
            // with a new name may reuse none.
            if (builtin && !(replaced && DecayMapper::get_decay(*builtin) == *replaced)) {
                TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Lambda observable", observable.canonical,
                              "of decay", config.canonical, "is named like the built-in observable",
                              ObservableMapper::str(*builtin) + "; give it a name of its own.");
            }
        }
    }
    // An FLHA code names one observable: the measurements filed under it
    // would go to whichever observable registered it last. A definition
    // made again under its own name keeps its code.
    std::map<LhaID, std::string> codes;
    for (const LambdaObservableConfig& observable : config.observables) {
        if (!observable.flha) continue;
        const SymbolId<ObservableTag> name(observable.canonical);
        std::optional<std::string> holder;
        // This first test finds a holder among the names the mapper already knows. The observable
        // itself does not count, so defining it again with its old code passes.
        if (const auto known = ObservableMapper::from_flha(*observable.flha); known && !(*known == name)) {
            holder = known->name;
        }
        // The second test finds clashes inside this definition, whose names the mapper may not
        // know yet. If X and Y both give code {1}, X's emplace succeeds; Y's does not and returns
        // X's entry, so Y is refused with X named as holder. The same observable listed twice does
        // not clash with itself.
        if (const auto [given, fresh] = codes.emplace(*observable.flha, observable.canonical);
            !fresh && !(SymbolId<ObservableTag>(given->second) == name)) {
            holder = given->second;
        }
        if (holder) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Lambda observable " + observable.canonical +
                                                                   " of decay " + config.canonical + " has the FLHA code " +
                                                                   observable.flha->to_string() +
                                                                   ", which the observable " + *holder +
                                                                   " has already; give it a code of its own.");
        }
    }
    // The built-in names have to be in the registry first, so that the new decay's name is judged
    // against them and not against a registry still being filled.
    DecayMapper::ensure_builtin_registered();
    const bool registered =
        DecayMapper::registry().register_id(SymbolId<DecayTag>(config.canonical), config.aliases, std::nullopt, false);
    // Observable names, aliases and codes are registered only together with a new decay name. For
    // a decay defined again, the mapper keeps what it held, and only the decay object and its
    // callables are made anew below.
    if (registered) {
        const SymbolId<DecayTag> decay_id = DecayMapper::id_of(config.canonical);
        for (const LambdaObservableConfig& observable : config.observables) {
            ObservableMapper::register_custom(observable.canonical, observable.aliases, observable.flha, decay_id);
        }
    } else {
        TOLVARIN_LOG(WARN, "", "Lambda decay", config.canonical,
                     "was not newly registered. Reusing an existing mapper entry if it exists.");
    }
    for (const CustomWilsonGroupConfig& group : config.custom_wilson_groups) {
        // Groups are installed before the decay that is to read them. Each is recorded directly
        // after its own install, so if a later group fails, the record still matches what the
        // builder holds.
        install_custom_group(group);
        builder_additions.emplace_back(group);
    }
    install_lambda_decay(config);
    // Recorded after a successful install and whether or not the observables are selected: a clone
    // needs the decay in both cases, and takes the selection from the manager separately.
    lambda_decays.push_back(config);
    if (add_observables) {
        for (const LambdaObservableConfig& observable : config.observables) {
            const SymbolId<ObservableTag> id = ObservableMapper::id_of(observable.canonical);
            // The last argument asks for no automatic dependencies; those the definition declares
            // are added explicitly by the next call, if there are any.
            manager->add_obs(id, config.order, false);
            if (!observable.dependencies.empty()) {
                manager->add_obs_deps(id, observable.dependencies);
            }
            for (const ParamId& dependency : observable.dependencies) {
                // Only a warning, so a dependency missing from the database remains declared and
                // the observable remains selected.
                warn_of_dependency_not_held(config, observable, dependency);
            }
        }
    }
    return *this;
}

// Hands out the configuration held by the manager, by reference, so what a caller changes in it is
// changed for the manager too.
ObservablePortsConfig& ObservableInterface::get_ports() { return manager->ports; }

// ---------------------------------------------------------------- worker copies

std::shared_ptr<ObservableInterface> ObservableInterface::clone_for_worker() const {
    // The copy shares the const assembly but calls its port function again, so it gets ports, a
    // builder and a manager of its own. That reads the parameters of the thread calling now: the
    // worker's runtime context must be installed before this call, not after it.
    std::shared_ptr<ObservableInterface> clone(new ObservableInterface(assembly, manager->get_scales()));
    for (const BuilderAddition& addition : builder_additions) {
        // Replayed in the order they were added, patches and groups mixed. A patch goes through
        // the public call, which also records it in the clone; install_custom_group keeps no
        // record, so the group is pushed by hand. With both recorded, a clone can itself be
        // cloned.
        if (const auto* patch = std::get_if<WilsonMatchingPatch>(&addition)) {
            clone->add_matching_patch(*patch);
        } else {
            const auto& group = std::get<CustomWilsonGroupConfig>(addition);
            clone->install_custom_group(group);
            clone->builder_additions.push_back(group);
        }
    }
    // The names are registered already; only the decays are made anew.
    for (const LambdaDecayConfig& config : lambda_decays) {
        clone->install_lambda_decay(config);
        clone->lambda_decays.push_back(config);
    }
    // Configurations carry thread counts; a worker keeps its own.
    const ObsManager::ThreadSnapshot threads = clone->manager->snapshot_decay_threads();
    clone->manager->restore_decay_configs(manager->snapshot_decay_configs());
    clone->manager->restore_decay_threads(threads);
    // A worker's first loads find what this facade's decays kept, instead of
    // computing the central point's grids and tables once more.
    clone->manager->adopt_kept_values(*manager);

    // The selection comes last, once the custom decays exist and the configurations are in place,
    // because an entry may belong to a decay defined by the script.
    for (const ObservableSelectionEntry& entry : manager->snapshot_observable_selection()) {
        if (entry.binned) {
            // Added at the recorded order and without automatic dependencies, so the clone's
            // selection is built from the snapshot's entries alone.
            clone->add_observable(BinnedObservableId{entry.id, entry.bin.first, entry.bin.second}, entry.order, false);
        } else {
            clone->add_observable(entry.id, entry.order, false);
        }
        if (!entry.dependences.empty()) {
            // Dependences belong to the observable's id and not to a bin, so an observable
            // selected in two bins passes here once for each entry under the same id.
            clone->add_observable_parameters(entry.id, entry.dependences);
        }
    }
    return clone;
}
