#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/Mapper/GroupMapper.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/Helper/BSM/THDMParametersHelper.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace two_higgs_doublet_threads_test {

using namespace wilson_test;
using physical_model_test::kShippedSmCard;
using physical_model_test::ShippedDatabaseTest;

// A type-II spectrum read as given: the shipped SM card with the Higgs
// masses, tan(beta) = 30, sin(beta - alpha) = 1 and the coupling ratios.
std::string type_two_spectrum() {
    std::ifstream shipped(kShippedSmCard);
    std::stringstream sm;
    sm << shipped.rdbuf();
    std::string text = sm.str();
    const std::string mass = "BLOCK MASS\n";
    text.insert(text.find(mass) + mass.size(), "   35   5.0E+02\n   36   5.0E+02\n   37   5.0E+02\n");
    const double beta = std::atan(30.0);
    std::ostringstream extra;
    extra.precision(17);
    extra << "BLOCK MINPAR\n    3   30.0\nBLOCK ALPHA\n   " << beta - std::numbers::pi / 2 << "\n";
    for (const auto& [block, v] : {std::pair{"UCOUPL", 1.0 / 30.0}, {"DCOUPL", -30.0}, {"LCOUPL", -30.0}}) {
        extra << "BLOCK " << block << "\n";
        for (int i = 1; i <= 3; ++i) extra << "  " << i << "  " << i << "   " << v << "\n";
    }
    return text + extra.str();
}

double read(ParameterType type, const char* block, const LhaID& id) {
    return (*Parameters::GetInstance(type))(BlockName(block), id).real();
}

struct Seen {
    double c7_nnlo = 0.0, cq2 = 0.0, c_s1 = 0.0, m_b = 0.0, m_tau = 0.0;
};

// One worker's run: its own context, its own charged-Higgs mass, and the B
// (NNLO), BScalar (NLO) and b -> c groups of the built-in registry.
Seen run_point(double m_h) {
    ParameterRuntimeContext context;
    ScopedParameterRuntimeContext guard(context);
    Parameters::GetInstance(ParameterType::BSM)->setBlockValue(BlockName("MASS"), LhaID{37}, scalar_t(m_h));
    Build build;
    build.connect();
    build.model->value = Model::THDM;
    register_all_coefficients(*build.registry);
    auto sm = std::make_shared<WilsonParameterHelper>(build.composer);
    auto thdm = std::make_shared<THDMParameterHelper>(build.composer);
    CoefficientManager::Groups groups;
    std::map<std::string, std::string> orders;
    for (auto [group, order] : {std::pair{WGroup::B, "NNLO"}, {WGroup::BScalar, "NLO"}, {WGroup::CC_bc, "LO"}}) {
        const SymbolId<WGroupTag> id = GroupMapper::to_id(group);
        sm->init(2, id);
        thdm->init(2, id);
        groups[id.name] = build.group(id);
        orders[id.name] = order;
    }
    auto manager = CoefficientManager::Builder(groups, 80.379, 4.8, "NNLO", build.ports(),
                                               {{Model::SM, sm}, {Model::THDM, thdm}}, orders);
    Seen seen;
    seen.c7_nnlo = manager->getMatchingCoefficient("BCoefficients", "C7", "NNLO", ContributionType::BSM).real();
    seen.cq2 = manager->getMatchingCoefficient("BScalarCoefficients", "CQ2_MU", "LO", ContributionType::BSM).real();
    seen.c_s1 =
        manager->getMatchingCoefficient("BcChargedCurrentCoefficients", "C_S1_bc", "LO", ContributionType::BSM).real();
    seen.m_b = read(ParameterType::SM, "QCD", LhaID{5, 1});
    seen.m_tau = read(ParameterType::SM, "MASS", LhaID{15});
    return seen;
}

// Eight workers, each in its own parameter context with a charged-Higgs
// mass of its own, match the 2HDM coefficients at the same time: each sees
// the values of its own mass (the same as a run of that mass alone), and
// the shared database keeps its own. The program the thread sanitizer runs.
TEST_F(ShippedDatabaseTest, TwoHiggsDoubletWorkersMatchTheirOwnChargedHiggs) {
    init_card(card("thdm.slha", type_two_spectrum()), Model::THDM, true);
    constexpr int kWorkers = 8;
    std::vector<Seen> seen(kWorkers);
    std::barrier start(kWorkers);
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            start.arrive_and_wait();
            seen[w] = run_point(300.0 + 100.0 * w);
        });
    }
    for (auto& worker : workers) worker.join();

    for (int w = 0; w < kWorkers; ++w) {
        SCOPED_TRACE(w);
        const double m_h = 300.0 + 100.0 * w;
        // Type II: C_S1 = -m_b m_tau tan^2(beta) / M_H+^2.
        EXPECT_NEAR(seen[w].c_s1 / (-seen[w].m_b * seen[w].m_tau * 900.0 / (m_h * m_h)), 1.0, 1e-14);
        if (w > 0) {
            EXPECT_NE(seen[w].c7_nnlo, seen[w - 1].c7_nnlo);
            EXPECT_LT(std::abs(seen[w].cq2), std::abs(seen[w - 1].cq2)) << "CQ2 falls with M_H+";
        }
    }
    // Alone, a worker's mass gives what it saw among the others.
    for (int w : {0, 7}) {
        const Seen alone = run_point(300.0 + 100.0 * w);
        EXPECT_EQ(alone.c7_nnlo, seen[w].c7_nnlo);
        EXPECT_EQ(alone.cq2, seen[w].cq2);
        EXPECT_EQ(alone.c_s1, seen[w].c_s1);
    }
    EXPECT_EQ(value(ParameterType::BSM, "MASS", LhaID{37}), 500.0) << "the shared database keeps its own";
}

}  // namespace two_higgs_doublet_threads_test
