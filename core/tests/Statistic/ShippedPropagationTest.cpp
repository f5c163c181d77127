// Uncertainty propagation on the shipped defaults: the nuisances of
// BR(B_s -> mu mu) drawn through the real facade, serially and on workers.
#include "Statistic/adapters/ObservableInterfaceProxy.h"
#include "Statistic/adapters/StatParamOptimizerProxy.h"
#include "Statistic/adapters/StatParameterProxy/StatParameterProxy.h"
#include "Statistic/domain/MCEngine/MonteCarloEngine.h"
#include "Statistic/domain/RvgNuisanceSampler.h"
#include "Core/domain/WilsonBlocksLock.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "Statistic/ShippedNuisances.h"
#include "Statistic/StatisticTestSupport.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <thread>
#include <vector>

namespace shipped_propagation_test {

namespace {

using namespace observable_test;
using statistic_test::shipped_nuisances;

class ShippedPropagation : public ShippedSmDatabase {
protected:
    void SetUp() override {
        ShippedSmDatabase::SetUp();
        facade = std::make_shared<ObservableInterface>();
        facade->add_observable(Observables::BR_BS_MUMU_UNTAG, QCDOrder::NNLO, true);
        model = std::make_shared<ObservableInterfaceProxy>(facade, std::make_shared<StatParamOptimizerProxy>());
    }
    // The facade's Wilson blocks go before the database does.
    void TearDown() override {
        model.reset();
        facade.reset();
        ShippedSmDatabase::TearDown();
    }
    MCResult run(std::size_t draws, std::size_t threads, unsigned int seed = 2024) {
        return run_over(*shipped_nuisances(*facade, {Observables::BR_BS_MUMU_UNTAG}, seed), draws, threads);
    }
    MCResult run_over(INuisanceSampler& sampler, std::size_t draws, std::size_t threads,
                      std::shared_ptr<StatisticProgressMonitor> monitor = nullptr) {
        MCConfig config;
        config.draws = draws;
        config.threads = threads;
        config.progress_monitor = std::move(monitor);
        return MonteCarloEngine{model, sampler, config}.summarize({});
    }
    double central() { return facade->compute_all().begin()->second.front().value; }

