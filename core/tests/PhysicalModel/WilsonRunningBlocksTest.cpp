#include "PhysicalModel/domain/Helper/BWilsonRunningParameters.h"
#include "PhysicalModel/domain/Helper/MesonMixingRunningParameters.h"
#include "PhysicalModel/domain/Helper/WilsonParametersHelper.h"

#include "Common/Logger.h"
#include "Common/Mapper/GroupMapper.h"
#include "Core/infrastructure/QCDHelper.h"
#include "PhysicalModel/ComposerDoubles.h"
#include "PhysicalModel/ShippedDatabase.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace wilson_running_blocks_test {

using namespace physical_model_test;
using Table = BWilsonRunningParameters::Table;
using P = BWilsonRunningParameters;

struct NamedTable {
    const char* name;
    const Table* table;
};

const std::vector<NamedTable>& all_tables() {
    static const std::vector<NamedTable> tables{{"m00", &P::m00}, {"m10", &P::m10}, {"m11", &P::m11},
                                                {"m20", &P::m20}, {"m21", &P::m21}, {"m22", &P::m22},
                                                {"l00", &P::l00}, {"l10", &P::l10}, {"l11", &P::l11}};
    return tables;
}

// Reference rows of the tables, to the digits they are given with
// (k = 0 ... 9).
struct QuotedRow {
    const Table* table;
    const char* name;
    int i;
    int j;
    const char* values;
};

const QuotedRow kQuotedRows[] = {
    {&P::m00, "m00", 0, 0, "0 0 0.333333 0.666667 0 0 0 0 0 0"},
    {&P::m00, "m00", 0, 1, "0 0 1.0 -1.0 0 0 0 0 0 0"},
    {&P::m00, "m00", 1, 0, "0 0 0.222222 -0.222222 0 0 0 0 0 0"},
    {&P::m00, "m00", 1, 1, "0 0 0.666667 0.333333 0 0 0 0 0 0"},
    {&P::m00, "m00", 6, 0, "0.578391 -0.392139 -0.142857 0.047619 -0.127461 0.0317363 0.00781139 -0.00310131 0 0"},
    {&P::m00, "m00", 6, 6, "0 1.0 0 0 0 0 0 0 0 0"},
    {&P::m00, "m00", 6, 7, "2.66667 -2.66667 0 0 0 0 0 0 0 0"},
    {&P::m00, "m00", 7, 7, "1.0 0 0 0 0 0 0 0 0 0"},
    {&P::m00, "m00", 8, 8, "0 0 0 0 0 0 0 0 1.0 0"},
    {&P::m00, "m00", 9, 9, "0 0 0 0 0 0 0 0 0 1.0"},
    {&P::m10, "m10", 0, 0, "0 0 -1.98687 0.730099 0 0 0 0 0 0"},
    {&P::m11, "m11", 0, 0, "0 0 1.98687 -0.730099 0 0 0 0 0 0"},
    {&P::m10, "m10", 6, 6, "0 7.81516 0 0 0 0 0 0 0 0"},
    {&P::m11, "m11", 6, 6, "0 -7.81516 0 0 0 0 0 0 0 0"},
    {&P::m20, "m20", 0, 0, "0 0 -6.98112 15.6429 0 0 0 0 0 0"},
    {&P::m21, "m21", 0, 0, "0 0 -11.843 -0.799566 0 0 0 0 0 0"},
    {&P::m22, "m22", 0, 0, "0 0 18.8241 -14.8433 0 0 0 0 0 0"},
    {&P::l00, "l00", 0, 0, "0 0 0.5 0.5 0 0 0 0 0 0"},
    {&P::l00, "l00", 0, 1, "0 0 0.5 -0.5 0 0 0 0 0 0"},
    {&P::l00, "l00", 6, 0, "1.92331 -1.14694 -0.428571 0.0714286 -0.471374 0.0508102 0.00943952 -0.00810992 0 0"},
    {&P::l10, "l10", 0, 0, "0 0 -0.813642 0.714241 0 0 0 0 0 0"},
    {&P::l11, "l11", 0, 0, "0 0 0.813642 -0.714241 0 0 0 0 0 0"},
};

