// The B -> K form factors and the pseudoscalar QCD-factorisation calculator
// on the test doubles: the rules of each source (poles, derived
// coefficients, normalisation, entries read and replaced), the limits of the
// series, the refused meson pairs and sources, and the inputs the
// pseudoscalar calculator fixes.
#include "BusinessLogic/Decays/BKllBench.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Calculators/BPFFCalculator.h"
#include "BusinessLogic/domain/Calculators/BPQCDfCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bp_ff_calculator_test {

namespace {

using namespace bkll_test;

constexpr BP_FF_Src kSources[] = {BP_FF_Src::AS,      BP_FF_Src::GRvDV,  BP_FF_Src::GKvD_SR_LAT,
                                  BP_FF_Src::GKvD_SR, BP_FF_Src::FLAG24, BP_FF_Src::HPQCD22};
constexpr BP_FF kStored[] = {BP_FF::F_PLUS, BP_FF::F_ZERO, BP_FF::F_T};

std::shared_ptr<TableParameterPort> inputs() {
    auto p = std::make_shared<TableParameterPort>();
    fill_bkll_inputs(*p);
    return p;
}

TEST(BPFFCalculator, SeriesLimitsHoldForEverySource) {
    auto p = inputs();
    for (const BP_FF_Src src : kSources) {
        const BPFFCalculator ff(521, 321, p, src);
        for (const double q2 : {0.0, 1.1, 4.0, 12.0, 22.0}) {
            EXPECT_EQ(ff.get(BP_FF::XI_P, q2), ff.get(BP_FF::F_PLUS, q2)) << static_cast<int>(src) << " " << q2;
        }
        EXPECT_EQ(BPFFCalculator::z(ff.get_t_plus(), ff.get_t_plus(), ff.get_t_0()), -1.0) << static_cast<int>(src);
        EXPECT_THROW(ff.get(static_cast<BP_FF>(4), 1.0), std::out_of_range);
        EXPECT_THROW(ff.F_a(BP_FF::XI_P, 1.0), std::out_of_range);
    }
    for (const double q2 : {0.0, 3.0, 30.0, -2.0}) EXPECT_EQ(BPFFCalculator::pole(q2, 0.0), 1.0) << q2;
    for (const double m : {5.415, 0.1, -5.63}) EXPECT_EQ(BPFFCalculator::pole(0.0, m), 1.0) << m;
    EXPECT_DOUBLE_EQ(BPFFCalculator::pole(4.0, 5.0), 1.0 / (1.0 - 4.0 / 25.0));
    // The optimal t0 is (m_B + m_P)(sqrt(m_B) - sqrt(m_P))^2.
    const BPFFCalculator ff(521, 321, p, BP_FF_Src::GRvDV);
    const double mB = 5.27934, mK = 0.493677;
    EXPECT_NEAR(ff.get_t_0(), (mB + mK) * std::pow(std::sqrt(mB) - std::sqrt(mK), 2), 1e-12);
    EXPECT_DOUBLE_EQ(ff.E(1.0), (mB * mB + mK * mK - 1.0) / (2.0 * mB));
}

// f0(0) = f+(0): exactly for the GKvD sets (z - z0 vanishes at q² = 0), up to
// a3(f0) z^3 for FLAG24, whose rule leaves that term out.
TEST(BPFFCalculator, ScalarFormFactorMeetsTheVectorOneAtZero) {
    auto p = inputs();
    for (const BP_FF_Src src : {BP_FF_Src::GKvD_SR_LAT, BP_FF_Src::GKvD_SR}) {
        const int s = static_cast<int>(src) + 1;
        p->set("B_K", {s, 2, 0}, 0.9);  // read and replaced
        const BPFFCalculator ff(511, 311, p, src);
        EXPECT_EQ(ff.F_a(BP_FF::F_ZERO, 0.0), ff.F_a(BP_FF::F_PLUS, 0.0));
        EXPECT_EQ(ff.F_a(BP_FF::F_PLUS, 0.0), kGkvdCoefficients[0][0]);
    }
    const BPFFCalculator flag(521, 321, p, BP_FF_Src::FLAG24);
    EXPECT_NEAR(flag.F_a(BP_FF::F_ZERO, 0.0), flag.F_a(BP_FF::F_PLUS, 0.0), 1e-14);
    p->set("B_K", {5, 2, 3}, 0.5);
    const BPFFCalculator kept(521, 321, p, BP_FF_Src::FLAG24);
    const double zh = BPFFCalculator::z(0.0, kept.get_t_plus(), kept.get_t_0());
    EXPECT_NEAR(kept.F_a(BP_FF::F_ZERO, 0.0) - kept.F_a(BP_FF::F_PLUS, 0.0), 0.5 * zh * zh * zh, 1e-14);
}

TEST(BPFFCalculator, HpqcdNormalisesAtZeroAndAsStoresPoleOffsets) {
    auto p = inputs();
    p->set("B_K", {16}, 1.25);
    const BPFFCalculator hpqcd(521, 321, p, BP_FF_Src::HPQCD22);
    EXPECT_EQ(hpqcd.get_t_0(), 0.0);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(hpqcd.F_a(kStored[k], 0.0), 1.25 * kGkvdCoefficients[k][0]) << k;
    }

