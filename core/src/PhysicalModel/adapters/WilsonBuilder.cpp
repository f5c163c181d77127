/*
 * Turns a request for coefficient groups, scales and an order into a CoefficientManager with its
 * blocks composed in the WILSON parameters, and later extends that manager with more groups.
 * build() collects its products in a Staged value and commits them at the end, while add() and
 * add_custom_group() change the live manager inside extending(), which undoes a step that throws.
 * The list `initialised` records what was set up and how, so that reinstate() can compose it
 * again; `composed` remembers what a composition depended on, so that add() can skip one that
 * still stands. Preconditions are checked before the Wilson blocks' lock is taken exclusively.
 */
#include "PhysicalModel/adapters/WilsonBuilder.h"

#include "Common/ErrorLocation.h"
#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/OrderMapper.h"
#include "PhysicalModel/domain/QCDOrderName.h"
#include "Core/adapters/MartyAdapter.h"
#include "Core/adapters/TolvarinMaster.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/MemoryManager.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/ParametersFactory.h"
#include "Core/domain/RunningInputCheck.h"
#include "Core/domain/SusyCardCheck.h"
#include "PhysicalModel/domain/WilsonBlockNames.h"
#include "PhysicalModel/adapters/HasWilsonAPI.h"
#include "PhysicalModel/adapters/MartyModelNameAPI.h"
#include "PhysicalModel/adapters/MartyModelPathAPI.h"
#include "PhysicalModel/adapters/MartyWilsonPathProxy.h"
#include "PhysicalModel/adapters/ModelAPI.h"
#include "PhysicalModel/adapters/ParameterProxy.h"
#include "PhysicalModel/adapters/SMFromTolProxy.h"
#include "PhysicalModel/adapters/ScaleSetter.h"
#include "PhysicalModel/adapters/UseMarty.h"
#include "Core/domain/WilsonBlocksLock.h"
#include "PhysicalModel/adapters/WilsonParamComposer.h"
#include "PhysicalModel/adapters/WilsonProvider.h"
#include "PhysicalModel/domain/CoefficientGroupBuilder.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/Helper/BSM/SUSYParametersHelper.h"
#include "PhysicalModel/domain/Helper/BSM/THDMParametersHelper.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WGroup/CustomCoefficientGroup.h"
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>

// Makes a fresh registry at each call. build() shares its own with the ports' build_group
// callback, which may need it later; add() makes one only when the first group really has to be
// composed.
std::shared_ptr<CoefficientRegistry> make_coefficient_registry() {
    auto registry = std::make_shared<CoefficientRegistry>();
    register_B(*registry);
    register_BPrime(*registry);
    register_BScalar(*registry);
    register_CC_bc(*registry);
    register_CC_bu(*registry);
    register_CC_cs(*registry);
    register_CC_cd(*registry);
    register_CC_su(*registry);
    register_CC_du(*registry);
    register_K(*registry);
    register_MesonMixing(*registry);
    return registry;
}

namespace wilson_builder_detail {

// The helper that composes the input blocks of a beyond-SM model; none for
// the Standard Model (it always has its own) and for MARTY.
std::shared_ptr<IWilsonParameterHelper> model_helper(Model model, const std::shared_ptr<IBlockComposer>& composer) {
    // The result may be null and has to be tested: build() then skips the second round of init.
    // add() asks only under SUSY or THDM, so it stores no null helper.
    switch (model) {
        case Model::SUSY: return std::make_shared<SUSYParameterHelper>(composer);
        case Model::THDM: return std::make_shared<THDMParameterHelper>(composer);
        default: return nullptr;
    }
}

// Everything but the Standard Model counts as BSM, MARTY included. The ports' build_group callback
// overwrites this choice with the contribution it is given.
ContributionType contribution_of(Model model) {
    return model == Model::SM ? ContributionType::SM : ContributionType::BSM;
}

// MARTY computes LO only: above LO the order is lowered unless the
// Standard-Model part is taken from the library's own formulas.
QCDOrder marty_order(QCDOrder order, bool marty_backend, ICoreAPI<bool>& sm_from_builtin) {
    // The flag is asked last, so nothing is read from the facade without MARTY or at LO. With
    // MARTY and the flag off, NNLO becomes LO; with the flag on it stays NNLO. NONE passes through
    // unchanged.
    const bool above_lo = order == QCDOrder::NLO || order == QCDOrder::NNLO;
    if (marty_backend && above_lo && !sm_from_builtin.get()) {
        return QCDOrder::LO;
    }
    return order;
}

// Default stream formatting keeps the messages short: 81.0 is shown as "81", where std::to_string
// would give "81.000000". Only six significant digits survive, so this is for messages and not for
// values that are read back.
std::string shown(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// Finiteness needs its own test: NaN <= 0.0 is false, so the comparison alone would let NaN
// through, and positive infinity as well.
void check_scale(const char* argument, double value) {
    if (!std::isfinite(value) || value <= 0.0) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", argument, "must be a finite scale above 0 GeV, got",
                      shown(value));
    }
}

// NONE is refused here too and is named in the message. A value outside the enumerators, which a
// cast from an integer can produce, is shown as its number.
void check_order(QCDOrder order) {
    if (order != QCDOrder::LO && order != QCDOrder::NLO && order != QCDOrder::NNLO) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "order must be LO, NLO or NNLO, got",
                      order == QCDOrder::NONE ? std::string("NONE") : std::to_string(static_cast<int>(order)));
    }
}

