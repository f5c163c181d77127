#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/wcoef_ids.h"
#include "PhysicalModel/GroupRunningSupport.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/SusyCards.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/Helper/BSM/SUSYParametersHelper.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "PhysicalModel/domain/WGroup/BScalarWilsonGroup.h"
#include "PhysicalModel/domain/WGroup/GenericCoefficientGroup.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace nmssm_running_test {

using namespace group_running_test;
using physical_model_test::ShippedDatabaseTest;
using physical_model_test::kUsqmix;
using physical_model_test::sps1a_spectrum;
using Names = std::vector<std::string>;

const char* const kScalar[6] = {"CQ1_E", "CQ1_MU", "CQ1_TA", "CQ2_E", "CQ2_MU", "CQ2_TA"};

// SPS1a turned into an NMSSM spectrum: a light CP-odd A1 of 1 GeV, the
// third CP-even and the second CP-odd Higgs, the singlet share of A1, and
// lambda, kappa, A_lambda and mu_eff as NMSSMRUN gives them.
std::string nmssm_card(bool with_mu_eff = true, bool with_lambda = true) {
    std::string card = sps1a_spectrum();
    const std::string a0 = "        36     3.99585117E+02   # A0\n";
    card.replace(card.find(a0), a0.size(),
                 "        36     1.00000000E+00   # A1\n"
                 "        45     5.00000000E+02   # H3\n"
                 "        46     6.00000000E+02   # A2\n");
    card += "BLOCK NMAMIX\n  1  1  5.00000000E-02\n  1  2  1.00000000E-02\n  1  3  9.90000000E-01\n"
            "  2  1  1.00000000E-02\n  2  2  5.00000000E-02\n  2  3  1.00000000E-03\n";
    card += "BLOCK NMSSMRUN\n";
    if (with_lambda) card += "  1  3.00000000E-01\n";
    card += "  2  2.00000000E-01\n  3  2.00000000E+02\n";
    if (with_mu_eff) card += "  5  1.50000000E+02\n";
    return card;
}

// The inputs the A1 term reads through its view, by hand (the database
// gives lambda = 0.3, kappa = 0.2, A_lambda = 200 and mu_eff = 150).
Blocks nmssm_view() {
    Blocks b;
    b.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(0.55));
    b.set("WPARAM_SI_SM", LhaID{5}, scalar_t(23.0 / 3.0));
    b.set("WPARAM_SI_SM", LhaID{4}, scalar_t(0.2312));
    b.set("WPARAM_SI_SM", LhaID{31}, scalar_t(0.000511));
    b.set("WPARAM_SI_SM", LhaID{32}, scalar_t(0.105658));
    b.set("WPARAM_SI_SM", LhaID{33}, scalar_t(1.77686));
    b.set("WPARAM_MATCH_SM", LhaID{5, 2}, scalar_t(3.0));
    b.set("WPARAM_MATCH_SM", LhaID{6}, scalar_t(170.0));
    b.set("WPARAM_SI_BSM", LhaID{13, 0}, scalar_t(180.0));
    b.set("WPARAM_SI_BSM", LhaID{13, 1}, scalar_t(380.0));
    b.set("WPARAM_SI_BSM", LhaID{14, 2}, scalar_t(400.0));
    b.set("WPARAM_SI_BSM", LhaID{14, 5}, scalar_t(600.0));
    b.set("MASS", LhaID{36}, scalar_t(1.0));
    b.set("MASS", LhaID{45}, scalar_t(500.0));
    b.set("MASS", LhaID{46}, scalar_t(600.0));
    b.set("MASS", LhaID{24}, scalar_t(80.38));
    b.set("MASS", LhaID{37}, scalar_t(450.0));
    b.set("HMIX", LhaID{1}, scalar_t(150.0));
    b.set("HMIX", LhaID{2}, scalar_t(10.0));
    b.set("GAUGE", LhaID{2}, scalar_t(0.65));
    b.set("SMINPUTS", LhaID{2}, scalar_t(1.16638e-5));
    b.set("NMAMIX", LhaID{1, 1}, scalar_t(0.05));
    b.set("NMAMIX", LhaID{1, 2}, scalar_t(0.01));
    b.set("NMAMIX", LhaID{1, 3}, scalar_t(0.99));
    b.set("UMIX", LhaID{1, 1}, scalar_t(0.9)).set("UMIX", LhaID{1, 2}, scalar_t(-0.43589));
    b.set("UMIX", LhaID{2, 1}, scalar_t(0.43589)).set("UMIX", LhaID{2, 2}, scalar_t(0.9));
    b.set("VMIX", LhaID{1, 1}, scalar_t(0.95)).set("VMIX", LhaID{1, 2}, scalar_t(-0.31225));
    b.set("VMIX", LhaID{2, 1}, scalar_t(0.31225)).set("VMIX", LhaID{2, 2}, scalar_t(0.95));
    b.set("STOPMIX", LhaID{1, 1}, scalar_t(0.55)).set("STOPMIX", LhaID{1, 2}, scalar_t(0.835));
    b.set("STOPMIX", LhaID{2, 1}, scalar_t(-0.835)).set("STOPMIX", LhaID{2, 2}, scalar_t(0.55));
    return b;
}

