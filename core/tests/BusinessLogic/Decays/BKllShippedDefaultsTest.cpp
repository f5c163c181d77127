// B -> K l l through the observable facade on the shipped Standard-Model
// defaults: identities of the binned observables, and Monte Carlo-style
// workers, each in its own parameter context with its own grid threads.
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/Decays/BKllConfig.h"
#include "BusinessLogic/domain/Decays/BKllDecay.h"
#include "BusinessLogic/Decays/TauBinsBelowThreshold.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bkll_shipped_defaults_test {

namespace {

using namespace observable_test;

class BKllOnShippedDefaults : public ShippedSmDatabase {};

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

// Eight workers clone one facade, each in its own parameter context with its
// own a0 of f+ and four grid threads: each sees its own value. A worker whose
// lambda_B is 0 fails, and its failure reaches it after its grid threads are
// joined, while the others compute.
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
    const TauBinsBelowThreshold run = evaluate_tau_bins<BKllDecay>(
        Decays::B__K_l_l, binned("dBR_dq2_B+__K+_tau_tau", 1.0, 6.0), binned("dBR_dq2_B+__K+_tau_tau", 15.0, 20.0),
        binned("F_H_B+__K+_tau_tau", 1.0, 6.0), 1);
    EXPECT_EQ(run.integrations_at_end, run.integrations_settled);
    ASSERT_EQ(run.warnings.size(), 1u);
    EXPECT_EQ(run.warnings[0].rfind("Skipping invalid BKll bin [ 1 , 6 ] after clipping to [ ", 0), 0u)
        << run.warnings[0];
}

TEST_F(BKllOnShippedDefaults, WorkersWithTheirOwnContextsSeeTheirOwnValues) {
    ObservableInterface facade;
    const BinnedObservableId br = binned("dBR_dq2_B+__K+_mu_mu", 1.1, 6.0);
    facade.add_observable(br, QCDOrder::NNLO, false);
    BKllConfig config;
    config.n_threads = 4;
    facade.set_decay_config(Decays::B__K_l_l, config);
    const double reference = facade.compute_observable(br).value;
    const double a0 = value(ParameterType::DECAY, "B_K", {3, 1, 0}).real();
    constexpr int workers = 8;
    std::vector<double> values(workers, 0.0);
    std::vector<std::string> failures(workers);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            try {
                ParameterRuntimeContext context;
                ScopedParameterRuntimeContext installed(context);
                const auto clone = facade.clone_for_worker();
                clone->set_param("B_K", LhaID{3, 1, 0}, a0 * (1.0 + 0.01 * (w + 1)), ParameterType::DECAY);
                if (w == workers - 1) clone->set_param("B_K", LhaID{13}, 0.0, ParameterType::DECAY);
                values[static_cast<std::size_t>(w)] = clone->compute_observable(br).value;
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(w)] = e.what();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int w = 0; w + 1 < workers; ++w) {
        ASSERT_EQ(failures[static_cast<std::size_t>(w)], "") << w;
        EXPECT_GT(values[static_cast<std::size_t>(w)], reference) << w;
        if (w > 0) { EXPECT_GT(values[static_cast<std::size_t>(w)], values[static_cast<std::size_t>(w - 1)]) << w; }
    }
    EXPECT_NE(failures[workers - 1], "");
    EXPECT_EQ(facade.compute_observable(br).value, reference);
}

}  // namespace

}  // namespace bkll_shipped_defaults_test
