// Bs -> phi l l through the observable facade on the shipped Standard-Model
// defaults: identities between the binned observables that hold for any
// amplitudes (or for massless leptons), a CP-symmetric decay without a
// width difference, and Monte Carlo-style workers, each in its own parameter
// context with its own grid threads.
#include "BusinessLogic/Decays/RareDecayOnShippedDefaults.h"
#include "BusinessLogic/Decays/TauBinsBelowThreshold.h"
#include "BusinessLogic/domain/Decays/BsPhiConfig.h"
#include "BusinessLogic/domain/Decays/BsPhiDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace bsphi_shipped_defaults_test {

namespace {

using namespace observable_test;

class BsPhiOnShippedDefaults : public RareDecayOnShippedDefaults {
protected:
    // Every observable named in the bins [1.1, 6] and [15, 19].
    static std::map<std::string, std::vector<double>> compute(ObservableInterface& facade,
                                                              const std::vector<std::string>& names) {
        return binned_values(facade, names, {{1.1, 6.0}, {15.0, 19.0}});
    }
};

TEST_F(BsPhiOnShippedDefaults, TheBranchingRatioIsTheRateTimesTheLifetime) {
    ObservableInterface facade;
    const std::string mu = "_Bs__phi_mu_mu";
    const auto v = compute(facade, {"dGamma_dq2" + mu, "dBR_dq2" + mu});
    const double tau_Bs = 1.52e-12 / 6.58211889e-25;  // FLIFE 531 of the defaults, in GeV^-1
    for (std::size_t b = 0; b < 2; ++b) {
        EXPECT_NEAR(v.at("dBR_dq2" + mu)[b] / v.at("dGamma_dq2" + mu)[b], tau_Bs, 1e-12 * tau_Bs) << b;
    }
}

// A bin's average is its integral over the listed bin divided by its width,
// the rate being zero beyond the end point (m_Bs - m_phi)²: adjacent bins
// weighted by their widths add up to the whole, and [15, 19] weighted by 4
// is the bin ending at the end point weighted by its width.
TEST_F(BsPhiOnShippedDefaults, BinAveragesAddUpOverTheirListedWidths) {
    ObservableInterface facade;
    const double end = end_point(531, 333);
    ASSERT_LT(end, 19.0);
    const std::string name = "dBR_dq2_Bs__phi_mu_mu";
    const std::vector<std::pair<double, double>> bins{{15.0, 17.0}, {17.0, 19.0}, {15.0, 19.0}, {15.0, end}};
    for (const auto& [lo, hi] : bins) {
        facade.add_observable(BinnedObservableId{SymbolId<ObservableTag>(name), lo, hi}, QCDOrder::NNLO, false);
    }
    std::vector<double> br;
    observable_test::LogCapture log;
    log.run([&] {
        for (const auto& [lo, hi] : bins) {
            br.push_back(facade.compute_observable(BinnedObservableId{SymbolId<ObservableTag>(name), lo, hi}).value);
        }
    });
    // The fixed 24-point rule integrates the rate's square-root fall to the
    // end point to some 1e-5.
    EXPECT_NEAR(br[0] * 2.0 + br[1] * 2.0, br[2] * 4.0, 1e-4 * br[2] * 4.0);
    EXPECT_NEAR(br[2] * 4.0, br[3] * (end - 15.0), 1e-12 * br[2] * 4.0);
}

// Taus in a bin below their threshold 4 m_tau², beside a bin with a rate:
// rate 0 and NaN ratios, said once; once a load has said it, evaluations
// with nothing changed integrate nothing again and say nothing again.
TEST_F(BsPhiOnShippedDefaults, ATauBinBelowItsThresholdIsSaidOnceAndLeavesTheKeptValuesAlone) {
    const auto binned = [](const char* name, double lo, double hi) {
        return BinnedObservableId{SymbolId<ObservableTag>(name), lo, hi};
    };
    // The first load says it and is not kept; the second, quiet, is.
    const TauBinsBelowThreshold run = evaluate_tau_bins<BsPhiDecay>(
        Decays::Bs__phi_l_l, binned("dBR_dq2_Bs__phi_tau_tau", 1.0, 6.0),
        binned("dBR_dq2_Bs__phi_tau_tau", 15.0, 18.0), binned("F_L_Bs__phi_tau_tau", 1.0, 6.0), 2);
    EXPECT_EQ(run.integrations_at_end, run.integrations_settled);
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0].rfind("Skipping invalid BsPhi bin [ 1 , 6 ] clipped to [ ", 0), 0u) << run.warnings[0];
}

// Electrons: the mass terms are below 1e-5 in these bins, where
// Gamma + T_3 = 4 T_2 makes A_T_2 (1 - F_L) = 2 S_3.
TEST_F(BsPhiOnShippedDefaults, ElectronsObeyTheMasslessIdentity) {
    ObservableInterface facade;
    const std::string e = "_Bs__phi_e_e";
    const auto v = compute(facade, {"A_T_2" + e, "F_L" + e, "S_3" + e});
    for (int b = 0; b < 2; ++b) {
        const auto pick = [&](const char* name) { return v.at(name + e)[static_cast<std::size_t>(b)]; };
        EXPECT_NEAR(pick("A_T_2") * (1.0 - pick("F_L")), 2.0 * pick("S_3"), 1e-5) << b;
        EXPECT_NE(pick("S_3"), 0.0) << b;
    }
}

// Without the CKM phase (eta-bar = 0) and without a width difference the
// decay and its conjugate are the same and nothing mixes: every CP-odd
// observable is exactly 0. With the electron as heavy as the muon the ratio
// is exactly 0.
TEST_F(BsPhiOnShippedDefaults, NoCkmPhaseNoWidthDifferenceNoCpAsymmetryAndEqualMassesNoRatio) {
    ObservableInterface facade;
    facade.set_param("VCKMIN", LhaID{4}, 0.0, ParameterType::SM);
    facade.set_param("B_ll", LhaID{1}, 0.0, ParameterType::DECAY);
    const std::string mu = "_Bs__phi_mu_mu";
    std::vector<std::string> names;
    for (const char* kind : {"A_FB_CPV", "A_T_Re_CPV", "A_T_Im_CPV", "A_5", "A_6c", "A_8", "A_9", "P_2_CPV",
                             "P_3_CPV", "P'_5_CPV", "P'_8_CPV"}) {
        names.push_back(kind + mu);
    }
    for (const auto& [name, values] : compute(facade, names)) {
        for (const double v : values) EXPECT_EQ(v, 0.0) << name;
    }
    ObservableInterface equal;
    equal.set_param("MASS", LhaID{11}, value(ParameterType::SM, "MASS", {13}).real(), ParameterType::SM);
    const auto ratio = compute(equal, {"R-1_Bs__phi_l_l"}).at("R-1_Bs__phi_l_l");
    for (const double v : ratio) EXPECT_EQ(v, 0.0);
}

// Eight workers clone one facade, each in its own parameter context with its
// own a0 of V and four grid threads: each sees its own value.
TEST_F(BsPhiOnShippedDefaults, WorkersWithTheirOwnContextsSeeTheirOwnValues) {
    BsPhiConfig config;
    config.n_threads = 4;
    expect_workers_see_their_own_values(BinnedObservableId{SymbolId<ObservableTag>("dBR_dq2_Bs__phi_mu_mu"), 1.1, 6.0},
                                        Decays::Bs__phi_l_l, config, "B_phi", LhaID{1, 4, 0});
}

}  // namespace

}  // namespace bsphi_shipped_defaults_test
