#include "BusinessLogic/domain/LambdaDecay.h"
#include "BusinessLogic/domain/ObsManager.h"
#include "BusinessLogic/domain/Observable.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "Common/DependenciesHelper.h"
#include "Common/Mapper/DecayGraph.h"
#include "Common/Mapper/DecayMapper.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace obs_manager_evaluation_test {

namespace {

using namespace observable_test;
using Q = QCDOrder;
using DecayId = SymbolId<DecayTag>;
using ObsId = SymbolId<ObservableTag>;

// kBll and kBll2 both belong to B__l_l, which lets tests tell work done per decay from work done
// per observable. kKstar needs bins, and kMix brings in a second decay without bins, M0_Mix.
const std::string kBll = obs_name(Observables::BR_BS_MUMU);
const std::string kBll2 = obs_name(Observables::BR_BD_MUMU);
const std::string kKstar = obs_name(Observables::DBR_DQ2_B__KSTAR_E_E);
const std::string kMix = obs_name(Observables::DELTA_M_BS);

ObsId id(const std::string& name) { return ObsId(name); }
BinnedObservableId binned(const std::string& name, double low, double high) { return {id(name), low, high}; }

// A decay registered at run time, with observables whose names differ from
// one another in letter case and by prefixes. Registered once per process.
const char* kRuntimeDecay = "EvaluationTestDecay";
// "Obs_c" comes first only when letters are compared lower-cased ('_' lies
// between the capitals and the small letters).
const std::vector<std::string> kRuntimeObservables{"obsB", "ObsA", "obsa_x", "Obs_c"};

// The mappers keep their registrations for the life of the process while SetUp runs before each
// test, so call_once keeps later fixtures from registering the same names again.
void register_runtime_names() {
    static std::once_flag once;
    std::call_once(once, [] {
        DecayMapper::register_custom(kRuntimeDecay, {}, std::nullopt);
        for (const std::string& name : kRuntimeObservables) {
            ObservableMapper::register_custom(name, {}, std::nullopt, DecayId(kRuntimeDecay));
        }
    });
}

class ObsManagerEvaluation : public ::testing::Test {
protected:
    void SetUp() override {
        // The names must be known before the first selection: add_obs finds an observable's decay
        // through the mappers and throws when there is none.
        register_runtime_names();
        manager = std::make_unique<ObsManager>(ports.record(), true, stand_in_table());
        ObservablePortsConfig record = ports.record();
        // Fixture and manager share this object, so a test can read its counters while the manager
        // drives it. It starts at order NONE and takes a usable order from add_obs.
        runtime = std::make_shared<PlainStandIn>(DecayId(kRuntimeDecay), 80.0, 4.8, Q::NONE, record);
        manager->add_custom_decay(DecayId(kRuntimeDecay), runtime);
    }
    PlainStandIn& plain(Decays d) { return dynamic_cast<PlainStandIn&>(*manager->decays.at(DecayMapper::to_id(d))); }
    ThreadedStandIn& threaded(Decays d) {
        return dynamic_cast<ThreadedStandIn&>(*manager->decays.at(DecayMapper::to_id(d)));
    }

    // Declared before manager, hence destroyed after it: the ports outlive the manager built from
    // their record.
    Ports ports;
    std::unique_ptr<ObsManager> manager;
    std::shared_ptr<PlainStandIn> runtime;
};

TEST_F(ObsManagerEvaluation, EvaluateMakesTheDecayActiveAndComputesThroughIt) {
    ports.parameters->set(ParameterType::WILSON, "STANDIN", 1, 2.5);
    manager->add_obs(id(kBll), Q::LO, false);
    const std::vector<ObservableValue> values = manager->evaluate(Observables::BR_BS_MUMU);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].id, id(kBll));
    EXPECT_EQ(values[0].value, 2.5);
    // A value of an observable without bins carries an empty bin, not the [0, 0] that the
    // selection listings use.
    EXPECT_FALSE(values[0].bin);
    EXPECT_EQ(manager->active_decay, DecayMapper::to_id(Decays::B__l_l));
    EXPECT_TRUE(plain(Decays::B__l_l).enabled);
}