// The contributions of the A1 term to CQ2_E, CQ2_MU, CQ2_TA for
// nmssm_view(), from a second transcription of the formula at 50 digits
// (tools/checks/nmssm_a1_term.py), the loop functions at equal chargino
// masses taken at their limits; and CQ2_MU without charginos.
const scalar_t kA1Term[3] = {scalar_t(-5.3646887212721497e-13, -1.4915659140578323e-5),
                             scalar_t(-1.1092412542312579e-10, -0.0030840679324368384),
                             scalar_t(-1.8654209004461119e-9, -0.051865045206512717)};
const scalar_t kA1TermMuonWithoutCharginos(-2.9429318571306959e-10, -0.0081823514346423119);

Values matched_lo() {
    return values({{"CQ1_E", scalar_t(0.1)}, {"CQ1_MU", scalar_t(0.2)}, {"CQ1_TA", scalar_t(0.3)},
                   {"CQ2_E", scalar_t(0.0, 0.4)}, {"CQ2_MU", scalar_t(0.5)}, {"CQ2_TA", scalar_t(-0.6)}});
}

class NmssmRunning : public ShippedDatabaseTest {
protected:
    void init_spectrum(const std::string& text) {
        init_card(card("nmssm.slha", text), Model::SUSY, true, kUsqmix);
    }

    // The sources the definition's SUSY hook installs on a BScalar group.
    CoefficientGroup::RunningSources installed(const std::string& matching_block = "") const {
        const auto hooks = GroupDefinitions::BScalar().hooks_for(Model::SUSY);
        EXPECT_EQ(hooks.size(), 1u);
        BuildContext ctx;
        ctx.model = Model::SUSY;
        ctx.group = SymbolId<WGroupTag>("BScalarCoefficients");
        ctx.matching_block = matching_block;
        GenericCoefficientGroup group{WilsonGroupAdapterConfig{}};
        group.running_sources[WilsonBasis::TRADITIONAL][QCDOrder::LO] = CoefficientGroupSources{};
        for (const auto& hook : hooks) hook(ctx, group);
        return group.running_sources;
    }

    static Values plain_lo(const Blocks& view) {
        return BScalarCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, matched_lo()}}, view.view());
    }
    Values nmssm_lo(const Blocks& view) const {
        const CoefficientGroup::RunningSources sources = installed();
        return sources.at(WilsonBasis::STANDARD).at(QCDOrder::LO).bsm_running({{QCDOrder::LO, matched_lo()}},
                                                                               view.view());
    }
    // The A1 term of each CQ2 (the result less the plain running).
    Values term(const Blocks& view) const {
        Values out = nmssm_lo(view);
        const Values plain = plain_lo(view);
        for (auto& [id, value] : out) value = value - plain.at(id);
        return out;
    }
};