// A built-in group is matched and run at most at the highest order its
// running reaches in any basis: a decay asks for all its groups at its own
// order, and the primed and scalar groups of b -> s transitions run only at
// LO and NLO. The decay reads each group at most at that order; a read of a
// higher one fails (CoefficientManager::require_order).
//
// The lower order is said at WARN once per group and builder: a decay asks
// for its groups again at every computation.
QCDOrder group_build_order(const CoefficientGroup& group, QCDOrder requested, std::set<std::string>* warned) {
    // NONE goes back before anything is compared, so qcd_index is not asked about it here. The
    // same care is taken with `highest` below, where NONE means that no running has been found
    // yet.
    if (requested == QCDOrder::NONE) {
        return requested;
    }
    QCDOrder highest = QCDOrder::NONE;
    // Takes the maximum over all bases, counting only orders that have a running. A group with one
    // basis up to NLO and another up to NNLO therefore yields NNLO; the lower basis does not pull
    // the group down.
    for (const auto& [basis, orders] : group.running_sources) {
        for (const auto& [order, sources] : orders) {
            if (sources.running && order != QCDOrder::NONE &&
                (highest == QCDOrder::NONE || qcd_index(order) > qcd_index(highest))) {
                highest = order;
            }
        }
    }
    // A group without any running is not lowered, since there is nothing to measure it against.
    // With NLO as the highest order, a request for LO stays LO and a request for NNLO goes on to
    // the message and comes back as NLO.
    if (highest == QCDOrder::NONE || qcd_index(requested) <= qcd_index(highest)) {
        return requested;
    }
    // Without a set, each lowering is logged at VERBOSE. With one, insert(...).second is true only
    // for a name not seen before, so a second request for the same group lowers the order again
    // but logs nothing.
    if (warned == nullptr) {
        TOLVARIN_LOG(VERBOSE, "", "Building group", group.name, "at", OrderMapper::str(highest) + ",",
                     "the highest order of its running, in place of", OrderMapper::str(requested));
    } else if (warned->insert(group.name).second) {
        TOLVARIN_LOG(WARN, "", "Building group", group.name, "at", OrderMapper::str(highest) + ",",
                     "the highest order of its running, in place of", OrderMapper::str(requested));
    }
    return highest;
}

// The input flag is asked at each call, so a group built later through the callback sees the state
// of that moment and not that of the build. The matching block is left at its default here; the
// callback fills it in afterwards.
BuildContext context_for(const WilsonGroupAdapterConfig& adapters, Model model, bool marty_backend,
                         const SymbolId<WGroupTag>& group, const std::shared_ptr<IMartyWilsonPathProxy>& paths) {
    BuildContext ctx;
    ctx.config = adapters;
    ctx.model = model;
    ctx.backend = marty_backend ? 1 : 0;
    ctx.contribution = contribution_of(model);
    ctx.group = group;
    ctx.wilson_input = HasWilsonAPI().get();
    ctx.path_proxy = paths;
    return ctx;
}

// Runs `step` where no exception may leave: a failure is logged at ERROR
// after `what`, and nothing else happens.
template <class Step>
void without_throwing(const char* what, Step step) noexcept {
    // The function is noexcept, so an exception leaving it would end the program. Logging can
    // throw as well, for instance while its text is allocated, hence the inner try. A failure that
    // is not a std::exception has no text to show and is dropped without a message.
    try {
        step();
    } catch (const std::exception& e) {
        try {
            TOLVARIN_LOG(ERROR, "WilsonBuilder", what, std::string(e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
}

// Rethrows the failure being handled; under the SUSY model with what the
// card lacks of the matching's inputs after its message: a missing mass or
// block fails where a coefficient's sources are gathered, which names the
// intermediate entries composed from the card and not the card's own.
[[noreturn]] void rethrow_naming_what_the_card_lacks(Model model) {
    // Must be called from within a catch block, because the bare `throw` at the end needs an
    // exception in flight. The inner handler has finished by then, so the bare `throw` raises the
    // caller's failure and not the one met while looking at the card. An empty `lacking` also ends
    // there.
    if (model == Model::SUSY) {
        std::string lacking;
        try {
            lacking = SusyCardCheck::missing_inputs(*Parameters::GetInstance(ParameterType::BSM)->get_accessor(),
                                                    MemoryManager::GetInstance()->get_lha_path().string());
        } catch (const std::exception&) {
            // Without the card to look at, the failure stands as it is.
        }
        if (!lacking.empty()) {
            rethrow_with_location(lacking);
        }
    }
    throw;
}

}  // namespace wilson_builder_detail

// Each scale is checked alone before the two are compared, so the message names the argument that
// is wrong by itself. The comparison is strict: equal scales are refused, as there would be no
// distance to run over.
void WilsonBuilder::check_scales(double matching_scale, double hadronic_scale) {
    using namespace wilson_builder_detail;
    check_scale("matching_scale", matching_scale);
    check_scale("hadronic_scale", hadronic_scale);
    RunningInputCheck::check_hadronic_scale(hadronic_scale);
    if (!(hadronic_scale < matching_scale)) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "hadronic_scale", shown(hadronic_scale),
                      "must lie below matching_scale", shown(matching_scale));
    }
}

// A lookup that throws is how an unknown group shows, and the failure is replaced by one that
// names the group. Scales and order are checked only when they will be used: build() passes false
// for an empty group list, so its config may then hold any values. add() passes true, since it
// writes the scales even without groups.
void WilsonBuilder::check_request(const WilsonBuildConfig& config, bool writes_scales) {
    for (const SymbolId<WGroupTag>& group : config.groups) {
        try {
            (void)GroupDefinitions::get(group);
        } catch (const std::exception&) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError", "groups: unknown Wilson coefficient group",
                          "'" + group.name + "'");
        }
    }
    if (writes_scales) {
        wilson_builder_detail::check_order(config.order);
        check_scales(config.matching_scale, config.hadronic_scale);
    }
}

