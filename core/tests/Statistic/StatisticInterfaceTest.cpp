// The statistics facade on the shipped Standard-Model database: BR(B_s ->
// mu mu) propagated on eight workers while a second thread polls the
// progress monitor, a chi-square fit of f_Bs to the PDG average, and two
// facades driven from two threads. Run under ThreadSanitizer as well.
#include "Statistic/adapters/StatisticInterface.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/ShippedSmDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace statistic_interface_test {

namespace {

using namespace observable_test;

const ParamId kFBs(ParameterType::FLAVOR, BlockName("FCONST"), LhaID{531, 1});

class StatisticFacade : public ShippedSmDatabase {
protected:
    static std::shared_ptr<ObservableInterface> bs_mumu() {
        auto facade = std::make_shared<ObservableInterface>();
        facade->add_observable(Observables::BR_BS_MUMU_UNTAG, QCDOrder::NNLO, true);
        return facade;
    }
    static StatisticConfig quiet(std::uint64_t draws, std::uint64_t threads) {
        StatisticConfig config;
        config.print_mc_progress = false;
        config.MC_draws = draws;
        config.MC_threads = threads;
        return config;
    }
};

TEST_F(StatisticFacade, EightWorkersWithAPollerGiveTheSerialResult) {
    auto monitor = std::make_shared<StatisticProgressMonitor>();
    StatisticConfig config = quiet(200, 8);
    config.progress_monitor = monitor;
    StatisticInterface parallel(config, bs_mumu());
    std::atomic<bool> stop{false};
    std::uint64_t last_sequence = 0;
    bool monotonic = true;
    std::thread poller([&] {
        while (!stop.load()) {
            const StatisticProgressEvent e = monitor->snapshot();
            monotonic = monotonic && e.sequence >= last_sequence;
            last_sequence = e.sequence;
        }
    });
    const auto summaries = parallel.compute_uncertainties();
    stop = true;
    poller.join();
    EXPECT_TRUE(monotonic);
    EXPECT_TRUE(monitor->snapshot().finished);
    StatisticInterface serial(quiet(200, 1), bs_mumu());
    const auto reference = serial.compute_uncertainties();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries.begin()->second.mu, reference.begin()->second.mu);
    EXPECT_EQ(summaries.begin()->second.sigma, reference.begin()->second.sigma);
}

// BR is proportional to f_Bs^2: the fit moves f_Bs by the factor
// sqrt(3.34e-9 / BR(f_Bs)) and leaves the database's value in place.
TEST_F(StatisticFacade, ChiSquareFitOfTheDecayConstantReproducesTheAverage) {
    auto observables = bs_mumu();
    StatisticInterface statistic(quiet(100, 4), observables);
    const double f0 = statistic.get_p_specs({kFBs}).at(kFBs);
    const double br0 = observables->compute_all().begin()->second.front().value;
    const FitResultWithMaps fit = statistic.compute_MLE({kFBs});
    ASSERT_TRUE(fit.fit_ok) << fit.status;
    EXPECT_NEAR(fit.p_hat.at(kFBs), f0 * std::sqrt(3.34e-9 / br0), 1e-4 * f0);
    EXPECT_LT(fit.ell_hat, 1e-6);
    EXPECT_EQ(statistic.get_p_specs({kFBs}).at(kFBs), f0);
}

// The nuisance pruning and the Monte Carlo draws of the fit run on 1, 2 and
// 4 workers over clones of the shipped model: the same nuisances are kept
// with the same centres, and the fit has the same bits.
TEST_F(StatisticFacade, ChiSquareFitOnWorkersHasTheSerialBits) {
    std::map<ParamId, double> serial_kept;
    FitResultWithMaps serial;
    for (const std::uint64_t threads : {1, 2, 4}) {
        StatisticInterface statistic(quiet(100, threads), bs_mumu());
        const FitResultWithMaps fit = statistic.compute_MLE({kFBs});
        ASSERT_TRUE(fit.fit_ok) << fit.status;
        // After the fit the cache holds f_Bs as the fit parameter: this is
        // the pruning the fit ran.
        const std::map<ParamId, double> kept = statistic.get_all_obss_deps();
        EXPECT_EQ(kept.count(kFBs), 0u);
        if (threads == 1) {
            EXPECT_FALSE(kept.empty());
            serial_kept = kept;
            serial = fit;
            continue;
        }
        EXPECT_EQ(kept, serial_kept) << threads;
        EXPECT_EQ(fit.p_hat, serial.p_hat) << threads;
        EXPECT_EQ(fit.p_hat_std, serial.p_hat_std) << threads;
        EXPECT_EQ(fit.ell_hat, serial.ell_hat) << threads;
    }
}

TEST_F(StatisticFacade, TwoFacadesOnTwoThreads) {
    StatisticInterface a(quiet(100, 2), bs_mumu());
    StatisticInterface b(quiet(100, 2), bs_mumu());
    double mu_a = 0.0, mu_b = 0.0;
    std::thread ta([&] { mu_a = a.compute_uncertainties().begin()->second.mu; });
    std::thread tb([&] { mu_b = b.compute_uncertainties().begin()->second.mu; });
    ta.join();
    tb.join();
    EXPECT_EQ(mu_a, mu_b);
    EXPECT_GT(mu_a, 3.3e-9);
    EXPECT_LT(mu_a, 3.8e-9);
}

}  // namespace

}  // namespace statistic_interface_test