// The SM part runs as ever; the BSM part adds the A1 term. The matching
// block is named after the group even when the build names another.
TEST_F(NmssmRunning, TheHookInstallsTheTermForTheBsmPartOnly) {
    init_spectrum(nmssm_card());
    const auto sources = installed("OtherMatchingBlock");
    EXPECT_EQ(sources.count(WilsonBasis::TRADITIONAL), 1u) << "other bases are left alone";
    const auto& standard = sources.at(WilsonBasis::STANDARD);
    ASSERT_EQ(standard.size(), 2u);
    const CoefficientGroupSources& lo = standard.at(QCDOrder::LO);
    EXPECT_EQ(lo.blocks.at(ParameterType::WILSON),
              (Names{"BScalarCoefficients_EW_SCALE", "WPARAM_RUN_SM", "WPARAM_SI_SM", "WPARAM_MATCH_SM", "WPARAM_SI_BSM"}));
    EXPECT_EQ(lo.blocks.at(ParameterType::SM), (Names{"SMINPUTS"}));
    EXPECT_EQ(lo.blocks.at(ParameterType::BSM), (Names{"GAUGE", "HMIX", "STOPMIX", "UMIX", "VMIX", "NMAMIX", "MASS"}));
    using Running = CoefficientGroupSources::Values (*)(const Matched&, const BlockSrc&);
    ASSERT_NE(lo.running.target<Running>(), nullptr);
    EXPECT_EQ(*lo.running.target<Running>(), &BScalarCoefficientGroup::base_1_LO_calculation);
    ASSERT_TRUE(lo.bsm_running);
    const CoefficientGroupSources& nlo = standard.at(QCDOrder::NLO);
    EXPECT_EQ(nlo.blocks.size(), 1u);
    EXPECT_EQ(nlo.blocks.at(ParameterType::WILSON),
              (Names{"BScalarCoefficients_EW_SCALE", "WPARAM_RUN_SM", "WPARAM_SI_SM"}));
    EXPECT_EQ(*nlo.running.target<Running>(), &BScalarCoefficientGroup::base_1_NLO_calculation);
    EXPECT_FALSE(nlo.bsm_running);
}

// An MSSM spectrum has no NMAMIX: the source does not ask for it.
TEST_F(NmssmRunning, WithoutNmamixTheSourceDoesNotDeclareIt) {
    init_spectrum(sps1a_spectrum());
    EXPECT_EQ(installed().at(WilsonBasis::STANDARD).at(QCDOrder::LO).blocks.at(ParameterType::BSM),
              (Names{"GAUGE", "HMIX", "STOPMIX", "UMIX", "VMIX", "MASS"}));
}

TEST_F(NmssmRunning, TheTermOfEachLeptonAgainstASecondTranscription) {
    init_spectrum(nmssm_card());
    const Blocks view = nmssm_view();
    const Values with = nmssm_lo(view);
    const Values plain = plain_lo(view);
    EXPECT_EQ(with.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(with, kScalar[i]), at(plain, kScalar[i])) << "CQ1 never changes";
        const scalar_t added = at(with, kScalar[3 + i]) - at(plain, kScalar[3 + i]);
        expect_near(added, kA1Term[i], 1e-10 * std::abs(kA1Term[i]), kScalar[3 + i]);
    }
    // Only the lepton mass tells the three apart.
    const Values t = term(view);
    EXPECT_NEAR(std::abs(at(t, "CQ2_TA") / at(t, "CQ2_MU")), 1.77686 / 0.105658, 1e-9);

    // Without charginos the loop S adds nothing.
    Blocks no_charginos = nmssm_view();
    no_charginos.set("WPARAM_SI_BSM", LhaID{13, 0}, scalar_t(0.0)).set("WPARAM_SI_BSM", LhaID{13, 1}, scalar_t(0.0));
    expect_near(at(term(no_charginos), "CQ2_MU"), kA1TermMuonWithoutCharginos,
                1e-10 * std::abs(kA1TermMuonWithoutCharginos), "CQ2_MU without charginos");
    // Without stops the loop adds nothing either.
    Blocks no_stops = nmssm_view();
    no_stops.set("WPARAM_SI_BSM", LhaID{14, 2}, scalar_t(0.0)).set("WPARAM_SI_BSM", LhaID{14, 5}, scalar_t(0.0));
    expect_near(at(term(no_stops), "CQ2_MU"), kA1TermMuonWithoutCharginos,
                1e-10 * std::abs(kA1TermMuonWithoutCharginos), "CQ2_MU without stops");
}

