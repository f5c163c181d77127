// B -> K l l through the observable facade on the shipped Standard-Model
// defaults: identities of the binned observables, and Monte Carlo-style
// workers, each in its own parameter context with its own grid threads.
#include "BusinessLogic/Decays/KeptTally.h"
#include "BusinessLogic/Decays/RareDecayOnShippedDefaults.h"
#include "BusinessLogic/Decays/TauBinsBelowThreshold.h"
#include "BusinessLogic/domain/Decays/BKllConfig.h"
#include "BusinessLogic/domain/Decays/BKllDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bkll_shipped_defaults_test {

namespace {

using namespace observable_test;

class BKllOnShippedDefaults : public RareDecayOnShippedDefaults {};

BinnedObservableId binned(const std::string& name, double lo, double hi) {
    return BinnedObservableId{SymbolId<ObservableTag>(name), lo, hi};
}

double compute(ObservableInterface& facade, const std::string& name, double lo = 1.1, double hi = 6.0) {
    const BinnedObservableId id = binned(name, lo, hi);
    facade.add_observable(id, QCDOrder::NNLO, false);
    return facade.compute_observable(id).value;
}

TEST_F(BKllOnShippedDefaults, BinnedObservablesObeyTheirIdentities) {
    ObservableInterface facade;
    const double tau_Bplus = value(ParameterType::FLAVOR, "FLIFE", {521}).real() / 6.58211889e-25;
    for (const auto& [lo, hi] : std::vector<std::pair<double, double>>{{1.1, 6.0}, {15.0, 22.0}}) {
        const double br = compute(facade, "dBR_dq2_B+__K+_mu_mu", lo, hi);
        const double rate = compute(facade, "dGamma_dq2_B+__K+_mu_mu", lo, hi);
        EXPECT_NEAR(br / rate, tau_Bplus, 1e-12 * tau_Bplus) << lo;
        // The Standard Model's scalar coefficients carry the lepton mass:
        // A_FB stays below 1e-5.
        EXPECT_LT(std::abs(compute(facade, "A_FB_B+__K+_mu_mu", lo, hi)), 1e-5) << lo;
        EXPECT_LT(std::abs(compute(facade, "A_FB_B0__K0_e_e", lo, hi)), 1e-5) << lo;
    }
    // Electrons: the flat term is of order m_e²/q².
    EXPECT_LT(std::abs(compute(facade, "F_H_B+__K+_e_e")), 1e-5);
    EXPECT_LT(std::abs(compute(facade, "F_H_B0__K0_e_e")), 1e-5);
}

// A bin's average is its integral over the listed bin divided by its width,
// the rate being zero beyond the end point (m_B - m_K)²: the averages of
// adjacent bins weighted by their widths add up to that of the whole, and a
// bin past the end point weighted by its width is the bin ending there.
TEST_F(BKllOnShippedDefaults, BinAveragesAddUpOverTheirListedWidths) {
    ObservableInterface facade;
    const double end = end_point(521, 321);
    ASSERT_LT(end, 23.0);
    observable_test::LogCapture log;
    std::map<std::pair<double, double>, double> br;
    log.run([&] {
        for (const auto& bin : std::vector<std::pair<double, double>>{{15.0, 18.0}, {18.0, 22.0}, {15.0, 22.0},
                                                                       {15.0, 23.0}, {15.0, end}}) {
            br[bin] = compute(facade, "dBR_dq2_B+__K+_mu_mu", bin.first, bin.second);
        }
    });
    const double whole = br.at({15.0, 22.0}) * 7.0;
    EXPECT_NEAR(br.at({15.0, 18.0}) * 3.0 + br.at({18.0, 22.0}) * 4.0, whole, 1e-8 * whole);
    EXPECT_NEAR(br.at({15.0, 23.0}) * 8.0, br.at({15.0, end}) * (end - 15.0), 1e-12 * whole);
}

// Taus in a bin below their threshold 4 m_tau², beside a bin with a rate:
// the first has rate 0 and a NaN ratio, said once; evaluations with nothing
// changed integrate nothing again and say nothing again.
TEST_F(BKllOnShippedDefaults, ATauBinBelowItsThresholdIsSaidOnceAndLeavesTheKeptValuesAlone) {
    // The integrations since the first count: keys the kept bins did not
    // hold then.
    std::optional<decltype(tally_of(std::declval<BKllDecay&>().kept_bin_store()))> since;
    const TauBinsBelowThreshold run = evaluate_tau_bins<BKllDecay>(
        Decays::B__K_l_l, binned("dBR_dq2_B+__K+_tau_tau", 1.0, 6.0), binned("dBR_dq2_B+__K+_tau_tau", 15.0, 20.0),
        binned("F_H_B+__K+_tau_tau", 1.0, 6.0), 1, [&since](const BKllDecay& d) {
            if (!since) since.emplace(d.kept_bin_store());
            return since->computed();
        });
    EXPECT_EQ(run.integrations_at_end, run.integrations_settled);
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0].rfind("Skipping invalid BKll bin [ 1 , 6 ] after clipping to [ ", 0), 0u)
        << run.warnings[0];
}

// Eight workers clone one facade, each in its own parameter context with its
// own a0 of f+ and four grid threads: each sees its own value. A worker whose
// lambda_B is 0 fails, and its failure reaches it after its grid threads are
// joined, while the others compute.
TEST_F(BKllOnShippedDefaults, WorkersWithTheirOwnContextsSeeTheirOwnValues) {
    BKllConfig config;
    config.n_threads = 4;
    expect_workers_see_their_own_values(binned("dBR_dq2_B+__K+_mu_mu", 1.1, 6.0), Decays::B__K_l_l, config, "B_K",
                                        LhaID{3, 1, 0}, [](ObservableInterface& clone) {
                                            clone.set_param("B_K", LhaID{13}, 0.0, ParameterType::DECAY);
                                        });
}

}  // namespace

}  // namespace bkll_shipped_defaults_test
