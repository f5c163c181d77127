/*
 * Checks how the 32 meson-mixing coefficients are carried from the matching scale to the hadronic
 * scale by 8 by 8 running matrices, eight coefficients for each meson pair. One test covers the
 * change between the two operator bases by itself. The MesonMixingRunning tests feed
 * base_1_LO_calculation hand-made blocks with multiples of the unit matrix, so each output is the
 * input times a known factor. The MesonMixingPhysics tests let the library compose the same blocks
 * from the database and compare the outcome with the equal-scale limit and a published formula.
 */
#include "PhysicalModel/domain/WGroup/MesonMixingWilsonGroup.h"

#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/MassType.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/ComposerDoubles.h"
#include "PhysicalModel/GroupRunningSupport.h"
#include "PhysicalModel/ShippedDatabase.h"
#include "PhysicalModel/domain/Helper/MesonMixingRunningParameters.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace meson_mixing_running_test {

using namespace group_running_test;
using P = MesonMixingRunningParameters;
using physical_model_test::ShippedDatabaseTest;

// The 32 members, pair by pair: operators 1 ... 5, then partners 1 ... 3.
std::vector<std::string> members() {
    // Four pairs of eight names: positions 0 to 4 are C_BD_1 to C_BD_5, 5 to 7 are CT_BD_1 to
    // CT_BD_3, and position 31 is CT_CU_3. numbered() derives its values from this order.
    std::vector<std::string> out;
    for (const char* pair : {"BD", "BS", "SD", "CU"}) {
        for (int i = 1; i <= 5; ++i) out.push_back("C_" + std::string(pair) + "_" + std::to_string(i));
        for (int i = 1; i <= 3; ++i) out.push_back("CT_" + std::string(pair) + "_" + std::to_string(i));
    }
    return out;
}

// Gives each member its own complex value, so a swapped or dropped coefficient cannot go
// unnoticed. The real part rises while the imaginary part falls: C_BD_1 is 0.1 + 0.32i and CT_CU_3
// is 3.2 + 0.01i.
Values numbered() {
    Values out;
    const std::vector<std::string> names = members();
    for (std::size_t i = 0; i < names.size(); ++i) {
        out[SymbolId<WCoefTag>(names[i])] = scalar_t(0.1 * (i + 1.0), 0.01 * (32.0 - i));
    }
    return out;
}

// Multiplies a matrix stored row by row, element (i, j) at 8 * i + j, by a vector. Taking the
// array by reference keeps its length in the type, so a table of another size does not compile.
std::array<double, 8> times(const double (&m)[64], const std::array<double, 8>& x) {
    std::array<double, 8> y{};
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) y[i] += m[8 * i + j] * x[j];
    return y;
}

