// B -> K l l through the observable facade on the shipped Standard-Model
// defaults: identities of the binned observables, and Monte Carlo-style
// workers, each in its own parameter context with its own grid threads.
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/domain/Decays/BKllConfig.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <cmath>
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