// The spectrum decides: no heavy NMSSM Higgs, or an A1 not lighter than the
// b quark, and the running is the plain one, exactly.
TEST_F(NmssmRunning, OutsideTheNmssmBranchTheRunningIsThePlainOne) {
    init_spectrum(nmssm_card());
    struct Row {
        const char* name;
        const char* block;
        int entry;
        double value;
    };
    for (const Row& row : {Row{"neither H3 nor A2", "MASS", 45, 0.0}, Row{"A1 as heavy as b", "MASS", 36, 3.0},
                           Row{"A1 heavier than b", "MASS", 36, 4.0}, Row{"no A1 mass", "MASS", 36, 0.0}}) {
        Blocks view = nmssm_view();
        view.set(row.block, LhaID{row.entry}, scalar_t(row.value));
        if (row.entry == 45) view.set("MASS", LhaID{46}, scalar_t(0.0));
        const Values with = nmssm_lo(view);
        const Values plain = plain_lo(view);
        for (const char* name : kScalar) EXPECT_EQ(at(with, name), at(plain, name)) << row.name << " " << name;
    }
    // Without those reads nothing after them is needed.
    Blocks bare;
    bare.set("WPARAM_RUN_SM", LhaID{2}, scalar_t(0.55)).set("WPARAM_SI_SM", LhaID{5}, scalar_t(23.0 / 3.0));
    const Values with = nmssm_lo(bare);
    for (const char* name : kScalar) EXPECT_EQ(at(with, name), at(plain_lo(bare), name)) << name;
}

TEST_F(NmssmRunning, FallbacksOfTheOptionalInputs) {
    // lambda = 0: the three CQ2 keep their values, and exist.
    init_spectrum(nmssm_card(true, false));
    const Values no_lambda = term(nmssm_view());
    for (const char* name : {"CQ2_E", "CQ2_MU", "CQ2_TA"}) EXPECT_EQ(at(no_lambda, name), scalar_t(0.0)) << name;
    const CoefficientGroup::RunningSources sources = installed();
    const Values only_cq1 = sources.at(WilsonBasis::STANDARD).at(QCDOrder::LO).bsm_running(
        {{QCDOrder::LO, values({{"CQ1_E", 1.0}, {"CQ1_MU", 1.0}, {"CQ1_TA", 1.0}, {"CQ2_E", 1.0}, {"CQ2_MU", 1.0},
                                {"CQ2_TA", 1.0}})}},
        nmssm_view().view());
    EXPECT_EQ(only_cq1.size(), 6u);

    // mu_eff from HMIX 1 when NMSSMRUN 5 and EXTPAR 65 are absent.
    init_spectrum(nmssm_card(false));
    expect_near(at(term(nmssm_view()), "CQ2_MU"), kA1Term[1], 1e-10 * std::abs(kA1Term[1]), "mu_eff from HMIX");
    Blocks other_mu = nmssm_view();
    other_mu.set("HMIX", LhaID{1}, scalar_t(300.0));
    EXPECT_GT(std::abs(at(term(other_mu), "CQ2_MU") - kA1Term[1]), 1e-6);

    // The B_s mass 5.36688 and the A1 width 1e-6 when the view lacks them;
    // a vanishing propagator gives no term.
    init_spectrum(nmssm_card());
    Blocks stated = nmssm_view();
    stated.set("MASS", LhaID{531}, scalar_t(5.36688)).set("DECAY", LhaID{36}, scalar_t(1e-6));
    expect_near(at(term(stated), "CQ2_MU"), kA1Term[1], 1e-10 * std::abs(kA1Term[1]), "stated B_s mass and width");
    Blocks on_shell = nmssm_view();
    on_shell.set("MASS", LhaID{531}, scalar_t(1.0)).set("DECAY", LhaID{36}, scalar_t(0.0));
    EXPECT_EQ(at(term(on_shell), "CQ2_MU"), scalar_t(0.0));

    // An input without fallback fails the running.
    Blocks no_gauge = nmssm_view();
    no_gauge.map.erase("GAUGE");
    expect_error_prefix<std::invalid_argument>([&] { nmssm_lo(no_gauge); }, "Missing source Block 'GAUGE'");
}