// all_of is true for an empty range, so an empty name counts as blank. The comparison with the
// built-in names ignores case: if a built-in group is called "Abc", then "abc" and "ABC" are
// refused too. The characters go through unsigned char because isspace and tolower are undefined
// for negative values.
void WilsonBuilder::check_custom_group(const CustomWilsonGroupConfig& config) {
    const std::string& name = config.group.name;
    const bool blank = std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    if (blank) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "A custom Wilson group needs a name, got",
                      "'" + name + "'");
    }
    for (const auto& [group, builtin] : group_mapping()) {
        if (builtin.size() == name.size() &&
            std::equal(builtin.begin(), builtin.end(), name.begin(), [](unsigned char a, unsigned char b) {
                return std::tolower(a) == std::tolower(b);
            })) {
            TOLVARIN_FAIL(std::invalid_argument, "ValueError", "The custom Wilson group",
                          "'" + name + "'", "takes the name of the built-in group", builtin);
        }
    }
    // A coefficient listed twice: the later one's callables would replace
    // the earlier one's without a word.
    for (std::size_t i = 0; i < config.coefficients.size(); ++i) {
        // Each pair is compared once, the later entry against those before it. Positions are
        // reported from 1: a coefficient at indices 0 and 2 is called coefficients 1 and 3.
        for (std::size_t j = 0; j < i; ++j) {
            if (config.coefficients[i].id.key() == config.coefficients[j].id.key()) {
                TOLVARIN_FAIL(std::invalid_argument, "ValueError", "The custom Wilson group", "'" + name + "'",
                              "lists the coefficient", config.coefficients[i].id.name,
                              "twice (coefficients " + std::to_string(j + 1) + " and " + std::to_string(i + 1) +
                                  "): give each coefficient once, with all its orders.");
            }
        }
    }
    wilson_builder_detail::check_order(config.order);
    check_scales(config.matching_scale, config.hadronic_scale);
}

// Reads the calling thread's parameters. A scale whose entry is missing is kept as none, and
// restore() then leaves that scale alone.
WilsonBuilder::Scales WilsonBuilder::Scales::now() {
    return {ScaleSetter::current(ScaleType::MATCHING), ScaleSetter::current(ScaleType::HADRONIC)};
}

// Runs while another failure is being handled, so it must not throw. A scale is written only when
// it differs from the remembered one: a write makes the blocks computed from it stale.
void WilsonBuilder::Scales::restore() const noexcept {
    wilson_builder_detail::without_throwing("The Wilson scales could not be restored:", [&] {
        for (const auto& [kind, value] : {std::pair{ScaleType::MATCHING, matching},
                                          std::pair{ScaleType::HADRONIC, hadronic}}) {
            if (value && ScaleSetter::current(kind) != value) {
                ScaleSetter(kind).set(*value);
            }
        }
    });
}

// The generation is noted at the end of build(), or when an existing manager is taken over. Any
// difference from the factory's present one means that the parameters the blocks were composed in
// have been replaced.
bool WilsonBuilder::is_current() const { return built_generation == ParametersFactory::generation(); }

// Answers with the order after capping: a group asked at NNLO but built at NLO gives NLO. A
// builder made around an existing manager starts with an empty list and so answers none, even for
// groups that manager holds.
std::optional<QCDOrder> WilsonBuilder::built_order(const std::string& name) const {
    for (const Initialised& entry : initialised) {
        if (entry.group == name) {
            return qcd_order_named(entry.order);
        }
    }
    return std::nullopt;
}

// Passes when there is no manager at all. Callers that need one test for it first and give their
// own message.
void WilsonBuilder::check_current() const {
    if (manager && !is_current()) {
        TOLVARIN_FAIL(std::logic_error, "LogicError",
                      "Wilson coefficients must be built again after switch_lha or init: they were built on "
                      "the card read before. To compute on the card read now, build them again "
                      "(WilsonInterface.build), or make the ObservableInterface (and a StatisticInterface over "
                      "it) again");
    }
}

// Everything one build makes, kept aside until it has succeeded.
struct WilsonBuilder::Staged {
    // Holds the Standard-Model helper and, under SUSY or THDM, that model's helper as well. The
    // manager's builder is given this map too.
    std::map<Model, std::shared_ptr<IWilsonParameterHelper>> helpers;
    std::shared_ptr<CoefficientManager> manager;
    std::shared_ptr<WilsonGroupAdapterConfig> group_adapters;
    std::shared_ptr<IMartyWilsonPathProxy> path_proxy;
    std::vector<Initialised> initialised;
};

// The factory is set before build() runs because build() asks it for a proxy when MARTY is active.
// A failing build leaves the constructor as an exception, so no half-made builder exists.
WilsonBuilder::WilsonBuilder(WilsonBuildConfig config, MartyProxyFactory marty_proxy_factory)
    : marty_proxy_factory(std::move(marty_proxy_factory)) {
    build(std::move(config));
}

