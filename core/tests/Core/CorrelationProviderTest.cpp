#include "Core/adapters/CorrelationProvider.h"

#include "Common/Mapper/ObservableMapper.h"
#include "Core/MemoryManagerFixture.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace correlation_provider_test {

namespace {

using Type = CorrelationProvider::CorrelationType;

const std::string kNotReady = "Please init the memory manager before using it.";
// B_s -> mu mu, without a bin and in the bin [1.1, 6] GeV^2.
const LhaID kBsMuMu("531_15_0_0_0_0_0_0_2_13_-13");
const LhaID kBsMuMuBinned("531_15_1_1_1_6_0_0_2_13_-13");

// User files over the fixture's defaults. FMASS: the B0, B+, B_s and B_c
// masses (PDG 2024) with uncertainties in the ratio 3 : 4 (B0, B_s) and
// 4 : 3 (B+), and none for B_c. Observables: LHCb's and CMS's B_s -> mu mu
// (3.09e-9 +- 0.46e-9 +- 0.15e-9, LHCb 2022; 3.83e-9 +- 0.38e-9 +- 0.24e-9,
// CMS 2023) and an LHCb measurement in a bin with uncertainties 3 : 4.
// Correlations: the two LHCb measurements, and B+ -> tau nu with B -> X_s
// gamma at Belle, both without a bin.
const char* kFlavor = R"(FMASS:
  511:
    central_value: 5.27966
    stat_error: 0.0003
    syst_error: 0.0004
  521:
    central_value: 5.27934
    stat_error: 0.0004
    syst_error: 0.0003
  531:
    central_value: 5.36693
    stat_error: 0.0003
    syst_error: 0.0004
  541:
    central_value: 6.27447
)";

const char* kObservables = R"(FOBS:
  LHCb:
    531_15_0_0_0_0_0_0_2_13_-13:
      central_value: 3.09e-09
      stat_error: 4.6e-10
      syst_error: 1.5e-10
    531_15_1_1_1_6_0_0_2_13_-13:
      central_value: 1.0e-09
      stat_error: 3.0e-10
      syst_error: 4.0e-10
  CMS:
    531_15_0_0_0_0_0_0_2_13_-13:
      central_value: 3.83e-09
      stat_error: 3.8e-10
      syst_error: 2.4e-10
)";

std::string pair(int first, int second, const std::string& correlations) {
    return "  - block_1: FMASS\n    id_1: " + std::to_string(first) + "\n    block_2: FMASS\n    id_2: " +
           std::to_string(second) + "\n" + correlations;
}

const std::string kParamCorr =
    "correlations:\n" + pair(511, 521, "    stat_correlation: 0.5\n    syst_correlation: 1.0\n") +
    pair(511, 531, "    stat_correlation: -0.3\n    syst_correlation: 0.4\n") +
    pair(521, 531, "    stat_correlation: 0.9\n    syst_correlation: 0.9\n") +
    pair(511, 541, "    stat_correlation: 0.2\n") +  //
    pair(511, 551, "    stat_correlation: 0.2\n") +  // no B_c(2S) entry in the database
    pair(521, 541, "    stat_correlation: 0.0\n    syst_correlation: 0.0\n") +
    pair(531, 541, "    stat_correlation: 0.6\n");

const char* kObsCorr = R"(correlations:
  LHCb:
    - id_1: 531_15_0_0_0_0_0_0_2_13_-13
      id_2: 531_15_1_1_1_6_0_0_2_13_-13
      stat_correlation: 0.5
      syst_correlation: 1.0
  Belle:
    - id_1: 521_1_0_0_0_0_0_0_2_-15_16
      id_2: 5_1_0_0_0_0_0_0_2_3_22
      stat_correlation: 0.1
)";

ParamId fmass(int pdg) { return ParamId(ParameterType::FLAVOR, FMASS, pdg); }

class CorrelationProviderTest : public MemoryManagerFixture {
protected:
    void SetUp() override {
        MemoryManagerFixture::SetUp();
        assets.write("input_files/parameters/flavor.yaml", kFlavor);
        assets.write("input_files/parameters/correlations.yaml", kParamCorr);
        assets.write("input_files/observables/observables.yaml", kObservables);
        assets.write("input_files/observables/correlations.yaml", kObsCorr);
    }