// ------------------------------------------------- through the coefficient manager

// The BScalar group of a SUSY build, matched to zero in both parts, run by
// the manager with the Standard-Model and SUSY helpers.
class NmssmBuild : public NmssmRunning {
protected:
    std::shared_ptr<CoefficientManager> build_bscalar() {
        build.connect();
        build.model->value = Model::SUSY;
        for (WCoef member : wcoef_group_mapping().at(WGroup::BScalar)) {
            for (Model model : {Model::SM, Model::SUSY}) {
                const ContributionType contribution = model == Model::SM ? ContributionType::SM : ContributionType::BSM;
                build.registry->register_factory(member, model, 0, [contribution](const BuildContext& ctx, WCoef asked) {
                    return std::make_shared<wilson_test::FormulaCoefficient>(
                        asked, ctx.group.name, contribution,
                        std::map<QCDOrder, wilson_test::OrderFormula>{{QCDOrder::LO, wilson_test::constant(0.0)}});
                });
            }
        }
        const SymbolId<WGroupTag> id = GroupMapper::to_id(WGroup::BScalar);
        CoefficientManager::Helpers helpers{{Model::SM, std::make_shared<WilsonParameterHelper>(build.composer)},
                                            {Model::SUSY, std::make_shared<SUSYParameterHelper>(build.composer)}};
        for (const auto& [model, helper] : helpers) helper->init(2, id);
        CoefficientManager::Groups groups{{id.name, build.group(id)}};
        return CoefficientManager::Builder(groups, 80.379, 4.8, "LO", build.ports(), helpers);
    }
    std::array<scalar_t, 3> run(CoefficientManager& manager, const char* member) {
        std::array<scalar_t, 3> out;
        for (int c = 0; c < 3; ++c) {
            out[c] = manager.getRunCoefficient("BScalarCoefficients", member, "LO", static_cast<ContributionType>(c),
                                               WilsonBasis::STANDARD);
        }
        return out;
    }

    wilson_test::Build build;
};

// The A1 term does not depend on the matched values: the BSM part has it,
// the SM part has not, and TOTAL counts it once.
TEST_F(NmssmBuild, TheA1TermIsCountedOnceInTheBsmPart) {
    init_spectrum(nmssm_card());
    auto manager = build_bscalar();
    for (const char* member : {"CQ2_E", "CQ2_MU", "CQ2_TA"}) {
        const auto [sm, bsm, total] = run(*manager, member);
        EXPECT_EQ(sm, scalar_t(0.0)) << member;
        EXPECT_GT(std::abs(bsm), 0.0) << member;
        EXPECT_EQ(total, bsm) << member;
    }
    EXPECT_EQ(run(*manager, "CQ1_MU")[2], scalar_t(0.0));
}

// An MSSM spectrum builds and runs BScalar under SUSY: no NMAMIX is asked
// for, and no term is added.
TEST_F(NmssmBuild, AnMssmSpectrumBuildsTheGroup) {
    init_spectrum(sps1a_spectrum());
    auto manager = build_bscalar();
    for (const char* member : kScalar) {
        for (const scalar_t& value : run(*manager, member)) EXPECT_EQ(value, scalar_t(0.0)) << member;
    }
}

}  // namespace nmssm_running_test
