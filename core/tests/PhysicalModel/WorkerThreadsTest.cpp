#include "PhysicalModel/domain/CoefficientManager.h"

#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/infrastructure/QCDHelper.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/adapters/ScaleSetter.h"
#include "Core/domain/WilsonBlocksLock.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"

#include <gtest/gtest.h>

#include <barrier>
#include <chrono>
#include <future>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace worker_threads_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;

const ParamId kAlphaS(ParameterType::SM, BlockName("SMINPUTS"), LhaID{3});

constexpr int kWorkers = 4;

// Runs body(w) for w = 0..kWorkers - 1, each on a thread of its own with its
// own parameter context, and waits for them all.
template <class Body>
void in_worker_contexts(Body body) {
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&body, w] {
            ParameterRuntimeContext context;
            ScopedParameterRuntimeContext guard(context);
            body(w);
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

// The ports of a worker's build over its installed context, in which
// alpha_s(M_Z) is set to `alpha_s`, with `factory` making C7.
template <class Factory>
Build worker_build(double alpha_s, Factory factory) {
    Parameters::GetInstance(ParameterType::SM)->setBlockValue(BlockName("SMINPUTS"), LhaID{3}, scalar_t(alpha_s));
    Build build;
    build.connect();
    build.registry->register_factory(WCoef::C7, Model::SM, 0, factory);
    return build;
}

// C7 = 10 alpha_s(M_Z) at LO.
std::shared_ptr<FormulaCoefficient> ten_alpha_s(const BuildContext& ctx, WCoef) {
    std::map<QCDOrder, OrderFormula> f{
        {QCDOrder::LO, {{kAlphaS}, [](const ParamSrc& s) { return scalar_t(10.0 * s.get_val(kAlphaS).real()); }}}};
    return std::make_shared<FormulaCoefficient>("C7", ctx.group.name, f);
}

// Holds the process-wide Wilson lock exclusively, as a build on the shared
// database does, from `locked` on until `done` is ready; false when it was
// not ready within a generous time (work that waits for the lock never ends
// before the lock goes, whatever the machine's load).
template <class T>
bool ready_while_locked(std::promise<void>& locked, const std::future<T>& done) {
    WilsonBlocksLock exclusive(WilsonBlocksLock::Mode::EXCLUSIVE);
    locked.set_value();
    return done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
}

// Worker threads, each with its own parameter context, build, match and run
// a group and read its values while the driving thread idles: each sees its
// own alpha_s, and the process-wide database keeps its own. Also the program
// the thread sanitizer runs.
TEST_F(ShippedDatabaseTest, WorkersBuildAndReadGroupsInTheirOwnContexts) {
    init_sm();
    const SymbolId<WGroupTag> id = define_group("ThreadGroup", {WCoef::C7}, {QCDOrder::LO, QCDOrder::NLO});
    const double shared_alpha = value(ParameterType::SM, "SMINPUTS", LhaID{3});

    std::barrier built(kWorkers);
    std::vector<double> matched(kWorkers), run(kWorkers), own(kWorkers);
    in_worker_contexts([&](int w) {
        own[w] = 0.110 + 0.002 * w;
        Build build = worker_build(own[w], ten_alpha_s);
        auto manager = build.manage({id}, "NLO");
        built.arrive_and_wait();
        matched[w] = manager->getMatchingCoefficient(id.name, "C7", "LO", ContributionType::TOTAL).real();
        run[w] = manager->getRunCoefficient(id.name, "C7", "LO", ContributionType::TOTAL, WilsonBasis::STANDARD)
                     .real();
    });
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_NEAR(matched[w], 10.0 * own[w], 1e-14) << "worker " << w;
        EXPECT_NEAR(run[w], 10.0 * own[w], 1e-14) << "worker " << w;
    }
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "SMINPUTS", LhaID{3}), shared_alpha);
    EXPECT_FALSE(holds(ParameterType::WILSON, "ThreadGroup_EW_SCALE")) << "nothing reached the shared database";
}