    // AS: f+ and fT poles are offsets above m_B, the f0 pole a mass; z0 = 0
    // and a3 of f+ and fT make the series flat at z = -1.
    p->set("B_K", {1, 0, 1}, 0.4);
    p->set("B_K", {1, 0, 2}, 5.63);
    p->set("B_K", {1, 0, 3}, 0.3);
    const BPFFCalculator as(521, 321, p, BP_FF_Src::AS);
    EXPECT_EQ(as.get_z_0(), 0.0);
    const double mB = 5.27934;
    const double q2 = 7.0;
    const double z = BPFFCalculator::z(q2, as.get_t_plus(), as.get_t_0());
    const auto series = [&](std::size_t k, bool flat) {
        const auto& a = kGkvdCoefficients[k];
        const double a3 = flat ? (2.0 * a[2] - a[1]) / 3.0 : a[3];
        return a[0] + a[1] * z + a[2] * z * z + a3 * z * z * z;
    };
    EXPECT_NEAR(as.F_a(BP_FF::F_PLUS, q2), series(0, true) / (1.0 - q2 / ((mB + 0.4) * (mB + 0.4))), 1e-14);
    EXPECT_NEAR(as.F_a(BP_FF::F_ZERO, q2), series(1, false) / (1.0 - q2 / (5.63 * 5.63)), 1e-14);
    EXPECT_NEAR(as.F_a(BP_FF::F_T, q2), series(2, true) / (1.0 - q2 / ((mB + 0.3) * (mB + 0.3))), 1e-14);
}

// Entries each source reads and then replaces: changing them changes no form
// factor.
TEST(BPFFCalculator, ReplacedEntriesChangeNothing) {
    struct Case {
        BP_FF_Src src;
        LhaID entry;
    };
    const std::vector<Case> cases{
        {BP_FF_Src::AS, {1, 1, 3}},          {BP_FF_Src::AS, {1, 3, 3}},     {BP_FF_Src::GKvD_SR_LAT, {3, 2, 0}},
        {BP_FF_Src::GKvD_SR, {4, 2, 0}},     {BP_FF_Src::FLAG24, {5, 1, 3}}, {BP_FF_Src::FLAG24, {5, 2, 2}},
        {BP_FF_Src::HPQCD22, {6, 1, 3}},     {BP_FF_Src::HPQCD22, {6, 3, 3}},
    };
    for (const Case& c : cases) {
        auto p = inputs();
        const BPFFCalculator before(521, 321, p, c.src);
        EXPECT_TRUE(p->was_read("B_K " + c.entry.to_string())) << c.entry.to_string();
        p->set("B_K", c.entry, 7.5);
        const BPFFCalculator after(521, 321, p, c.src);
        for (const BP_FF k : kStored) {
            for (const double q2 : {0.0, 4.0, 12.0}) {
                EXPECT_EQ(after.F_a(k, q2), before.F_a(k, q2)) << c.entry.to_string() << " " << q2;
            }
        }
    }
    // A changed entry that is not replaced does change the form factor.
    auto p = inputs();
    const BPFFCalculator before(521, 321, p, BP_FF_Src::GRvDV);
    p->set("B_K", {2, 2, 0}, 0.5);
    EXPECT_NE(BPFFCalculator(521, 321, p, BP_FF_Src::GRvDV).F_a(BP_FF::F_ZERO, 4.0), before.F_a(BP_FF::F_ZERO, 4.0));
}

TEST(BPFFCalculator, ThreeTermSourcesReadNoFourthCoefficient) {
    for (const BP_FF_Src src : {BP_FF_Src::GRvDV, BP_FF_Src::GKvD_SR_LAT, BP_FF_Src::GKvD_SR}) {
        auto p = inputs();
        const int s = static_cast<int>(src) + 1;
        for (int k = 1; k <= 3; ++k) p->set("B_K", {s, k, 3}, 3.0);
        const BPFFCalculator ff(521, 321, p, src);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_FALSE(p->was_read("B_K " + LhaID{s, k, 3}.to_string())) << s << " " << k;
        }
        EXPECT_FALSE(p->was_read("B_K 16"));
        // a3 = 0: the series at z - z0 = 1 is the sum of the three others.
        EXPECT_EQ(ff.get_norm(), 1.0);
    }
}