// Half a unit of the last quoted digit; a quoted zero is an exact zero.
double tolerance_of(const std::string& quoted) {
    const std::size_t dot = quoted.find('.');
    if (std::strtod(quoted.c_str(), nullptr) == 0.0) return 1e-12;
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(quoted.size() - dot - 1);
    return 0.5 * std::pow(10.0, -decimals);
}

TEST(BRunningTables, QuotedRowsAgreeToTheirLastDigit) {
    for (const QuotedRow& row : kQuotedRows) {
        std::istringstream values(row.values);
        std::string quoted;
        for (int k = 0; k < 10; ++k) {
            values >> quoted;
            EXPECT_NEAR((*row.table)[row.i][row.j][k], std::strtod(quoted.c_str(), nullptr), tolerance_of(quoted))
                << row.name << "[" << row.i << "][" << row.j << "][" << k << "]";
        }
    }
}

// Rows 0 and 1 mix only with each other; the penguins 2 ... 5 with the
// four-quark operators; C7eff and C8eff receive everything below them;
// C9 and C10 run alone beyond LO.
bool in_pattern(const std::string& name, int i, int j) {
    const bool leading = name == "m00" || name == "l00";
    if (i <= 1) return j <= 1;
    if (i <= 5) return j <= 5;
    if (i == 6) return j <= 7;
    if (i == 7) return j <= 5 || j == 7;
    if (i == 8) return j <= 5 || (leading && j == 8);
    return leading && j == 9;
}

TEST(BRunningTables, NonZeroRowsFollowTheMixingPattern) {
    for (const NamedTable& t : all_tables()) {
        for (int i = 0; i < 10; ++i) {
            for (int j = 0; j < 10; ++j) {
                bool any = false;
                for (int k = 0; k < 10; ++k) any = any || (*t.table)[i][j][k] != 0.0;
                EXPECT_EQ(any, in_pattern(t.name, i, j)) << t.name << "[" << i << "][" << j << "]";
            }
        }
    }
}

class RunningBlocksTest : public ShippedDatabaseTest {
protected:
    void compose_b_and_mixing() {
        composer = std::make_shared<RecordingComposer>();
        helper = std::make_unique<WilsonParameterHelper>(composer);
        helper->init(2, GroupMapper::to_id(WGroup::B));
        WilsonParameterHelper::compose_meson_mixing_running_blocks(composer);
    }
    void TearDown() override {
        if (composer) composer->remove_all_composed_blocks();
        ShippedDatabaseTest::TearDown();
    }
    // The four scales set to one value.
    void init_equal_scales(double mu) {
        init_sm();
        for (const char* block : {"EW_SCALE", "B_SCALE", "D_SCALE", "K_SCALE"}) {
            set(ParameterType::WILSON, block, LhaID{1}, mu);
        }
    }

    std::shared_ptr<RecordingComposer> composer;
    std::unique_ptr<WilsonParameterHelper> helper;
};

