#include "BusinessLogic/domain/Observable.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "Common/Mapper/DecayMapper.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace observable_record_test {

namespace {

using namespace observable_test;
using ObsId = SymbolId<ObservableTag>;

// A measured value in "FOBS_" + experiment under the binned FLHA identifier
// of the observable and bin, as the data files store it.
void store(MapParameterPort& port, Observables o, double low, double high, const std::string& experiment,
           double value, double stat, double syst) {
    // The bin edges are part of the key, so an entry is found again only with the edges it was
    // stored under.
    const LhaID key = ObservableMapper::binned_flha_or_throw(BinnedObservableId{obs_id(o), low, high});
    port.set(ParameterType::OBSERVABLE, "FOBS_" + experiment, key, value, stat, syst);
}

struct RecordFixture : ::testing::Test {
    // Each call builds a new decay. A test that sets bins or reads counters must keep the pointer
    // it gives to the Observable, as the compute test does.
    std::shared_ptr<PlainStandIn> decay(bool binned = false) {
        ObservablePortsConfig record = ports.record();
        auto d = std::make_shared<PlainStandIn>(SymbolId<DecayTag>("B__K*_l_l"), 80.0, 4.8, QCDOrder::NONE, record);
        d->binned = binned;
        return d;
    }
    // GoogleTest constructs the fixture anew for each test, so every test starts with its own
    // ports object.
    Ports ports;
};

TEST_F(RecordFixture, ExperimentalValuesAreReadPerExperimentAndBin) {
    store(*ports.parameters, Observables::BR_BS_MUMU, 0, 0, "DEFAULT", 3.34e-9, 0.27e-9, 0.05e-9);
    store(*ports.parameters, Observables::BR_BS_MUMU, 0, 0, "LHCb", 3.09e-9, 0.46e-9, 0.15e-9);
    store(*ports.parameters, Observables::DBR_DQ2_B__KSTAR_E_E, 1.1, 6, "DEFAULT", 2.0e-8, 1e-9, 2e-9);
    const Observable bll(obs_id(Observables::BR_BS_MUMU), decay(), ports.parameters);
    const Observable kstar(obs_id(Observables::DBR_DQ2_B__KSTAR_E_E), decay(true), ports.parameters);

    // Both entries share one key and differ only in the block, FOBS_DEFAULT against FOBS_LHCb, so
    // neither overwrites the other.
    EXPECT_EQ(bll.get_exp_val({0, 0}, "DEFAULT").real(), 3.34e-9);
    EXPECT_EQ(bll.get_exp_val({0, 0}, "LHCb").real(), 3.09e-9);
    EXPECT_EQ(kstar.get_exp_val({1.1, 6}, "DEFAULT").real(), 2.0e-8);
    // No search among neighbouring bins.
    EXPECT_THROW(kstar.get_exp_val({1.0, 6}, "DEFAULT"), std::out_of_range);

    // Each kind of uncertainty asks for its own data type.
    EXPECT_EQ(bll.get_exp_uncertainty({0, 0}, "LHCb", UncertaintyType::STAT).real(), 0.46e-9);
    EXPECT_EQ(bll.get_exp_uncertainty({0, 0}, "LHCb", UncertaintyType::SYST).real(), 0.15e-9);
    // The two parts add in quadrature: sqrt(0.46^2 + 0.15^2) is about 0.484, in units of 1e-9. The
    // comparison allows for rounding in the last digits.
    EXPECT_DOUBLE_EQ(bll.get_exp_uncertainty({0, 0}, "LHCb", UncertaintyType::COMBINED).real(),
                     std::hypot(0.46e-9, 0.15e-9));
    EXPECT_THROW(bll.get_exp_uncertainty({0, 0}, "LHCb", static_cast<UncertaintyType>(3)), std::out_of_range);
}

TEST_F(RecordFixture, KeysThatCannotBeFormedFail) {
    const Observable bll(obs_id(Observables::BR_BS_MUMU), decay(), ports.parameters);
    // Nothing is stored in this test, yet the error is not the out_of_range of a missing entry:
    // the key fails before any lookup.
    expect_error<std::runtime_error>([&] { bll.get_exp_val({std::numeric_limits<double>::infinity(), 0}, "DEFAULT"); },
                                     "Bin value must be finite");
    // The mappers are reached through static calls and outlive the fixture, so a repeated run in
    // the same process must not register the names twice.
    static std::once_flag once;
    std::call_once(once, [] {
        DecayMapper::register_custom("RecordTestDecay", {}, std::nullopt);
        ObservableMapper::register_custom("RecordTestObservable", {}, std::nullopt, SymbolId<DecayTag>("RecordTestDecay"));
    });
    const Observable without_flha(ObsId("RecordTestObservable"), decay(), ports.parameters);
    expect_error<std::runtime_error>([&] { without_flha.get_exp_val({0, 0}, "DEFAULT"); },
                                     "ObservableId to flha mapping unknown");
}

TEST_F(RecordFixture, ComputeReturnsOneValuePerBinOfTheDecayInItsOrder) {
    auto d = decay(true);
    // The bins are not ascending: sorted output would put {1, 6} first and fail the check on
    // values[0].
    d->set_bins({{15, 19}, {1, 6}, {6, 8}});
    const Observable kstar(obs_id(Observables::DBR_DQ2_B__KSTAR_E_E), d, ports.parameters);
    // Never enabled, the decay has no coefficient reader to compute with.
    expect_error<std::logic_error>([&] { kstar.compute(); },
                                   "Observable dBR_dq2_B__K*_e_e is computed by decay B__K*_l_l before the decay was "
                                   "ever enabled.");
    // The refusal comes before the decay's own computation is entered.
    EXPECT_EQ(d->computes, 0);
    d->enable();
    const auto values = kstar.compute();
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].bin, (std::pair<double, double>{15, 19}));
    EXPECT_EQ(values[2].bin, (std::pair<double, double>{6, 8}));
    EXPECT_EQ(d->loads, 1);  // computing neither enables nor loads
}

TEST_F(RecordFixture, DependencesOnlyGrowAndEqualIdentifiersCountOnce) {
    Observable bll(obs_id(Observables::BR_BS_MUMU), decay(), ports.parameters);
    const LogCapture log = logged([&] { bll.add_dependences({}); });
    EXPECT_EQ(log.lines, std::vector<std::string>{"[DEBUG] Adding parameter list to compound"});
    EXPECT_TRUE(bll.get_dependences().empty());

    const ParamId yukawa(ParameterType::BSM, BlockName({"YU", "UCOUPL"}), LhaID{3, 3});
    bll.add_dependence(yukawa);
    bll.add_dependences({ParamId(ParameterType::BSM, BlockName("UCOUPL"), LhaID{3, 3}),
                         ParamId(ParameterType::SM, BlockName("MASS"), LhaID{24})});
    // Three identifiers went in, but the one naming only UCOUPL equals the one listing YU and
    // UCOUPL, which leaves two.
    EXPECT_EQ(bll.get_dependences().size(), 2u);
    const LogCapture single = logged([&] { bll.add_dependence(yukawa); });
    EXPECT_TRUE(single.lines.empty());
}

}  // namespace

}  // namespace observable_record_test