// Takes over a manager made elsewhere. No group adapters come with it, so add() and
// add_custom_group() refuse to work on such a builder, while matching patches can still be added.
WilsonBuilder::WilsonBuilder(std::shared_ptr<CoefficientManager> manager)
    : manager(std::move(manager)), built_generation(ParametersFactory::generation()) {}

WilsonBuilder::~WilsonBuilder() = default;

std::shared_ptr<WilsonBuilder::MartyProxy> WilsonBuilder::make_marty_proxy() const {
    // A factory given by the caller takes precedence over the default proxy. build() asks only
    // when MARTY is the active model; add() goes on using the proxy held in the group adapters.
    if (marty_proxy_factory) {
        return marty_proxy_factory();
    }
    return make_marty_wilson_proxy();
}

// Makes a complete new manager beside the current one and swaps it in at the end. The parameter
// blocks are shared, however, so a failure has to undo them: the new blocks are removed, the
// scales put back and the previous build composed again before the failure is passed on.
void WilsonBuilder::build(WilsonBuildConfig config) {
    using namespace wilson_builder_detail;
    // What can fail without touching the database is asked first: the
    // request, the library's state and the MARTY files. A build without
    // groups writes no scale and uses no order.
    check_request(config, !config.groups.empty());
    // The model is read once and used for helpers, contexts and error messages alike, so that they
    // agree. The UseMarty object is kept as well, because the adapters and the ports go on asking
    // it after this build.
    const Model model = TolvarinMaster().get_model();
    auto use_marty = std::make_shared<UseMarty>();
    const bool marty_backend = use_marty->get();
    const std::filesystem::path marty_sm_model =
        marty_backend ? MartyAdapter().get_path(MartyPath::SM_MODEL_FILE) : std::filesystem::path();

    // Held until the end of the method, so readers that take the lock do not meet half-composed
    // blocks. The rollback takes it again on this thread, in ScaleSetter::set and reinstate(), so
    // the lock has to allow nesting. The scales are noted under it, before the new manager can
    // write its own.
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    const Scales scales_before = Scales::now();
    Staged staged;
    auto composer = std::make_shared<WilsonParamComposer>();
    try {
        auto sm_helper = std::make_shared<WilsonParameterHelper>(composer);
        staged.helpers[Model::SM] = sm_helper;
        for (const SymbolId<WGroupTag>& group : config.groups) {
            sm_helper->init(2, group);
        }
        // Null under the Standard Model and MARTY, where the Standard-Model helper above is the
        // only one.
        if (auto helper = model_helper(model, composer)) {
            staged.helpers[model] = helper;
            for (const SymbolId<WGroupTag>& group : config.groups) {
                helper->init(2, group);
            }
        }

        auto wilson_params = std::make_shared<ParameterProxy>(ParameterType::WILSON);
        auto sm_from_builtin = std::make_shared<SMFromTolProxy>();
        staged.path_proxy = std::make_shared<MartyWilsonPathProxy>();

        WilsonGroupAdapterConfig adapters;
        adapters.wilson_params = wilson_params;
        adapters.composer = composer;
        adapters.use_marty = use_marty;
        adapters.marty_model_name = std::make_shared<MartyModelNameAPI>();
        adapters.marty_model_path = std::make_shared<MartyModelPathAPI>();
        adapters.marty_wilson = marty_backend ? make_marty_proxy() : nullptr;
        adapters.marty_sm_model_file = marty_sm_model;
        // One shared copy serves both the build_group callback and, after commit(), later calls of
        // add(). Both therefore use the same composer and proxies as this build.
        staged.group_adapters = std::make_shared<WilsonGroupAdapterConfig>(adapters);

        std::shared_ptr<CoefficientRegistry> registry = make_coefficient_registry();
        CoefficientManager::Groups groups;
        for (const SymbolId<WGroupTag>& group : config.groups) {
            // Keyed by name, so a group listed twice in the request ends as one entry, here and in
            // the list of initialised groups.
            groups[group.name] = CoefficientGroupBuilder(*registry).build(
                context_for(adapters, model, marty_backend, group, staged.path_proxy));
        }

        // MARTY's lowering comes before the limit of each group. With MARTY alone, a request for
        // NNLO reaches group_build_order as LO, so no group reports a lowered order.
        const QCDOrder order = marty_order(config.order, marty_backend, *sm_from_builtin);

        WilsonPortsConfig ports;
        ports.composer = composer;
        ports.wilson_params = wilson_params;
        ports.use_marty = use_marty;
        ports.has_wilson_input = std::make_shared<HasWilsonAPI>();
        ports.model = std::make_shared<ModelAPI>();
        ports.scale_setter = std::make_shared<ScaleSetter>();
        ports.sm_from_builtin = sm_from_builtin;
        ports.marty_wilson_paths = staged.path_proxy;
        // Captures shared pointers and not `this`, so the callback stays usable whatever becomes
        // of the builder. The contribution passed in replaces the one derived from the model,
        // which lets the caller build a group's Standard-Model part while another model is active.
        ports.build_group = [registry, held = staged.group_adapters, paths = staged.path_proxy](
                                SymbolId<WGroupTag> group, Model at_model, bool backend, ContributionType contribution,
                                std::string matching_block) {
            BuildContext ctx = context_for(*held, at_model, backend, group, paths);
            ctx.contribution = contribution;
            ctx.matching_block = std::move(matching_block);
            return CoefficientGroupBuilder(*registry).build(ctx);
        };

        const std::string order_name = OrderMapper::str(order);
        std::map<std::string, std::string> group_orders;
        for (const auto& [name, group] : groups) {
            // Each group gets its own limit while the manager keeps the common order: at NNLO, a
            // group that runs only to NLO is entered here as NLO and the others stay at NNLO.
            group_orders[name] = OrderMapper::str(group_build_order(*group, order, warn_order_caps ? &capped_groups : nullptr));
        }
        staged.manager = CoefficientManager::Builder(groups, config.matching_scale, config.hadronic_scale,
                                                     order_name, std::move(ports), staged.helpers, group_orders);
        // Filled only after the manager exists. The orders noted are the limited ones, so
        // reinstate() composes each group at the order it really had.
        for (const auto& [name, group] : groups) {
            staged.initialised.push_back({name, group_orders.at(name), true});
        }
    } catch (...) {
        // A manager that got as far as being made has removed its blocks
        // already; the helpers' blocks of an earlier failure have not.
        staged = Staged();
        without_throwing("Removing the blocks of a failed Wilson build failed:",
                         [&] { composer->remove_all_composed_blocks(); });
        // The scales go back before the earlier build is composed again, so that whatever
        // reinstate() computes belongs to the scales that build stood at. Both steps swallow their
        // own failures, which leaves the original one to be rethrown last.
        scales_before.restore();
        reinstate();
        rethrow_naming_what_the_card_lacks(model);
    }
    // Reached only on success, since the handler above ends by throwing. The generation is noted
    // after the swap and marks the parameters this build belongs to.
    commit(std::move(staged));
    built_generation = ParametersFactory::generation();
}