TEST(BPFFCalculator, RefusesForeignPairsAndNamesTheShippedSources) {
    auto p = inputs();
    observable_test::LogCapture log;
    try {
        log.run([&] { BPFFCalculator(511, 321, p, BP_FF_Src::GRvDV); });
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "Wrong meson PDG code in BPFFCalculator constructor: 511 , 321");
    }
    EXPECT_TRUE(log.has("[ERROR] [ValueError] Wrong meson PDG code in BPFFCalculator constructor: 511 , 321"));
    EXPECT_TRUE(p->reads.empty());
    // Both pairs read the one block, each with its own masses.
    const BPFFCalculator neutral(511, 311, p, BP_FF_Src::GRvDV);
    const BPFFCalculator charged(521, 321, p, BP_FF_Src::GRvDV);
    EXPECT_EQ(neutral.get_block_name(), "B_K");
    EXPECT_EQ(charged.get_block_name(), "B_K");
    EXPECT_EQ(neutral.get_m_P(), 0.497611);
    EXPECT_EQ(charged.get_m_P(), 0.493677);

    // A source whose entries are not in the database fails at the load,
    // naming the first entry missing, the source and the shipped ones, in
    // one message logged once; nothing of the source is read.
    for (int k = 0; k <= 3; ++k)
        for (int j = 0; j <= 3; ++j) p->erase("B_K", {1, k, j});
    p->reads.clear();
    const std::string expected =
        "B -> K form factors of source AS cannot be loaded from block B_K : it doesn't contain parameter 1_0_1 ; "
        "the sources shipped with the default inputs are GRvDV, GKvD_SR_LAT and GKvD_SR";
    observable_test::LogCapture missing;
    try {
        missing.run([&] { BPFFCalculator(521, 321, p, BP_FF_Src::AS); });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_EQ(missing.at("ERROR"), std::vector<std::string>{"[ValueError] " + expected});
    EXPECT_FALSE(p->was_read("B_K 1_0_1"));
    EXPECT_THROW(BPFFCalculator(521, 321, p, static_cast<BP_FF_Src>(6)), std::out_of_range);
}

TEST(BPQCDfCalculator, FixesTheKaonsInputsOfTheBase) {
    auto p = inputs();
    auto qcd = std::make_shared<FixedQCDProxy>();
    bkstarll_test::physical_qcd(*qcd);
    auto ff = std::make_shared<BPFFCalculator>(521, 321, p, BP_FF_Src::GKvD_SR_LAT);
    BaseQCDfCalculator::WilsonMap wilson{{WCoef::C1, -0.29}, {WCoef::C2, 1.01}, {WCoef::C3, -0.005},
                                         {WCoef::C4, -0.08}, {WCoef::C5, 0.0004}, {WCoef::C6, 0.001},
                                         {WCoef::C7, -0.3},  {WCoef::C8, -0.15}, {WCoef::C9, 4.2}};
    BPQCDfCalculator calc(521, 321, 4.8, wilson, ff, B_FF_Type::FULL, p, qcd);
    EXPECT_EQ(calc.lambda_ut, std::complex<double>(0.0));
    // C̄3 = C3 - C4/6 + 16 C5 - 8/3 C6, C̄4 = C4/2 + 8 C6 with the base's
    // rounded weights.
    const std::complex<double> C3b = -0.005 - 0.1667 * -0.08 + 16.0 * 0.0004 - 2.6667 * 0.001;
    const std::complex<double> C4b = 0.5 * -0.08 + 8.0 * 0.001;
    const std::complex<double> T0 = -(4.0 * calc.m_B / calc.m_b_PS) * (C3b + 3.0 * C4b);
    EXPECT_NEAR(std::abs(calc.T_par_m_0(false) - T0), 0.0, 1e-14);
    EXPECT_EQ(calc.T_par_m_0(false), calc.T_par_m_0(true));
    BPQCDfCalculator bare(521, 321, 4.8, {}, ff, B_FF_Type::FULL, p, qcd);
    EXPECT_EQ(bare.T_par_m_0(false), std::complex<double>(0.0));

    // At q² = 0, L = 1: Delta_P0 = 1 + C_F alpha_s(mu_h)/(2 pi) (1 + a1 + a2) d(0).
    const double E0 = calc.E(0.0);
    const double d0 = 3.0 * M_PI * M_PI * calc.f_B * calc.f_M_par * (calc.m_B - 2.0 * E0) /
                      (E0 * E0 * 3.0 * calc.lambda_B_p * ff->get(BP_FF::F_PLUS, 0.0));
    const double expected = 1.0 + (4.0 / 3.0) * calc.alpha_s_h / (2.0 * M_PI) * (1.0 + calc.a1_par_h + calc.a2_par_h) * d0;
    EXPECT_NEAR(calc.Delta_P_0(0.0), expected, 1e-13);
    EXPECT_TRUE(std::isfinite(calc.T_P(2.0, false).real()));
}

}  // namespace

}  // namespace bp_ff_calculator_test