// Enabling first would build the groups of a decay nobody selected, at the
// order it was left with (NONE for a decay never selected).
TEST_F(ObsManagerEvaluation, AnUnselectedObservableFailsBeforeAnySwitch) {
    // Evaluating kMix first gives the manager an active decay, which makes it visible whether the
    // failing call disturbs it.
    manager->add_obs(id(kMix), Q::LO, false);
    manager->evaluate(id(kMix));
    expect_error<KeyLookupError>([&] { manager->evaluate(id(kBll)); },
                                 "Observable manager doesn't contain observable " + kBll);
    EXPECT_FALSE(plain(Decays::B__l_l).enabled);
    EXPECT_TRUE(plain(Decays::M0_Mix).enabled);
    EXPECT_EQ(manager->active_decay, DecayMapper::to_id(Decays::M0_Mix));
    EXPECT_EQ(ports.builder->builds.size(), 1u);  // MESON_MIXING only
}

// Both forms of add_obs refuse NONE, and the last two checks show that neither a record nor a bin
// was stored on the way to the exception.
TEST_F(ObsManagerEvaluation, NoObservableIsSelectedAtOrderNone) {
    const std::string text =
        "Observable " + kBll + " cannot be selected at the QCD order NONE: choose LO, NLO or NNLO.";
    auto [log, message] = logged_failure<std::invalid_argument>([&] { manager->add_obs(id(kBll), Q::NONE, false); });
    EXPECT_EQ(message, text);
    EXPECT_TRUE(log.has("[ERROR] [ValueError] " + text));
    expect_error<std::invalid_argument>([&] { manager->add_obs(binned(kKstar, 1, 6), Q::NONE, false); },
                                        "Observable " + kKstar +
                                            " cannot be selected at the QCD order NONE: choose LO, NLO or NNLO.");
    EXPECT_TRUE(manager->observables.empty());
    EXPECT_FALSE(threaded(Decays::B__Kstar_l_l).get_bins());
}

// Three evaluations cause two builds, because going back to B__l_l finds its groups again. The
// freezer is called 3 times on leaving B__l_l, once on leaving MESON_MIXING and 3 times to release
// B__l_l's groups: 3 + 1 + 3 = 7.
TEST_F(ObsManagerEvaluation, SwitchingBetweenDecaysReloadsAndReusesTheirGroups) {
    manager->add_obs(id(kBll), Q::LO, false);
    manager->add_obs(id(kMix), Q::LO, false);
    manager->evaluate(id(kBll));
    manager->evaluate(id(kMix));
    EXPECT_FALSE(plain(Decays::B__l_l).enabled);
    manager->evaluate(id(kBll));
    EXPECT_FALSE(plain(Decays::M0_Mix).enabled);
    // Reusing groups does not spare the load: each of the two activations of B__l_l reads its
    // parameters again.
    EXPECT_EQ(plain(Decays::B__l_l).loads, 2);
    // B, BPrime, BScalar once; MESON_MIXING once; nothing rebuilt.
    EXPECT_EQ(ports.builder->builds.size(), 2u);
    // B's three groups frozen and released again, MESON_MIXING frozen.
    EXPECT_EQ(ports.freezer->calls.size(), 7u);
}

TEST_F(ObsManagerEvaluation, ABinIsAnsweredByItsOwnValueOnly) {
    manager->add_obs(binned(kKstar, 1, 6), Q::LO, false);
    manager->add_obs(binned(kKstar, 15, 19), Q::LO, false);
    const ObservableValue low = manager->evaluate(binned(kKstar, 1, 6));
    EXPECT_EQ(low.bin, (std::pair<double, double>{1, 6}));
    EXPECT_EQ(low.value, 106.0);
    EXPECT_EQ(manager->evaluate(binned(kKstar, 15, 19)).value, 1519.0);

    // A bin the decay does not hold must not be answered with another's value.
    const std::string missing = "Observable " + kKstar + " has no value for bin [ 1 , 6.5 ]";
    // This bin shares its lower edge with a stored one, so a match on the lower edge alone would
    // return 106 here.
    auto [log, message] = logged_failure<std::out_of_range>([&] { manager->evaluate(binned(kKstar, 1, 6.5)); });
    EXPECT_EQ(message, missing);
    EXPECT_TRUE(log.has("[ERROR] [KeyError] " + missing));

    // Nor with nothing when the decay gives no value at all.
    threaded(Decays::B__Kstar_l_l).set_bins({});
    // The same bin gave 106 above; with the decay's bins emptied it has to be reported as missing,
    // not answered with a default.
    expect_error<std::out_of_range>([&] { manager->evaluate(binned(kKstar, 1, 6)); },
                                    "Observable " + kKstar + " has no value for bin [ 1 , 6 ]");
}

