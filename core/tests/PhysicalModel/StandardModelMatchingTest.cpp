#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace standard_model_matching_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;

// Groups with the members of the built-in ones, matched by the registry's
// Standard-Model classes on the shipped defaults, the matching inputs
// composed by the Standard-Model helper as a Wilson build composes them.
class StandardModelMatchingTest : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
        build.connect();
        register_all_coefficients(*build.registry);
    }

    // One custom group per built-in group, named after it.
    static const std::map<WGroup, SymbolId<WGroupTag>>& groups() {
        static const std::map<WGroup, SymbolId<WGroupTag>> ids = [] {
            std::map<WGroup, SymbolId<WGroupTag>> made;
            for (const auto& [group, members] : wcoef_group_mapping()) {
                made.emplace(group, define_group("SmMatching_" + group_mapping().at(group), members));
            }
            return made;
        }();
        return ids;
    }

    std::shared_ptr<CoefficientManager> manage(double matching_scale) {
        std::vector<SymbolId<WGroupTag>> ids;
        for (const auto& [group, id] : groups()) ids.push_back(id);
        CoefficientManager::Groups built;
        for (const auto& id : ids) built[id.name] = build.group(id);
        CoefficientManager::Helpers helpers{{Model::SM, std::make_shared<WilsonParameterHelper>(build.composer)}};
        return CoefficientManager::Builder(built, matching_scale, 4.8, "NNLO", build.ports(), helpers);
    }

    static scalar_t matched(CoefficientManager& manager, WGroup group, const std::string& member, const char* order) {
        return manager.getMatchingCoefficient(groups().at(group).name, member, order, ContributionType::SM);
    }
    static double real_matched(CoefficientManager& manager, WGroup group, const std::string& member,
                               const char* order) {
        const scalar_t v = matched(manager, group, member, order);
        EXPECT_EQ(v.imag(), 0.0) << member << " " << order;
        return v.real();
    }

    static double m_w() { return value(ParameterType::SM, "MASS", LhaID{24}); }

    Build build;
};

// Every record of every class finds what it declares once its group is
// built, the sources declared without a type included: each value is read
// without error and is finite.
TEST_F(StandardModelMatchingTest, EveryRecordFindsItsSourcesOnTheDefaults) {
    for (double mu : {m_w(), 2 * m_w()}) {
        SCOPED_TRACE(mu);
        auto manager = manage(mu);
        int formulas = 0;
        for (const auto& [group, members] : wcoef_group_mapping()) {
            for (WCoef member : members) {
                for (const char* order : {"LO", "NLO", "NNLO"}) {
                    scalar_t v;
                    ASSERT_NO_THROW(v = matched(*manager, group, wcoef_mapping().at(member), order))
                        << wcoef_mapping().at(member) << " " << order;
                    EXPECT_TRUE(std::isfinite(v.real()) && std::isfinite(v.imag()))
                        << wcoef_mapping().at(member) << " " << order;
                    formulas += v != scalar_t(0.0, 0.0);
                }
            }
        }
        // C1 NLO/NNLO, C2 LO/NNLO, C3-C6 NNLO, C4 NLO, C7 C8 C10 three orders,
        // C9 two, CP7 CP8, six scalar, CK9, CK10 and CK_L two each, six C_V1,
        // three boxes; C1 at NLO is 15 + 6 L, not 0 at either scale.
        EXPECT_EQ(formulas, 2 + 2 + 4 + 1 + 9 + 2 + 2 + 6 + 1 + 4 + 6 + 3);
    }
}

// The values follow their inputs in the database: a few formulas redone by
// hand from the composed entries.
TEST_F(StandardModelMatchingTest, MatchedValuesAreTheFormulasOfTheComposedInputs) {
    auto manager = manage(m_w());
    const double x = wilson("WPARAM_MATCH_SM", LhaID{2, 1});
    const double s = wilson("WPARAM_SI_SM", LhaID{4});
    EXPECT_GT(x, 3.5);
    EXPECT_LT(x, 5.0);
    EXPECT_NEAR(real_matched(*manager, WGroup::B, "C10", "LO"), (B0t(x) - C0t(x) - 0.25) / s, 1e-13);
    EXPECT_NEAR(real_matched(*manager, WGroup::B, "C7", "LO"), -A0t(x) / 2 - 23.0 / 36, 1e-15);
    EXPECT_NEAR(real_matched(*manager, WGroup::K, "CK_L", "LO"), X0(x) / s, 1e-13);

    // mu_W = M_W: L = 0.
    EXPECT_EQ(matched(*manager, WGroup::B, "C1", "NLO"), scalar_t(15.0, 0.0));
    EXPECT_EQ(matched(*manager, WGroup::B, "C2", "LO"), scalar_t(1.0, 0.0));
    EXPECT_EQ(matched(*manager, WGroup::B, "C2", "NNLO"), scalar_t(20.215028090341363, 0.0));
    EXPECT_EQ(matched(*manager, WGroup::B, "C9", "NNLO"), scalar_t(0.0, 0.0));

    // A new matching scale reaches the values at their next read.
    manager->set_matching_scale(2 * m_w());
    EXPECT_NEAR(real_matched(*manager, WGroup::B, "C1", "NLO"), 15.0 + 6.0 * std::log(4.0), 1e-13);
    EXPECT_LT(wilson("WPARAM_MATCH_SM", LhaID{2, 1}), x) << "m_t runs down";
}