// The fixed vector pins the actual convention, since a consistent but different pair of matrices
// would also be inverse to each other. The loop then sends each unit vector there and back, which
// checks the product column by column; for square matrices one order of the product is sufficient.
TEST(MesonMixingBasis, TheTwoChangesOfBasisAreInverse) {
    const std::array<double, 8> x{0.0, 1.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    EXPECT_EQ(times(P::SUSY_to_BMU, x), (std::array<double, 8>{0.0, 0.0, 0.0, 0.0, 0.25, 0.0, 0.0, 0.0}));
    for (int column = 0; column < 8; ++column) {
        std::array<double, 8> unit{};
        unit[column] = 1.0;
        const std::array<double, 8> back = times(P::BMU_to_SUSY, times(P::SUSY_to_BMU, unit));
        for (int row = 0; row < 8; ++row) EXPECT_DOUBLE_EQ(back[row], unit[row]) << row << " " << column;
    }
}

// The hadronic scale's flavour number comes from the database's couplings.
class MesonMixingRunning : public ShippedDatabaseTest {
protected:
    void SetUp() override {
        ShippedDatabaseTest::SetUp();
        init_sm();
    }

    // A view at the hadronic scale mu_b with alpha_s(mu_b) = 0.2, the given
    // number of flavours active there and the two running matrices scaled
    // units (LO part only).
    static Blocks view_at(double mu_b, double five = 1.0, double four = 1.0, int flavours = 5) {
        // The number of flavours is not worked out from mu_b: the caller passes both and has to
        // keep them consistent.
        Blocks b;
        b.set("B_SCALE", LhaID{1}, scalar_t(mu_b));
        with_running_inputs(b, flavours);
        // Keys are order, row and column, with 0 for the leading part. Only the diagonal is
        // filled, because entries the block lacks count as 0. A multiple of the unit matrix
        // commutes with any change of basis, so the output is simply the input times that
        // multiple.
        for (int i = 0; i < 8; ++i) {
            b.set("UM_MATRIX_5", LhaID{0, i, i}, scalar_t(five));
            b.set("UM_MATRIX_4", LhaID{0, i, i}, scalar_t(four));
        }
        return b;
    }
    // The running reads two numbers from this block: alpha_s at the hadronic scale under {0, 3}
    // and the count of active flavours under {0, 4}. The reference is returned so that calls can
    // be chained on a block set being filled.
    static Blocks& with_running_inputs(Blocks& b, int flavours = 5) {
        b.set("ETA_POWS_MIXING", LhaID{0, 3}, scalar_t(0.2));
        b.set("ETA_POWS_MIXING", LhaID{0, 4}, scalar_t(flavours));
        return b;
    }
    // The NLO input is present but empty. Corrections in alpha_s still appear in the result when
    // the matrix has a next-to-leading part, because they multiply the LO input.
    static Values run(const Blocks& blocks, const Values& lo = numbered()) {
        return MesonMixingCoefficientGroup::base_1_LO_calculation({{QCDOrder::LO, lo}, {QCDOrder::NLO, {}}},
                                                                  blocks.view());
    }
};

TEST_F(MesonMixingRunning, AUnitMatrixGivesTheInputBack) {
    const Values input = numbered();
    const Values result = run(view_at(10.0));
    EXPECT_EQ(result.size(), 32u);
    for (const std::string& name : members()) expect_near(at(result, name), at(input, name), 1e-15, name);
}

// Four active flavours at the hadronic scale take UM_MATRIX_4, five or six
// UM_MATRIX_5; below the charm threshold no running is tabulated.
TEST_F(MesonMixingRunning, TheFlavourNumberAtTheHadronicScaleChoosesTheMatrix) {
    struct Row {
        double mu_b;
        int flavours;
        double factor;  // UM_MATRIX_5 = 2, UM_MATRIX_4 = 3 times the unit
    };
    // The two matrices carry different factors, so the result tells which one was used. CT_CU_3,
    // the last of the 32 members, goes from 3.2 + 0.01i to 9.6 + 0.03i with UM_MATRIX_4 and to 6.4
    // + 0.02i with UM_MATRIX_5.
    for (const Row& row : {Row{2.0, 4, 3.0}, Row{10.0, 5, 2.0}, Row{250.0, 6, 2.0}}) {
        const Values result = run(view_at(row.mu_b, 2.0, 3.0, row.flavours));
        expect_near(at(result, "CT_CU_3"), row.factor * at(numbered(), "CT_CU_3"), 1e-14, std::to_string(row.mu_b));
    }
    // Three flavours must give an error and not quietly fall back on the four-flavour matrix.
    expect_error_prefix<std::invalid_argument>(
        [&] { run(view_at(1.0, 2.0, 3.0, 3)); },
        "The Delta F = 2 coefficients run with five or four active flavours: B_SCALE 1.000000 GeV has 3");
}

// U = U(0) + alpha_s(mu_b)/4pi U(1), entries the block lacks count as 0.
TEST_F(MesonMixingRunning, TheNextToLeadingPartCarriesAlphaSOverFourPi) {
    Blocks blocks = view_at(10.0);
    for (int i = 0; i < 8; ++i) blocks.set("UM_MATRIX_5", LhaID{1, i, i}, scalar_t(1.0));
    // With alpha_s = 0.2 this is about 0.0159, so each member grows by roughly 1.6 percent when
    // both parts of the matrix are the unit matrix.
    const double a = 0.2 / (4.0 * std::numbers::pi);
    const Values result = run(blocks);
    for (const std::string& name : members()) {
        expect_near(at(result, name), (1.0 + a) * at(numbered(), name), 1e-14, name);
    }

    Blocks empty;
    with_running_inputs(empty.set("B_SCALE", LhaID{1}, scalar_t(10.0)));
    // Key {7} is no matrix element; it is set only to make the block exist. A block without any
    // usable entry gives zero for each output, whereas a block that is absent altogether throws,
    // as the next test shows.
    empty.set("UM_MATRIX_5", LhaID{7}, scalar_t(1.0));
    for (const auto& [id, value] : run(empty)) EXPECT_EQ(value, scalar_t(0.0)) << id.name;
}

TEST_F(MesonMixingRunning, MissingMembersAndBlocksFail) {
    // A missing input coefficient is an error, not a zero, even though just one of the 32 is gone.
    // The same holds for a missing LO input and a missing matrix block.
    Values lacking = numbered();
    lacking.erase(SymbolId<WCoefTag>("CT_SD_2"));
    expect_error<std::out_of_range>([&] { run(view_at(10.0), lacking); }, "unordered_map::at");
    expect_error<std::out_of_range>(
        [&] { MesonMixingCoefficientGroup::base_1_LO_calculation({{QCDOrder::NLO, numbered()}}, view_at(10.0).view()); },
        "unordered_map::at");

    Blocks without_matrix;
    with_running_inputs(without_matrix.set("B_SCALE", LhaID{1}, scalar_t(10.0)));
    expect_error<std::out_of_range>([&] { run(without_matrix); }, "unordered_map::at");
    // A missing scale block is reported differently from a missing matrix: the exception is
    // std::invalid_argument and its message names the block.
    Blocks without_scale = view_at(10.0);
    without_scale.map.erase("B_SCALE");
    expect_error_prefix<std::invalid_argument>([&] { run(without_scale); }, "Missing source Block 'B_SCALE'");
}

// ------------------------------------------ with the library's running matrices

class MesonMixingPhysics : public MesonMixingRunning {
protected:
    // Fills view_blocks with the blocks held by the database, so run() reads what the library
    // composed. The entries stay connected to the database: a later change of B_SCALE is seen by
    // the next run() without composing again.
    void compose() {
        composer = std::make_shared<physical_model_test::RecordingComposer>();
        WilsonParameterHelper(composer).init(2, GroupMapper::to_id(WGroup::MESON_MIXING));
        WilsonParameterHelper::compose_meson_mixing_running_blocks(composer);
        const auto& accessor = parameters(ParameterType::WILSON)->get_accessor();
        for (const char* name : {"WPARAM_RUN_SM", "UM_MATRIX_5", "UM_MATRIX_4", "B_SCALE", "ETA_POWS_MIXING"}) {
            view_blocks.map[name] = accessor->at(BlockName(name));
        }
    }
    // The composed blocks are removed before the base class takes down the database they live in.
    // The pointer is null when a test ended before compose(), so it is tested first.
    void TearDown() override {
        if (composer) composer->remove_all_composed_blocks();
        MesonMixingRunning::TearDown();
    }

    std::shared_ptr<physical_model_test::RecordingComposer> composer;
    Blocks view_blocks;
};

// At equal scales both coupling ratios are 1: U(0) is the unit matrix on
// the block pattern, and U(1) vanishes to the rounding of its four-digit
// numbers.
TEST_F(MesonMixingPhysics, EqualScalesGiveTheUnitMatrix) {
    for (const char* block : {"EW_SCALE", "B_SCALE", "D_SCALE", "K_SCALE"}) {
        set(ParameterType::WILSON, block, LhaID{1}, 10.0);
    }
    compose();
    // The matrix splits into independent blocks: indices 0 and 5 stand alone, while 1 and 2, 3 and
    // 4, and 6 and 7 mix in pairs. That makes 2 + 3 * 4 = 14 elements to compare.
    const std::vector<std::array<int, 2>> pattern{{0, 0}, {5, 5}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 3},
                                                  {3, 4}, {4, 3}, {4, 4}, {6, 6}, {6, 7}, {7, 6}, {7, 7}};
    for (const char* block : {"UM_MATRIX_5", "UM_MATRIX_4"}) {
        for (const auto& [i, j] : pattern) {
            EXPECT_NEAR(wilson(block, LhaID{0, i, j}), i == j ? 1.0 : 0.0, 1e-4) << block << " " << i << j;
            EXPECT_LE(std::abs(wilson(block, LhaID{1, i, j})), 1e-4 + 1e-12) << block << " " << i << j;
        }
    }
    // Inputs up to 3.2 in size: every output within 1e-4 of them.
    const Values input = numbered();
    const Values result = run(view_blocks, input);
    for (const std::string& name : members()) {
        EXPECT_LT(std::abs(at(result, name) - at(input, name)), 1e-4) << name;
    }
}