TEST_F(ObsManagerEvaluation, ABinOfAnObservableWithoutBinsFailsBeforeAnySwitch) {
    // kBll is selected, so the refusal below is due to the bin and not to a missing selection.
    manager->add_obs(id(kBll), Q::LO, false);
    auto [log, message] = logged_failure<std::invalid_argument>([&] { manager->evaluate(binned(kBll, 1, 6)); });
    const std::string text = "Observable " + kBll + " does not accept q² bins. Use compute_observable(ObservableId) "
                                                    "instead.";
    EXPECT_EQ(message, text);
    EXPECT_TRUE(log.has("[ERROR] [APIError] " + text));
    EXPECT_FALSE(manager->active_decay);
}

TEST_F(ObsManagerEvaluation, EnableObsEnablesEachDecayOnceAndClearsTheActiveOne) {
    // With nothing selected there is no decay to go through, and the call must neither throw nor
    // record one.
    manager->enable_obs();
    EXPECT_FALSE(manager->active_decay);

    manager->add_obs(id(kBll), Q::LO, false);
    manager->add_obs(id(kBll2), Q::LO, false);
    manager->add_obs(id(kMix), Q::LO, false);
    manager->evaluate(id(kMix));
    manager->enable_obs();
    // Two selected observables share B__l_l, yet it is loaded once. M0_Mix reaches 2 because
    // evaluate had already loaded it before enable_obs did.
    EXPECT_EQ(plain(Decays::B__l_l).loads, 1);
    EXPECT_EQ(plain(Decays::M0_Mix).loads, 2);
    EXPECT_FALSE(manager->active_decay);

    // Both decays are enabled but none is recorded as active, so the switch has to find M0_Mix by
    // its enabled state to turn it off.
    manager->evaluate(id(kBll));
    EXPECT_FALSE(plain(Decays::M0_Mix).enabled);
}

TEST_F(ObsManagerEvaluation, EnableObsMessages) {
    // Put into the map directly, since add_obs would refuse a name without a decay. The null
    // record is enough because the lookup by name fails before the record is used.
    manager->observables.emplace(id("NotAnObservableOfAnyDecay"), nullptr);
    auto [log, message] = logged_failure<std::invalid_argument>([&] { manager->enable_obs(); });
    EXPECT_EQ(message, "DecayId does not exist for NotAnObservableOfAnyDecay");
    EXPECT_TRUE(log.has("[ERROR] [ValueError] DecayId does not exist for NotAnObservableOfAnyDecay"));
    // Leaves kBll as the only selected observable below, so the next failure can only come from
    // its erased decay.
    manager->observables.clear();

    manager->add_obs(id(kBll), Q::LO, false);
    manager->decays.erase(DecayMapper::to_id(Decays::B__l_l));
    auto [log2, message2] = logged_failure<std::out_of_range>([&] { manager->enable_obs(); });
    EXPECT_EQ(message2, "Decay B__l_l not present in ObsManager.");
    EXPECT_TRUE(log2.has("[ERROR] [KeyError] Decay B__l_l not present in ObsManager."));
}

