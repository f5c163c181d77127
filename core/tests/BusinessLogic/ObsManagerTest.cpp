#include "BusinessLogic/domain/ObsManager.h"
#include "BusinessLogic/domain/Observable.h"

#include "BusinessLogic/domain/Observable.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Observable.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/GroupMapper.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace obs_manager_test {

namespace {

using namespace observable_test;
using DecayId = SymbolId<DecayTag>;

// `at` throws for a decay that is not registered, so a missing one ends the test instead of adding
// an empty entry as `[]` would.
DecayParent& decay_of(ObsManager& manager, Decays decay) { return *manager.decays.at(DecayMapper::to_id(decay)); }

ThreadedStandIn& threaded(ObsManager& manager, Decays decay) {
    return dynamic_cast<ThreadedStandIn&>(decay_of(manager, decay));
}

// Google Test makes a new fixture for each test, so the counters in `ports` start afresh and exact
// numbers of builds and reads can be expected.
class ObsManagerTest : public ::testing::Test {
protected:
    ObsManager make(bool init_decays = true) { return ObsManager(ports.record(), init_decays, stand_in_table()); }
    Ports ports;
};

TEST_F(ObsManagerTest, RegistersEveryFilledRowWithItsGroupsOrderAndBinning) {
    ObsManager manager = make();
    ASSERT_EQ(manager.decays.size(), builtin_decay_table().size());
    for (const BuiltinDecayRow& row : builtin_decay_table()) {
        SCOPED_TRACE(decays_mapping().at(row.decay));
        const DecayParent& decay = decay_of(manager, row.decay);
        EXPECT_EQ(decay.name, DecayMapper::to_id(row.decay).name);
        EXPECT_EQ(decay.max_order, row.max_order);
        EXPECT_EQ(decay.binned, row.binned);
        EXPECT_EQ(decay.supports_thread_config(), row.threads);
        // Registration alone sets no order; selecting an observable does, as the replacement test
        // below shows with NLO.
        EXPECT_EQ(decay.wilson_config.order, QCDOrder::NONE);
        EXPECT_EQ(decay.wilson_config.matching_scale, kMatchingScale);
        EXPECT_EQ(decay.wilson_config.hadronic_scale, kHadronicScale);
        EXPECT_FALSE(decay.enabled);
        EXPECT_FALSE(decay.get_bins().has_value());
        // Equal sizes together with the containment check below make the two sets of groups equal,
        // so an extra group fails as well as a missing one.
        EXPECT_EQ(decay.wilson_config.groups.size(), row.groups.size());
        for (WGroup group : row.groups) EXPECT_TRUE(decay.wilson_config.groups.contains(GroupMapper::to_id(group)));
        // Each decay shares the manager's services.
        EXPECT_EQ(decay.sm_parameters, manager.ports.sm_parameter_proxy);
        EXPECT_EQ(decay.wilson_helper, ports.helper);
    }
    // The loop compares names with the mapper's own output; this literal pins one that differs
    // from its enumerator.
    EXPECT_EQ(decay_of(manager, Decays::B__Xs_gamma).name, "B__Xs");
    EXPECT_TRUE(manager.observables.empty());
    EXPECT_FALSE(manager.active_decay.has_value());
    EXPECT_TRUE(ports.builder->builds.empty());  // no decay builds or reads before it is enabled
    EXPECT_EQ(ports.parameters->reads, 2);       // the two scales
}

TEST_F(ObsManagerTest, RowsWithoutAConstructorAreNotRegistered) {
    std::vector<BuiltinDecayRow> rows = stand_in_table();
    // The index follows the table's order; the `contains` check below fails if row 3 stops being
    // B__l_l.
    rows[3].make = nullptr;  // B__l_l
    ObsManager manager(ports.record(), true, rows);
    EXPECT_EQ(manager.decays.size(), rows.size() - 1);
    EXPECT_FALSE(manager.decays.contains(DecayMapper::to_id(Decays::B__l_l)));
    // The two-argument manager below takes its decays from the built-in table, so the expected
    // number is that of its rows with a constructor, not its full length.
    const auto filled = std::count_if(builtin_decay_table().begin(), builtin_decay_table().end(),
                                      [](const BuiltinDecayRow& row) { return row.make != nullptr; });
    EXPECT_EQ(ObsManager(ports.record(), true).decays.size(), static_cast<std::size_t>(filled));
    EXPECT_TRUE(make(false).decays.empty());
}

TEST_F(ObsManagerTest, ADecayDisagreeingWithItsRowOnThreadsIsRefused) {
    std::vector<BuiltinDecayRow> rows = stand_in_table();
    rows[0].make = &construct_builtin_decay<ThreadedStandIn>;
    expect_error<std::logic_error>([&] { ObsManager(ports.record(), true, rows); },
                                   "Built-in decay B__D_l_nu disagrees with its table row on thread support.");
}

// Missing, undefined or non-positive scales would have every decay matched
// and run at a scale of zero.
struct ScaleCase {
    // Becomes the suffix of the generated test's name, so it must be unique and hold only letters,
    // digits or underscores.
    const char* name;
    const char* block;
    // Empty means the entry is absent, which is a different case from an entry holding zero.
    std::optional<double> value;
    const char* message;
};

class StrictScales : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(StrictScales, FailNamingTheEntry) {
    const ScaleCase& c = GetParam();
    Ports ports;
    ports.parameters->entries.erase(ParamId(ParameterType::WILSON, BlockName(c.block), LhaID{1}));
    // Asks whether a value is present, not whether it is nonzero, so ZeroMatching does write its
    // 0.0. For NegativeHadronic the erased B_SCALE entry comes back as -4.18, and the message
    // quotes that number.
    if (c.value) ports.parameters->set(ParameterType::WILSON, c.block, 1, *c.value);
    // No decays are requested, so the scales are checked even for a manager that has none.
    // Catching std::exception pins the text of the error and leaves its type open.
    auto [log, message] = logged_failure<std::exception>([&] { ObsManager(ports.record(), false); });
    EXPECT_EQ(message, c.message);
    // The failure is logged exactly once as well as thrown; the eight characters compared are the
    // level tag and its trailing space.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].substr(0, 8), "[ERROR] ");
}

// NaN compares false with zero and infinity is positive, so a plain `<= 0` test lets both through;
// their cases expect the separate "not finite" message.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    ObsManager, StrictScales,
    ::testing::Values(
        ScaleCase{"MissingMatching", "EW_SCALE", std::nullopt,
                  "Scale entry WILSON EW_SCALE 1 is missing from the parameter database."},
        ScaleCase{"MissingHadronic", "B_SCALE", std::nullopt,
                  "Scale entry WILSON B_SCALE 1 is missing from the parameter database."},
        ScaleCase{"ZeroMatching", "EW_SCALE", 0.0, "Scale entry WILSON EW_SCALE 1 must be positive, got 0"},
        ScaleCase{"NegativeHadronic", "B_SCALE", -4.18, "Scale entry WILSON B_SCALE 1 must be positive, got -4.18"},
        ScaleCase{"NaNMatching", "EW_SCALE", kNaN, "Scale entry WILSON EW_SCALE 1 is not finite: nan"},
        ScaleCase{"InfiniteHadronic", "B_SCALE", kInf, "Scale entry WILSON B_SCALE 1 is not finite: inf"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ObsManagerTest, CustomDecaysReplaceByNameIgnoringCaseAndTakeTheManagersBuilder) {
    ObsManager manager = make();
    // This record comes from a separate Ports, so the builder comparison below shows that
    // add_custom_decay gives the decay the manager's builder.
    ObservablePortsConfig other_record = Ports().record();
    auto custom = std::make_shared<PlainStandIn>(DecayId("b__L_L"), 1.0, 1.0, QCDOrder::NONE, other_record);
    manager.add_custom_decay(DecayId("b__L_L"), custom);
    EXPECT_EQ(manager.decays.size(), builtin_decay_table().size());
    EXPECT_EQ(manager.decays.at(DecayMapper::to_id(Decays::B__l_l)), custom);
    EXPECT_EQ(custom->wilson_builder, manager.ports.wilson_builder);

    auto second = std::make_shared<PlainStandIn>(DecayId("b__L_L"), 1.0, 1.0, QCDOrder::NONE, other_record);
    // The same name in other letters again lands on the existing entry, and the lookup below uses
    // a third spelling.
    manager.add_custom_decay(DecayId("B__L_L"), second);
    EXPECT_EQ(manager.decays.at(DecayId("b__l_l")), second);
}

// A decay registered again would otherwise go on serving its old definition
// to the observables selected with it, or, never enabled, fail them.
TEST_F(ObsManagerTest, ObservablesOfAReplacedDecayMoveToTheNewOneWithTheirOrderAndBins) {
    ObsManager manager = make();
    const SymbolId<ObservableTag> bll = ObservableMapper::to_id(Observables::BR_BS_MUMU);
    const SymbolId<ObservableTag> mix = ObservableMapper::to_id(Observables::DELTA_M_BS);
    // Two observables of different decays: `bll` has to move to the replacement, while `mix` has
    // to stay where it is.
    manager.add_obs(bll, QCDOrder::NLO, false);
    manager.add_obs(mix, QCDOrder::LO, false);
    // Held here: the manager lets the replaced decay go.
    const auto old_decay =
        std::dynamic_pointer_cast<PlainStandIn>(manager.decays.at(DecayMapper::to_id(Decays::B__l_l)));
    PlainStandIn& old_bll = *old_decay;
    old_bll.set_bins({{1.0, 6.0}});
    // Evaluating enables the old decay and makes it active. The two assertions below secure that
    // state, without which the later checks that it was disabled and deactivated would prove
    // nothing.
    manager.evaluate(bll);
    ASSERT_TRUE(old_bll.is_enabled());
    ASSERT_EQ(manager.active_decay, DecayMapper::to_id(Decays::B__l_l));

    ObservablePortsConfig record = ports.record();
    // Built with order NONE and no bins, so the NLO and the 1 to 6 bin found on it later must have
    // been carried over.
    auto replacement = std::make_shared<PlainStandIn>(DecayId("B__l_l"), 80.0, 4.8, QCDOrder::NONE, record);
    replacement->max_order = QCDOrder::NNLO;
    const LogCapture log = logged([&] { manager.add_custom_decay(DecayId("b__l_l"), replacement); });
    EXPECT_TRUE(log.has("[WARN] Decay b__l_l was registered again: its 1 selected observables are computed by the "
                        "new definition."));
    EXPECT_EQ(manager.observables.at(bll)->get_decay(), replacement);
    EXPECT_NE(manager.observables.at(mix)->get_decay(), replacement);
    EXPECT_EQ(replacement->get_wilson_config().order, QCDOrder::NLO);
    EXPECT_EQ(replacement->get_bins(), (std::optional<DecayParent::Bins>{{{1.0, 6.0}}}));
    // The old decay is switched off and no decay is left active, so the next evaluation has to
    // enable the replacement before it can compute.
    EXPECT_FALSE(old_bll.is_enabled());
    EXPECT_FALSE(manager.active_decay);

    // The old decay has already computed for the evaluation above, so its count is compared with
    // this value rather than with zero.
    const int computed_by_old = old_bll.computes;
    manager.evaluate(bll);
    EXPECT_EQ(replacement->computes, 1);
    EXPECT_EQ(old_bll.computes, computed_by_old);
    // Both observables are returned, but the replacement computes only for `bll`, so its count
    // goes from 1 to 2.
    EXPECT_EQ(manager.evaluate_all().size(), 2u);
    EXPECT_EQ(replacement->computes, 2);
}

TEST_F(ObsManagerTest, ReloadVisitsEnabledDecaysOnly) {
    ObsManager manager = make();
    // With nothing enabled this reload must load nothing, which the zero below confirms.
    manager.reload_params();
    auto& bll = dynamic_cast<PlainStandIn&>(decay_of(manager, Decays::B__l_l));
    auto& mix = dynamic_cast<PlainStandIn&>(decay_of(manager, Decays::M0_Mix));
    EXPECT_EQ(bll.loads, 0);
    bll.enable();
    manager.reload_params();
    // Enabling and the reload after it together account for the two loads.
    EXPECT_EQ(bll.loads, 2);
    EXPECT_EQ(mix.loads, 0);
}

TEST_F(ObsManagerTest, CopiesShareDecaysButNotMaps) {
    ObsManager manager = make();
    ObsManager copy = manager;
    // Erasing from the copy's map leaves the original's entry in place, while the entries both
    // still hold point to the same decay object. A change made to a decay through one manager is
    // therefore seen through the other.
    copy.decays.erase(DecayMapper::to_id(Decays::B__l_l));
    EXPECT_EQ(manager.decays.size(), builtin_decay_table().size());
    EXPECT_EQ(copy.decays.at(DecayMapper::to_id(Decays::M0_Mix)), manager.decays.at(DecayMapper::to_id(Decays::M0_Mix)));
}

// ---------------------------------------------------------------- threads and configurations

const std::vector<Decays> kThreaded{Decays::B__Kstar_l_l, Decays::B__K_l_l, Decays::Bs__phi_l_l,
                                    Decays::Lambda_b__Lambda_l_l};

TEST_F(ObsManagerTest, ThreadSnapshotsNameTheThreadedDecaysAndRestoreTheirCounts) {
    ObsManager manager = make();
    const ObsManager::ThreadSnapshot before = manager.snapshot_decay_threads();
    ASSERT_EQ(before.size(), kThreaded.size());
    for (Decays d : kThreaded) EXPECT_EQ(before.at(DecayMapper::to_id(d)), 1u);

    const LogCapture log = logged([&] { manager.set_all_decay_threads(1); });
    EXPECT_TRUE(log.lines.empty());  // decays without threads are not even asked
    manager.set_bkstarll_threads(1);
    // Zero requests the hardware's thread count, and it also overrides the 1 set by name just
    // before.
    manager.set_all_decay_threads(0);
    for (Decays d : kThreaded) EXPECT_EQ(threaded(manager, d).get_n_threads(), ThreadedStandIn::hardware());

    // The additions go into a copy so that `before` stays as taken and can serve as the expected
    // value at the end.
    ObsManager::ThreadSnapshot snapshot = before;
    snapshot[DecayId("NoSuchDecay")] = 3;
    snapshot[DecayMapper::to_id(Decays::B__l_l)] = 3;  // no thread support: skipped silently
    const LogCapture restore = logged([&] { manager.restore_decay_threads(snapshot); });
    EXPECT_TRUE(restore.lines.empty());
    EXPECT_EQ(manager.snapshot_decay_threads(), before);
}

TEST_F(ObsManagerTest, NamedThreadSettersReachTheirDecay) {
    ObsManager manager = make();
    // Pointers to member functions let one loop pair each named setter with the decay it must
    // reach; a setter wired to another decay would leave its own at 1.
    const std::vector<std::pair<void (ObsManager::*)(unsigned long), Decays>> setters{
        {&ObsManager::set_bkstarll_threads, Decays::B__Kstar_l_l},
        {&ObsManager::set_bkll_threads, Decays::B__K_l_l},
        {&ObsManager::set_bsphi_threads, Decays::Bs__phi_l_l},
        {&ObsManager::set_lblll_threads, Decays::Lambda_b__Lambda_l_l}};
    for (const auto& [setter, decay] : setters) {
        (manager.*setter)(0);
        EXPECT_EQ(threaded(manager, decay).get_n_threads(), ThreadedStandIn::hardware());
        (manager.*setter)(1);
    }
    // A registered decay without thread support gives a warning and no exception, unlike an
    // unregistered one, which throws.
    const LogCapture log = logged([&] { manager.set_decay_threads(Decays::B__l_l, 4); });
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"[WARN] Thread configuration is not implemented for decay B__l_l . Requested 4 "
                                       "threads."});
}