TEST_F(RunningBlocksTest, RunningInputsAreRatiosOfTheCouplingAtTheScales) {
    init_sm();
    compose_b_and_mixing();
    const double mu_w = wilson("EW_SCALE", 1);
    const double mu_b = wilson("B_SCALE", 1);
    EXPECT_DOUBLE_EQ(mu_w, 80.3692);
    const double alpha_w = QCDHelper::alpha_s(mu_w, MassType::POLE, MassType::POLE);
    const double alpha_b = QCDHelper::alpha_s(mu_b, MassType::POLE, MassType::POLE);
    const double alpha_d = QCDHelper::alpha_s(1.273, MassType::POLE, MassType::POLE);
    const double alpha_k = QCDHelper::alpha_s(2.0, MassType::POLE, MassType::POLE);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_RUN_SM", 1), alpha_b);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_RUN_SM", 2), alpha_w / alpha_b);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_RUN_SM", 3), alpha_b / alpha_d);
    EXPECT_DOUBLE_EQ(wilson("WPARAM_RUN_SM", 4), alpha_d / alpha_k);
    // alpha_s(m_b) about 0.22, so eta about 0.55.
    EXPECT_NEAR(wilson("WPARAM_RUN_SM", 2), 0.55, 0.03);
    for (int k = 0; k < 10; ++k) {
        const double eta = wilson("WPARAM_RUN_SM", 2);
        EXPECT_DOUBLE_EQ(wilson("ETA_POWS", LhaID{1, k}), std::pow(eta, P::ai[k])) << k;
        EXPECT_DOUBLE_EQ(wilson("ETA_POWS", LhaID{2, k}), std::pow(eta, P::ai2[k])) << k;
    }
}

// The leading-order C7eff at mu_b from the C2, C7eff and C8eff at mu_W in
// the published form: eta^(16/23) C7 + 8/3 (eta^(14/23) - eta^(16/23)) C8 +
// sum_i h_i eta^(a_i) C2, with h_i and a_i to their published digits
// (Chetyrkin, Misiak, Muenz, Phys. Lett. B 400 (1997) 206).
TEST_F(RunningBlocksTest, LeadingOrderC7effRowIsThePublishedFormula) {
    init_sm();
    compose_b_and_mixing();
    const double h[8] = {626126.0 / 272277.0, -56281.0 / 51730.0, -3.0 / 7.0, -1.0 / 14.0, -0.6494, -0.0380, -0.0185,
                         -0.0057};
    const double a[8] = {14.0 / 23.0, 16.0 / 23.0, 6.0 / 23.0, -12.0 / 23.0, 0.4086, -0.4230, -0.8994, 0.1456};
    for (double mu_b : {4.18, 2.5, 6.0}) {
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, mu_b);
        const double eta = wilson("WPARAM_RUN_SM", 2);
        double from_c2 = 0.0;
        for (int i = 0; i < 8; ++i) from_c2 += h[i] * std::pow(eta, a[i]);
        EXPECT_NEAR(wilson("U_MATRIX", LhaID{0, 6, 6}), std::pow(eta, 16.0 / 23.0), 1e-12) << mu_b;
        EXPECT_NEAR(wilson("U_MATRIX", LhaID{0, 6, 7}),
                    8.0 / 3.0 * (std::pow(eta, 14.0 / 23.0) - std::pow(eta, 16.0 / 23.0)), 1e-8)
            << mu_b;
        EXPECT_NEAR(wilson("U_MATRIX", LhaID{0, 6, 1}), from_c2, 3e-4) << mu_b;
        EXPECT_EQ(wilson("U_MATRIX", LhaID{0, 6, 8}), 0.0);
        // C10 runs only through the coupling of its normalisation.
        EXPECT_NEAR(wilson("U_MATRIX", LhaID{0, 9, 9}), 1.0 / eta, 1e-12) << mu_b;
        EXPECT_EQ(wilson("U_MATRIX", LhaID{1, 9, 9}), 0.0);
        EXPECT_EQ(wilson("U_MATRIX", LhaID{2, 9, 9}), 0.0);
    }
}