    static BinnedObservableId bs_mumu() { return BinnedObservableId::from_flha(kBsMuMu); }
    static BinnedObservableId bs_mumu_binned() { return BinnedObservableId::from_flha(kBsMuMuBinned); }

    CorrelationProvider correlations;
};

// A key paired with itself is 1 without the database being asked: it is not
// even initialised here, and the type is not checked.
TEST_F(CorrelationProviderTest, KeyWithItselfIsFullyCorrelatedWithoutTheDatabase) {
    const BinnedObservableId lower{SymbolId<ObservableTag>("bs_mumu_test"), 1.1, 6.0};
    const BinnedObservableId upper{SymbolId<ObservableTag>("BS_MUMU_TEST"), 1.1, 6.0};
    const BinnedObservableId negative_zero{SymbolId<ObservableTag>("bs_mumu_test"), -0.0, 0.0};
    const BinnedObservableId positive_zero{SymbolId<ObservableTag>("bs_mumu_test"), 0.0, 0.0};
    for (Type type : {Type::STAT, Type::SYST, Type::COMBINED, static_cast<Type>(7)}) {
        EXPECT_EQ(correlations(fmass(511), fmass(511), type), 1.0);
        EXPECT_EQ(correlations("LHCb", lower, upper, type), 1.0);
        EXPECT_EQ(correlations("LHCb", negative_zero, positive_zero, type), 1.0);
        EXPECT_EQ(correlations(ExperimentObs("LHCb", lower), ExperimentObs("LHCb", upper), type), 1.0);
        EXPECT_EQ(correlations("LHCb", SymbolId<ObservableTag>("x"), SymbolId<ObservableTag>("X"), type), 1.0);
        EXPECT_TRUE(correlations.exists(fmass(511), fmass(511), type));
    }
}

// Keys that differ at all, by the last bit of a bin edge, a NaN edge or the
// experiment, are different: the database is asked, and before it is
// initialised that fails.
TEST_F(CorrelationProviderTest, DifferentKeysAskTheDatabase) {
    const BinnedObservableId a{SymbolId<ObservableTag>("bs_mumu_test"), 1.1, 6.0};
    const BinnedObservableId next{SymbolId<ObservableTag>("bs_mumu_test"), 1.1, std::nextafter(6.0, 7.0)};
    const BinnedObservableId nan{SymbolId<ObservableTag>("bs_mumu_test"), 1.1,
                                 std::numeric_limits<double>::quiet_NaN()};
    expect_error<std::runtime_error>([&] { correlations("LHCb", a, next, Type::STAT); }, kNotReady);
    expect_error<std::runtime_error>([&] { correlations("LHCb", nan, nan, Type::STAT); }, kNotReady);
    expect_error<std::runtime_error>([&] { correlations("LHCb", a, "CMS", a, Type::STAT); }, kNotReady);
    expect_error<std::runtime_error>([&] { correlations(fmass(511), fmass(521), static_cast<Type>(7)); },
                                     kNotReady);
    init();
    expect_error<std::invalid_argument>([&] { correlations(fmass(511), fmass(521), static_cast<Type>(7)); },
                                        "Unknown correlation type requested.");
    EXPECT_EQ(correlations("LHCb", bs_mumu(), "CMS", bs_mumu(), Type::STAT), 0.0);
}

