#include "PhysicalModel/domain/CoefficientManager.h"

#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace built_in_groups_manager_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;

// Matched values per coefficient and order (LO, NLO, NNLO); the others are 0.
using Inputs = std::map<WCoef, std::array<double, 3>>;

// Built-in groups built from their definitions, matched with constant
// formulas and run by the coefficient manager, with the Standard-Model
// helper composing the running inputs as the Wilson builder has it do.
class BuiltInGroupsTest : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
        build.connect();
    }

    void register_constants(WGroup group, const Inputs& inputs) {
        for (WCoef member : wcoef_group_mapping().at(group)) {
            std::array<double, 3> v{};
            if (auto it = inputs.find(member); it != inputs.end()) v = it->second;
            build.registry->register_factory(member, Model::SM, 0, [v](const BuildContext& ctx, WCoef asked) {
                return std::make_shared<FormulaCoefficient>(
                    wcoef_mapping().at(asked), ctx.group.name,
                    std::map<QCDOrder, OrderFormula>{
                        {QCDOrder::LO, constant(v[0])}, {QCDOrder::NLO, constant(v[1])}, {QCDOrder::NNLO, constant(v[2])}});
            });
        }
    }

    std::shared_ptr<CoefficientManager> manage(WGroup group, const std::string& order, double mu_b = 4.8) {
        // The helpers compose the running inputs before the groups are built.
        const SymbolId<WGroupTag> id = GroupMapper::to_id(group);
        auto helper = std::make_shared<WilsonParameterHelper>(build.composer);
        helper->init(2, id);
        CoefficientManager::Groups groups{{id.name, build.group(id)}};
        CoefficientManager::Helpers helpers{{Model::SM, helper}};
        return CoefficientManager::Builder(groups, 80.379, mu_b, order, build.ports(), helpers);
    }

    scalar_t run(CoefficientManager& manager, WGroup group, const char* member, const char* order,
                 WilsonBasis basis = WilsonBasis::STANDARD) {
        return manager.getRunCoefficient(group_mapping().at(group), member, order, ContributionType::TOTAL, basis);
    }

    Build build;
};

// C2(mu_W) = 1 alone gives the published LO C7eff and C8eff at mu_b
// (A.J. Buras, M. Misiak, M. Muenz, S. Pokorski, Nucl. Phys. B 424 (1994)
// 374), in both bases: the dipoles are the same in the traditional one.
TEST_F(BuiltInGroupsTest, BGroupRunsC2IntoTheDipolesWithThePublishedMagicNumbers) {
    register_constants(WGroup::B, {{WCoef::C2, {1.0, 0.0, 0.0}}});
    auto manager = manage(WGroup::B, "LO");
    EXPECT_EQ(manager->getGroupBases(GroupMapper::to_id(WGroup::B)),
              (std::unordered_set<WilsonBasis>{WilsonBasis::STANDARD, WilsonBasis::TRADITIONAL}));
    const double eta = wilson("WPARAM_RUN_SM", LhaID{2});
    const double a[8] = {14.0 / 23.0, 16.0 / 23.0, 6.0 / 23.0, -12.0 / 23.0, 0.4086, -0.4230, -0.8994, 0.1456};
    const double h[8] = {2.2996, -1.0880, -3.0 / 7.0, -1.0 / 14.0, -0.6494, -0.0380, -0.0185, -0.0057};
    const double hbar[8] = {0.8623, 0.0, 0.0, 0.0, -0.9135, 0.0873, -0.0571, 0.0209};
    double c7 = 0.0, c8 = 0.0;
    for (int i = 0; i < 8; ++i) {
        c7 += h[i] * std::pow(eta, a[i]);
        c8 += hbar[i] * std::pow(eta, a[i]);
    }
    for (WilsonBasis basis : {WilsonBasis::STANDARD, WilsonBasis::TRADITIONAL}) {
        EXPECT_NEAR(run(*manager, WGroup::B, "C7", "LO", basis).real(), c7, 1e-3);
        EXPECT_NEAR(run(*manager, WGroup::B, "C8", "LO", basis).real(), c8, 1e-3);
    }
    // C2 itself runs as (eta^(6/23) (2/3) + eta^(-12/23) (1/3)) at LO.
    EXPECT_NEAR(run(*manager, WGroup::B, "C2", "LO").real(),
                (2.0 * std::pow(eta, 6.0 / 23.0) + std::pow(eta, -12.0 / 23.0)) / 3.0, 1e-6);
}

// The kaon coefficients do not run: summed over the orders with the
// coupling of its scale, the value at mu_b equals the matched one at mu_W.
TEST_F(BuiltInGroupsTest, KaonSumsAtBothScalesAgree) {
    register_constants(WGroup::K, {{WCoef::CK9, {1.0, 2.0, 3.0}}, {WCoef::CPKQ2, {-0.5, 4.0, 40.0}}});
    auto manager = manage(WGroup::K, "NNLO");
    for (const char* member : {"CK9", "CPKQ2"}) {
        for (const char* order : {"LO", "NLO", "NNLO"}) {
            const scalar_t at_b =
                manager->getFullRunCoefficient("K", member, order, ContributionType::TOTAL, WilsonBasis::STANDARD);
            const scalar_t at_w = manager->getFullMatchingCoefficient("K", member, order, ContributionType::TOTAL);
            EXPECT_NEAR(at_b.real(), at_w.real(), 1e-12) << member << " " << order;
        }
    }
    const double eta = wilson("WPARAM_RUN_SM", LhaID{2});
    EXPECT_NEAR(run(*manager, WGroup::K, "CK9", "NNLO").real(), 3.0 * eta * eta, 1e-12);
}

// The group's hook composes its running matrices; C_BD_1 then runs at NLO
// with five flavours as eta^(6/23) [1 + 1.627 (alpha_s(mu_b) -
// alpha_s(mu_W))/4pi] (A.J. Buras, M. Jamin, P.H. Weisz, Nucl. Phys. B 347
// (1990) 491).
TEST_F(BuiltInGroupsTest, MesonMixingComposesItsMatricesAndRunsTheVectorCoefficient) {
    register_constants(WGroup::MESON_MIXING, {{WCoef::C_BD_1, {1.0, 0.0, 0.0}}});
    auto manager = manage(WGroup::MESON_MIXING, "LO");
    EXPECT_TRUE(holds(ParameterType::WILSON, "UM_MATRIX_5"));
    const double alpha_b = wilson("WPARAM_RUN_SM", LhaID{1});
    const double eta = wilson("WPARAM_RUN_SM", LhaID{2});
    const double expected = std::pow(eta, 6.0 / 23.0) * (1.0 + 1.627 * (alpha_b - eta * alpha_b) / (4.0 * std::numbers::pi));
    EXPECT_NEAR(run(*manager, WGroup::MESON_MIXING, "C_BD_1", "LO").real(), expected, 1e-3);
    EXPECT_EQ(run(*manager, WGroup::MESON_MIXING, "C_BS_1", "LO"), scalar_t(0.0));
}

}  // namespace built_in_groups_manager_test