// With every scale equal there is no running: the couplings' ratios are 1,
// the evolution matrices the unit matrix at LO and zero beyond.
TEST_F(RunningBlocksTest, EqualScalesMeanNoRunning) {
    init_equal_scales(30.0);
    compose_b_and_mixing();
    for (int n : {2, 3, 4}) EXPECT_DOUBLE_EQ(wilson("WPARAM_RUN_SM", n), 1.0) << n;
    for (int k = 0; k < 10; ++k) {
        EXPECT_DOUBLE_EQ(wilson("ETA_POWS", LhaID{1, k}), 1.0);
        EXPECT_DOUBLE_EQ(wilson("ETA_POWS", LhaID{2, k}), 1.0);
    }
    for (int k = 0; k < 5; ++k) {
        EXPECT_DOUBLE_EQ(wilson("ETA_POWS_MIXING", LhaID{1, k}), 1.0);
        EXPECT_DOUBLE_EQ(wilson("ETA_POWS_MIXING", LhaID{2, k}), 1.0);
    }
    // Each entry is a sum of nine-digit table values: zero to the rounding
    // of its terms.
    const auto scale_of = [](const std::vector<const Table*>& tables, int i, int j) {
        double size = 0.0;
        for (const Table* t : tables)
            for (int k = 0; k < 10; ++k) size += std::abs((*t)[i][j][k]);
        return 1e-8 * (1.0 + size);
    };
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            const double unit = i == j ? 1.0 : 0.0;
            EXPECT_NEAR(wilson("U_MATRIX", LhaID{0, i, j}), unit, scale_of({&P::m00}, i, j)) << i << j;
            EXPECT_NEAR(wilson("U_MATRIX", LhaID{1, i, j}), 0.0, scale_of({&P::m10, &P::m11}, i, j)) << i << j;
            EXPECT_NEAR(wilson("U_MATRIX", LhaID{2, i, j}), 0.0, scale_of({&P::m20, &P::m21, &P::m22}, i, j))
                << i << j;
            EXPECT_NEAR(wilson("V_MATRIX", LhaID{0, i, j}), unit, scale_of({&P::l00}, i, j)) << i << j;
            EXPECT_NEAR(wilson("V_MATRIX", LhaID{1, i, j}), 0.0, scale_of({&P::l10, &P::l11}, i, j)) << i << j;
        }
    }
    EXPECT_DOUBLE_EQ(wilson("U_MATRIX", LhaID{0, 0, 0}), 0.333333333 + 0.666666667);
    EXPECT_NEAR(wilson("UM_MATRIX_5", LhaID{1, 0, 0}), 0.0, 1e-15);
    EXPECT_NEAR(wilson("UM_MATRIX_4", LhaID{1, 0, 0}), 0.0, 1e-15);
    EXPECT_DOUBLE_EQ(wilson("UM_MATRIX_5", LhaID{0, 0, 0}), 1.0);
}

TEST_F(RunningBlocksTest, MesonMixingMatricesHoldTheirFourteenPairs) {
    init_sm();
    compose_b_and_mixing();
    const double eta = wilson("ETA_POWS_MIXING", LhaID{0, 1});
    const double eta4 = wilson("ETA_POWS_MIXING", LhaID{0, 2});
    for (const char* block : {"UM_MATRIX_5", "UM_MATRIX_4"}) {
        EXPECT_EQ(parameters(ParameterType::WILSON)->get_block_infos(BlockName(block)).size(), 28u) << block;
        for (int n : {0, 1}) {
            EXPECT_EQ(wilson(block, LhaID{n, 5, 5}), wilson(block, LhaID{n, 0, 0}));
            for (int r : {3, 4})
                for (int c : {3, 4}) EXPECT_EQ(wilson(block, LhaID{n, r + 3, c + 3}), wilson(block, LhaID{n, r, c}));
        }
        EXPECT_THROW(stdout_of([&] { wilson(block, LhaID{0, 1, 3}); }), std::exception);
    }
    // Leading order of the (0, 0) pair: eta^(6/23) in five flavours, times
    // eta4^(6/25) in four.
    EXPECT_DOUBLE_EQ(wilson("UM_MATRIX_5", LhaID{0, 0, 0}), std::pow(eta, 0.2609));
    EXPECT_DOUBLE_EQ(wilson("UM_MATRIX_4", LhaID{0, 0, 0}), std::pow(eta, 0.2609) * std::pow(eta4, 0.24));
    EXPECT_NEAR(wilson("UM_MATRIX_5", LhaID{1, 0, 0}), 1.6273 * (1.0 - eta) * std::pow(eta, 0.2609), 1e-12);

    // A second call finds all three recorded and composes nothing.
    composer->take();
    Logger::getInstance()->setLevel(Logger::TRACE);
    const std::string out = stdout_of([&] { WilsonParameterHelper::compose_meson_mixing_running_blocks(composer); });
    Logger::getInstance()->setLevel(Logger::INFO);
    EXPECT_TRUE(contains(out, "Init running matrices blocks of Meson Mixing Coefficient group")) << out;
    EXPECT_TRUE(contains(out, "Meson-mixing running matrices already composed")) << out;
    EXPECT_TRUE(composer->take().empty());

    // Once removed, they are composed again; they read the scales and the
    // Standard-Model inputs, not WPARAM_RUN_SM.
    composer->remove_all_composed_blocks();
    WilsonParameterHelper::compose_meson_mixing_running_blocks(composer);
    EXPECT_EQ(composer->take(), (std::vector<std::string>{"ETA_POWS_MIXING", "UM_MATRIX_5", "UM_MATRIX_4"}));
    composer->remove_all_composed_blocks();
    helper->cleanup();
    helper->init(2, GroupMapper::to_id(WGroup::MESON_MIXING));
    helper->init_running_parameter_blocks_MM();
    EXPECT_EQ(composer->take(), (std::vector<std::string>{"WPARAM_SI_SM", "WPARAM_MATCH_SM", "WPARAM_RUN_SM",
                                                          "ETA_POWS_MIXING", "UM_MATRIX_5", "UM_MATRIX_4"}));
}