// The remembered compositions are dropped because they describe groups of the manager being
// replaced; the next add() of each group composes it anew. The set of groups already warned about
// is left alone, so a second build does not repeat those warnings.
void WilsonBuilder::commit(Staged staged) {
    composed.clear();
    helpers = std::move(staged.helpers);
    group_adapters = std::move(staged.group_adapters);
    path_proxy = std::move(staged.path_proxy);
    initialised = std::move(staged.initialised);
    manager = std::move(staged.manager);
}

void WilsonBuilder::reinstate() noexcept {
    // There is nothing to bring back after a first build that failed. After a change of parameters
    // the old blocks belonged to another card, and composing them into the new parameters would
    // mix the two.
    if (!manager || !is_current()) {
        return;
    }
    // The blocks are composed anew: no earlier composition is kept.
    composed.clear();
    wilson_builder_detail::without_throwing("The Wilson coefficients of the previous build could not be restored:", [&] {
        WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
        // Every helper is cleaned up before the first one is set up again. The helpers compose the
        // input blocks, so they all run before the loop that initialises matching and running.
        for (const auto& [model, helper] : helpers) {
            helper->cleanup();
        }
        for (const auto& [model, helper] : helpers) {
            for (const Initialised& entry : initialised) {
                if (entry.with_helpers) {
                    helper->init(2, GroupMapper::id_of(entry.group));
                }
            }
        }
        for (const Initialised& entry : initialised) {
            // Repeats the steps of the original set-up: matching first, then the hadronic side
            // with the same choice of bases. That choice is stored per entry because custom groups
            // were set up in all bases and built-in ones at most at their order.
            manager->init_group_matching(entry.group, entry.order);
            if (entry.bases_at_most) {
                manager->init_group_hadronic_bases_at_most(entry.group, entry.order);
            } else {
                manager->init_group_hadronic_all_bases(entry.group, entry.order);
            }
        }
    });
}