// The combined coefficient adds the two parts as covariances, with each
// key's own uncertainties: for (s, y) = (3, 4) and (4, 3) in units of 1e-4,
// rho = (rho_stat s_a s_b + rho_syst y_a y_b) / (5 * 5), worked by hand.
// stat 0.9 and syst 0.9 combine to 0.864 (0.9 for equal splits), never to
// the root of the sum of squares, 1.27.
TEST_F(CorrelationProviderTest, CombinedAddsThePartsAsCovariances) {
    init();
    struct Case {
        int a, b;
        double stat, syst, combined;
    };
    const Case cases[] = {
        {511, 521, 0.5, 1.0, (0.5 * 3 * 4 + 1.0 * 4 * 3) / 25.0},    // 0.72
        {511, 531, -0.3, 0.4, (-0.3 * 3 * 3 + 0.4 * 4 * 4) / 25.0},  // 0.148
        {521, 531, 0.9, 0.9, (0.9 * 4 * 3 + 0.9 * 3 * 4) / 25.0},    // 0.864
        {531, 521, 0.9, 0.9, (0.9 * 4 * 3 + 0.9 * 3 * 4) / 25.0},
        {521, 541, 0.0, 0.0, 0.0},
        {511, 561, 0.0, 0.0, 0.0},  // not stored, no entry either: 0 whatever the uncertainties
    };
    for (const Case& c : cases) {
        const ParamId a = fmass(c.a);
        const ParamId b = fmass(c.b);
        EXPECT_EQ(correlations(a, b, Type::STAT), c.stat) << c.a << " " << c.b;
        EXPECT_EQ(correlations(a, b, Type::SYST), c.syst) << c.a << " " << c.b;
        EXPECT_NEAR(correlations(a, b, Type::COMBINED), c.combined, 1e-12) << c.a << " " << c.b;
        EXPECT_EQ(correlations.exists(a, b, Type::COMBINED), c.combined != 0.0);
    }
}

// Equal splits on both sides give back a common coefficient, and a full
// (anti)correlation in both parts stays at exactly +-1.
TEST_F(CorrelationProviderTest, CombinedStaysWithinTheUnitInterval) {
    assets.write("input_files/parameters/correlations.yaml",
                 "correlations:\n" + pair(511, 531, "    stat_correlation: 1.0\n    syst_correlation: 1.0\n") +
                     pair(511, 521, "    stat_correlation: -1.0\n    syst_correlation: -1.0\n"));
    init();
    EXPECT_EQ(correlations(fmass(511), fmass(531), Type::COMBINED), 1.0);
    const double anti = correlations(fmass(511), fmass(521), Type::COMBINED);
    EXPECT_NEAR(anti, -24.0 / 25.0, 1e-12);  // the splits differ: |rho| below 1
    EXPECT_GE(anti, -1.0);
}

// Without uncertainties the split of the two parts is unknown, and the
// combination is refused rather than guessed; the parts themselves still
// read.
TEST_F(CorrelationProviderTest, CombinedNeedsTheUncertainties) {
    init();
    expect_error<std::runtime_error>(
        [&] { correlations(fmass(511), fmass(541), Type::COMBINED); },
        "Cannot combine the statistical and systematic correlations of FMASS:511 and FMASS:541 : both "
        "uncertainties of FMASS:541 are zero.");
    expect_error<std::runtime_error>(
        [&] { correlations(fmass(551), fmass(511), Type::COMBINED); },
        "Cannot combine the statistical and systematic correlations of FMASS:551 and FMASS:511 : the "
        "uncertainties of FMASS:551 are not in the database.");
    EXPECT_EQ(correlations(fmass(511), fmass(541), Type::STAT), 0.2);
    EXPECT_EQ(correlations(fmass(511), fmass(551), Type::STAT), 0.2);
}

TEST_F(CorrelationProviderTest, ExistsAsksForANonZeroResult) {
    init();
    EXPECT_TRUE(correlations.exists(fmass(531), fmass(541), Type::STAT));
    EXPECT_FALSE(correlations.exists(fmass(531), fmass(541), Type::SYST));
    EXPECT_FALSE(correlations.exists(fmass(521), fmass(541), Type::STAT));
    EXPECT_FALSE(correlations.exists(fmass(521), fmass(541), Type::SYST));
    EXPECT_FALSE(correlations.exists(fmass(511), fmass(561), Type::STAT));
    EXPECT_TRUE(correlations.exists(fmass(511), fmass(521), Type::SYST));
}