// A new hadronic scale reaches the matrices at their next read.
TEST_F(RunningBlocksTest, MatricesFollowTheScales) {
    init_sm();
    compose_b_and_mixing();
    const double before = wilson("U_MATRIX", LhaID{0, 9, 9});
    set(ParameterType::WILSON, "B_SCALE", LhaID{1}, 2.0);
    const double eta = wilson("WPARAM_RUN_SM", 2);
    EXPECT_LT(eta, 1.0 / before);
    EXPECT_NEAR(wilson("U_MATRIX", LhaID{0, 9, 9}), 1.0 / eta, 1e-12);
    EXPECT_NEAR(wilson("V_MATRIX", LhaID{0, 9, 9}), 1.0 / eta, 1e-12);
    EXPECT_DOUBLE_EQ(wilson("ETA_POWS_MIXING", LhaID{1, 0}), std::pow(wilson("ETA_POWS_MIXING", LhaID{0, 1}), 0.2609));
}

// The Delta F = 2 coefficients run with five flavours from the matching
// scale to the hadronic scale when the b quark is active there (from
// m_b(m_b) = 4.183 GeV on, so at the B mesons' own scale), else to
// m_b(m_b) and on with four; they stop at the hadronic scale, whatever
// D_SCALE or K_SCALE hold.
TEST_F(RunningBlocksTest, MixingRunsWithTheFlavoursActiveDownToTheHadronicScale) {
    init_sm();
    compose_b_and_mixing();
    const auto alpha = [](double mu) { return QCDHelper::alpha_s(mu, MassType::MSBAR, MassType::POLE); };
    const double mu_w = wilson("EW_SCALE", 1);
    const double m_b = 4.183;
    ASSERT_EQ(QCDHelper::getOrderedMasses(MassType::MSBAR, MassType::POLE).at(4), m_b);
    const struct {
        double mu_h;
        int flavours;
        double eta, eta4;
    } rows[] = {
        {4.183, 5, alpha(mu_w) / alpha(m_b), 1.0},
        {4.8, 5, alpha(mu_w) / alpha(4.8), 1.0},
        {3.0, 4, alpha(mu_w) / alpha(m_b), alpha(m_b) / alpha(3.0)},
        {1.5, 4, alpha(mu_w) / alpha(m_b), alpha(m_b) / alpha(1.5)},
    };
    for (const auto& row : rows) {
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, row.mu_h);
        for (double mu_d : {1.273, 2.5}) {
            set(ParameterType::WILSON, "D_SCALE", LhaID{1}, mu_d);
            set(ParameterType::WILSON, "K_SCALE", LhaID{1}, mu_d);
            EXPECT_EQ(wilson("ETA_POWS_MIXING", LhaID{0, 4}), row.flavours) << row.mu_h;
            EXPECT_DOUBLE_EQ(wilson("ETA_POWS_MIXING", LhaID{0, 1}), row.eta) << row.mu_h;
            EXPECT_DOUBLE_EQ(wilson("ETA_POWS_MIXING", LhaID{0, 2}), row.eta4) << row.mu_h;
            EXPECT_DOUBLE_EQ(wilson("ETA_POWS_MIXING", LhaID{0, 3}), alpha(row.mu_h)) << row.mu_h;
            // The vector operator at LO: eta^(6/23) eta4^(6/25), 6/23 and
            // 6/25 its anomalous dimension 6 - 6/N over 2 beta0 of five and
            // four flavours.
            const char* matrix = row.flavours == 5 ? "UM_MATRIX_5" : "UM_MATRIX_4";
            EXPECT_NEAR(wilson(matrix, LhaID{0, 0, 0}), std::pow(row.eta, 6.0 / 23.0) * std::pow(row.eta4, 6.0 / 25.0),
                        2e-4)
                << row.mu_h;
        }
    }
}