// Extends the live manager by built-in groups and moves both scales. A group whose earlier
// composition still stands is left as it is; any other is built, registered and composed. The
// adapters are tested apart from the manager because a builder made around an existing manager has
// none.
void WilsonBuilder::add(WilsonBuildConfig config) {
    using namespace wilson_builder_detail;
    if (!manager) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Cannot add Wilson groups before WilsonBuilder has been built.");
    }
    if (!group_adapters) {
        TOLVARIN_FAIL(std::logic_error, "LogicError",
                      "WilsonBuilder has no cached group adapters for Wilson group registration.");
    }
    check_request(config, true);
    check_current();
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    std::vector<std::string> names;
    for (const SymbolId<WGroupTag>& group : config.groups) {
        names.push_back(group.name);
    }
    extending(names, [&] {
        const std::shared_ptr<IBlockComposer>& composer = group_adapters->composer;
        // operator[] puts in a null helper for a missing model, which is filled at once. The
        // reference stays valid when another model's helper is inserted below, as a map does not
        // move its elements.
        std::shared_ptr<IWilsonParameterHelper>& sm_helper = helpers[Model::SM];
        if (!sm_helper) {
            sm_helper = std::make_shared<WilsonParameterHelper>(composer);
        }
        for (const SymbolId<WGroupTag>& group : config.groups) {
            sm_helper->init(2, group);
        }
        const Model model = TolvarinMaster().get_model();
        // The test has to come before helpers[model]: under MARTY that access would leave a null
        // helper in the map, and reinstate() calls every helper it finds there.
        if (model == Model::SUSY || model == Model::THDM) {
            std::shared_ptr<IWilsonParameterHelper>& helper = helpers[model];
            if (!helper) {
                helper = model_helper(model, composer);
            }
            for (const SymbolId<WGroupTag>& group : config.groups) {
                helper->init(2, group);
            }
        }

        manager->set_matching_scale(config.matching_scale);
        manager->set_hadronic_scale(config.hadronic_scale);

        const bool marty_backend = group_adapters->use_marty->get();
        SMFromTolProxy sm_from_builtin;
        const QCDOrder order = marty_order(config.order, marty_backend, sm_from_builtin);
        // Read apart from marty_order() because it also counts as an input of the composition:
        // after a switch of the flag composition_stands() answers no, even if the order came out
        // the same.
        const bool builtin_sm = sm_from_builtin.get();
        std::shared_ptr<CoefficientRegistry> registry;
        for (const SymbolId<WGroupTag>& group : config.groups) {
            // A group asked again at other scales only: every formula it
            // composed reads the scales, so the composition is kept and the
            // scales written above reach its values at their next read.
            const auto kept = composed.find(group.name);
            if (kept != composed.end()) {
                // The limit is worked out from the group remembered earlier, so asking whether the
                // composition stands does not require building a group. The same pointer goes into
                // `now`, which leaves it to holds_group() to tell whether the manager still uses
                // that group.
                Composed now = composition_inputs(
                    order_mapping().at(group_build_order(*kept->second.group, order,
                                                         warn_order_caps ? &capped_groups : nullptr)),
                    model, marty_backend, builtin_sm);
                now.group = kept->second.group;
                if (composition_stands(group.name, now)) {
                    // The same messages as on the full path below, so the log reads alike whether
                    // or not the group was composed again.
                    TOLVARIN_LOG(VERBOSE, "", "Initializing group", group.name);
                    TOLVARIN_LOG(VERBOSE, "", "Initializing group at matching scale", group.name);
                    TOLVARIN_LOG(VERBOSE, "", "Initializing group at hardronic scale", group.name);
                    TOLVARIN_LOG(VERBOSE, "", "Initialization done");
                    continue;
                }
            }
            if (!registry) {
                registry = make_coefficient_registry();
            }
            std::shared_ptr<CoefficientGroup> built = CoefficientGroupBuilder(*registry).build(
                context_for(*group_adapters, model, marty_backend, group, path_proxy));
            const std::string order_name = order_mapping().at(group_build_order(*built, order, warn_order_caps ? &capped_groups : nullptr));
            // The old record describes blocks that are about to be replaced, so it goes before the
            // new group is registered. A new record is made only once composition has succeeded.
            composed.erase(group.name);
            TOLVARIN_LOG(VERBOSE, "", "Initializing group", group.name);
            // Registration comes first because both init calls are given only the name and must
            // find the group under it. Matching precedes the hadronic side, which runs down from
            // the matched values.
            manager->registerCoefficientGroup(group.name, built);
            TOLVARIN_LOG(VERBOSE, "", "Initializing group at matching scale", group.name);
            manager->init_group_matching(group.name, order_name);
            TOLVARIN_LOG(VERBOSE, "", "Initializing group at hardronic scale", group.name);
            manager->init_group_hadronic_bases_at_most(group.name, order_name);
            TOLVARIN_LOG(VERBOSE, "", "Initialization done");
            Composed now = composition_inputs(order_name, model, marty_backend, builtin_sm);
            now.group = built;
            // Must follow the init calls: the record holds the blocks found under the group's
            // names now, and before those calls they would be missing or the old ones.
            remember_composition(group.name, std::move(now));
            // A group built again replaces its entry: reinstate composes it once.
            std::erase_if(initialised, [&group](const Initialised& entry) { return entry.group == group.name; });
            initialised.push_back({group.name, order_name, true});
        }
    });
}

// Collects what decides the formulas of a composition, leaving out the scales, which the formulas
// read themselves. The caller adds the group, and remember_composition() adds the blocks.
WilsonBuilder::Composed WilsonBuilder::composition_inputs(const std::string& order, Model model,
                                                          bool marty_backend, bool sm_from_builtin) const {
    Composed now;
    now.order = order;
    now.model = model;
    now.marty_backend = marty_backend;
    now.sm_from_builtin = sm_from_builtin;
    now.has_input = HasWilsonAPI().get();
    if (now.has_input) {
        // Which entries the input block holds decides which formulas are
        // composed; their values are read by the formulas themselves.
        const std::shared_ptr<Parameters> wilson = Parameters::GetInstance(ParameterType::WILSON);
        // Both the lookup and the block it leads to may be null; either way the key list stays
        // empty. The keys are kept in the order the block gives them and later compared in that
        // order.
        if (const std::shared_ptr<Block>* input = wilson->get_accessor()->find(std::string_view("FWCOEF"))) {
            if (*input) {
                for (const auto& [key, parameter] : (*input)->raw_items()) {
                    if (parameter) {
                        now.input_keys.push_back(key);
                    }
                }
            }
        }
    }
    // Only the number of patches is kept, not the patches. A different number makes every
    // remembered composition count as outdated, whichever group was patched.
    now.patches = manager->get_ports_config().patches.size();
    now.coefficient_generation = WCoefMapper::registry().generation();
    return now;
}

