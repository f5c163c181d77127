/*
 * Checks how the Standard Model instance fills in blocks derived from its inputs: the two mixing
 * matrices, the matching and b scales, and the masses at the matching scale. Each test first puts
 * input blocks in the database, then asks for the SM instance, which sets up the derived blocks or
 * refuses with an error. Later setBlockValue calls change an input, and the next read must show
 * the derived value following it. Running masses come from fake couplings that encode their
 * arguments, so a comparison shows which quark, scale and mass schemes were requested.
 */
#include "Core/domain/SMModelStrategy.h"

#include "Core/ParametersTestDoubles.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <stdexcept>

namespace sm_model_strategy_test {

namespace {

using PT = ParameterType;

class SMModelStrategyTest : public ParametersFixture {
protected:
    std::complex<double> vckm(int i, int j) {
        return Parameters::GetInstance(PT::SM)->operator()(BlockName("VCKM"), LhaID{i, j});
    }
    // Reads entry 1 anew on each call, so a scale is seen as it stands after the latest input
    // change.
    double wilson(const char* block) {
        return Parameters::GetInstance(PT::WILSON)->operator()(BlockName(block), 1).real();
    }
};

// PDG 2024 Wolfenstein fit; the entries are from the mpmath rotation product
// of the mixing-matrix tests (50 digits).
TEST_F(SMModelStrategyTest, DerivesVckmFromWolfensteinInputWithZeroBasedIndices) {
    add_standard_model_input();
    const auto sm = Parameters::GetInstance(PT::SM);
    EXPECT_TRUE(sm->is_dependent_block(BlockName("VCKM")));
    // VCKMIN is the sole source, so the setBlockValue calls on it below are what must trigger the
    // recomputation.
    EXPECT_EQ(sm->get_source_blocks(BlockName("VCKM")), std::vector<std::string>{"VCKMIN"});
    EXPECT_NEAR(vckm(0, 0).real(), 0.97434967253469817515, 1e-15);
    EXPECT_NEAR(vckm(0, 2).real(), 0.0015335054237232732695, 1e-15);
    EXPECT_NEAR(vckm(0, 2).imag(), -0.003401274903779304545, 1e-15);
    EXPECT_NEAR(std::abs(vckm(1, 2)), 0.04181967600813705625, 1e-16);
    EXPECT_EQ(sm->get_parameter(BlockName("VCKM"), LhaID{2, 2})->get_id().parameter_type(), PT::SM);
    // A new input reaches the matrix: with rho-bar = eta-bar = 0 it is real.
    sm->setBlockValue(VCKMIN, 3, 0.0);
    sm->setBlockValue(VCKMIN, 4, 0.0);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_TRUE(std::isfinite(vckm(i, j).real()));
            EXPECT_EQ(vckm(i, j).imag(), 0.0);
        }
    }
    // This entry is proportional to rho-bar - i eta-bar, so it vanishes exactly and needs no
    // tolerance.
    EXPECT_EQ(vckm(0, 2), std::complex<double>(0.0, 0.0));
}

TEST_F(SMModelStrategyTest, InputMatricesAreKeptAsGiven) {
    add_standard_model_input();
    // The given blocks must be in the database before the instance is requested, since that is
    // when derivation is decided.
    database->add(input_block(BlockName("VCKM"), {{LhaID{1, 1}, 0.97}}));
    database->add(input_block(BlockName("UPMNS"), {{LhaID{1, 1}, 0.82}}));
    const auto sm = Parameters::GetInstance(PT::SM);
    EXPECT_FALSE(sm->is_dependent_block(BlockName("VCKM")));
    EXPECT_FALSE(sm->is_dependent_block(BlockName("UPMNS")));
    EXPECT_EQ(sm->operator()(BlockName("VCKM"), LhaID{1, 1}), scalar_t(0.97));
    // The given matrix uses index {1, 1}; a zero-based entry here would mean that derived values
    // had been mixed into it.
    EXPECT_FALSE(sm->exist(BlockName("VCKM"), LhaID{0, 0}));
}

TEST_F(SMModelStrategyTest, DerivesUpmnsWithFullMajoranaPhases) {
    add_standard_model_input();
    const auto sm = Parameters::GetInstance(PT::SM);
    for (int i = 1; i <= 6; ++i) {
        sm->setBlockValue(UPMNSIN, i, 0.0);
    }
    // With all angles and phases zero the rotations reduce to the identity, exactly.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(sm->operator()(BlockName("UPMNS"), LhaID{i, j}), scalar_t(i == j ? 1.0 : 0.0));
        }
    }
    // Entry 5 enters as the full phase: exp(i pi) = -1, whereas a half phase would give exp(i
    // pi/2) = i, with real part 0.
    sm->setBlockValue(UPMNSIN, 5, M_PI);
    EXPECT_NEAR(sm->operator()(BlockName("UPMNS"), LhaID{0, 0}).real(), -1.0, 1e-15);
    EXPECT_EQ(sm->operator()(BlockName("UPMNS"), LhaID{1, 1}), scalar_t(1.0));
}

