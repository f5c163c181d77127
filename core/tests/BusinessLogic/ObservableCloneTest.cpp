// Worker copies of the facade, and records and decays that outlive it.
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/LambdaDecay.h"
#include "BusinessLogic/domain/Observable.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "Common/DependenciesHelper.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace observable_clone_test {

namespace {

using namespace observable_test;
using Q = QCDOrder;
using GroupId = SymbolId<WGroupTag>;

const GroupId kB = GroupMapper::to_id(WGroup::B);
const ParamId kBsMass(ParameterType::FLAVOR, BlockName("FMASS"), LhaID{531});

std::shared_ptr<const ObservableInterface::Assembly> with_stand_ins() {
    return std::make_shared<const ObservableInterface::Assembly>(
        ObservableInterface::Assembly{ObservableInterface::default_assembly()->make_ports, stand_in_table()});
}

// A group of the script's own: C10 matched to M_W / 100 at LO, run by the
// identity.
CustomWilsonGroupConfig custom_group(const std::string& name) {
    CustomWilsonGroupConfig group{GroupId(name)};
    CustomWilsonCoefficientConfig c10{SymbolId<WCoefTag>("C10")};
    const ParamId m_w(ParameterType::SM, BlockName("MASS"), LhaID{24});
    c10.set_matching(Q::LO, {m_w}, [m_w](const ParamSrc& src) { return src.get_val(m_w) / 100.0; });
    group.add_coefficient(c10);
    return group;
}

// A callback decay on B and a custom group, with three observables: C10 of
// B at the matching scale, C10 of the custom group run, and the B_s mass
// read through the decay's FLAVOR port.
LambdaDecayConfig script_decay(const std::string& prefix) {
    LambdaDecayConfig config;
    config.canonical = prefix + "Decay";
    config.wilson_groups = {kB};
    config.custom_wilson_groups = {custom_group(prefix + "Group")};
    const GroupId own(prefix + "Group");
    config.observables.push_back(LambdaObservableConfig::scalar(prefix + "C10", [](LambdaDecay& d, auto) {
        return d.W().getM(WGroup::B, WCoef::C10, Q::LO, ContributionType::SM).real();
    }));
    config.observables.push_back(LambdaObservableConfig::scalar(prefix + "Own", [own](LambdaDecay& d, auto) {
        return d.W().getR(own, SymbolId<WCoefTag>("C10"), Q::LO, ContributionType::SM).real();
    }));
    config.observables.push_back(LambdaObservableConfig::scalar(prefix + "Mass", [](LambdaDecay& d, auto) {
        return static_cast<double>((*d.ports.flavor_parameter_proxy)(kBsMass, DataType::VALUE));
    }));
    return config;
}

// Adds one to C10 of B at LO.
WilsonMatchingPatch plus_one() {
    WilsonMatchingPatch patch;
    patch.group = "BCoefficients";
    patch.coefficient = "C10";
    patch.order = Q::LO;
    patch.compute = [](const ParamSrc&) { return scalar_t(1.0); };
    patch.label = "plus one";
    return patch;
}

double single(const std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>>& all, const std::string& name) {
    return all.at(ObservableMapper::id_of(name)).at(0).value;
}

class ObservableClone : public ShippedSmDatabase {};

TEST_F(ObservableClone, ReplaysSelectionOrdersBinsAndDependences) {
    ObservableInterface source(with_stand_ins());
    const auto kstar = obs_id(Observables::DBR_DQ2_B__KSTAR_E_E);
    source.add_observable(BinnedObservableId{kstar, 1, 6}, Q::NLO, false);
    source.add_observable(BinnedObservableId{kstar, 15, 19}, Q::NLO, false);
    const ParamId hand = *DependenciesHelper::get_allowed_parameters(kstar).begin();
    source.add_observable_parameter(kstar, hand);
    source.add_observable(Observables::BR_BS_MUMU, Q::LO, true);
    source.set_bkstarll_threads(0);

    const auto clone = source.clone_for_worker();
    EXPECT_EQ(clone->get_current_observables(), source.get_current_observables());
    EXPECT_EQ(clone->get_current_observables().size(), 3u);
    const auto& decay = *clone->get_manager()->decays.at(DecayMapper::to_id(Decays::B__Kstar_l_l));
    EXPECT_EQ(decay.wilson_config.order, Q::NLO);
    EXPECT_EQ(clone->get_all_ops_deps(kstar), std::unordered_set<ParamId>{hand});
    EXPECT_EQ(clone->get_all_ops_deps(Observables::BR_BS_MUMU), source.get_all_ops_deps(Observables::BR_BS_MUMU));
    EXPECT_EQ(decay.get_n_threads(), 1u);  // the worker's own count
    EXPECT_EQ(source.snapshot_decay_threads().at(DecayMapper::to_id(Decays::B__Kstar_l_l)),
              ThreadedStandIn::hardware());

    // The copy shares no port with its source.
    const ObservablePortsConfig& a = *source.get_own_ports();
    const ObservablePortsConfig& b = *clone->get_own_ports();
    EXPECT_NE(a.wilson_builder, b.wilson_builder);
    EXPECT_NE(a.sm_parameter_proxy, b.sm_parameter_proxy);
    EXPECT_NE(a.wilson_freezer, b.wilson_freezer);
    EXPECT_NE(a.wilson_group_state, b.wilson_group_state);
    EXPECT_NE(clone->get_manager()->decays.at(DecayMapper::to_id(Decays::B__l_l)),
              source.get_manager()->decays.at(DecayMapper::to_id(Decays::B__l_l)));
}

// A Monte Carlo sample must compute the physics of the central value: the
// decays' configurations, the matching patches, the groups and decays that
// the script defined.
TEST_F(ObservableClone, ComputesWhatItsSourceComputes) {
    ObservableInterface source(with_stand_ins());
    source.add_matching_patch(plus_one());
    source.add_lambda_decay(script_decay("CloneA"), true);
    source.set_decay_config(Decays::B__Kstar_l_l, StandInConfig{5, 1});
    source.set_bkstarll_threads(0);
    const auto expected = source.compute_all();

    const auto clone = source.clone_for_worker();
    const auto copied = clone->compute_all();
    ASSERT_EQ(copied.size(), 3u);
    for (const char* name : {"CloneAC10", "CloneAOwn", "CloneAMass"}) {
        EXPECT_EQ(single(copied, name), single(expected, name)) << name;
    }
    EXPECT_DOUBLE_EQ(single(copied, "CloneAOwn"), value(ParameterType::SM, "MASS", 24).real() / 100.0);
    auto& threaded = dynamic_cast<ThreadedStandIn&>(*clone->get_manager()->decays.at(DecayMapper::to_id(Decays::B__Kstar_l_l)));
    EXPECT_EQ(threaded.config.option, 5);
    EXPECT_EQ(threaded.get_n_threads(), 1u);

    // The patch is really there: without it C10 is smaller by one.
    ObservableInterface unpatched(with_stand_ins());
    LambdaDecayConfig reread = script_decay("CloneA");
    reread.custom_wilson_groups.clear();
    reread.observables.resize(1);
    unpatched.add_lambda_decay(reread, true);
    EXPECT_DOUBLE_EQ(single(copied, "CloneAC10") - single(unpatched.compute_all(), "CloneAC10"), 1.0);

    // A copy of a copy carries the same.
    EXPECT_EQ(single(clone->clone_for_worker()->compute_all(), "CloneAC10"), single(expected, "CloneAC10"));
}

// A group of the script's own moves the database's scale entries; the
// built-in decays of a copy keep the scales of their source's all the same.
TEST_F(ObservableClone, BuiltInDecaysKeepTheirSourcesScales) {
    ObservableInterface source(with_stand_ins());
    const double mu_w = value(ParameterType::WILSON, "EW_SCALE", 1).real();
    const double mu_b = value(ParameterType::WILSON, "B_SCALE", 1).real();
    LambdaDecayConfig elsewhere = script_decay("CloneScales");
    elsewhere.matching_scale = elsewhere.custom_wilson_groups[0].matching_scale = 160.0;
    elsewhere.hadronic_scale = elsewhere.custom_wilson_groups[0].hadronic_scale = 2.0;
    source.add_lambda_decay(elsewhere, true);
    const auto expected = source.compute_all();
    ASSERT_EQ(value(ParameterType::WILSON, "EW_SCALE", 1).real(), 160.0);

    const auto clone = source.clone_for_worker();
    ASSERT_FALSE(clone->get_manager()->decays.empty());
    for (const auto& [id, decay] : clone->get_manager()->decays) {
        const bool own = id == DecayMapper::id_of("CloneScalesDecay");
        EXPECT_EQ(decay->wilson_config.matching_scale, own ? 160.0 : mu_w) << id.name;
        EXPECT_EQ(decay->wilson_config.hadronic_scale, own ? 2.0 : mu_b) << id.name;
    }
    EXPECT_EQ(clone->compute_all().size(), expected.size());
}

// A decay added from outside is not replayed: a copy refuses its observables.
TEST_F(ObservableClone, FailsOnObservablesOfADecayAddedFromOutside) {
    ObservableInterface source(with_stand_ins());
    ObservablePortsConfig record = *source.get_own_ports();
    auto outside = std::make_shared<PlainStandIn>(DecayMapper::to_id(Decays::M0_Mix), 80.0, 4.8, Q::NONE, record);
    // No built-in decay: M0_Mix only through add_custom_decay.
    ObservableInterface bare(std::make_shared<const ObservableInterface::Assembly>(
        ObservableInterface::Assembly{ObservableInterface::default_assembly()->make_ports, {}}));
    bare.add_custom_decay(DecayMapper::to_id(Decays::M0_Mix), outside);
    bare.add_observable(Observables::DELTA_M_BS, Q::LO, false);
    EXPECT_THROW(bare.clone_for_worker(), std::out_of_range);
}

// Records handed out keep the decay they compute with, and its ports, after
// the facade is gone.
TEST_F(ObservableClone, RecordsOutliveTheirFacade) {
    std::shared_ptr<Observable> kept;
    double expected = 0.0;
    {
        auto facade = std::make_shared<ObservableInterface>();
        facade->add_lambda_decay(script_decay("KeptA"), true);
        expected = facade->compute_observable(ObservableMapper::id_of("KeptAMass")).at(0).value;
        kept = facade->get_manager()->get_obs(ObservableMapper::id_of("KeptAMass"));
        // Defining the decay again points the record to the new decay.
        facade->add_lambda_decay(script_decay("KeptA"), false);
        EXPECT_EQ(kept->get_decay(), facade->get_manager()->decays.at(DecayMapper::id_of("KeptADecay")));
    }
    EXPECT_THROW(kept->compute(), std::logic_error);  // the new decay was never enabled
    kept->get_decay()->enable();
    const auto values = kept->compute();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].value, expected);
    kept->get_decay()->disable();
    kept->get_decay()->enable();  // builds through the ports it keeps
    EXPECT_EQ(kept->compute().at(0).value, expected);
}

