// B -> Xs l l through the observable facade on the shipped Standard-Model
// defaults: the published size of the low-q² branching ratio, bins that add
// up, the bins at the dilepton thresholds, and Monte Carlo-style workers in
// their own parameter contexts with their own b-quark mass.
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace bxsll_shipped_defaults_test {

namespace {

using namespace observable_test;

class BXsllOnShippedDefaults : public ShippedSmDatabase {};

BinnedObservableId binned(const char* name, double lo, double hi) {
    return BinnedObservableId{SymbolId<ObservableTag>(std::string(name)), lo, hi};
}

double compute(ObservableInterface& facade, const BinnedObservableId& id) {
    facade.add_observable(id, QCDOrder::NNLO, false);
    return facade.compute_observable(id).value;
}

TEST_F(BXsllOnShippedDefaults, LowBinIsPublishedSizeAndBinsAddUp) {
    ObservableInterface facade;
    testing::internal::CaptureStdout();
    // SM 1.62(9)e-6 for [1, 6] GeV² (Huber, Hurth, Lunghi, arXiv:1503.04849).
    const double br = compute(facade, binned("BR_B__Xs_mu_mu", 1.0, 6.0));
    EXPECT_GT(br, 1.3e-6);
    EXPECT_LT(br, 2.0e-6);
    const double low = compute(facade, binned("BR_B__Xs_mu_mu", 1.0, 3.5));
    const double high = compute(facade, binned("BR_B__Xs_mu_mu", 3.5, 6.0));
    EXPECT_NEAR(br, low + high, 2e-3 * br);
    const double afb = compute(facade, binned("A_FB_B__Xs_mu_mu", 1.0, 6.0));
    const double afb_low = compute(facade, binned("A_FB_B__Xs_mu_mu", 1.0, 3.5));
    const double afb_high = compute(facade, binned("A_FB_B__Xs_mu_mu", 3.5, 6.0));
    EXPECT_NEAR(afb, afb_low + afb_high, 2e-3 * (std::abs(afb_low) + std::abs(afb_high)));
    // The asymmetry changes sign in [1, 6]: negative below its zero, positive above.
    EXPECT_LT(afb_low, 0.0);
    EXPECT_GT(afb_high, 0.0);
    // Electrons and muons differ by the mass terms and the logarithm of the
    // QED correction only: within a few per cent.
    const double br_e = compute(facade, binned("BR_B__Xs_e_e", 1.0, 6.0));
    EXPECT_NEAR(br_e / br, 1.0, 0.06);
    EXPECT_TRUE(std::isfinite(compute(facade, binned("A_FB_B__Xs_mu_mu", 6.0, 8.0))));
    EXPECT_GT(compute(facade, binned("BR_B__Xs_mu_mu", 0.0, 2.0)), 0.0);
    EXPECT_GT(compute(facade, binned("BR_B__Xs_tau_tau", 12.0, 22.0)), 0.0);
    testing::internal::GetCapturedStdout();
}

// Eight workers, each in its own parameter context, clone one facade and
// compute B -> Xs mu mu with their own m_b(m_b): each sees exactly what a
// sequential computation with its value gives; the process-wide values and
// the decay of the facade stay as they were.
TEST_F(BXsllOnShippedDefaults, WorkersWithTheirOwnContextsSeeTheirOwnValues) {
    constexpr int kWorkers = 8;
    const double m_b = value(ParameterType::SM, "SMINPUTS", {5}).real();
    const scalar_t b_scale = value(ParameterType::WILSON, "B_SCALE", {1});
    const auto shifted = [&](int i) { return m_b * (1.0 + 0.002 * (i + 1)); };
    const BinnedObservableId br = binned("BR_B__Xs_mu_mu", 1.0, 6.0);
    const BinnedObservableId afb = binned("A_FB_B__Xs_mu_mu", 1.0, 6.0);

    testing::internal::CaptureStdout();
    ObservableInterface source;
    source.add_observable(br, QCDOrder::NNLO, false);
    source.add_observable(afb, QCDOrder::NNLO, false);
    std::vector<std::pair<double, double>> expected(kWorkers);
    for (int i = 0; i < kWorkers; ++i) {
        source.set_param("SMINPUTS", LhaID{5}, shifted(i), ParameterType::SM);
        expected[i] = {source.compute_observable(br).value, source.compute_observable(afb).value};
    }
    source.set_param("SMINPUTS", LhaID{5}, m_b, ParameterType::SM);
    const double central = source.compute_observable(br).value;

    std::vector<std::pair<double, double>> results(kWorkers);
    std::vector<std::string> failures(kWorkers);
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        workers.emplace_back([&, i] {
            try {
                ParameterRuntimeContext context;
                ScopedParameterRuntimeContext installed(context);
                const auto clone = source.clone_for_worker();
                clone->set_param("SMINPUTS", LhaID{5}, shifted(i), ParameterType::SM);
                results[i] = {clone->compute_observable(br).value, clone->compute_observable(afb).value};
            } catch (const std::exception& e) {
                failures[i] = e.what();
            }
        });
    }
    for (auto& worker : workers) worker.join();
    testing::internal::GetCapturedStdout();

    for (int i = 0; i < kWorkers; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(failures[i], "");
        EXPECT_EQ(results[i].first, expected[i].first);
        EXPECT_EQ(results[i].second, expected[i].second);
        EXPECT_NE(results[i].first, central);
        if (i > 0) { EXPECT_NE(results[i].first, results[i - 1].first); }
    }
    EXPECT_EQ(value(ParameterType::SM, "SMINPUTS", {5}).real(), m_b);
    EXPECT_EQ(value(ParameterType::WILSON, "B_SCALE", {1}), b_scale);
    EXPECT_EQ(source.compute_observable(br).value, central);
}

}  // namespace

}  // namespace bxsll_shipped_defaults_test