namespace wilson_builder_detail {

// The blocks a group's composition fills: its matching block, that of its
// Standard-Model twin, and per basis the run block and the two runs of the
// contributions.
std::vector<std::string> composed_block_names(const std::string& group, const CoefficientGroup& g) {
    // The order of the names matters, because blocks are recorded and compared by position. There
    // are two names for the group and three per basis: a group with two bases gives 2 + 2 * 3 = 8.
    const SymbolId<WGroupTag> id = GroupMapper::id_of(group);
    std::vector<std::string> names{g.matching_storage_block, WilsonBlockNames::sm_matching(id)};
    for (const auto& [basis, orders] : g.running_sources) {
        const std::string run = GroupMapper::str_impl(id.name, ScaleType::HADRONIC, basis);
        names.push_back(run);
        names.push_back(run + "__SM_INTERMEDIATE");
        names.push_back(run + "__BSM_INTERMEDIATE");
    }
    return names;
}

// Expects a block that is not null. A plain block is not held back. A dependent one that is frozen
// or detached cannot be relied on to follow new scales, so its group must be composed again
// instead of being kept.
bool held_back(const std::shared_ptr<Block>& block) {
    const DependentBlock* dependent = block->as_dependent_block();
    return dependent && (dependent->is_frozen() || dependent->is_detached());
}

// Follows the order of running_sources, so comparing two results also notices a basis that was
// added or taken away.
std::vector<WilsonBasis> bases_of(const CoefficientGroup& g) {
    std::vector<WilsonBasis> bases;
    for (const auto& [basis, orders] : g.running_sources) {
        bases.push_back(basis);
    }
    return bases;
}

}  // namespace wilson_builder_detail

// Three things must hold: the manager still has the very group that was composed, the inputs are
// the same, and each block is the same object as before and not held back. The first mismatch
// gives false, which costs a new composition but no wrong value.
bool WilsonBuilder::composition_stands(const std::string& group, const Composed& now) const {
    const auto found = composed.find(group);
    if (found == composed.end() || !manager->holds_group(group, now.group.get())) {
        return false;
    }
    const Composed& then = found->second;
    if (then.order != now.order || then.model != now.model || then.marty_backend != now.marty_backend ||
        then.sm_from_builtin != now.sm_from_builtin || then.has_input != now.has_input ||
        then.input_keys != now.input_keys || then.patches != now.patches ||
        then.coefficient_generation != now.coefficient_generation || then.group != now.group) {
        return false;
    }
    // The names made when the composition was remembered, while the group
    // still has the storage block and bases they were made from.
    std::vector<PreparedBlockName> made;
    // Points at the stored names or at `made`, which is declared outside the branch so that it
    // outlives the loop. Reusing the stored names avoids normalising them again at every request.
    const std::vector<PreparedBlockName>* names = &then.block_names;
    if (GroupMapper::registry().generation() != then.names_registry ||
        then.group->matching_storage_block != then.names_storage_block ||
        wilson_builder_detail::bases_of(*then.group) != then.names_bases) {
        for (std::string& name : wilson_builder_detail::composed_block_names(group, *then.group)) {
            made.emplace_back(std::move(name));
        }
        names = &made;
    }
    const std::shared_ptr<Parameters> wilson = Parameters::GetInstance(ParameterType::WILSON);
    for (std::size_t i = 0; i < names->size(); ++i) {
        // Names made anew can outnumber the recorded blocks: eight were recorded for two bases, a
        // third basis gives eleven names, and position 8 has nothing to compare with.
        if (i >= then.blocks.size()) {
            return false;
        }
        const PreparedBlockName& name = (*names)[i];
        const std::shared_ptr<Block>* stored = wilson->get_accessor()->find_normalized(name.normalized, name.name);
        // The flag is needed because an empty weak pointer alone cannot tell "never there" from
        // "destroyed since". Missing then and missing now still stands; missing then and present
        // now fails the pointer comparison.
        const auto& [was_there, weak] = then.blocks[i];
        const std::shared_ptr<Block> was = weak.lock();
        // A block that was there and has been destroyed since is gone, even
        // though its name is missing now as it was missing before.
        if (was_there != (was != nullptr) || (stored ? *stored : nullptr) != was ||
            (was && wilson_builder_detail::held_back(was))) {
            return false;
        }
    }
    return true;
}

// Blocks and names are appended together, so one position serves both lists. Blocks are held
// weakly: the record does not keep a removed block alive. The name is moved only after the lookup
// has used it.
void WilsonBuilder::remember_composition(const std::string& group, Composed now) {
    const std::shared_ptr<Parameters> wilson = Parameters::GetInstance(ParameterType::WILSON);
    for (std::string& name : wilson_builder_detail::composed_block_names(group, *now.group)) {
        const std::shared_ptr<Block>* stored = wilson->get_accessor()->find(std::string_view(name));
        now.blocks.emplace_back(stored && *stored, stored ? *stored : nullptr);
        now.block_names.emplace_back(std::move(name));
    }
    // These three are what the names were made from. composition_stands() compares them first and
    // makes the names again if one has changed.
    now.names_storage_block = now.group->matching_storage_block;
    now.names_bases = wilson_builder_detail::bases_of(*now.group);
    now.names_registry = GroupMapper::registry().generation();
    composed.insert_or_assign(group, std::move(now));
}

