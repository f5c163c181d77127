#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

namespace built_in_group_threads_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;

// Factories of the members of `group`: `one` matched to 1 at LO, the others 0.
void register_unit(CoefficientRegistry& registry, WGroup group, WCoef one) {
    for (WCoef member : wcoef_group_mapping().at(group)) {
        const double value = member == one ? 1.0 : 0.0;
        registry.register_factory(member, Model::SM, 0, [value](const BuildContext& ctx, WCoef asked) {
            return std::make_shared<FormulaCoefficient>(wcoef_mapping().at(asked), ctx.group.name,
                                                        std::map<QCDOrder, OrderFormula>{{QCDOrder::LO, constant(value)}});
        });
    }
}

// Worker threads, each in its own parameter context, build the B, kaon and
// meson-mixing groups from the built-in definitions (the first use of the
// definitions among them) at a hadronic scale of their own, and read run
// values while the driving thread idles; each sees the running of its own
// scale, and the process-wide database keeps none of it. The program the
// thread sanitizer runs.
TEST_F(ShippedDatabaseTest, WorkersRunBuiltInGroupsInTheirOwnContexts) {
    init_sm();
    constexpr int kWorkers = 4;
    std::barrier built(kWorkers);
    std::vector<double> eta(kWorkers), c7(kWorkers), c_bd_1(kWorkers), alpha_b(kWorkers), ck9(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            ParameterRuntimeContext context;
            ScopedParameterRuntimeContext guard(context);
            Build build;
            build.connect();
            register_unit(*build.registry, WGroup::B, WCoef::C7);
            register_unit(*build.registry, WGroup::MESON_MIXING, WCoef::C_BD_1);
            register_unit(*build.registry, WGroup::K, WCoef::CK9);
            auto helper = std::make_shared<WilsonParameterHelper>(build.composer);
            CoefficientManager::Groups groups;
            for (WGroup group : {WGroup::B, WGroup::MESON_MIXING, WGroup::K}) {
                const SymbolId<WGroupTag> id = GroupMapper::to_id(group);
                helper->init(2, id);
                groups[id.name] = build.group(id);
            }
            auto manager =
                CoefficientManager::Builder(groups, 80.379, 5.0 + 2.0 * w, "LO", build.ports(), {{Model::SM, helper}});
            built.arrive_and_wait();
            const auto wilson = [](const char* block, const LhaID& id) {
                return (*Parameters::GetInstance(ParameterType::WILSON))(BlockName(block), id).real();
            };
            eta[w] = wilson("WPARAM_RUN_SM", LhaID{2});
            alpha_b[w] = wilson("WPARAM_RUN_SM", LhaID{1});
            c7[w] = manager->getRunCoefficient("BCoefficients", "C7", "LO", ContributionType::TOTAL,
                                               WilsonBasis::STANDARD).real();
            c_bd_1[w] = manager->getRunCoefficient("MesonMixing", "C_BD_1", "LO", ContributionType::TOTAL,
                                                   WilsonBasis::STANDARD).real();
            ck9[w] = manager->getRunCoefficient("K", "CK9", "LO", ContributionType::TOTAL, WilsonBasis::STANDARD).real();
        });
    }
    for (auto& worker : workers) worker.join();
    for (int w = 0; w < kWorkers; ++w) {
        SCOPED_TRACE(w);
        if (w > 0) {
            EXPECT_GT(eta[w], eta[w - 1]) << "a higher hadronic scale, a smaller running";
        }
        EXPECT_NEAR(c7[w], std::pow(eta[w], 16.0 / 23.0), 1e-10);
        EXPECT_NEAR(c_bd_1[w],
                    std::pow(eta[w], 6.0 / 23.0) *
                        (1.0 + 1.627 * (alpha_b[w] - eta[w] * alpha_b[w]) / (4.0 * std::numbers::pi)),
                    1e-3);
        EXPECT_EQ(ck9[w], 1.0);
    }
    EXPECT_FALSE(holds(ParameterType::WILSON, "BCoefficients_EW_SCALE")) << "nothing reached the shared database";
    EXPECT_FALSE(holds(ParameterType::WILSON, "UM_MATRIX_5"));
}

}  // namespace built_in_group_threads_test
