#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/wcoef_ids.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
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
    // m_s and m_b at one scale: above the bottom threshold both run with the
    // same five-flavour factor, so m_s(mu_W)/m_b(mu_W) is m_s(m_b)/m_b(m_b)
    // at every mu_W (MASS 3 is m_s at 1 GeV: over m_b(M_W) 2.2 times that).
    const double m_b_mb = value(ParameterType::SM, "QCD", LhaID{5, 1});
    const double strange_over_bottom = QCDHelper::msbar_mass(3, m_b_mb, MassType::MSBAR, MassType::POLE) / m_b_mb;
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

        // The primed dipoles are the LO dipoles times m_s(mu_W)/m_b(mu_W).
        EXPECT_NEAR(real_matched(*manager, WGroup::BPrime, "CP7", "LO") / real_matched(*manager, WGroup::B, "C7", "LO"),
                    strange_over_bottom, 1e-12 * strange_over_bottom);
        EXPECT_NEAR(real_matched(*manager, WGroup::BPrime, "CP8", "LO") / real_matched(*manager, WGroup::B, "C8", "LO"),
                    strange_over_bottom, 1e-12 * strange_over_bottom);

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

// The built-in groups, each at its highest order (B and K at NNLO, BScalar at
// NLO, the others at LO), matched by the Standard-Model classes and run to
// mu_b = 4.8 GeV: the summed run values fall in the bands of the published
// Standard-Model analyses (C7eff, C8eff, C9, C10, C1 and C2 of the CMM
// basis; X_t and Y_t of the rare kaon decays), at both matching scales.
class BuiltInStandardModelTest : public StandardModelMatchingTest {
protected:
    struct Built {
        std::vector<std::shared_ptr<CoefficientManager>> managers;
        scalar_t run(WGroup group, const std::string& member, const char* order,
                     WilsonBasis basis = WilsonBasis::STANDARD) const {
            for (const auto& manager : managers) {
                if (manager->getGroups().count(group_mapping().at(group)) != 0) {
                    return manager->getFullRunCoefficient(group_mapping().at(group), member, order,
                                                          ContributionType::TOTAL, basis);
                }
            }
            throw std::out_of_range("no manager holds " + group_mapping().at(group));
        }
        scalar_t matched(WGroup group, const std::string& member, const char* order) const {
            for (const auto& manager : managers) {
                if (manager->getGroups().count(group_mapping().at(group)) != 0) {
                    return manager->getMatchingCoefficient(group_mapping().at(group), member, order,
                                                           ContributionType::TOTAL);
                }
            }
            throw std::out_of_range("no manager holds " + group_mapping().at(group));
        }
    };

    static const char* highest_order(WGroup group) {
        switch (group) {
            case WGroup::B:
            case WGroup::K: return "NNLO";
            case WGroup::BScalar: return "NLO";
            default: return "LO";
        }
    }

    Built build_all(double mu_w, double mu_b = 4.8) {
        auto helper = std::make_shared<WilsonParameterHelper>(build.composer);
        std::map<std::string, CoefficientManager::Groups> by_order;
        for (const auto& [group, members] : wcoef_group_mapping()) {
            const SymbolId<WGroupTag> id = GroupMapper::to_id(group);
            helper->init(2, id);
            by_order[highest_order(group)][id.name] = build.group(id);
        }
        Built built;
        for (auto& [order, groups] : by_order) {
            built.managers.push_back(CoefficientManager::Builder(groups, mu_w, mu_b, order, build.ports(),
                                                                 {{Model::SM, helper}}));
        }
        return built;
    }
};

TEST_F(BuiltInStandardModelTest, RunValuesFallInThePublishedBands) {
    // X_t and Y_t take sin^2(theta_W) of WPARAM_SI_SM, the value CK_L and
    // CK10 divide by.
    const auto s = [] { return wilson("WPARAM_SI_SM", LhaID{4}); };
    struct Band {
        const char* label;
        std::function<double(const Built&)> value;
        double low, high;
    };
    const Band bands[] = {
        {"C7eff", [](const Built& b) { return b.run(WGroup::B, "C7", "NNLO").real(); }, -0.31, -0.29},
        {"C8eff", [](const Built& b) { return b.run(WGroup::B, "C8", "NNLO").real(); }, -0.18, -0.15},
        {"C9", [](const Built& b) { return b.run(WGroup::B, "C9", "NNLO").real(); }, 4.0, 4.3},
        {"C10", [](const Built& b) { return b.run(WGroup::B, "C10", "NNLO").real(); }, -4.35, -4.0},
        {"C2", [](const Built& b) { return b.run(WGroup::B, "C2", "NNLO").real(); }, 1.0, 1.1},
        {"C1", [](const Built& b) { return b.run(WGroup::B, "C1", "NNLO").real(); }, -0.30, -0.25},
        {"X_t", [s](const Built& b) { return s() * b.run(WGroup::K, "CK_L", "NLO").real(); }, 1.44, 1.50},
        {"Y_t", [s](const Built& b) { return -s() * b.run(WGroup::K, "CK10", "NLO").real(); }, 0.92, 0.98},
    };
    std::map<std::string, double> at_mw;
    for (double factor : {1.0, 2.0}) {
        const Built built = build_all(factor * m_w());
        for (const Band& band : bands) {
            const double v = band.value(built);
            EXPECT_GE(v, band.low) << band.label << " at mu_W = " << factor << " M_W";
            EXPECT_LE(v, band.high) << band.label << " at mu_W = " << factor << " M_W";
            if (factor == 1.0) {
                at_mw[band.label] = v;
            } else if (std::string(band.label) == "C7eff" || std::string(band.label) == "C9" ||
                       std::string(band.label) == "C10") {
                EXPECT_LT(std::fabs(v / at_mw[band.label] - 1.0), 0.02) << band.label << " moves with mu_W";
            }
        }

        // Every charged current is 1 in C_V1 and 0 in the others, matched and run.
        for (WGroup cc : {WGroup::CC_bc, WGroup::CC_bu, WGroup::CC_cs, WGroup::CC_cd, WGroup::CC_su, WGroup::CC_du}) {
            const auto& members = wcoef_group_mapping().at(cc);
            for (std::size_t i = 0; i < members.size(); ++i) {
                const std::string name = wcoef_mapping().at(members[i]);
                const scalar_t expected(i == 0 ? 1.0 : 0.0, 0.0);
                EXPECT_EQ(built.matched(cc, name, "LO"), expected) << name;
                EXPECT_EQ(built.run(cc, name, "LO"), expected) << name;
            }
        }

        // The scalar coefficients keep the ratio of the lepton masses after running.
        const double ratio = value(ParameterType::SM, "MASS", LhaID{15}) / value(ParameterType::SM, "MASS", LhaID{13});
        EXPECT_NEAR(built.run(WGroup::BScalar, "CQ1_TA", "NLO").real() / built.run(WGroup::BScalar, "CQ1_MU", "NLO").real(),
                    ratio, 1e-12);

        // At the matching scale CP7/C7 at LO is m_s(mu_W)/m_b(mu_W).
        EXPECT_NEAR(built.matched(WGroup::BPrime, "CP7", "LO").real() / built.matched(WGroup::B, "C7", "LO").real(),
                    value(ParameterType::SM, "MASS_EW_SCALE", LhaID{3}) / wilson("WPARAM_MATCH_SM", LhaID{5, 1}),
                    1e-14);
    }
}

}  // namespace standard_model_matching_test