// Every form of an observable pair reaches the same stored pair; the
// measurement's own uncertainties, (4.6, 1.5) and (3, 4) x 1e-10, enter the
// combination: (0.5 * 4.6 * 3 + 1.0 * 1.5 * 4) / (hypot(4.6, 1.5) * 5).
TEST_F(CorrelationProviderTest, ObservableFormsAgree) {
    init();
    const double combined = (0.5 * 4.6 * 3.0 + 1.0 * 1.5 * 4.0) / (std::hypot(4.6, 1.5) * 5.0);
    const BinnedObservableId unbinned = bs_mumu();
    const BinnedObservableId binned = bs_mumu_binned();
    const ExperimentObs first("LHCb", unbinned);
    const ExperimentObs second("LHCb", binned);
    struct Expected {
        Type type;
        double value;
    };
    for (const Expected& e : {Expected{Type::STAT, 0.5}, Expected{Type::SYST, 1.0}, Expected{Type::COMBINED, combined}}) {
        EXPECT_NEAR(correlations(first, second, e.type), e.value, 1e-12);
        EXPECT_NEAR(correlations(second, first, e.type), e.value, 1e-12);
        EXPECT_NEAR(correlations.get_correlation("LHCb", unbinned, binned, e.type), e.value, 1e-12);
        EXPECT_NEAR(correlations("LHCb", unbinned, binned, e.type), e.value, 1e-12);
        EXPECT_NEAR(correlations.get_correlation("LHCb", unbinned, "LHCb", binned, e.type), e.value, 1e-12);
        EXPECT_NEAR(correlations("LHCb", unbinned, "LHCb", binned, e.type), e.value, 1e-12);
        EXPECT_TRUE(correlations.exists("LHCb", unbinned, binned, e.type));
        // Experiment names are case-sensitive keys.
        EXPECT_EQ(correlations("LHCB", unbinned, binned, e.type), 0.0);
    }
}

// Without a bin, the SymbolId and enumerator forms are the binned form with
// the bin (0, 0).
TEST_F(CorrelationProviderTest, UnbinnedFormsAreTheBinnedFormWithoutABin) {
    init();
    const Observables tau_nu = ObservableMapper::enum_elt(LhaID("521_1_2_-15_16"));
    const Observables xs_gamma = ObservableMapper::enum_elt(LhaID("5_1_2_3_22"));
    const SymbolId<ObservableTag> tau_nu_symbol(observable_mapping().at(tau_nu));
    const SymbolId<ObservableTag> xs_gamma_symbol(observable_mapping().at(xs_gamma));
    const BinnedObservableId tau_nu_binned{tau_nu_symbol, 0.0, 0.0};
    const BinnedObservableId xs_gamma_binned{xs_gamma_symbol, 0.0, 0.0};
    EXPECT_EQ(correlations("Belle", tau_nu_binned, xs_gamma_binned, Type::STAT), 0.1);
    EXPECT_EQ(correlations("Belle", tau_nu_symbol, xs_gamma_symbol, Type::STAT), 0.1);
    EXPECT_EQ(correlations("Belle", xs_gamma, tau_nu, Type::STAT), 0.1);
    EXPECT_TRUE(correlations.exists("Belle", tau_nu, xs_gamma, Type::STAT));
    EXPECT_FALSE(correlations.exists("Belle", tau_nu_symbol, xs_gamma_symbol, Type::SYST));
    EXPECT_EQ(correlations("Belle", tau_nu, tau_nu, Type::SYST), 1.0);
    EXPECT_THROW(correlations("Belle", static_cast<Observables>(-12345), tau_nu, Type::STAT), std::out_of_range);
}

// Workers with their own runtime contexts combine from their private copies
// while the driving thread idles; every answer is the hand value above.
TEST_F(CorrelationProviderTest, WorkersCombineFromTheirOwnCopies) {
    init();
    const double expected = (0.9 * 4 * 3 + 0.9 * 3 * 4) / 25.0;
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&, t] {
            ParameterRuntimeContext context;
            ScopedParameterRuntimeContext installed(context);
            for (int n = 0; n < 50; ++n) {
                if (std::abs(correlations(fmass(521), fmass(531), Type::COMBINED) - expected) > 1e-12 ||
                    correlations("LHCb", bs_mumu(), bs_mumu_binned(), Type::STAT) != 0.5) {
                    ++wrong[t];
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace

}  // namespace correlation_provider_test