// Only upward variations move a scale: m * 2^p for p > 0, m otherwise.
TEST_F(SMModelStrategyTest, ScalesFollowTheirUpwardVariations) {
    add_standard_model_input();
    const auto sm = Parameters::GetInstance(PT::SM);
    const auto wilson_instance = Parameters::GetInstance(PT::WILSON);
    sm->setBlockValue(MASS, 24, 80.4);
    struct Case {
        double p, ew_scale;
    };
    // The upward case runs first, so the next one also shows the scale coming back from 160.8 to
    // 80.4.
    for (const Case& c : {Case{1.0, 160.8}, Case{-1.0, 80.4}, Case{0.0, 80.4}}) {
        wilson_instance->setBlockValue(BlockName("SCALE_NUIS"), 1, c.p);
        EXPECT_NEAR(wilson("EW_SCALE"), c.ew_scale, 1e-12) << c.p;
    }
    // B_SCALE from the stand-in b pole mass 1.1 x 4.18 of the test couplings.
    wilson_instance->setBlockValue(BlockName("SCALE_NUIS"), 2, 1.0);
    EXPECT_NEAR(wilson("B_SCALE"), 2 * 1.1 * 4.18, 1e-12);
    wilson_instance->setBlockValue(BlockName("SCALE_NUIS"), 2, -0.5);
    // A factor of 2^-0.5 would give about 3.25; the expected 4.598 shows that the downward
    // variation is ignored.
    EXPECT_NEAR(wilson("B_SCALE"), 1.1 * 4.18, 1e-12);
}

// Entry by entry: strange in MSbar/pole (the bottom's pair), charm in
// pole/pole, bottom in MSbar/pole and pole/pole, top in MSbar/pole, all at
// the matching scale.
TEST_F(SMModelStrategyTest, MassesAtTheMatchingScaleFollowIt) {
    add_standard_model_input();
    const auto sm = Parameters::GetInstance(PT::SM);
    const BlockName block("MASS_EW_SCALE");
    // The second W mass shows that the block is recomputed through the matching scale, not just
    // filled once.
    for (double m_W : {80.3692, 90.0}) {
        sm->setBlockValue(MASS, 24, m_W);
        EXPECT_EQ(sm->operator()(block, 3).real(), FakeCouplings::code(3, m_W, MassType::MSBAR, MassType::POLE));
        EXPECT_EQ(sm->operator()(block, 4).real(), FakeCouplings::code(4, m_W, MassType::POLE, MassType::POLE));
        EXPECT_EQ(sm->operator()(block, LhaID{5, 1}).real(),
                  FakeCouplings::code(5, m_W, MassType::MSBAR, MassType::POLE));
        EXPECT_EQ(sm->operator()(block, LhaID{5, 2}).real(),
                  FakeCouplings::code(5, m_W, MassType::POLE, MassType::POLE));
        EXPECT_EQ(sm->operator()(block, 6).real(), FakeCouplings::code(6, m_W, MassType::MSBAR, MassType::POLE));
    }
    // Moving the W mass recomputes the masses without initialising either helper again.
    EXPECT_EQ(couplings->qcd_inits, 1);
    EXPECT_EQ(couplings->ew_inits, 1);
}

TEST_F(SMModelStrategyTest, GivenScalesAreUsedAsTheyAre) {
    add_standard_model_input();
    database->add(input_block(BlockName("EW_SCALE"), {{1, 120.0}}));
    database->add(input_block(BlockName("B_SCALE"), {{1, 5.0}}));
    const auto sm = Parameters::GetInstance(PT::SM);
    const auto w = Parameters::GetInstance(PT::WILSON);
    EXPECT_FALSE(w->is_dependent_block(BlockName("EW_SCALE")));
    EXPECT_FALSE(w->is_dependent_block(BlockName("B_SCALE")));
    // The masses are taken at the given 120, not at the W mass.
    EXPECT_EQ(sm->operator()(BlockName("MASS_EW_SCALE"), 6).real(),
              FakeCouplings::code(6, 120.0, MassType::MSBAR, MassType::POLE));
}

TEST_F(SMModelStrategyTest, MissingScalesAreReportedInOrder) {
    add_standard_model_input(false);
    expect_error<std::runtime_error>(
        [] { Parameters::GetInstance(PT::SM); },
        "WILSON::EW_SCALE[1] is absent and WILSON::SCALE_NUIS[1] is absent. Provide either EW_SCALE directly "
        "or SCALE_NUIS[1] to derive it.");
    // The matching scale is checked before the QCD helper is initialised.
    EXPECT_EQ(couplings->qcd_inits, 0);
    // Clears the factory so that the second attempt builds from scratch after the refused one.
    ParametersFactory::clear();
    database->add(input_block(BlockName("EW_SCALE"), {{1, 91.1880}}));
    expect_error<std::runtime_error>(
        [] { Parameters::GetInstance(PT::SM); },
        "WILSON::B_SCALE[1] is absent and WILSON::SCALE_NUIS[2] is absent. Provide either B_SCALE directly "
        "or SCALE_NUIS[2] to derive it.");
    // The b scale is checked between the two initialisations: QCD has run by then, as the b pole
    // mass needs it, and the electroweak one has not.
    EXPECT_EQ(couplings->qcd_inits, 1);
    EXPECT_EQ(couplings->ew_inits, 0);
}

TEST_F(SMModelStrategyTest, WithoutRunningCouplingsTheInstanceIsRefused) {
    add_standard_model_input();
    ParameterServices::install_running_couplings(nullptr);
    expect_error<std::logic_error>([] { Parameters::GetInstance(PT::SM); }, "No running couplings are installed.");
    // The refused instance was not left registered, so there is nothing to remove.
    EXPECT_THROW(ParametersFactory::removeParameters(PT::SM), std::out_of_range);
}

}  // namespace

}  // namespace sm_model_strategy_test