TEST_F(ObsManagerTest, ConfigurationsAreSetSnapshotAndRestoredByExactType) {
    ObsManager manager = make();
    // Taken before any change, so it holds option 0 for B__Kstar_l_l. The restore further down
    // brings the option from 5 back to that 0.
    ObsManager::ConfigSnapshot snapshot = manager.snapshot_decay_configs();
    ASSERT_EQ(snapshot.size(), kThreaded.size());  // the stand-ins with a configuration

    manager.set_decay_config(Decays::B__Kstar_l_l, StandInConfig{5, 1});
    EXPECT_EQ(threaded(manager, Decays::B__Kstar_l_l).config.option, 5);
    // An empty std::any is refused before anything is stored, so the option stays 5.
    EXPECT_THROW(manager.set_decay_config(Decays::B__Kstar_l_l, std::any()), std::bad_any_cast);
    EXPECT_EQ(threaded(manager, Decays::B__Kstar_l_l).config.option, 5);
    // A decay without a configuration ignores the request, so the same empty value does not throw
    // here.
    EXPECT_NO_THROW(manager.set_decay_config(Decays::B__l_l, std::any()));

    snapshot[DecayMapper::to_id(Decays::B__K_l_l)] = std::any();  // skipped
    snapshot[DecayId("NoSuchDecay")] = StandInConfig{9, 1};      // skipped
    manager.restore_decay_configs(snapshot);
    EXPECT_EQ(threaded(manager, Decays::B__Kstar_l_l).config.option, 0);

    // Restoring skips empty values and unknown names, but a value of another type reaches the
    // decay and its std::bad_any_cast passes through to the caller.
    snapshot[DecayMapper::to_id(Decays::Bs__phi_l_l)] = 42;  // wrong type: the decay refuses
    EXPECT_THROW(manager.restore_decay_configs(snapshot), std::bad_any_cast);
}

TEST_F(ObsManagerTest, WithoutDecaysEveryNamedSetterFailsAndSnapshotsAreEmpty) {
    ObsManager manager = make(false);
    EXPECT_TRUE(manager.snapshot_decay_threads().empty());
    EXPECT_TRUE(manager.snapshot_decay_configs().empty());
    // Each setter looks its decay up with `at`, so an empty map makes it throw. The snapshots
    // above walk the map instead and simply come back empty.
    const std::vector<std::function<void()>> calls{
        [&] { manager.set_decay_threads(Decays::B__l_l, 2); }, [&] { manager.set_bkstarll_threads(2); },
        [&] { manager.set_bkll_threads(2); },                  [&] { manager.set_bsphi_threads(2); },
        [&] { manager.set_lblll_threads(2); },                 [&] { manager.set_decay_config(Decays::B__l_l, 1); }};
    for (const auto& call : calls) expect_error<std::out_of_range>(call, "unordered_map::at");
}

}  // namespace

}  // namespace obs_manager_test