// Summed run values read by worker threads, each in its own context with its
// own alpha_s(M_Z) and its own manager, follow that context alone, also
// after the worker moves its hadronic scale: C7 = 10 alpha_s(M_Z) at LO and
// 3 at NLO, run unchanged, sum to 10 alpha_s(M_Z) + 3 alpha_s(mu_b) / 4 pi.
TEST_F(ShippedDatabaseTest, WorkersReadSummedRunValuesOfTheirOwnContexts) {
    init_sm();
    const SymbolId<WGroupTag> id = define_group("SummedThreadGroup", {WCoef::C7}, {QCDOrder::LO, QCDOrder::NLO});
    auto factory = [](const BuildContext& ctx, WCoef) {
        std::map<QCDOrder, OrderFormula> f{
            {QCDOrder::LO, {{kAlphaS}, [](const ParamSrc& s) { return scalar_t(10.0 * s.get_val(kAlphaS).real()); }}},
            {QCDOrder::NLO, constant(3.0)}};
        return std::make_shared<FormulaCoefficient>("C7", ctx.group.name, f);
    };
    constexpr double kFourPi = 4.0 * std::numbers::pi;

    std::barrier built(kWorkers);
    std::vector<double> own(kWorkers), at_48(kWorkers), at_3(kWorkers), expected_48(kWorkers), expected_3(kWorkers);
    in_worker_contexts([&](int w) {
        own[w] = 0.112 + 0.003 * w;
        Build build = worker_build(own[w], factory);
        auto helper = std::make_shared<WilsonParameterHelper>(build.composer);
        helper->init(2, id);
        auto manager = CoefficientManager::Builder({{id.name, build.group(id)}}, 80.379, 4.8, "NLO", build.ports(),
                                                   {{Model::SM, helper}});
        built.arrive_and_wait();
        const auto summed = [&] {
            return manager->getFullRunCoefficient(id.name, "C7", "NLO", ContributionType::SM, WilsonBasis::STANDARD)
                .real();
        };
        at_48[w] = summed();
        expected_48[w] = 10.0 * own[w] + 3.0 * QCDHelper::alpha_s(4.8, MassType::POLE, MassType::POLE) / kFourPi;
        manager->set_hadronic_scale(3.0);
        at_3[w] = summed();
        expected_3[w] = 10.0 * own[w] + 3.0 * QCDHelper::alpha_s(3.0, MassType::POLE, MassType::POLE) / kFourPi;
    });
    for (int w = 0; w < kWorkers; ++w) {
        SCOPED_TRACE(w);
        EXPECT_NEAR(at_48[w], expected_48[w], 1e-12);
        EXPECT_NEAR(at_3[w], expected_3[w], 1e-12);
        EXPECT_GT(at_3[w], at_48[w]) << "alpha_s grows towards lower scales";
        if (w > 0) {
            EXPECT_GT(at_48[w] - at_48[w - 1], 0.02) << "a larger alpha_s(M_Z), a larger value";
        }
    }
    EXPECT_FALSE(holds(ParameterType::WILSON, "SummedThreadGroup_EW_SCALE")) << "nothing reached the shared database";
}

