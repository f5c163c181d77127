#include "PhysicalModel/domain/CoefficientManager.h"

#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>
#include <vector>

namespace worker_threads_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;

const ParamId kAlphaS(ParameterType::SM, BlockName("SMINPUTS"), LhaID{3});

// Worker threads, each with its own parameter context, build, match and run
// a group and read its values while the driving thread idles: each sees its
// own alpha_s, and the process-wide database keeps its own. Also the program
// the thread sanitizer runs.
TEST_F(ShippedDatabaseTest, WorkersBuildAndReadGroupsInTheirOwnContexts) {
    init_sm();
    const SymbolId<WGroupTag> id = define_group("ThreadGroup", {WCoef::C7}, {QCDOrder::LO, QCDOrder::NLO});
    auto factory = [](const BuildContext& ctx, WCoef) {
        std::map<QCDOrder, OrderFormula> f{
            {QCDOrder::LO, {{kAlphaS}, [](const ParamSrc& s) { return scalar_t(10.0 * s.get_val(kAlphaS).real()); }}}};
        return std::make_shared<FormulaCoefficient>("C7", ctx.group.name, f);
    };
    const double shared_alpha = value(ParameterType::SM, "SMINPUTS", LhaID{3});

    constexpr int kWorkers = 4;
    std::barrier built(kWorkers);
    std::vector<double> matched(kWorkers), run(kWorkers), own(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            ParameterRuntimeContext context;
            ScopedParameterRuntimeContext guard(context);
            own[w] = 0.110 + 0.002 * w;
            Parameters::GetInstance(ParameterType::SM)->setBlockValue(BlockName("SMINPUTS"), LhaID{3}, scalar_t(own[w]));
            Build build;
            build.connect();
            build.registry->register_factory(WCoef::C7, Model::SM, 0, factory);
            auto manager = build.manage({id}, "NLO");
            built.arrive_and_wait();
            matched[w] = manager->getMatchingCoefficient(id.name, "C7", "LO", ContributionType::TOTAL).real();
            run[w] = manager->getRunCoefficient(id.name, "C7", "LO", ContributionType::TOTAL, WilsonBasis::STANDARD)
                         .real();
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_NEAR(matched[w], 10.0 * own[w], 1e-14) << "worker " << w;
        EXPECT_NEAR(run[w], 10.0 * own[w], 1e-14) << "worker " << w;
    }
    EXPECT_DOUBLE_EQ(value(ParameterType::SM, "SMINPUTS", LhaID{3}), shared_alpha);
    EXPECT_FALSE(holds(ParameterType::WILSON, "ThreadGroup_EW_SCALE")) << "nothing reached the shared database";
}

}  // namespace worker_threads_test
