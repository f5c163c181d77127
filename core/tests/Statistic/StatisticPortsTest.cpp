// The statistics ports over the shipped parameter database: reads of
// parameters and measurements, correlations, leaf sources, batched edits in
// a worker's own copy, and the observable facade as the Monte Carlo model.
#include "Statistic/adapters/ObservableInterfaceProxy.h"
#include "Statistic/adapters/StatCorrelationProxy.h"
#include "Statistic/adapters/StatParamOptimizerProxy.h"
#include "Statistic/adapters/StatParamSourcesProxy.h"
#include "Statistic/adapters/StatParameterProxy/StatParameterProxy.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace statistic_ports_test {

namespace {

using namespace observable_test;

// Follows parameter values through the statistics ports: StatParamOptimizerProxy batches edits and
// commits them, and StatParameterProxy or the helper sm_value reads them back. The later tests put
// an optimizer behind ObservableInterfaceProxy, whose predict_optimized takes a map of fixed
// values overlaid by a map of drawn ones and evaluates the facade's observables there. Proxies
// created separately act on the same parameters, so an edit committed through one is seen by the
// others, unless a ScopedParameterRuntimeContext has put a private copy in place.
const ParamId kFBs(ParameterType::FLAVOR, BlockName("FCONST"), LhaID{531, 1});
const ParamId kMb(ParameterType::SM, BlockName("SMINPUTS"), LhaID{5});

class StatisticPorts : public ShippedSmDatabase {};

TEST_F(StatisticPorts, ParameterReadsByIdentifierAndType) {
    // The proxy exists before the edit, so the reads below also show that it looks values up when
    // called and keeps no copy from its construction.
    const StatParameterProxy proxy(ParameterType::SM);
    StatParamOptimizerProxy optimizer;
    // The uncertainties 3 (statistical) and 4 (systematic) combine to sqrt(9 + 16) = 5 without
    // rounding, which lets the checks compare exactly.
    optimizer.set_param(BlockName("SMINPUTS"), LhaID{5},
                        std::make_shared<Parameter>(ParamId(BlockName("SMINPUTS"), LhaID{5}), 4.2, 3.0, 4.0));
    optimizer.commit(true);
    EXPECT_EQ(static_cast<double>(proxy(kMb, DataType::STD_COMBINED)), 5.0);  // hypot(3, 4)
    EXPECT_EQ(static_cast<double>(proxy("SMINPUTS", LhaID{5}, DataType::STD_STAT)), 3.0);
    EXPECT_EQ(static_cast<double>(proxy(kMb, DataType::VALUE)), 4.2);
    EXPECT_EQ(proxy.get_param(kMb)->get_std().second, scalar_t(4.0));

    // The identifier's own type decides where the proxy looks, not the SM it was built with. A
    // missing WILSON entry reads as 0 for these data types, while a missing SM entry throws, as
    // LhaID 999 shows below.
    const ParamId no_wilson(ParameterType::WILSON, BlockName("NO_SUCH_BLOCK"), LhaID{1});
    for (DataType what : {DataType::VALUE, DataType::STD_STAT, DataType::STD_SYST, DataType::STD_COMBINED}) {
        EXPECT_EQ(proxy(no_wilson, what), scalar_t(0.0));
    }
    // A block name and an LhaID carry no type, so this overload takes it from the constructor;
    // reading the WILSON zero this way needs a proxy of that type.
    EXPECT_EQ(StatParameterProxy(ParameterType::WILSON)("NO_SUCH_BLOCK", LhaID{1}, DataType::VALUE), scalar_t(0.0));
    EXPECT_ANY_THROW(proxy(ParamId(ParameterType::SM, BlockName("SMINPUTS"), LhaID{999}), DataType::VALUE));

    const auto [log, message] = logged_failure<std::invalid_argument>([] { (void)StatParameterProxy(ParameterType::PASSTHROUGH); });
    EXPECT_EQ(message, "BusinessLogic cannot access parameter type PASSTHROUGH");
    EXPECT_TRUE(log.has("[ERROR] [ValueError] BusinessLogic cannot access parameter type PASSTHROUGH"));
    // The same entry was readable through kMb, but this identifier has no type. The proxy does not
    // fall back on its own SM: a warning is logged and the empty optional throws.
    const auto [untyped_log, untyped] = logged_failure<std::bad_optional_access>(
        [&] { proxy(ParamId(BlockName("SMINPUTS"), LhaID{5}), DataType::VALUE); });
    EXPECT_TRUE(untyped_log.has("[WARN] LogicError Use of untyped ParamId in ParameterProvider."));
}

// B -> Xs gamma and the untagged B_s -> mu mu are shipped under DEFAULT
// only (an average never beside the results it averages): experiments
// without the entry are skipped, binned or not.
TEST_F(StatisticPorts, MeasurementsAreReadPerExperimentAndMissingOnesSkipped) {
    const StatParameterProxy proxy(ParameterType::SM);
    const BinnedObservableId xsgamma{obs_id(Observables::BR_B_XS_GAMMA), 0.0, 0.0};
    const auto binned = proxy(xsgamma, DataType::VALUE);
    // Fatal on failure, because the next check dereferences begin(), which an empty result does
    // not allow.
    ASSERT_EQ(binned.size(), 1u);
    EXPECT_EQ(binned.begin()->first.experiment, "DEFAULT");
    EXPECT_EQ(proxy.get_obs_param(xsgamma).size(), 1u);
    EXPECT_NO_THROW(proxy(obs_id(Observables::BR_B_XS_GAMMA), DataType::VALUE));
    const auto bsmumu =
        proxy(BinnedObservableId{obs_id(Observables::BR_BS_MUMU_UNTAG), 0.0, 0.0}, DataType::STD_COMBINED);
    EXPECT_EQ(bsmumu.size(), 1u);
    for (const auto& [measurement, sigma] : bsmumu) EXPECT_GT(sigma, 0.0) << measurement.experiment;
}

TEST_F(StatisticPorts, CorrelationsOfAParameterWithItselfAndSourcesOfNothing) {
    StatCorrelationProxy correlations;
    for (auto type : {CorrelationProvider::CorrelationType::STAT, CorrelationProvider::CorrelationType::SYST,
                      CorrelationProvider::CorrelationType::COMBINED}) {
        // Compared exactly: a diagonal that came out of a calculation with a rounding error would
        // fail here.
        EXPECT_EQ(correlations(kFBs, kFBs, type), 1.0);
    }
    EXPECT_TRUE(StatParamSourcesProxy().get_all_leaf_sources({}).empty());
}

// Builds a new ParameterProvider at each call, so the value comes from the parameters in force at
// that moment and does not pass through the ports under test.
double sm_value(const std::string& block, const LhaID& id) {
    return static_cast<double>(ParameterProvider(ParameterType::SM)(block, id, DataType::VALUE));
}

TEST_F(StatisticPorts, BatchedEditsStayInTheWorkersCopyAndClearDropsThem) {
    const double before = sm_value("SMINPUTS", LhaID{5});
    {
        // The context must be declared before the guard that installs it: locals are destroyed in
        // reverse order, so the copy is uninstalled while it still exists.
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext installed(context);
        StatParamOptimizerProxy own;
        own.set_value(BlockName("SMINPUTS"), LhaID{5}, 4.5);
        own.commit(true);
        EXPECT_EQ(sm_value("SMINPUTS", LhaID{5}), 4.5);
    }
    // The commit of 4.5 went to the worker's copy; with the guard gone, reads reach the shared
    // parameters again, which still hold the earlier value.
    EXPECT_EQ(sm_value("SMINPUTS", LhaID{5}), before);
    StatParamOptimizerProxy shared;
    shared.set_value(BlockName("SMINPUTS"), LhaID{5}, 4.7);
    // The pending 4.7 is dropped before the commit, which then has nothing to write. Were it kept,
    // the read below would give 4.7.
    shared.clear();
    shared.commit(true);
    EXPECT_EQ(sm_value("SMINPUTS", LhaID{5}), before);
}

TEST_F(StatisticPorts, ProxyWithoutAFacadeOffersNoCloneGuardOrPreparation) {
    ObservableInterfaceProxy empty(nullptr, nullptr);
    // The answer is true even without a facade, yet the clone itself is null, so a caller has to
    // check the returned pointer too.
    EXPECT_TRUE(empty.can_clone_for_worker());
    EXPECT_EQ(empty.clone_for_worker(), nullptr);
    EXPECT_EQ(empty.force_decay_threads(2), nullptr);
    EXPECT_NO_THROW(empty.prepare_for_prediction());
}

TEST_F(StatisticPorts, PredictionsApplyTheDrawAfterTheFixedValues) {
    auto facade = std::make_shared<ObservableInterface>();
    facade->add_observable(Observables::BR_BS_MUMU, QCDOrder::LO, true);
    ObservableInterfaceProxy proxy(facade, std::make_shared<StatParamOptimizerProxy>());
    // No type is given here: predict_optimized accepts untyped keys, unlike the reads of
    // StatParameterProxy, which throw on them.
    const ParamId mb(BlockName("SMINPUTS"), LhaID{5});
    // The same key stands in both maps: 4.1 as the fixed value and 4.3 as the draw. The entry must
    // end at 4.3.
    const auto prediction = proxy.predict_optimized({{mb, 4.1}}, {{mb, 4.3}});
    EXPECT_EQ(sm_value("SMINPUTS", LhaID{5}), 4.3);
    ASSERT_EQ(prediction.size(), 1u);
    EXPECT_EQ(prediction.begin()->second.size(), 1u);
    EXPECT_EQ(proxy.n_observables(), 1u);
    EXPECT_EQ(proxy.get_obs_ids().front().id, obs_id(Observables::BR_BS_MUMU));
    EXPECT_FALSE(proxy.get_obs_deps(obs_id(Observables::BR_BS_MUMU)).empty());
    // The draw's value wins also where it is the one the entry holds.
    const double held = sm_value("SMINPUTS", LhaID{5});
    // The entry already holds 4.3. Comparing each map with the held value in turn would write 4.1
    // and could then skip the draw as unchanged; the two maps have to be merged before the
    // comparison.
    proxy.predict_optimized({{mb, 4.1}}, {{mb, held}});
    EXPECT_EQ(sm_value("SMINPUTS", LhaID{5}), held);
}

// A prediction writes only the entries whose value it moves, given what the
// parameters hold: the same point again writes nothing and predicts the
// same; a point moving one entry writes that one; an entry moved behind the
// proxy's back is written back.
TEST_F(StatisticPorts, PredictionsWriteOnlyTheEntriesTheyMove) {
    // The real port, noting the entries given to set_value.
    struct NotingPort : StatParamOptimizerProxy {
        // Notes the entry and then forwards it to the base class, so the write still happens and
        // the predictions stay real. Without the forwarding the parameters would never move.
        void set_value(const BlockName& block, const LhaID& id, scalar_t value) override {
            written.push_back(block.to_string() + ":" + id.to_string());
            StatParamOptimizerProxy::set_value(block, id, value);
        }
        std::vector<std::string> written;
    };
    // Flattens a prediction in map order and then list order, so two predictions of the same
    // facade can be compared value by value.
    const auto values_of = [](const ObservablePrediction& prediction) {
        std::vector<double> values;
        for (const auto& [id, list] : prediction) {
            for (const ObservableValue& v : list) values.push_back(v.value);
        }
        return values;
    };
    auto facade = std::make_shared<ObservableInterface>();
    facade->add_observable(Observables::BR_BS_MUMU, QCDOrder::LO, true);
    auto port = std::make_shared<NotingPort>();
    ObservableInterfaceProxy proxy(facade, port);
    const ParamId mb(BlockName("SMINPUTS"), LhaID{5});
    const ParamId f_Bs(kFBs.block(), kFBs.id());
    const std::map<ParamId, double> point{{mb, 4.2}, {f_Bs, 0.23}};
    const std::vector<double> first = values_of(proxy.predict_optimized(point, {}));
    // Neither entry holds its point value yet, so both are written.
    EXPECT_EQ(port->written.size(), 2u);
    // Emptied between steps, so that each check sees the writes of its own prediction only.
    port->written.clear();
    EXPECT_EQ(values_of(proxy.predict_optimized(point, {})), first);
    EXPECT_TRUE(port->written.empty());

    // The draw overrides the fixed 0.23 with 0.24, while the mb entry already holds 4.2: one write
    // is left.
    const std::vector<double> moved = values_of(proxy.predict_optimized(point, {{f_Bs, 0.24}}));
    EXPECT_EQ(port->written, std::vector<std::string>{"FCONST:531_1"});
    EXPECT_NE(moved, first);
    port->written.clear();

    // A plain optimizer and not the noting port, so this edit leaves no trace in written. A proxy
    // that compared the point with its own last one, and not with the held values, would miss it.
    StatParamOptimizerProxy behind;
    behind.set_value(BlockName("SMINPUTS"), LhaID{5}, 4.5);
    behind.commit(true);
    ASSERT_EQ(sm_value("SMINPUTS", LhaID{5}), 4.5);
    // Equal to the last bit to the first prediction: nothing of the 0.24 or the 4.5 may linger in
    // the facade.
    EXPECT_EQ(values_of(proxy.predict_optimized(point, {})), first);
    EXPECT_EQ(sm_value("SMINPUTS", LhaID{5}), 4.2);
    // Two entries are off the point: FCONST still has 0.24 from the last draw and SMINPUTS has 4.5
    // from the other optimizer. The order of the writes is checked as well.
    EXPECT_EQ(port->written, (std::vector<std::string>{"FCONST:531_1", "SMINPUTS:5"}));
}

// Dropping the inner guard puts back the outer forcing; dropping the outer
// one the counts from before both. The decays are stand-ins with threads.
TEST_F(StatisticPorts, NestedThreadGuardsRestoreInTurn) {
    // Keeps the default ports and swaps only the decay table.
    auto facade = std::make_shared<ObservableInterface>(std::make_shared<const ObservableInterface::Assembly>(
        ObservableInterface::Assembly{ObservableInterface::default_assembly()->make_ports, stand_in_table()}));
    facade->add_observable(BinnedObservableId{obs_id(Observables::DBR_DQ2_B__KSTAR_E_E), 1.0, 6.0}, QCDOrder::NLO,
                           false);
    ObservableInterfaceProxy proxy(facade, std::make_shared<StatParamOptimizerProxy>());
    const auto original = facade->snapshot_decay_threads();
    // With no decays in the snapshot, the loop and the comparisons below would pass without
    // testing anything.
    ASSERT_FALSE(original.empty());
    auto outer = proxy.force_decay_threads(3);
    const auto forced = facade->snapshot_decay_threads();
    auto inner = proxy.force_decay_threads(1);
    for (const auto& [decay, n] : facade->snapshot_decay_threads()) EXPECT_EQ(n, 1u);
    // The inner guard goes first and must give back the snapshot taken under the outer one, not
    // the original counts; these return only with the outer reset.
    inner.reset();
    EXPECT_EQ(facade->snapshot_decay_threads(), forced);
    outer.reset();
    EXPECT_EQ(facade->snapshot_decay_threads(), original);
}

}  // namespace

}  // namespace statistic_ports_test
