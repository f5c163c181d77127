/*
 * Runs matching and running with formulas that read real database entries, for the Standard Model,
 * a two-Higgs-doublet and a supersymmetric spectrum. SetUp registers the formulas; each test then
 * loads its card, connects the build, lets the manager compose group ModelGroup at NLO and passes
 * the expected numbers to expect_triplets. That helper compares the SM, BSM and TOTAL values at
 * both orders, as matched and as run. Expected values are computed from the parameters read back
 * from the database, so they follow the shipped card.
 */
#include "PhysicalModel/domain/CoefficientManager.h"

#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/WilsonTestSupport.h"
#include "PhysicalModel/domain/WilsonBlockNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace model_database_test {

using namespace wilson_test;
using physical_model_test::ShippedDatabaseTest;
using physical_model_test::kShippedSmCard;

// These identifiers serve twice in each formula, as the declared sources and as the values read,
// so the two cannot drift apart. The parameter type matters: MASS exists for both SM and BSM, and
// the W mass comes from the first while the charged Higgs and stop masses come from the second.
const ParamId kAlphaS(ParameterType::SM, BlockName("SMINPUTS"), LhaID{3});
const ParamId kMw(ParameterType::SM, BlockName("MASS"), LhaID{24});
const ParamId kMt(ParameterType::SM, BlockName("SMINPUTS"), LhaID{6});  // pole mass
const ParamId kTanBeta(ParameterType::BSM, BlockName("MINPAR"), LhaID{3});
const ParamId kMhPlus(ParameterType::BSM, BlockName("MASS"), LhaID{37});
const ParamId kStop(ParameterType::BSM, BlockName("MASS"), LhaID{1000006});
const ParamId kStopMix(ParameterType::BSM, BlockName("USQMIX"), LhaID{3, 3});

// Takes the real part, since the formulas combine real inputs although the database stores complex
// numbers.
double re(const ParamSrc& src, const ParamId& id) { return src.get_val(id).real(); }

// The group's formulas on real entries of the spectrum: the SM part grows
// with alpha_s, the two-Higgs-doublet part with tan(beta)^2 (M_W/M_H+)^2,
// the SUSY part with the stop mixing element times (m_t/m_stop1)^2.
class ModelDatabase : public ShippedDatabaseTest {
protected:
    // Only factories are registered here, before any card is loaded. That works because a formula
    // reads its parameters when it is evaluated, long after the test has initialised the database.
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        build.registry->register_factory(WCoef::C7, Model::SM, 0, [](const BuildContext& ctx, WCoef) {
            // Each order pairs the list of parameters it depends on with the function reading
            // them. The two orders differ in size and sign, about 1.18 and -0.118 for alpha_s =
            // 0.118, so an exchange of orders would be noticed.
            std::map<QCDOrder, OrderFormula> f{
                {QCDOrder::LO, {{kAlphaS}, [](const ParamSrc& s) { return scalar_t(10.0 * re(s, kAlphaS)); }}},
                {QCDOrder::NLO, {{kAlphaS}, [](const ParamSrc& s) { return scalar_t(-re(s, kAlphaS)); }}}};
            return std::make_shared<FormulaCoefficient>("C7", ctx.group.name, f);
        });
        // There is an LO formula only, here and in the SUSY factory below, which is why
        // expect_triplets wants a BSM part of exactly 0 at NLO.
        build.registry->register_factory(WCoef::C7, Model::THDM, 0, [](const BuildContext& ctx, WCoef) {
            std::map<QCDOrder, OrderFormula> f{{QCDOrder::LO, {{kTanBeta, kMw, kMhPlus}, [](const ParamSrc& s) {
                                                      const double r = re(s, kMw) / re(s, kMhPlus);
                                                      return scalar_t(std::pow(re(s, kTanBeta), 2) * r * r);
                                                  }}}};
            return std::make_shared<FormulaCoefficient>("C7_THDM", ctx.group.name, f);
        });
        build.registry->register_factory(WCoef::C7, Model::SUSY, 0, [](const BuildContext& ctx, WCoef) {
            std::map<QCDOrder, OrderFormula> f{{QCDOrder::LO, {{kStopMix, kMt, kStop}, [](const ParamSrc& s) {
                                                      const double r = re(s, kMt) / re(s, kStop);
                                                      return scalar_t(re(s, kStopMix) * r * r);
                                                  }}}};
            return std::make_shared<FormulaCoefficient>("C7_SUSY", ctx.group.name, f);
        });
        id = define_group("ModelGroup", {WCoef::C7}, {QCDOrder::LO, QCDOrder::NLO});
    }

    // The shipped Standard-Model card with the model's blocks after it.
    void init_model(Model model, const std::string& blocks, const std::vector<LhaPrototypeSpec>& declared = {}) {
        // The model's blocks are appended to the text of the Standard-Model card, so the database
        // reads one complete card. The build is connected once that card is loaded, and the model
        // is set before the test builds its manager.
        std::ifstream shipped(kShippedSmCard);
        std::stringstream text;
        text << shipped.rdbuf() << blocks;
        init_card(card("model.slha", text.str()), model, true, declared);
        build.connect();
        build.model->value = model;
    }

    // Makes twelve comparisons: two orders, two scales and three contributions. The run values are
    // held to the same numbers as the matched ones, so this group's running must pass the
    // coefficients through unchanged. TOTAL must equal SM plus BSM in each case.
    void expect_triplets(CoefficientManager& manager, double sm_lo, double sm_nlo, double bsm_lo) {
        struct Row {
            const char* order;
            double sm, bsm;
        };
        for (const Row& row : {Row{"LO", sm_lo, bsm_lo}, Row{"NLO", sm_nlo, 0.0}}) {
            for (bool hadronic : {false, true}) {
                auto read = [&](ContributionType c) {
                    return (hadronic ? manager.getRunCoefficient(id.name, "C7", row.order, c, WilsonBasis::STANDARD)
                                     : manager.getMatchingCoefficient(id.name, "C7", row.order, c))
                        .real();
                };
                SCOPED_TRACE(std::string(row.order) + (hadronic ? " run" : " matched"));
                EXPECT_NEAR(read(ContributionType::SM), row.sm, 1e-14);
                EXPECT_NEAR(read(ContributionType::BSM), row.bsm, 1e-14);
                EXPECT_NEAR(read(ContributionType::TOTAL), row.sm + row.bsm, 1e-14);
            }
        }
    }

    Build build;
    SymbolId<WGroupTag> id;
};

