// The Monte Carlo engine over stand-in models: its two paths, rejections,
// worker quotas and errors, and the results' independence of the number of
// workers.
#include "Common/RunStop.h"
#include "Statistic/domain/GaussianCopula.h"
#include "Statistic/domain/GaussianMarginal.h"
#include "Statistic/domain/MCEngine/ModelWorkers.h"
#include "Statistic/domain/MCEngine/MonteCarloEngine.h"
#include "Statistic/domain/RvgNuisanceSampler.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "Statistic/StatisticTestSupport.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace monte_carlo_engine_test {

namespace {

using namespace statistic_test;
using observable_test::logged;
using observable_test::logged_failure;

std::shared_ptr<LinearModel> sum_model() {
    return std::make_shared<LinearModel>(std::vector<std::vector<double>>{{1.0, 1.0}}, std::vector<double>{0.0});
}

std::unique_ptr<RvgNuisanceSampler> gaussian_sampler(unsigned int seed) {
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    marginals.push_back(std::make_unique<GaussianMarginal>(1.0, 0.2, 1));
    marginals.push_back(std::make_unique<GaussianMarginal>(-3.0, 0.5, 2));
    return std::make_unique<RvgNuisanceSampler>(
        std::vector<ParamId>{x_id(1), x_id(2)},
        std::make_unique<JointDistribution>(std::move(marginals),
                                            std::make_unique<GaussianCopula>(seed, RealMatrix({{1, 0.2}, {0.2, 1}}))));
}

// Workers copy the parameter database: the runs on workers need one.
class MonteCarloWorkers : public observable_test::ShippedSmDatabase {};

MCConfig config_of(std::size_t draws, std::size_t threads) {
    MCConfig config;
    config.draws = draws;
    config.threads = threads;
    return config;
}

TEST(MonteCarloEngine, WorkerQuotasAreEvenWithTheLargerSharesFirst) {
    struct Case {
        std::size_t draws, workers;
        std::vector<std::size_t> quotas;
    };
    for (const Case& c : std::vector<Case>{{10, 4, {3, 3, 2, 2}}, {8, 4, {2, 2, 2, 2}}, {3, 3, {1, 1, 1}}, {7, 1, {7}}}) {
        EXPECT_EQ(worker_quotas(c.draws, c.workers), c.quotas) << c.draws << "/" << c.workers;
    }
}

// One key per value with the prediction's key and the value's bin, (0, 0)
// without one; of two equal keys zip keeps the first.
TEST(MonteCarloEngine, FlattenKeysEveryValueByItsBin) {
    const SymbolId<ObservableTag> a("a"), b("b"), stored("other");
    ObservablePrediction prediction;
    prediction[b] = {ObservableValue{stored, 1.0, std::pair<double, double>{1.0, 6.0}},
                     ObservableValue{stored, 2.0, std::pair<double, double>{1.0, 6.0}}};
    prediction[a] = {ObservableValue{a, 3.0, std::nullopt}};
    const auto flat = flatten(prediction);
    EXPECT_EQ(flat.keys, (std::vector<BinnedObservableId>{{a, 0.0, 0.0}, {b, 1.0, 6.0}, {b, 1.0, 6.0}}));
    EXPECT_EQ(flat.values, (std::vector<double>{3.0, 1.0, 2.0}));
    EXPECT_EQ(zip(flat.keys, flat.values).at(BinnedObservableId{b, 1.0, 6.0}), 1.0);
    EXPECT_TRUE(flatten({}).keys.empty());
}

// A serial run keeps the sampler's order; every parameter sample sits at the
// index of its prediction.
TEST(MonteCarloEngine, SerialRunKeepsTheDrawOrderAndAlignsParameters) {
    std::shared_ptr<IModel> model = sum_model();
    CountingSampler sampler;
    const MCRealization r = MonteCarloEngine{model, sampler, config_of(5, 1)}.sample_predictions({});
    ASSERT_EQ(r.sampled_obss.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        const double x = static_cast<double>(k + 1);
        EXPECT_EQ(r.sampled_params[k].at(x_id(1)), x);
        EXPECT_EQ(r.sampled_obss[k].at(y_id(0)), x + x * x);
    }
}

// Every third draw is rejected (its prediction is not finite) and retried:
// whatever the number of workers, the accepted draws come back in the
// sampler's order, the one a serial run keeps, so that sums over them (the
// sample covariance of a fit) have the same bits.
TEST_F(MonteCarloWorkers, ParallelRunsReturnTheSerialRunsDrawsInTheSamplersOrder) {
    const std::vector<double> expected{1, 2, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17, 19, 20, 22, 23, 25, 26, 28, 29};
    for (std::size_t threads : {1, 2, 4, 8}) {
        auto linear = sum_model();
        linear->hook = [](const std::map<ParamId, double>& draw) {
            return static_cast<long>(draw.at(x_id(1))) % 3 == 0;
        };
        std::shared_ptr<IModel> model = linear;
        CountingSampler sampler;
        MCConfig config = config_of(expected.size(), threads);
        config.max_prediction_failures = 100;
        Logger::getInstance()->setLevel(Logger::ERROR);  // the rejections' WARN lines are not the point here
        const MCRealization r = MonteCarloEngine{model, sampler, config}.sample_predictions({});
        Logger::getInstance()->setLevel(Logger::INFO);
        std::vector<double> order;
        for (std::size_t k = 0; k < r.sampled_params.size(); ++k) {
            const double x = r.sampled_params[k].at(x_id(1));
            EXPECT_EQ(r.sampled_obss[k].at(y_id(0)), x + x * x) << threads;
            order.push_back(x);
        }
        EXPECT_EQ(order, expected) << threads << " worker(s)";
    }
}

TEST_F(MonteCarloWorkers, ParallelRunReturnsEveryDrawOnceWithItsParameters) {
    auto linear = sum_model();
    std::shared_ptr<IModel> model = linear;
    CountingSampler sampler;
    const MCRealization r = MonteCarloEngine{model, sampler, config_of(10, 4)}.sample_predictions({});
    ASSERT_EQ(r.sampled_obss.size(), 10u);
    ASSERT_EQ(r.sampled_params.size(), 10u);
    std::vector<double> seen;
    for (std::size_t k = 0; k < 10; ++k) {
        const double x = r.sampled_params[k].at(x_id(1));
        EXPECT_EQ(r.sampled_obss[k].at(y_id(0)), x + x * x);
        seen.push_back(x);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(linear->clones->load(), 4);
    EXPECT_EQ(linear->predictions->load(), 10);  // only the clones predicted
}

// A draw whose prediction is not finite is replaced by the next one and its
// parameters are dropped; a run with rejections ends with one summary line.
TEST(MonteCarloEngine, NonFinitePredictionsAreRejectedAndReplaced) {
    auto linear = sum_model();
    linear->hook = [](const std::map<ParamId, double>& draw) { return draw.at(x_id(1)) == 2.0; };
    std::shared_ptr<IModel> model = linear;
    CountingSampler sampler;
    MCRealization r;
    const auto log = logged([&] { r = MonteCarloEngine{model, sampler, config_of(3, 1)}.sample_predictions({}); });
    ASSERT_EQ(r.sampled_params.size(), 3u);
    EXPECT_EQ(r.sampled_params[1].at(x_id(1)), 3.0);
    EXPECT_TRUE(log.has("[WARN] Rejected MC nuisance sample 1 while trying to fill accepted sample 2 of 3 : "
                        "MC prediction contains non-finite observable: y0 [0, 0] = nan"));
    EXPECT_TRUE(log.has("[WARN] MC sampling finished with 1 rejected nuisance samples over 4 attempts."));
}

// Each worker's database starts from the shared values as they stand when
// its run begins (not as at an earlier run) and is its own: one worker's
// write reaches neither another worker nor the shared database, whichever
// worker writes first.
TEST_F(MonteCarloWorkers, EachWorkerStartsFromTheSharedValuesOfItsRunAndWritesOnlyItsOwn) {
    constexpr std::size_t kWorkers = 4;
    for (const double shared : {5.3, 5.4}) {
        set(ParameterType::FLAVOR, "FMASS", 511, shared);
        std::barrier all_written(static_cast<std::ptrdiff_t>(kWorkers));
        std::vector<double> first(kWorkers), own(kWorkers);
        run_model_workers(sum_model(), kWorkers, ModelWorkerSettings{}, "Test",
                          [&](std::size_t w, IModel&, const std::atomic<bool>&) {
                              first[w] = value(ParameterType::FLAVOR, "FMASS", 511).real();
                              set(ParameterType::FLAVOR, "FMASS", 511, 5.0 + static_cast<double>(w));
                              all_written.arrive_and_wait();
                              own[w] = value(ParameterType::FLAVOR, "FMASS", 511).real();
                          });
        for (std::size_t w = 0; w < kWorkers; ++w) {
            EXPECT_EQ(first[w], shared) << "worker " << w;
            EXPECT_EQ(own[w], 5.0 + static_cast<double>(w)) << "worker " << w;
        }
        EXPECT_EQ(value(ParameterType::FLAVOR, "FMASS", 511).real(), shared);
    }
}

TEST_F(MonteCarloWorkers, RejectionRuleEndsTheRun) {
    struct Case {
        bool retry;
        std::size_t max_failures;
        int fail_first;        // predictions that fail before the rest succeed
        bool ends;
    };
    for (const Case& c : std::vector<Case>{{false, 20000, 1, true},
                                           {true, 0, 1, true},
                                           {true, 20000, 20000, false},
                                           {true, 20000, 20001, true}}) {
        for (std::size_t threads : {1, 3}) {
            auto linear = sum_model();
            auto failures = std::make_shared<std::atomic<int>>(0);
            linear->hook = [failures, c](const std::map<ParamId, double>&) -> bool {
                if (failures->fetch_add(1) < c.fail_first) throw std::runtime_error("prediction failed");
                return false;
            };
            std::shared_ptr<IModel> model = linear;
            CountingSampler sampler;
            MCConfig config = config_of(3, threads);
            config.retry_failed_predictions = c.retry;
            config.max_prediction_failures = c.max_failures;
            Logger::getInstance()->setLevel(Logger::ERROR);  // 20000 WARN lines are not the point here
            if (c.ends) {
                expect_error<std::runtime_error>([&] { MonteCarloEngine{model, sampler, config}.sample_predictions({}); },
                                                 "prediction failed");
            } else {
                EXPECT_EQ((MonteCarloEngine{model, sampler, config}.sample_predictions({}).sampled_obss.size()), 3u);
            }
            Logger::getInstance()->setLevel(Logger::INFO);
        }
    }
}

// A run that gives up says what the draw it gave up on set after the
// failure's own message, which keeps its kind (a ValueError in Python): the
// model names a drawn value, not that it was drawn.
TEST_F(MonteCarloWorkers, ARunThatGivesUpDescribesItsLastDraw) {
    for (std::size_t threads : {1, 3}) {
        auto linear = sum_model();
        linear->hook = [](const std::map<ParamId, double>&) -> bool {
            throw std::invalid_argument("X 1 lies out of range");
        };
        std::shared_ptr<IModel> model = linear;
        CountingSampler sampler;
        MCConfig config = config_of(3, threads);
        config.max_prediction_failures = 4;
        config.describe_draw = [](const std::map<ParamId, double>& draw, std::size_t rejected,
                                  const std::string& failure) {
            return "draw " + std::to_string(static_cast<int>(draw.at(x_id(1)))) + ", " + std::to_string(rejected) +
                   " rejected after '" + failure + "'";
        };
        Logger::getInstance()->setLevel(Logger::ERROR);
        std::string message;
        try {
            MonteCarloEngine{model, sampler, config}.sample_predictions({});
        } catch (const std::invalid_argument& e) {
            message = e.what();
        }
        Logger::getInstance()->setLevel(Logger::INFO);
        if (threads == 1) {
            // Draw k sets X 1 = k; the fifth rejection ends the run.
            EXPECT_EQ(message, "X 1 lies out of range (draw 5, 5 rejected after 'X 1 lies out of range')");
        } else {
            EXPECT_EQ(message.rfind("X 1 lies out of range (draw ", 0), 0u) << message;
            EXPECT_NE(message.find(" rejected after 'X 1 lies out of range')"), std::string::npos) << message;
        }
    }
}

TEST(MonteCarloEngine, ModelThatIsNeverFiniteEndsTheRunWithTheReason) {
    auto linear = sum_model();
    linear->hook = [](const std::map<ParamId, double>&) { return true; };
    std::shared_ptr<IModel> model = linear;
    CountingSampler sampler;
    MCConfig config = config_of(3, 1);
    config.max_prediction_failures = 10;
    const auto [log, message] = logged_failure<std::runtime_error>(
        [&] { MonteCarloEngine{model, sampler, config}.sample_predictions({}); });
    EXPECT_EQ(message, "MC prediction contains non-finite observable: y0 [0, 0] = nan");
    EXPECT_EQ(log.at("WARN").size(), 11u);  // one line per rejection, the 11th ends the run
    EXPECT_EQ(sampler.drawn, 11);
}

// A stop request raised inside a prediction (a script's callable asked to
// exit) ends the run at once, on the calling thread and on workers: it is
// neither a rejected draw nor retried.
TEST_F(MonteCarloWorkers, AStopRaisedInAPredictionEndsTheRun) {
    for (std::size_t threads : {1, 4}) {
        auto linear = sum_model();
        linear->hook = [](const std::map<ParamId, double>& draw) -> bool {
            if (draw.at(x_id(1)) >= 3.0) throw RunStopped("asked to exit");
            return false;
        };
        std::shared_ptr<IModel> model = linear;
        CountingSampler sampler;
        bool stopped = false;
        const auto log = logged([&] {
            try {
                MonteCarloEngine{model, sampler, config_of(1000, threads)}.sample_predictions({});
            } catch (const RunStopped& e) {
                stopped = std::string(e.what()) == "asked to exit";
            }
        });
        EXPECT_TRUE(stopped) << threads;
        EXPECT_TRUE(log.at("WARN").empty()) << threads << ": " << log.at("WARN").front();
        // Each worker may finish the draw it holds, no more.
        EXPECT_LE(sampler.drawn, 2 + 2 * static_cast<long>(threads)) << threads;
    }
}

// Ctrl-C is seen by the thread that started the run: while it waits for its
// workers, a stop request of the poller makes them stop at their next step,
// and the run ends with it after the workers have joined.
TEST_F(MonteCarloWorkers, AStopRequestSeenByTheCallerStopsTheWorkers) {
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> pending{false};
    run_stop::set_poller([&] {
        if (std::this_thread::get_id() == caller && pending.load()) throw RunStopped("Ctrl-C");
    });
    auto linear = sum_model();
    linear->hook = [&](const std::map<ParamId, double>& draw) {
        if (draw.at(x_id(1)) >= 8.0) pending.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
    };
    std::shared_ptr<IModel> model = linear;
    CountingSampler sampler;
    std::string stopped;
    try {
        MonteCarloEngine{model, sampler, config_of(100000, 4)}.sample_predictions({});
    } catch (const RunStopped& e) {
        stopped = e.what();
    }
    run_stop::set_poller(nullptr);
    EXPECT_EQ(stopped, "Ctrl-C");
    EXPECT_LT(sampler.drawn, 1000) << "the workers went on drawing";
}

TEST(MonteCarloEngine, ModelThatCannotCloneRunsSeriallyWithOneWarning) {
    auto linear = sum_model();
    linear->clonable = false;
    std::shared_ptr<IModel> model = linear;
    CountingSampler sampler;
    MCRealization r;
    const auto log = logged([&] { r = MonteCarloEngine{model, sampler, config_of(4, 4)}.sample_predictions({}); });
    EXPECT_EQ(log.at("WARN"), std::vector<std::string>{"Parallel MC requested with 4 threads, but the model cannot be "
                                                       "cloned for workers. Falling back to serial MC."});
    EXPECT_EQ(r.sampled_params.back().at(x_id(1)), 4.0);  // serial order
    EXPECT_EQ(linear->clones->load(), 0);
}

// A worker's rejection names the worker and its own quota.
TEST_F(MonteCarloWorkers, WorkerRejectionsAreLoggedWithTheWorker) {
    auto linear = sum_model();
    linear->hook = [](const std::map<ParamId, double>& draw) { return draw.at(x_id(1)) == 2.0; };
    std::shared_ptr<IModel> model = linear;
    CountingSampler sampler;
    MCRealization r;
    const auto log = logged([&] { r = MonteCarloEngine{model, sampler, config_of(4, 2)}.sample_predictions({}); });
    EXPECT_EQ(r.sampled_params.size(), 4u);
    const auto warnings = log.at("WARN");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("Rejected MC nuisance sample 1 in worker ", 0), 0u);
    EXPECT_NE(warnings[0].find(" while trying to fill local accepted sample "), std::string::npos);
    EXPECT_NE(warnings[0].find(" of 2 : MC prediction contains non-finite observable"), std::string::npos);
    EXPECT_EQ(warnings[1], "MC sampling finished with 1 rejected nuisance samples over 5 attempts.");
}

// No more workers than the machine runs at once: each one copies the
// parameter database.
TEST_F(MonteCarloWorkers, WorkerCountIsCappedAtTheHardwareConcurrency) {
    const unsigned hardware = std::thread::hardware_concurrency();
    ASSERT_GT(hardware, 0u);
    auto linear = sum_model();
    std::shared_ptr<IModel> model = linear;
    CountingSampler sampler;
    MCRealization r;
    const auto log =
        logged([&] { r = MonteCarloEngine{model, sampler, config_of(100000, 100000)}.sample_predictions({}); });
    EXPECT_EQ(r.sampled_obss.size(), 100000u);
    EXPECT_EQ(linear->clones->load(), static_cast<int>(hardware));
    EXPECT_TRUE(log.has("[WARN] Parallel MC requested with 100000 threads; running " + std::to_string(hardware) +
                        " workers, the hardware concurrency."));
}

// A worker that fails hands its error on; the others stop, every worker is
// joined, and the first error leaves the run.
TEST_F(MonteCarloWorkers, FailingWorkerStopsTheRunWithTheFirstError) {
    auto linear = sum_model();
    linear->clone_fails = true;
    std::shared_ptr<IModel> model = linear;
    CountingSampler sampler;
    expect_error<std::runtime_error>([&] { MonteCarloEngine{model, sampler, config_of(40, 4)}.sample_predictions({}); },
                                     "MC worker could not clone model");
    CountingSampler short_sampler(5);
    auto good = sum_model();
    model = good;
    expect_error<std::runtime_error>(
        [&] { MonteCarloEngine{model, short_sampler, config_of(40, 4)}.sample_predictions({}); }, "sampler exhausted");
    // Serially the sampler's error leaves at once, without a rejection.
    CountingSampler serial_sampler(2);
    const auto [log, message] = logged_failure<std::runtime_error>(
        [&] { MonteCarloEngine{model, serial_sampler, config_of(5, 1)}.sample_predictions({}); });
    EXPECT_EQ(message, "sampler exhausted");
    EXPECT_TRUE(log.at("WARN").empty());
}

TEST(MonteCarloEngine, NoDrawsGiveAnEmptyFinishedRun) {
    std::shared_ptr<IModel> model = sum_model();
    CountingSampler sampler;
    MCConfig config = config_of(0, 4);
    config.progress_monitor = std::make_shared<StatisticProgressMonitor>();
    const MCRealization r = MonteCarloEngine{model, sampler, config}.sample_predictions({});
    EXPECT_TRUE(r.sampled_obss.empty());
    EXPECT_EQ(sampler.drawn, 0);
    const StatisticProgressEvent event = config.progress_monitor->snapshot();
    EXPECT_TRUE(event.finished);
    EXPECT_EQ(event.completed, 0u);
    EXPECT_EQ(event.fraction, 1.0);
    expect_error<std::invalid_argument>([&] { MonteCarloEngine{model, sampler, config}.summarize({}); }, "No samples");
}

// One seed gives bit-identical summaries whatever the number of workers and
// however often the run is repeated: every run takes the same draws, and
// the summaries read only sorted values. The covariance sums in sample order
// and agrees to rounding.
TEST_F(MonteCarloWorkers, SummariesDoNotDependOnTheNumberOfWorkers) {
    std::shared_ptr<IModel> model = std::make_shared<LinearModel>(
        std::vector<std::vector<double>>{{1.0, 2.0}, {0.5, -1.0}}, std::vector<double>{0.0, 1.0});
    auto summary_of = [&](std::size_t threads) {
        auto sampler = gaussian_sampler(77);
        return MonteCarloEngine{model, *sampler, config_of(2000, threads)}.summarize({});
    };
    const MCResult reference = summary_of(1);
    for (std::size_t threads : {1, 2, 4, 8}) {
        const MCResult other = summary_of(threads);
        ASSERT_EQ(other.summary.size(), reference.summary.size());
        for (std::size_t i = 0; i < reference.summary.size(); ++i) {
            const GaussianSummary& a = reference.summary[i];
            const GaussianSummary& b = other.summary[i];
            EXPECT_EQ((std::vector<double>{a.mu, a.sigma, a.sigma_p, a.sigma_m, a.mode, a.skew}),
                      (std::vector<double>{b.mu, b.sigma, b.sigma_p, b.sigma_m, b.mode, b.skew}))
                << threads;
            EXPECT_EQ(a.symmetric, b.symmetric);
            for (std::size_t j = 0; j < reference.summary.size(); ++j) {
                EXPECT_NEAR(other.covariance.covariance.at(i, j), reference.covariance.covariance.at(i, j),
                            1e-12 * std::fabs(reference.covariance.covariance.at(i, j)));
            }
        }
    }
}

}  // namespace

}  // namespace monte_carlo_engine_test