// A record keeps the decay its name was linked to until a script links
// names again; an answer kept past that would miss the new link.
TEST_F(ObsManagerEvaluation, EvaluationSeesALinkMadeAfterTheSelection) {
    const ObsId late("EvaluationTestLateLinkedObs");
    // Inserted by hand because add_obs needs the link that does not exist yet. The record already
    // holds a decay object, but both calls below still fail: they go by the mapped name.
    manager->observables.emplace(late, std::make_shared<Observable>(late, runtime, ports.record().sm_parameter_proxy));
    auto [log, message] = logged_failure<std::invalid_argument>([&] { manager->enable_obs(); });
    EXPECT_EQ(message, "DecayId does not exist for EvaluationTestLateLinkedObs");
    // The same missing link surfaces with another type and text here: runtime_error from evaluate,
    // invalid_argument from enable_obs.
    expect_error<std::runtime_error>([&] { manager->evaluate(late); },
                                     "Observable not mapped to any decay: EvaluationTestLateLinkedObs");

    // DecayGraph is a process-wide singleton, so the link outlasts this test, and the failures
    // above can be observed only before it is made.
    DecayGraph::instance().link(DecayId(kRuntimeDecay), late);
    ports.parameters->set(ParameterType::WILSON, "STANDIN", 1, 3.5);
    const std::vector<ObservableValue> values = manager->evaluate(late);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].value, 3.5);
    ASSERT_TRUE(manager->active_decay);
    EXPECT_EQ(manager->active_decay->name, kRuntimeDecay);

    // The evaluation has already loaded the decay, so the difference is what counts: enable_obs
    // sees the new link too and loads once more.
    const int loads = runtime->loads;
    manager->enable_obs();
    EXPECT_TRUE(runtime->is_enabled());
    EXPECT_EQ(runtime->loads, loads + 1);
}

// The result iterates in the order of the lower-cased names, a name before
// every longer one that begins with it; the order of selection plays no part.
TEST_F(ObsManagerEvaluation, EvaluateAllFollowsTheCaseInsensitiveOrder) {
    EXPECT_TRUE(manager->evaluate_all().empty());
    for (const std::string& name : kRuntimeObservables) manager->add_obs(id(name), Q::LO, false);
    manager->add_obs(id("OBSA"), Q::LO, false);  // the same observable as "ObsA"

    const auto results = manager->evaluate_all();
    std::vector<std::string> keys;
    // Folding the keys keeps the check to the order alone, whichever spelling of a name a key
    // carries.
    for (const auto& [key, values] : results) keys.push_back(symbol_case::folded(key.name));
    // In ASCII '_' is 95 and 'a' is 97, so obs_c precedes obsa; with capitals, where 'A' is 65 and
    // 'B' is 66, it would come last.
    EXPECT_EQ(keys, (std::vector<std::string>{"obs_c", "obsa", "obsa_x", "obsb"}));
    EXPECT_EQ(runtime->loads, 1);     // enabled once
    EXPECT_EQ(runtime->computes, 4);  // asked once per observable
    EXPECT_FALSE(manager->active_decay);
}

// A decay's computation may change the selection (a script's callback):
// the pass computes what was selected when it started, each once.
TEST_F(ObsManagerEvaluation, EvaluateAllWalksTheSelectionItStartedWith) {
    LambdaDecayConfig config;
    config.canonical = kRuntimeDecay;
    // Obs_c sorts first, so this callback changes the selection before ObsA and obsB are computed.
    // A pass over the live map would miss them or step on an erased entry. Obs_c itself stays
    // selected, so its decay is not left without observables and disabled.
    config.observables.push_back(LambdaObservableConfig::scalar("Obs_c", [this](LambdaDecay&, auto) {
        manager->remove_obs(id("ObsA"));
        manager->remove_obs(id("obsB"));
        manager->add_obs(id("obsa_x"), Q::LO, false);
        return 1.0;
    }));
    for (const char* name : {"ObsA", "obsB"}) {
        config.observables.push_back(LambdaObservableConfig::scalar(name, [](LambdaDecay&, auto) { return 2.0; }));
    }
    ObservablePortsConfig record = ports.record();
    // Takes the place of the fixture's decay under the same identifier. It comes before the
    // add_obs calls because a record points to the decay object the manager holds when the
    // observable is selected.
    manager->add_custom_decay(DecayId(kRuntimeDecay), std::make_shared<LambdaDecay>(DecayId(kRuntimeDecay), config,
                                                                                   record));
    for (const char* name : {"Obs_c", "ObsA", "obsB"}) manager->add_obs(id(name), Q::LO, false);

    const auto results = manager->evaluate_all();
    std::vector<std::pair<std::string, double>> got;
    for (const auto& [key, values] : results) got.emplace_back(key.name, values.at(0).value);
    // The two observables removed during the pass still have values, while obsa_x, added during
    // it, has none.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{{"Obs_c", 1.0}, {"ObsA", 2.0}, {"obsB", 2.0}}));
    EXPECT_EQ(manager->observables.size(), 2u);  // Obs_c and obsa_x
}