TEST_F(ModelDatabase, StandardModelDefaults) {
    init_sm();
    build.connect();
    auto manager = build.manage({id}, "NLO");
    // Read from the database and not written as a constant, so a small update of the shipped card
    // leaves the main checks valid; only the comparison with 0.1180 fixes its range.
    const double alpha_s = value(ParameterType::SM, "SMINPUTS", LhaID{3});
    EXPECT_NEAR(alpha_s, 0.1180, 0.002) << "PDG value of alpha_s(M_Z) in the shipped card";
    expect_triplets(*manager, 10.0 * alpha_s, -alpha_s, 0.0);
    EXPECT_EQ(manager->getGroups().size(), 1u) << "no twin for the Standard Model";
}

TEST_F(ModelDatabase, TwoHiggsDoubletSpectrum) {
    init_model(Model::THDM,
               "BLOCK MINPAR\n     3   2.00000000E+00   # tan(beta)\n"
               "BLOCK MASS\n    25   1.25000000E+02\n    35   6.00000000E+02\n    36   6.00000000E+02\n"
               "    37   5.00000000E+02   # H+\n"
               "BLOCK ALPHA\n   -4.63647609E-01\n");
    auto manager = build.manage({id}, "NLO");
    const double mw = value(ParameterType::SM, "MASS", LhaID{24});
    const double alpha_s = value(ParameterType::SM, "SMINPUTS", LhaID{3});
    // tan(beta) = 2 gives the factor 4 and the charged Higgs mass is 500, so the BSM part is about
    // 0.103 for a W mass near 80.4. The other Higgs masses and the ALPHA block do not enter this
    // formula.
    expect_triplets(*manager, 10.0 * alpha_s, -alpha_s, 4.0 * (mw / 500.0) * (mw / 500.0));
    // A model beyond the Standard Model brings a second group that holds the pure SM matching,
    // from which the SM values above are told apart from the BSM ones.
    EXPECT_EQ(manager->getGroups().count(WilsonBlockNames::sm_matching(id)), 1u);
}

TEST_F(ModelDatabase, SusySpectrumWithSquarkMixing) {
    // USQMIX is not an SLHA block: a script declares it before initialising.
    init_model(Model::SUSY,
               "BLOCK MASS\n   1000006   8.00000000E+02   # ~t_1\n"
               "BLOCK USQMIX\n  3  3   6.00000000E-01\n  6  6   8.00000000E-01\n  3  6   8.00000000E-01\n",
               {{BlockName("USQMIX"), 3, 2, -1, -1, -1, false}});
    auto manager = build.manage({id}, "NLO");
    // The formula uses the pole mass from SMINPUTS, so the expectation has to read the same entry.
    // With a top mass near 173 the BSM part is about 0.6 * (173 / 800)^2 = 0.028.
    const double mt = value(ParameterType::SM, "SMINPUTS", LhaID{6});
    const double alpha_s = value(ParameterType::SM, "SMINPUTS", LhaID{3});
    expect_triplets(*manager, 10.0 * alpha_s, -alpha_s, 0.6 * (mt / 800.0) * (mt / 800.0));

    // A change of the spectrum reaches matched and run values at their next read.
    set(ParameterType::BSM, "USQMIX", LhaID{3, 3}, 0.3);
    // The mixing element went from 0.6 to 0.3, so the BSM part halves while the SM part stays. No
    // matching call is made in between: the dependent values have to be recomputed from the
    // changed entry.
    expect_triplets(*manager, 10.0 * alpha_s, -alpha_s, 0.3 * (mt / 800.0) * (mt / 800.0));
}

}  // namespace model_database_test