// On the shared database a read takes the shared lock unless a number moved
// since the thread's last read; once a read has had to recompute, the
// thread reads under the exclusive lock until the next change (the change
// may have left other values stale that a shared read would meet and start
// over from) or until a run of reads has found nothing stale. Each input of
// that rule moves here: a change (the count moves), a read that recomputes,
// a change that a read finds nothing stale after, and the run of clean
// reads. Whichever lock, every read is C7 = 10 alpha_s(M_Z).
TEST_F(ShippedDatabaseTest, AReadThatRecomputedKeepsTheThreadOnTheExclusiveLockUntilTheNextChange) {
    init_sm();
    const SymbolId<WGroupTag> id = define_group("LockRuleGroup", {WCoef::C7}, {QCDOrder::LO, QCDOrder::NLO});
    Build build = worker_build(value(ParameterType::SM, "SMINPUTS", LhaID{3}), ten_alpha_s);
    auto manager = build.manage({id}, "NLO");
    const auto read = [&](bool& exclusively) {
        return WilsonBlocksLock::reading([&] {
            exclusively = WilsonBlocksLock::held_exclusively();
            return manager->getRunCoefficient(id.name, "C7", "LO", ContributionType::TOTAL, WilsonBasis::STANDARD)
                .real();
        });
    };
    const auto set_alpha = [](double alpha) {
        Parameters::GetInstance(ParameterType::SM)->setBlockValue(BlockName("SMINPUTS"), LhaID{3}, scalar_t(alpha));
    };
    // f_Bs: a number no coefficient reads.
    const auto move_f_bs = [] {
        const std::shared_ptr<Parameters> flavor = Parameters::GetInstance(ParameterType::FLAVOR);
        const scalar_t f_bs = (*flavor)(BlockName("FCONST"), LhaID{531, 1});
        flavor->setBlockValue(BlockName("FCONST"), LhaID{531, 1}, scalar_t(1.01 * f_bs.real()));
    };
    struct Step {
        const char* what;
        // Written before the read; none: only `other` (if any) is written.
        std::optional<double> alpha_s;
        bool other;
        bool exclusive;
    };
    const Step steps[] = {
        {"a change", 0.1170, false, true},
        {"after a read that recomputed", std::nullopt, false, true},
        {"still no change", std::nullopt, false, true},
        {"a change that reaches no coefficient", std::nullopt, true, true},
        {"no change since a read that found nothing stale", std::nullopt, false, false},
        {"a change again", 0.1190, false, true},
        {"after it", std::nullopt, false, true},
    };
    bool exclusively = false;
    read(exclusively);
    read(exclusively);
    double alpha = value(ParameterType::SM, "SMINPUTS", LhaID{3});
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.alpha_s) {
            alpha = *step.alpha_s;
            set_alpha(alpha);
        }
        if (step.other) {
            move_f_bs();
        }
        EXPECT_NEAR(read(exclusively), 10.0 * alpha, 1e-14);
        EXPECT_EQ(exclusively, step.exclusive);
    }
    // Reads that keep finding nothing stale hand the thread back to the
    // shared lock without a change ("after it" was the first of them).
    for (std::uint64_t k = 2; k <= WilsonBlocksLock::clean_reads_before_sharing; ++k) {
        EXPECT_NEAR(read(exclusively), 10.0 * alpha, 1e-14);
        EXPECT_TRUE(exclusively) << "clean read " << k;
    }
    EXPECT_NEAR(read(exclusively), 10.0 * alpha, 1e-14);
    EXPECT_FALSE(exclusively) << "after " << WilsonBlocksLock::clean_reads_before_sharing << " clean reads";
    set_alpha(0.1180);
    EXPECT_NEAR(read(exclusively), 1.180, 1e-14);
    EXPECT_TRUE(exclusively) << "a change after them";
}

// A worker reads and computes the coefficients of its own context while
// another thread holds the process-wide Wilson lock exclusively (as a build
// on the shared database does): its blocks are nobody else's, so the read
// must not wait for that lock, or Monte Carlo workers run one at a time.
TEST_F(ShippedDatabaseTest, WorkerReadsItsOwnCoefficientsWhileTheSharedLockIsHeld) {
    init_sm();
    const SymbolId<WGroupTag> id = define_group("UnlockedThreadGroup", {WCoef::C7}, {QCDOrder::LO, QCDOrder::NLO});
    constexpr double kOwnAlpha = 0.121;

    std::promise<void> built;
    std::promise<void> locked;
    std::promise<double> read;
    std::thread worker([&] {
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext guard(context);
        Build build = worker_build(kOwnAlpha, ten_alpha_s);
        auto manager = build.manage({id}, "NLO");
        built.set_value();
        locked.get_future().wait();
        try {
            read.set_value(WilsonBlocksLock::reading([&] {
                return manager
                    ->getRunCoefficient(id.name, "C7", "LO", ContributionType::TOTAL, WilsonBasis::STANDARD)
                    .real();
            }));
        } catch (...) {
            read.set_exception(std::current_exception());
        }
    });
    built.get_future().wait();
    std::future<double> value = read.get_future();
    EXPECT_TRUE(ready_while_locked(locked, value)) << "the worker's read waited for the process-wide lock";
    worker.join();
    EXPECT_NEAR(value.get(), 10.0 * kOwnAlpha, 1e-14) << "C7 = 10 alpha_s of the worker's own context";
}