// Every entry of the two evolution matrices, in bits.
std::vector<std::uint64_t> matrix_bits(const std::function<double(const char*, const LhaID&)>& read) {
    std::vector<std::uint64_t> bits;
    for (const auto& [matrix, orders] : {std::pair{"U_MATRIX", 3}, std::pair{"V_MATRIX", 2}}) {
        for (int k = 0; k < orders; ++k) {
            for (int i = 0; i < 10; ++i) {
                for (int j = 0; j < 10; ++j) bits.push_back(std::bit_cast<std::uint64_t>(read(matrix, LhaID{k, i, j})));
            }
        }
    }
    return bits;
}

// A recomputed matrix rewrites its entries in place: after a new hadronic
// scale, and after an entry was taken out of the block (which then comes
// back), every entry holds the bits of matrices composed afresh at the same
// scale, and the scale moved them.
TEST_F(RunningBlocksTest, RewrittenMatricesHoldTheNumbersOfFreshOnes) {
    init_sm();
    compose_b_and_mixing();
    const auto read = [](const char* matrix, const LhaID& id) { return wilson(matrix, id); };
    std::vector<std::uint64_t> last = matrix_bits(read);
    const auto fresh = [&] {
        composer->remove_all_composed_blocks();
        compose_b_and_mixing();
        return matrix_bits(read);
    };
    for (const double mu_b : {2.0, 4.2, 2.0}) {
        SCOPED_TRACE(mu_b);
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, mu_b);
        const std::vector<std::uint64_t> kept = matrix_bits(read);
        EXPECT_NE(kept, last);
        // Once more in place before the comparison, so that the kept places
        // of this block serve a recomputation.
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, 4.8);
        matrix_bits(read);
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, mu_b);
        EXPECT_EQ(matrix_bits(read), kept);
        EXPECT_EQ(fresh(), kept);
        last = kept;
    }
    for (const char* matrix : {"U_MATRIX", "V_MATRIX"}) {
        SCOPED_TRACE(matrix);
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, 3.0);
        const std::vector<std::uint64_t> kept = matrix_bits(read);
        parameters(ParameterType::WILSON)->get_accessor()->at(BlockName(matrix))->erase_local(LhaID{1, 6, 2});
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, 4.8);
        set(ParameterType::WILSON, "B_SCALE", LhaID{1}, 3.0);
        EXPECT_EQ(matrix_bits(read), kept);
        EXPECT_EQ(fresh(), kept);
    }
}

}  // namespace wilson_running_blocks_test