// Runs a step that changes the live manager and undoes it if it throws. The caller holds the
// exclusive lock, has checked that there is a manager, and passes the name of each group the step
// may register; a name left out would not be put back.
template <class Step>
void WilsonBuilder::extending(const std::vector<std::string>& names, Step step) {
    const Scales scales_before = Scales::now();
    // A request registers groups under its own names only: what it may
    // replace is what those names held.
    std::vector<std::optional<std::shared_ptr<CoefficientGroup>>> groups_before;
    groups_before.reserve(names.size());
    for (const std::string& name : names) {
        groups_before.push_back(manager->registered_group(name));
    }
    // A full copy, because add() changes the list group by group: when the second of three groups
    // fails, the first has already replaced its entry.
    const std::vector<Initialised> initialised_before = initialised;
    try {
        step();
    } catch (...) {
        // The groups this request brought in go, those it replaced come back,
        // and the blocks of the build are composed again as they were.
        wilson_builder_detail::without_throwing("The Wilson groups of a failed request could not be taken out:", [&] {
            for (std::size_t i = 0; i < names.size(); ++i) {
                // An empty optional means that the name was not registered before, so the group is
                // forgotten; otherwise the earlier group is registered again in place of the new
                // one.
                if (groups_before[i]) {
                    manager->registerCoefficientGroup(names[i], *groups_before[i]);
                } else {
                    manager->forget_coefficient_group(names[i]);
                }
            }
        });
        // The list goes back first, as reinstate() composes what it finds there. The remembered
        // compositions are cleared here as well because reinstate() returns early, before its own
        // clearing, when the parameters have changed.
        initialised = initialised_before;
        composed.clear();
        scales_before.restore();
        reinstate();
        // If the model cannot be read it stays SM, and the failure is rethrown without a note
        // about the card.
        Model model = Model::SM;
        wilson_builder_detail::without_throwing("The model could not be read:",
                                                [&] { model = TolvarinMaster().get_model(); });
        wilson_builder_detail::rethrow_naming_what_the_card_lacks(model);
    }
}

// Differs from add() in that the group is composed at every call, at exactly the order asked for
// and in all its bases. Only the Standard-Model helper takes part. The request is checked in full
// before the lock is taken.
void WilsonBuilder::add_custom_group(const CustomWilsonGroupConfig& config) {
    if (!manager) {
        TOLVARIN_FAIL(std::logic_error, "LogicError", "Cannot add a custom Wilson group before WilsonBuilder has been built.");
    }
    if (!group_adapters) {
        TOLVARIN_FAIL(std::logic_error, "LogicError",
                      "WilsonBuilder has no cached group adapters for custom Wilson group registration.");
    }
    if (config.coefficients.empty()) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "Cannot add custom Wilson group", config.group.name,
                      "without coefficients.");
    }
    check_custom_group(config);
    check_current();
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    // A script run again defines its groups again, on purpose; a group given
    // twice by mistake is told here.
    if (manager->getGroups().count(config.group.name) > 0) {
        TOLVARIN_LOG(WARN, "", "The custom Wilson group '" + config.group.name +
                                   "' is added again: its new definition replaces the earlier one.");
    }
    // Made before extending() starts, so a definition that cannot be built fails while the manager
    // and the scales are still untouched.
    std::shared_ptr<CoefficientGroup> group = make_custom_wilson_group(config, *group_adapters);
    // The manager names a group's blocks after the group's registered name.
    if (!GroupMapper::registry().find(config.group.name)) {
        // The registration belongs to the mapper and not to the manager, so extending() does not
        // take it back. The test above lets a repeated definition of the same group pass.
        GroupMapper::register_custom(config.group.name, {}, std::nullopt);
    }
    extending({config.group.name}, [&] {
        // The Standard-Model input blocks: the summed values read α_s from
        // them, and a script's running may read them too. A build without
        // built-in groups has not composed them yet.
        std::shared_ptr<IWilsonParameterHelper>& sm_helper = helpers[Model::SM];
        if (!sm_helper) {
            sm_helper = std::make_shared<WilsonParameterHelper>(group_adapters->composer);
        }
        sm_helper->init(2, config.group);
        manager->set_matching_scale(config.matching_scale);
        manager->set_hadronic_scale(config.hadronic_scale);
        composed.erase(config.group.name);
        manager->registerCoefficientGroup(config.group.name, group);
        const std::string order_name = OrderMapper::str(config.order);
        manager->init_group_matching(config.group.name, order_name);
        manager->init_group_hadronic_all_bases(config.group.name, order_name);
        // The final false makes reinstate() use init_group_hadronic_all_bases, as done here; the
        // true before it has the helpers run for this group again.
        initialised.push_back({config.group.name, order_name, true, false});
    });
}

// Needs a manager but no group adapters, so it also works on a builder made around an existing
// manager. The patches are kept by the manager; a change in their number makes add() compose its
// groups again.
void WilsonBuilder::add_matching_patch(const WilsonMatchingPatch& patch) {
    if (!manager) {
        TOLVARIN_FAIL(std::logic_error, "LogicError",
                      "Cannot add a Wilson matching patch before WilsonBuilder has been built.");
    }
    check_current();
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    manager->add_matching_patch(patch);
}

// The whole list goes to the manager in one call under one lock, so a reader that takes the lock
// does not see only some of the patches at work.
void WilsonBuilder::add_matching_patches(const std::vector<WilsonMatchingPatch>& patches) {
    if (!manager) {
        TOLVARIN_FAIL(std::logic_error, "LogicError",
                      "Cannot add Wilson matching patches before WilsonBuilder has been built.");
    }
    check_current();
    WilsonBlocksLock lock(WilsonBlocksLock::Mode::EXCLUSIVE);
    manager->add_matching_patches(patches);
}

// The builder must be owned by a shared_ptr; on one that is not, shared_from_this() throws
// std::bad_weak_ptr. Each call makes a new provider and hands it shared ownership of this builder.
std::shared_ptr<WilsonProvider> WilsonBuilder::get_wilson_provider() {
    return std::make_shared<WilsonProvider>(shared_from_this());
}
