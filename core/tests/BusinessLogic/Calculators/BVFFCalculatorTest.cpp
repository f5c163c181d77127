// The B -> V form factors: each source's expansion at q² = 0, the derived
// a0 of A12 and T2, the HLMW conventions, the Bs -> phi fallback, the routing
// of the derived kinds and the refusals.
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Calculators/BVFFCalculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace bv_ff_calculator_test {

namespace {

using namespace bkstarll_test;

constexpr double kMB0 = 5.27966;   // FMASS 511 of the bench
constexpr double kMKs0 = 0.89555;  // FMASS 313

std::shared_ptr<TableParameterPort> inputs() {
    auto p = std::make_shared<TableParameterPort>();
    fill_bkstarll_inputs(*p);
    return p;
}

struct SourceCase {
    BV_FF_Src source;
    const char* name;
    bool derives;  // a0 of A12 and T2 derived from A0 and T1
};

class FormFactorsAtZero : public testing::TestWithParam<SourceCase> {};

// F(0) = a0 (1 + norm_shift) for every expanded kind: the expansion variable
// is z - z0 and the pole is 1 at q² = 0. The derived sources never read the
// a0 entries of A12 and T2, so they are removed from the block.
TEST_P(FormFactorsAtZero, AreTheFirstCoefficientOrTheDerivedOne) {
    const SourceCase c = GetParam();
    auto p = inputs();
    const int s = static_cast<int>(c.source) + 1;
    const double shift = c.source == BV_FF_Src::HLMW ? 0.25 : 0.0;
    p->set("B_Ks", {6}, shift);
    if (c.derives) {
        p->erase("B_Ks", {s, 3, 0});
        p->erase("B_Ks", {s, 6, 0});
    }
    if (c.source == BV_FF_Src::HLMW) {
        for (int i = 1; i <= 7; ++i) p->erase("B_Ks", {s, i, 2});
    }
    const BVFFCalculator ff(511, 313, p, c.source);
    for (int k = 0; k < 7; ++k) {
        const auto kind = static_cast<BV_FF>(k);
        double a0 = kBszCoefficients[static_cast<std::size_t>(k)][0];
        if (c.derives && kind == BV_FF::A12) {
            a0 = (kMB0 * kMB0 - kMKs0 * kMKs0) / (8.0 * kMB0 * kMKs0) * kBszCoefficients[0][0];
        }
        EXPECT_DOUBLE_EQ(ff.F_a(kind, 0.0), a0 * (1.0 + shift)) << c.name << " kind " << k;
    }
    if (c.derives) {
        EXPECT_EQ(ff.F_a(BV_FF::T2, 0.0), ff.F_a(BV_FF::T1, 0.0)) << c.name;
    }
    if (c.source == BV_FF_Src::HLMW) {
        EXPECT_EQ(ff.get_t_0(), 12.0);
        // a2 = 0: the expansion is linear in z - z0, so its second
        // difference over equal steps in z vanishes up to rounding.
        const double t_plus = (kMB0 + kMKs0) * (kMB0 + kMKs0);
        const auto q2_of = [&](double z) {
            const double r = (1.0 + z) / (1.0 - z);  // sqrt(t+ - q2) / sqrt(t+ - t0)
            return t_plus - r * r * (t_plus - 12.0);
        };
        const auto reduced = [&](double z) {
            const double q2 = q2_of(z);
            return ff.F_a(BV_FF::V, q2) * (1.0 - q2 / (5.415 * 5.415));
        };
        EXPECT_NEAR(reduced(-0.1) - 2.0 * reduced(0.0) + reduced(0.1), 0.0, 1e-13);
    } else {
        // t0 = t+ (1 - sqrt(1 - t-/t+)).
        const double tp = (kMB0 + kMKs0) * (kMB0 + kMKs0);
        const double tm = (kMB0 - kMKs0) * (kMB0 - kMKs0);
        EXPECT_NEAR(ff.get_t_0(), tp * (1.0 - std::sqrt(1.0 - tm / tp)), 1e-12);
    }
}

INSTANTIATE_TEST_SUITE_P(EverySource, FormFactorsAtZero,
                         testing::Values(SourceCase{BV_FF_Src::BSZ_SR_LAT, "BSZ_SR_LAT", false},
                                         SourceCase{BV_FF_Src::BSZ_SR, "BSZ_SR", false},
                                         SourceCase{BV_FF_Src::GRvDV, "GRvDV", true},
                                         SourceCase{BV_FF_Src::GKvD_SR_LAT, "GKvD_SR_LAT", true},
                                         SourceCase{BV_FF_Src::GKvD_SR, "GKvD_SR", true},
                                         SourceCase{BV_FF_Src::HLMW, "HLMW", false}),
                         [](const testing::TestParamInfo<SourceCase>& info) { return std::string(info.param.name); });

TEST(BVFFCalculator, BsToPhiFallsBackToTheBszSetsWithOneWarning) {
    auto p = inputs();
    fill_form_factor_sources(*p, "B_phi");
    p->set("B_phi", {2, 1, 0}, 0.4);  // A0 of BSZ_SR, told apart from BSZ_SR_LAT
    for (int s : {4, 5})
        for (int i = 1; i <= 7; ++i)
            for (int j = 0; j <= 2; ++j) p->erase("B_phi", {s, i, j});
    observable_test::LogCapture log;
    log.run([&] {
        const BVFFCalculator sr(531, 333, p, BV_FF_Src::GKvD_SR);
        EXPECT_EQ(sr.F_a(BV_FF::A0, 0.0), 0.4);
        EXPECT_EQ(sr.get_block_name(), "B_phi");
        // As BSZ: a0 of A12 read, not derived.
        EXPECT_EQ(sr.F_a(BV_FF::A12, 0.0), kBszCoefficients[2][0]);
    });
    EXPECT_EQ(log.count("[WARN] GKvD formfactors are not available for Bs > phi decays. Defaulting to BFS formfactors."),
              1);
    const BVFFCalculator lat(531, 333, p, BV_FF_Src::GKvD_SR_LAT);
    EXPECT_EQ(lat.F_a(BV_FF::A0, 0.0), kBszCoefficients[0][0]);
}

TEST(BVFFCalculator, RefusesMesonPairsOutsideItsTable) {
    auto p = inputs();
    for (const auto& [B, V] : std::vector<std::pair<int, int>>{{511, 323}, {531, 313}, {521, 313}}) {
        observable_test::LogCapture log;
        EXPECT_THROW(log.run([&] { BVFFCalculator(B, V, p, BV_FF_Src::BSZ_SR_LAT); }), std::exception);
        EXPECT_TRUE(log.has("[ERROR] [ValueError] Wrong meson PDG code in BVFFCalculator constructor: " +
                            std::to_string(B) + " , " + std::to_string(V)))
            << B << " " << V;
    }
    // Both B -> K* pairs read B_Ks, each with its own masses.
    const BVFFCalculator charged(521, 323, p, BV_FF_Src::BSZ_SR_LAT);
    EXPECT_EQ(charged.get_block_name(), "B_Ks");
    EXPECT_EQ(charged.get_m_V(), 0.89167);
}

TEST(BVFFCalculator, RoutesTheDerivedKindsAndRefusesKindsWithoutCoefficients) {
    const BVFFCalculator ff(511, 313, inputs(), BV_FF_Src::BSZ_SR_LAT);
    const double q2 = 3.0;
    EXPECT_EQ(ff.get(BV_FF::A2, q2), ff.A_2(q2));
    EXPECT_EQ(ff.get(BV_FF::T3, q2), ff.T_3(q2));
    EXPECT_EQ(ff.get(BV_FF::XI_PERP, q2), ff.xi_perp(q2));
    EXPECT_EQ(ff.get(BV_FF::XI_PAR, q2), ff.xi_par(q2));
    EXPECT_EQ(ff.get(BV_FF::F_PERP, q2), ff.f_perp(q2));
    EXPECT_EQ(ff.get(BV_FF::F_PAR, q2), ff.f_par(q2));
    EXPECT_EQ(ff.get(BV_FF::F_0, q2), ff.f_0(q2));
    EXPECT_THROW(ff.get(static_cast<BV_FF>(14), q2), std::out_of_range);
    EXPECT_THROW(ff.get(static_cast<BV_FF>(-1), q2), std::out_of_range);
    EXPECT_THROW(ff.F_a(BV_FF::A2, q2), std::out_of_range);
    EXPECT_FALSE(std::isfinite(ff.f_0(0.0)));
}

TEST(BVFFCalculator, SoftPerpendicularFormFactorIsT1AtZeroOnly) {
    const BVFFCalculator ff(511, 313, inputs(), BV_FF_Src::BSZ_SR_LAT);
    EXPECT_EQ(ff.xi_perp(0.0), kBszCoefficients[4][0]);
    const double tiny = 1e-300;
    EXPECT_EQ(ff.xi_perp(tiny), kMB0 * ff.F_a(BV_FF::V, tiny) / (kMB0 + kMKs0));
    EXPECT_NE(ff.xi_perp(tiny), ff.xi_perp(0.0));
}

// A2 and T3 invert the definitions of A12 and T23: feeding them back
// through those definitions returns A12 and T23.
TEST(BVFFCalculator, DerivedFormFactorsInvertTheirDefinitions) {
    const BVFFCalculator ff(511, 313, inputs(), BV_FF_Src::BSZ_SR_LAT);
    const double mB = kMB0, mV = kMKs0;
    for (double q2 : {0.5, 4.0, 12.0}) {
        const double lambda = std::pow(mB * mB - mV * mV - q2, 2) - 4.0 * mV * mV * q2;
        const double A12 = ((mB + mV) * (mB + mV) * (mB * mB - mV * mV - q2) * ff.F_a(BV_FF::A1, q2) -
                            lambda * ff.A_2(q2)) /
                           (16.0 * mB * mV * mV * (mB + mV));
        EXPECT_NEAR(A12, ff.F_a(BV_FF::A12, q2), 1e-12) << q2;
        const double T23 = ((mB * mB - mV * mV) * (mB * mB + 3.0 * mV * mV - q2) * ff.F_a(BV_FF::T2, q2) -
                            lambda * ff.T_3(q2)) /
                           (8.0 * mB * mV * mV * (mB - mV));
        EXPECT_NEAR(T23, ff.F_a(BV_FF::T23, q2), 1e-12) << q2;
    }
}

// The longitudinal form factor, defined with λ A2, is 8 m_B m_V A12 / √q²
// by the definition of A12 (λ = (t₋ - q²)(t₊ - q²) cancels A2's
// denominator): so it is away from the end point, to rounding, and at the
// end point q² = (m_B - m_V)², where A2 is 1/0 and λ is 0, it stays that
// finite value. The transverse one, √(2λ) V/(m_B + m_V), is 0 there, not
// NaN, also when λ's rounding leaves it a little below 0.
TEST(BVFFCalculator, HelicityFormFactorsStayFiniteAtTheEndPoint) {
    const BVFFCalculator ff(511, 313, inputs(), BV_FF_Src::BSZ_SR_LAT);
    const double mB = kMB0, mV = kMKs0;
    const double end = (mB - mV) * (mB - mV);
    for (double q2 : {0.5, 4.0, 12.0, 19.0, end}) {
        const double closed = 8.0 * mB * mV * ff.F_a(BV_FF::A12, q2) / std::sqrt(q2);
        EXPECT_NEAR(ff.f_0(q2), closed, 1e-12 * std::abs(closed)) << q2;
    }
    EXPECT_FALSE(std::isfinite(ff.A_2(end)));
    EXPECT_EQ(ff.f_perp(end), 0.0);
    EXPECT_EQ(ff.f_perp(std::nextafter(end, 30.0)), 0.0);
}

}  // namespace

}  // namespace bv_ff_calculator_test