// The vector operator runs alone at NLO (five flavours, A.J. Buras,
// M. Jamin, P.H. Weisz, Nucl. Phys. B 347 (1990) 491):
// C1(mu_b) = eta^(6/23) [1 + 1.627 (alpha_s(mu_b) - alpha_s(mu_W))/4pi] C1(mu_W).
TEST_F(MesonMixingPhysics, TheVectorCoefficientRunsWithThePublishedNextToLeadingFactor) {
    compose();
    for (double mu_b : {4.8, 10.0}) {
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, mu_b);
        // The exponent and the coefficient used below hold for five flavours only, so a scale
        // outside that range must stop the test instead of comparing with the wrong formula.
        ASSERT_EQ(QCDHelper::get_nf(mu_b, MassType::POLE, MassType::POLE), 5) << mu_b;
        const double alpha_b = QCDHelper::alpha_s(mu_b, MassType::POLE, MassType::POLE);
        // This is alpha_s at the matching scale divided by alpha_s at mu_b. It is below 1, because
        // the coupling falls as the scale rises.
        const double eta = QCDHelper::alpha_s(wilson("EW_SCALE", 1), MassType::POLE, MassType::POLE) / alpha_b;
        const double alpha_w = eta * alpha_b;
        Values input;
        // All members have to be present, so the others are set to zero instead of being left out.
        // Whatever is nonzero in the output then comes from C_BD_1 alone.
        for (const std::string& name : members()) input[SymbolId<WCoefTag>(name)] = scalar_t(0.0);
        input[SymbolId<WCoefTag>("C_BD_1")] = scalar_t(1.0);
        const Values result = run(view_blocks, input);
        // The exponent is gamma0 / (2 beta0) with gamma0 = 4 and beta0 = 11 - 2 * 5 / 3 = 23/3,
        // which gives 6/23. The bracket is the next-to-leading correction and tends to 1 when the
        // two couplings agree.
        const double expected =
            std::pow(eta, 6.0 / 23.0) * (1.0 + 1.627 * (alpha_b - alpha_w) / (4.0 * std::numbers::pi));
        EXPECT_NEAR(at(result, "C_BD_1").real(), expected, 1e-3) << mu_b;
        // Exact zeros are expected: neither the partner operator nor another meson pair may
        // receive anything from C_BD_1.
        EXPECT_EQ(at(result, "CT_BD_1"), scalar_t(0.0));
        EXPECT_EQ(at(result, "C_BS_1"), scalar_t(0.0));
    }
}

}  // namespace meson_mixing_running_test