// Decays at the same scales computed in one pass leave each other's groups
// unfrozen; a pass with a decay at other scales freezes in turn.
TEST_F(ObsManagerEvaluation, OnePassOverDecaysAtTheSameScalesFreezesNoGroup) {
    manager->add_obs(id(kBll), Q::LO, false);
    manager->add_obs(id(kMix), Q::LO, false);
    // The decays are enabled side by side, without the switching off that freezes groups when they
    // are evaluated in turn. The second pass shows that enabling them again freezes nothing
    // either.
    manager->evaluate_all();
    manager->evaluate_all();
    EXPECT_TRUE(ports.freezer->calls.empty());
    ASSERT_EQ(manager->ports.wilson_group_state->get_states().size(), 4u);  // B, BPrime, BScalar, MESON_MIXING
    for (const auto& [group, state] : manager->ports.wilson_group_state->get_states()) {
        EXPECT_FALSE(state.frozen) << group.name;
    }

    // The expectation above does not stop the test when it fails, so clearing makes sure that only
    // calls of the third pass count.
    ports.freezer->calls.clear();
    plain(Decays::M0_Mix).wilson_config.hadronic_scale = 4.2;
    manager->evaluate_all();
    EXPECT_FALSE(ports.freezer->calls.empty());
}

TEST_F(ObsManagerEvaluation, ACopyKeepsItsActiveDecayButSharesTheDecays) {
    manager->add_obs(id(kBll), Q::LO, false);
    manager->evaluate(id(kBll));
    // The copy gets its own selection and active decay, but the decays map holds shared pointers,
    // so both managers drive the same decay objects.
    ObsManager copy = *manager;
    manager->add_obs(id(kMix), Q::LO, false);
    manager->evaluate_all();
    // evaluate_all clears the original's active decay and enables M0_Mix. The copy keeps B__l_l
    // and its single observable, yet sees M0_Mix enabled through the shared object.
    EXPECT_EQ(copy.active_decay, DecayMapper::to_id(Decays::B__l_l));
    EXPECT_TRUE(copy.decays.at(DecayMapper::to_id(Decays::M0_Mix))->enabled);
    EXPECT_EQ(copy.observables.size(), 1u);
}

// ---------------------------------------------------------------- dependences

const ParamId kForeign(ParameterType::SM, BlockName("NOTABLOCK"), LhaID{7});

// A built-in observable takes parameters from its allowed list and drops others with a warning.
// This filter runs before the check for selection, so even an unselected observable gives just the
// warning for kForeign.
TEST_F(ObsManagerEvaluation, ParametersOutsideABuiltInObservablesListAreRefused) {
    const std::string w1 = "[WARN] Observable " + kBll + " doesn't depend on parameter ( NOTABLOCK , 7 ). Ignoring.";
    const LogCapture unselected = logged([&] { manager->add_obs_dep(id(kBll), kForeign); });
    EXPECT_EQ(unselected.lines, std::vector<std::string>{w1});  // no presence check

    manager->add_obs(id(kBll), Q::LO, false);
    const auto allowed = DependenciesHelper::get_allowed_parameters(id(kBll));
    // Two entries are dereferenced below, so a shorter list has to stop the test here.
    ASSERT_GE(allowed.size(), 2u);
    auto first = allowed.begin();
    const ParamId a = *first++;
    const ParamId b = *first;
    // Filtering goes entry by entry: the foreign parameter costs one warning and does not keep the
    // two allowed ones out.
    const LogCapture several = logged([&] { manager->add_obs_deps(id(kBll), {a, b, kForeign}); });
    EXPECT_EQ(several.count(w1), 1);
    EXPECT_TRUE(several.has("[DEBUG] Adding parameter list to compound"));
    EXPECT_EQ(manager->get_obs(id(kBll))->get_dependences(), (std::unordered_set<ParamId>{a, b}));
    EXPECT_EQ(manager->get_all_ops_deps(id(kBll)), (std::unordered_set<ParamId>{a, b}));
    // a is already in the set, so adding it again leaves the size at 2.
    manager->add_obs_dep(Observables::BR_BS_MUMU, a);
    EXPECT_EQ(manager->get_obs(Observables::BR_BS_MUMU)->get_dependences().size(), 2u);
}