    std::shared_ptr<ObservableInterface> facade;
    std::shared_ptr<IModel> model;
};

// 1,000 draws over the 29 leaf inputs with an uncertainty, the two scale
// variations among them: mean within 3.3-3.8e-9 and a relative width of
// 3-7 %; published 3.66(14)e-9 (Beneke, Bobeth, Szafron 2019).
TEST_F(ShippedPropagation, BsMuMuOverTheShippedNuisancesMatchesThePublishedUncertainty) {
    std::vector<ParamId> ids;
    shipped_nuisances(*facade, {Observables::BR_BS_MUMU_UNTAG}, 1, &ids);
    EXPECT_NE(std::find(ids.begin(), ids.end(), ParamId(ParameterType::WILSON, BlockName("SCALE_NUIS"), LhaID{1})),
              ids.end());
    const MCResult result = run(1000, 4);
    ASSERT_EQ(result.summary.size(), 1u);
    const GaussianSummary& s = result.summary.front();
    EXPECT_GT(s.mu, 3.3e-9);
    EXPECT_LT(s.mu, 3.8e-9);
    EXPECT_GT(s.sigma / s.mu, 0.03);
    EXPECT_LT(s.sigma / s.mu, 0.07);
    EXPECT_NEAR(result.covariance.covariance.at(0, 0), s.sigma * s.sigma, 1e-12 * s.sigma * s.sigma);
}

std::vector<double> numbers(const GaussianSummary& s) { return {s.mu, s.sigma, s.sigma_p, s.sigma_m, s.mode, s.skew}; }

// One seed gives bit-identical summaries on 1, 2, 4 and 8 workers and over
// repeated runs.
TEST_F(ShippedPropagation, OneSeedGivesOneResultWhateverTheWorkers) {
    const MCResult reference = run(64, 1);
    for (std::size_t threads : {1, 2, 4, 8}) {
        const MCResult other = run(64, threads);
        EXPECT_EQ(numbers(reference.summary.front()), numbers(other.summary.front())) << threads;
        EXPECT_NEAR(other.covariance.covariance.at(0, 0), reference.covariance.covariance.at(0, 0),
                    1e-12 * reference.covariance.covariance.at(0, 0));
    }
}

// The scale variations are among the nuisances, so a worker builds its
// Wilson groups again at every draw, in its own copy of the database: a
// build on the shared database holding the process-wide Wilson lock
// meanwhile does not hold the workers up, and they give the serial numbers.
// (The copy itself reads the shared database and waits for such a build:
// the lock is taken once the first draw is in.)
TEST_F(ShippedPropagation, WorkersRebuildTheirGroupsWhileTheSharedWilsonLockIsHeld) {
    constexpr std::size_t kDraws = 64;
    const MCResult serial = run(kDraws, 1);
    // Drawn before the lock is taken: choosing the nuisances reads the shared database.
    auto sampler = shipped_nuisances(*facade, {Observables::BR_BS_MUMU_UNTAG}, 2024);
    auto monitor = std::make_shared<StatisticProgressMonitor>();
    std::future<MCResult> parallel = std::async(std::launch::async, [&] { return run_over(*sampler, kDraws, 4, monitor); });
    while (monitor->snapshot().completed == 0 &&
           parallel.wait_for(std::chrono::milliseconds(1)) == std::future_status::timeout) {
    }
    bool finished = false;
    {
        WilsonBlocksLock exclusive(WilsonBlocksLock::Mode::EXCLUSIVE);
        // Generous: workers that wait for the lock never end before it goes.
        finished = parallel.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    }
    EXPECT_TRUE(finished) << "the workers waited for the process-wide Wilson lock";
    const MCResult result = parallel.get();
    EXPECT_EQ(numbers(result.summary.front()), numbers(serial.summary.front()));
}

// The serial run edits the shared database; afterwards it reads as before,
// after a successful run as after a failed one, and the observable is its
// central value again.
TEST_F(ShippedPropagation, SerialRunLeavesTheDatabaseAsItWas) {
    std::vector<ParamId> ids;
    shipped_nuisances(*facade, {Observables::BR_BS_MUMU_UNTAG}, 1, &ids);
    const StatParameterProxy parameters(ParameterType::SM);
    auto values = [&] {
        std::vector<double> v;
        for (const ParamId& id : ids) v.push_back(static_cast<double>(parameters(id, DataType::VALUE)));
        return v;
    };
    const std::vector<double> before = values();
    const double central_before = central();
    run(20, 1);
    EXPECT_EQ(values(), before);
    EXPECT_EQ(central(), central_before);

    // The sampler gives out after five draws: the run fails, and still restores.
    class Failing : public INuisanceSampler {
    public:
        explicit Failing(std::unique_ptr<RvgNuisanceSampler> s) : inner(std::move(s)) {}
        std::map<ParamId, double> sample() const override {
            if (++drawn > 5) throw std::runtime_error("out of draws");
            return inner->sample();
        }
        std::vector<std::map<ParamId, double>> sample(unsigned long n) const override { return inner->sample(n); }
        std::unique_ptr<RvgNuisanceSampler> inner;
        mutable int drawn = 0;
    };
    Failing failing(shipped_nuisances(*facade, {Observables::BR_BS_MUMU_UNTAG}, 3));
    MCConfig config;
    config.draws = 10;
    expect_error<std::runtime_error>([&] { MonteCarloEngine{model, failing, config}.sample_predictions({}); },
                                     "out of draws");
    EXPECT_EQ(values(), before);
    EXPECT_EQ(central(), central_before);
}

// Eight workers on the real facade over two observables while another thread
// polls the monitor: every poll sees a complete event, and the run ends
// finished.
TEST_F(ShippedPropagation, WorkersRunWhileAnotherThreadPollsTheMonitor) {
    facade->add_observable(Observables::DELTA_M_BS, QCDOrder::LO, true);
    auto sampler = shipped_nuisances(*facade, {Observables::BR_BS_MUMU_UNTAG, Observables::DELTA_M_BS}, 5);
    MCConfig config;
    config.draws = 64;
    config.threads = 8;
    config.progress_monitor = std::make_shared<StatisticProgressMonitor>();
    std::atomic<bool> done{false};
    std::uint64_t last_sequence = 0;
    bool ordered = true;
    std::thread poller([&] {
        while (!done.load()) {
            const StatisticProgressEvent event = config.progress_monitor->snapshot();
            ordered = ordered && event.sequence >= last_sequence && event.fraction >= 0.0 && event.fraction <= 1.0;
            last_sequence = event.sequence;
        }
    });
    MCResult result;
    try {
        result = MonteCarloEngine{model, *sampler, config}.summarize({});
    } catch (...) {
        done.store(true);
        poller.join();
        throw;
    }
    done.store(true);
    poller.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(result.summary.size(), 2u);
    EXPECT_EQ(result.mc_real.sampled_obss.size(), 64u);
    const StatisticProgressEvent end = config.progress_monitor->snapshot();
    EXPECT_TRUE(end.finished);
    EXPECT_EQ(end.completed, 64u);
}

}  // namespace

}  // namespace shipped_propagation_test