TEST_F(StandardModelMatchingTest, IdentitiesBetweenGroupsHoldAtBothMatchingScales) {
    const double m_mu = value(ParameterType::SM, "MASS", LhaID{13});
    const double m_tau = value(ParameterType::SM, "MASS", LhaID{15});
    const double m_e = value(ParameterType::SM, "MASS", LhaID{11});
    const double m_s = value(ParameterType::SM, "MASS", LhaID{3});
    for (double mu : {m_w(), 2 * m_w()}) {
        SCOPED_TRACE(mu);
        auto manager = manage(mu);
        for (const char* order : {"LO", "NLO"}) {
            const double c10 = real_matched(*manager, WGroup::B, "C10", order);
            EXPECT_NEAR(real_matched(*manager, WGroup::K, "CK10", order), c10, 1e-12 * std::max(1.0, std::fabs(c10)))
                << order;
        }
        // K_L,S -> l l reads the differences: the primed and scalar kaon
        // coefficients are 0.
        for (const char* member : {"CPK9", "CPK10", "CKQ1", "CKQ2", "CPKQ1", "CPKQ2"}) {
            for (const char* order : {"LO", "NLO", "NNLO"}) {
                EXPECT_EQ(matched(*manager, WGroup::K, member, order), scalar_t(0.0, 0.0)) << member << order;
            }
        }

        // The scalar coefficients are linear in the lepton mass.
        for (const char* cq : {"CQ1", "CQ2"}) {
            const std::string c(cq);
            const double muon = real_matched(*manager, WGroup::BScalar, c + "_MU", "LO");
            EXPECT_NEAR(real_matched(*manager, WGroup::BScalar, c + "_TA", "LO") / muon, m_tau / m_mu, 1e-13) << c;
            EXPECT_NEAR(real_matched(*manager, WGroup::BScalar, c + "_E", "LO") / muon, m_e / m_mu, 1e-13) << c;
        }

        // The primed dipoles are the LO dipoles times m_s/m_b(mu_W).
        const double m_b = wilson("WPARAM_MATCH_SM", LhaID{5, 1});
        EXPECT_NEAR(real_matched(*manager, WGroup::BPrime, "CP7", "LO") / real_matched(*manager, WGroup::B, "C7", "LO"),
                    m_s / m_b, 1e-14);
        EXPECT_NEAR(real_matched(*manager, WGroup::BPrime, "CP8", "LO") / real_matched(*manager, WGroup::B, "C8", "LO"),
                    m_s / m_b, 1e-14);

        // Charged currents: C_V1 = 1, the other four 0.
        for (WGroup cc : {WGroup::CC_bc, WGroup::CC_bu, WGroup::CC_cs, WGroup::CC_cd, WGroup::CC_su, WGroup::CC_du}) {
            const auto& members = wcoef_group_mapping().at(cc);
            for (std::size_t i = 0; i < members.size(); ++i) {
                const std::string name = wcoef_mapping().at(members[i]);
                EXPECT_EQ(matched(*manager, cc, name, "LO"), scalar_t(i == 0 ? 1.0 : 0.0, 0.0)) << name;
                EXPECT_EQ(matched(*manager, cc, name, "NLO"), scalar_t(0.0, 0.0)) << name;
            }
        }

        // The K box is a squared modulus; the B boxes carry the CKM phase.
        EXPECT_EQ(matched(*manager, WGroup::MESON_MIXING, "C_SD_1", "LO").imag(), 0.0);
        EXPECT_GT(matched(*manager, WGroup::MESON_MIXING, "C_SD_1", "LO").real(), 0.0);
        EXPECT_NE(matched(*manager, WGroup::MESON_MIXING, "C_BD_1", "LO").imag(), 0.0);
    }
}

}  // namespace standard_model_matching_test