TEST_F(ObsManagerEvaluation, AutomaticDependencesAreTheDecaysListAndTheCommonOne) {
    manager->add_obs(id(kBll), Q::LO, false);
    const auto allowed = DependenciesHelper::get_allowed_parameters(id(kBll));
    const LogCapture log = logged([&] { manager->add_all_obs_deps(Observables::BR_BS_MUMU); });
    EXPECT_TRUE(log.has("[DEBUG] Found " + std::to_string(allowed.size()) + " allowed parameters for observable " +
                        kBll));
    EXPECT_EQ(manager->get_obs(id(kBll))->get_dependences(), allowed);

    // An unselected observable without recorded dependences gets its list.
    EXPECT_EQ(manager->get_all_ops_deps(id(kBll2)), DependenciesHelper::get_allowed_parameters(id(kBll2)));
}

TEST_F(ObsManagerEvaluation, ObservablesOfRuntimeDecaysHaveNoAutomaticList) {
    const std::string name = kRuntimeObservables[0];
    const std::string w2 = "[WARN] No dependency map for observable " + name +
                           " - adding it without automatic dependencies. Use add_obs_deps(...) or "
                           "LambdaObservableConfig::dependencies for runtime observables.";
    // Without a built-in list there is nothing to add, and the call ends with the warning before
    // it checks for selection. A built-in observable that is not selected makes the same call
    // throw.
    const LogCapture unselected = logged([&] { manager->add_all_obs_deps(id(name)); });
    EXPECT_EQ(unselected.lines, std::vector<std::string>{w2});

    const LogCapture selected = logged([&] { manager->add_obs(id(name), Q::LO, true); });
    EXPECT_TRUE(selected.has(w2));
    EXPECT_TRUE(manager->observables.contains(id(name)));

    const std::string w3 = "[WARN] No dependency map for observable " + name + " - returning an empty dependency set.";
    // Starts non-empty, so the final check proves that the call's result replaced the content.
    std::unordered_set<ParamId> deps{kStandInInput};
    const LogCapture empty = logged([&] { deps = manager->get_all_ops_deps(id(name)); });
    EXPECT_EQ(empty.lines, std::vector<std::string>{w3});
    EXPECT_TRUE(deps.empty());

    manager->add_obs_dep(id(name), kForeign);  // a runtime observable takes any parameter
    EXPECT_EQ(manager->get_all_ops_deps(id(name)), std::unordered_set<ParamId>{kForeign});
}

TEST_F(ObsManagerEvaluation, DependenceCallsOnUnselectedObservablesFail) {
    // The parameter has to be an allowed one: a foreign one would be dropped with a warning before
    // the presence check, and nothing would be thrown.
    const ParamId allowed = *DependenciesHelper::get_allowed_parameters(id(kBll)).begin();
    const std::string m5 = "Observable manager doesn't contain observable " + kBll;
    expect_error<std::out_of_range>([&] { manager->add_obs_dep(id(kBll), allowed); }, m5);
    expect_error<std::out_of_range>([&] { manager->add_obs_deps(id(kBll), {allowed}); }, m5);
    expect_error<std::out_of_range>([&] { manager->add_all_obs_deps(id(kBll)); }, m5);
    expect_error<std::out_of_range>([&] { manager->get_obs(id(kBll)); }, m5);
}

}  // namespace

}  // namespace obs_manager_evaluation_test