// Every worker installs its own parameter context, copies the one facade
// at the same moment as the others and computes; one of them moves a
// parameter in its own context only.
TEST_F(ObservableClone, EightWorkersCloneOneFacadeAtOnce) {
    ObservableInterface source;
    source.add_matching_patch(plus_one());
    source.add_lambda_decay(script_decay("Workers"), true);
    const auto central = source.compute_all();
    constexpr int kWorkers = 8;
    constexpr int kMoved = 3;
    std::vector<std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>>> results(kWorkers);
    std::vector<std::string> failures(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            try {
                ParameterRuntimeContext context;
                ScopedParameterRuntimeContext installed(context);
                const auto clone = source.clone_for_worker();
                if (i == kMoved) clone->set_param("FMASS", 531, 6.0, ParameterType::FLAVOR);
                results[i] = clone->compute_all();
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    for (int i = 0; i < kWorkers; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(failures[i], "");
        EXPECT_EQ(single(results[i], "WorkersC10"), single(central, "WorkersC10"));
        EXPECT_EQ(single(results[i], "WorkersOwn"), single(central, "WorkersOwn"));
        EXPECT_EQ(single(results[i], "WorkersMass"), i == kMoved ? 6.0 : single(central, "WorkersMass"));
    }
    EXPECT_EQ(value(ParameterType::FLAVOR, "FMASS", 531).real(), single(central, "WorkersMass"));
}

}  // namespace

}  // namespace observable_clone_test