// A worker builds its groups, moves its hadronic scale, reads and removes
// its blocks while another thread holds the process-wide Wilson lock
// exclusively: all of it happens in the worker's own copy of the database,
// so none of it may wait for that lock, or Monte Carlo workers whose draws
// move the scales rebuild their groups one at a time. (The copy is made
// before: it reads the shared database, and waits for a writer of it.)
TEST_F(ShippedDatabaseTest, WorkerBuildsMovesAndRemovesItsOwnGroupsWhileTheSharedLockIsHeld) {
    init_sm();
    const SymbolId<WGroupTag> id = define_group("UnlockedBuildGroup", {WCoef::C7}, {QCDOrder::LO, QCDOrder::NLO});
    constexpr double kOwnAlpha = 0.117;
    constexpr double kOwnScale = 3.0;
    const std::optional<double> shared_scale = ScaleSetter::current(ScaleType::HADRONIC);

    struct Seen {
        double c7 = 0.0;
        std::optional<double> scale;
        bool built = false;
        bool removed = false;
    };
    std::promise<void> locked;
    std::promise<Seen> seen;
    std::promise<void> copied;
    std::thread worker([&] {
        try {
            ParameterRuntimeContext context;
            ScopedParameterRuntimeContext guard(context);
            copied.set_value();
            locked.get_future().wait();
            Seen s;
            Build build = worker_build(kOwnAlpha, ten_alpha_s);
            {
                auto manager = build.manage({id}, "NLO");
                s.built = holds(ParameterType::WILSON, "UnlockedBuildGroup_EW_SCALE");
                ScaleSetter(ScaleType::HADRONIC).set(kOwnScale);
                s.scale = ScaleSetter::current(ScaleType::HADRONIC);
                s.c7 = manager
                           ->getRunCoefficient(id.name, "C7", "LO", ContributionType::TOTAL, WilsonBasis::STANDARD)
                           .real();
            }
            build.composer->remove_all_composed_blocks();
            s.removed = !holds(ParameterType::WILSON, "UnlockedBuildGroup_EW_SCALE");
            seen.set_value(s);
        } catch (...) {
            try {
                copied.set_value();  // a copy that failed: the failure is the result
            } catch (const std::future_error&) {
            }
            seen.set_exception(std::current_exception());
        }
    });
    std::future<Seen> result = seen.get_future();
    copied.get_future().wait();
    EXPECT_TRUE(ready_while_locked(locked, result)) << "the worker's build waited for the process-wide lock";
    worker.join();
    const Seen s = result.get();
    EXPECT_TRUE(s.built);
    EXPECT_EQ(s.scale, std::optional<double>(kOwnScale));
    EXPECT_NEAR(s.c7, 10.0 * kOwnAlpha, 1e-14) << "C7 = 10 alpha_s of the worker's own context, run unchanged at LO";
    EXPECT_TRUE(s.removed);
    EXPECT_EQ(ScaleSetter::current(ScaleType::HADRONIC), shared_scale) << "the shared scale stays";
    EXPECT_FALSE(holds(ParameterType::WILSON, "UnlockedBuildGroup_EW_SCALE")) << "nothing reached the shared database";
}

// The copy of the shared database that Monte Carlo workers start from is
// taken while a Wilson build on another thread may be composing the shared
// blocks: it waits for the build to let go of them and then copies what the
// build left, never a block halfway through a change.
TEST_F(ShippedDatabaseTest, SnapshotForWorkersWaitsForABuildOnTheSharedBlocks) {
    init_sm();
    const double moved = value(ParameterType::SM, "SMINPUTS", LhaID{3}) + 0.001;
    std::promise<void> locked;
    std::future<std::shared_ptr<const ParameterRuntimeContext::Snapshot>> copied;
    std::thread taker;
    {
        WilsonBlocksLock exclusive(WilsonBlocksLock::Mode::EXCLUSIVE);
        taker = std::thread([promise = std::make_shared<std::promise<std::shared_ptr<
                                 const ParameterRuntimeContext::Snapshot>>>(),
                             &copied, &locked]() mutable {
            copied = promise->get_future();
            locked.set_value();
            promise->set_value(ParameterRuntimeContext::take_snapshot());
        });
        locked.get_future().wait();
        // A copy that did not wait would be done long before this.
        EXPECT_EQ(copied.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
            << "the copy went ahead while a build held the shared blocks";
        set(ParameterType::SM, "SMINPUTS", LhaID{3}, moved);
    }
    taker.join();
    const std::shared_ptr<const ParameterRuntimeContext::Snapshot> snapshot = copied.get();
    ParameterRuntimeContext context(*snapshot);
    ScopedParameterRuntimeContext guard(context);
    EXPECT_EQ(value(ParameterType::SM, "SMINPUTS", LhaID{3}), moved) << "the copy holds what the build left";
}

}  // namespace worker_threads_test
