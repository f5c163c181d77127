/*
 * Checks the Yukawa matrices, the Feynman-rule couplings and the theoretical consistency tests of
 * the two-Higgs-doublet model. A test fills a model through a parameter setter, chooses a Yukawa
 * type or hand-set matrices where fermions matter, and then compares couplings with closed
 * formulas, index symmetries or selection rules. The later tests feed quartic couplings to the
 * unitarity, perturbativity and stability checks, and call the minimum search and the
 * interpolation helper directly. Scalars are numbered 1 to 4 for h, H, A and H+, and vector bosons
 * 1 to 3 for the photon, Z and W.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "ExternalIntegration/THDM/THDM.h"

namespace thdm_couplings_test {

using tolvarin::thdm::SM;
using tolvarin::thdm::stability_params;
using tolvarin::thdm::THDM;
using complex = std::complex<double>;

namespace {

constexpr double pi = std::numbers::pi;
const complex I(0.0, 1.0);

// Shorthand for a model given by its generic couplings. The setter's result is not looked at, so
// pass tan(beta) > 0; a refused call leaves the default model in place.
THDM generic(double l1, double l2, double l3, double l4, double l5, double l6 = 0, double l7 = 0,
             double m12_2 = 0.0, double tb = 1.0) {
    THDM m;
    m.set_param_gen(l1, l2, l3, l4, l5, l6, l7, m12_2, tb);
    return m;
}

// Comparing real and imaginary parts separately catches a wrong phase, such as -i in place of +i,
// that a comparison of magnitudes would miss.
void expect_complex_near(complex a, complex b, double tol) {
    EXPECT_NEAR(a.real(), b.real(), tol);
    EXPECT_NEAR(a.imag(), b.imag(), tol);
}

TEST(ThdmYukawa, TypesScaleRhoByTanBeta) {
    THDM m;
    ASSERT_TRUE(m.set_param_phys(125.0, 400.0, 420.0, 440.0, 0.98, 0.0, 0.0, 15000.0, 10.0));
    struct Case {
        int type;
        double down, up, lepton;  // rho / kappa
    };
    // With tan(beta) = 10 a fermion class scales either with 1/tan(beta) = 0.1 or with -tan(beta)
    // = -10. Up-type quarks keep 0.1 in the four types; the types differ in which of down quarks
    // and leptons get -10.
    const Case cases[] = {{1, 0.1, 0.1, 0.1}, {2, -10.0, 0.1, -10.0}, {3, -10.0, 0.1, 0.1}, {4, 0.1, 0.1, -10.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        m.set_yukawas_type(c.type);
        EXPECT_EQ(m.get_yukawas_type(), c.type);
        double kd[3], ku[3], kl[3], rd[3], ru[3], rl[3];
        m.get_kappa_down(kd[0], kd[1], kd[2]);
        m.get_kappa_up(ku[0], ku[1], ku[2]);
        m.get_kappa_lepton(kl[0], kl[1], kl[2]);
        m.get_yukawas_down(rd[0], rd[1], rd[2]);
        m.get_yukawas_up(ru[0], ru[1], ru[2]);
        m.get_yukawas_lepton(rl[0], rl[1], rl[2]);
        // kappa = sqrt(2) m / v with the pole masses.
        EXPECT_NEAR(kd[2], std::sqrt(2.0) * 4.75 / SM().get_v(), 1e-14);
        // Index 2 is the third generation. For the b quark kappa is about 0.0273, so type 2 gives
        // rho of about -0.273.
        EXPECT_NEAR(rd[2], c.down * kd[2], 1e-12);
        EXPECT_NEAR(ru[2], c.up * ku[2], 1e-12);
        EXPECT_NEAR(rl[2], c.lepton * kl[2], 1e-12);
    }
}

TEST(ThdmYukawa, UnknownTypesChangeNothingAndZeroIsInert) {
    THDM m;
    ASSERT_TRUE(m.set_param_phys(125.0, 400.0, 420.0, 440.0, 0.98, 0.0, 0.0, 15000.0, 10.0));
    m.set_yukawas_type(2);
    m.set_yukawas_type(5);
    m.set_yukawas_type(-2);
    // The two unknown values 5 and -2 must leave both the type number and the matrices alone. The
    // negative rho below is the type 2 pattern, -tan(beta) times kappa.
    EXPECT_EQ(m.get_yukawas_type(), 2);
    double r[3];
    m.get_yukawas_down(r[0], r[1], r[2]);
    EXPECT_LT(r[2], 0.0);
    m.set_yukawas_type(0);
    EXPECT_EQ(m.get_yukawas_type(), 0);
    // The caller allocates the 3x3 matrix, the getter fills it, and the caller frees it. One
    // matrix serves the three reads because each getter overwrites it.
    gsl_matrix* rho = gsl_matrix_alloc(3, 3);
    m.get_yukawas_down(rho);
    EXPECT_TRUE(gsl_matrix_isnull(rho));
    m.get_yukawas_up(rho);
    EXPECT_TRUE(gsl_matrix_isnull(rho));
    m.get_yukawas_lepton(rho);
    EXPECT_TRUE(gsl_matrix_isnull(rho));
    gsl_matrix_free(rho);
}

TEST(ThdmYukawa, Z2WarningsForHardBreaking) {
    THDM m;
    ASSERT_TRUE(m.set_param_phys(125.0, 400.0, 420.0, 440.0, 0.98, 0.1, 0.0, 15000.0, 3.0));
    const std::string text = "WARNING: Requested Yukawa type respects Z2-symmetry but lambda6 or lambda7 is not zero\n";
    ::testing::internal::CaptureStderr();
    // lambda6 = 0.1 breaks Z2, so a warning is expected, but the type is applied all the same.
    m.set_yukawas_type(1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), text);
    EXPECT_EQ(m.get_yukawas_type(), 1);
    ::testing::internal::CaptureStdout();
    // The inert setter sends the same text to stdout instead of stderr, hence the other capture.
    m.set_yukawas_inert();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), text);
}

TEST(ThdmYukawa, HandSetRhoIsSymmetric) {
    THDM m;
    // Six numbers fix a symmetric 3x3 matrix: first the diagonal, then the elements above it. The
    // fifth argument, 0.02, must land in row 0, column 2 and in its mirror image.
    m.set_yukawas_up(0.1, 0.2, 0.3, 0.01, 0.02, 0.03);
    // Setting a matrix by hand marks the type as -1, since the matrices no longer follow one of
    // the numbered patterns.
    EXPECT_EQ(m.get_yukawas_type(), -1);
    gsl_matrix* rho = gsl_matrix_alloc(3, 3);
    m.get_yukawas_up(rho);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(gsl_matrix_get(rho, i, j), gsl_matrix_get(rho, j, i));
    EXPECT_EQ(gsl_matrix_get(rho, 0, 2), 0.02);
    gsl_matrix_free(rho);
}

TEST(ThdmCouplings, SmLikeLimitGivesStandardModelCouplings) {
    THDM m;
    ASSERT_TRUE(m.set_param_sm(125.0));
    const SM sm;
    const double v = sm.get_v();
    complex c;
    // hVV = i 2 M_V^2 / v (Z: i g M_Z / cos(theta_W) = i 2 M_Z^2 / v).
    m.get_coupling_vvh(2, 2, 1, c);
    expect_complex_near(c, I * 2.0 * sm.get_MZ() * sm.get_MZ() / v, 1e-10);
    m.get_coupling_vvh(3, 3, 1, c);
    expect_complex_near(c, I * 2.0 * sm.get_MW() * sm.get_MW() / v, 1e-10);
    // sin(beta - alpha) is 1 here, so H has no share in the vector boson masses and its coupling
    // vanishes exactly.
    m.get_coupling_vvh(3, 3, 2, c);
    EXPECT_EQ(std::abs(c), 0.0);
    // h f f = -i mbar(m_h) / v; H f f = +i rho mbar(m_H)/(sqrt2 m_pole).
    complex cs, cp;
    m.get_coupling_huu(1, 3, 3, cs, cp);
    const double mt = sm.get_qmass_pole(6), mb = sm.get_qmass_pole(5);
    const double mtbar = sm.get_qmass_MSbar(6);
    // Quark couplings use the running mass at the mass of the scalar involved: 125 for h here and
    // 1000 for H below. The pole masses passed along only steer the running.
    const double mt_at_mh = sm.run_qmass_MSbar(mtbar, mtbar, 125.0, mt, mb);
    expect_complex_near(cs, -I * mt_at_mh / v, 1e-12);
    EXPECT_EQ(std::abs(cp), 0.0);
    double rho[3];
    m.get_yukawas_up(rho[0], rho[1], rho[2]);
    m.get_coupling_huu(2, 3, 3, cs, cp);
    const double mt_at_mH = sm.run_qmass_MSbar(mtbar, mtbar, 1000.0, mt, mb);
    // In this model rho equals kappa = sqrt(2) mt / v (type 1, tan(beta) = 1), so the expression
    // reduces to +i mbar(1000) / v, opposite in sign to the coupling of h.
    expect_complex_near(cs, I / std::sqrt(2.0) * rho[2] * mt_at_mH / mt, 1e-12);
    m.get_coupling_hll(1, 3, 3, cs, cp);
    // Lepton masses are not run, so the fixed tau mass enters: 1.77684 / 246.22 is about 0.0072.
    expect_complex_near(cs, -I * 1.77684 / v, 1e-14);
}

TEST(ThdmCouplings, PseudoscalarCouplesWithOppositeSignsToUpAndDownQuarks) {
    THDM m;
    ASSERT_TRUE(m.set_param_phys(125.0, 400.0, 420.0, 440.0, 0.98, 0.0, 0.0, 15000.0, 3.0));
    // Equal rho for both quark kinds leaves the sign difference to the coupling formula alone; a
    // numbered Yukawa type could bring in signs of its own.
    m.set_yukawas_down(0.0, 0.0, 0.5);
    m.set_yukawas_up(0.0, 0.0, 0.5);
    complex ds, dp, us, up;
    m.get_coupling_hdd(3, 3, 3, ds, dp);
    m.get_coupling_huu(3, 3, 3, us, up);
    EXPECT_EQ(std::abs(ds), 0.0);
    EXPECT_GT(dp.real(), 0.0);
    EXPECT_LT(up.real(), 0.0);
}

TEST(ThdmCouplings, ForbiddenIndexCombinationsGiveZero) {
    THDM m;
    // lambda6 and lambda7 are non-zero so that the zeros below must come from the index rules and
    // not from a Z2 symmetry of the point.
    ASSERT_TRUE(m.set_param_phys(125.0, 400.0, 420.0, 440.0, 0.98, 0.1, 0.2, 15000.0, 3.0));
    m.set_yukawas_type(2);
    complex cs, cp, c;
    const auto zero_fermion = [&](auto fn, int a, int b, int d) {
        (m.*fn)(a, b, d, cs, cp);
        return std::abs(cs) == 0.0 && std::abs(cp) == 0.0;
    };
    // The four calls try a charged scalar with two down quarks, a generation index of 0, and a
    // neutral scalar in each of the two charged-current couplings.
    EXPECT_TRUE(zero_fermion(&THDM::get_coupling_hdd, 4, 1, 1));
    EXPECT_TRUE(zero_fermion(&THDM::get_coupling_hdd, 1, 0, 1));
    EXPECT_TRUE(zero_fermion(&THDM::get_coupling_hdu, 1, 3, 3));
    EXPECT_TRUE(zero_fermion(&THDM::get_coupling_hln, 3, 3, 3));
    // The zeros that follow come from electric charge (Z Z H+, Z W h, one H+ with three h), from a
    // photon meeting neutral scalars, or from CP, which forbids an odd number of A.
    m.get_coupling_vvh(2, 2, 4, c);
    EXPECT_EQ(std::abs(c), 0.0);
    m.get_coupling_vvh(2, 3, 1, c);
    EXPECT_EQ(std::abs(c), 0.0);
    m.get_coupling_vhh(1, 1, 2, c);
    EXPECT_EQ(std::abs(c), 0.0);
    m.get_coupling_hhh(1, 1, 3, c);
    EXPECT_EQ(std::abs(c), 0.0);
    m.get_coupling_hhh(3, 3, 3, c);
    EXPECT_EQ(std::abs(c), 0.0);
    m.get_coupling_hhhh(4, 1, 1, 1, c);
    EXPECT_EQ(std::abs(c), 0.0);
    // Counterexample to the zeros above: the photon does couple to a charged pair, with strength
    // e.
    m.get_coupling_vhh(1, 4, 4, c);
    expect_complex_near(c, -I * SM().get_e(), 1e-15);
}

TEST(ThdmCouplings, ScalarSelfCouplingsAreSymmetricInTheirIndices) {
    THDM m;
    ASSERT_TRUE(m.set_param_phys(125.0, 300.0, 250.0, 350.0, -0.9, 0.3, -0.2, 8000.0, 1.5));
    for (int a = 1; a <= 4; ++a)
        for (int b = 1; b <= 4; ++b)
            for (int d = 1; d <= 4; ++d) {
                int idx[3] = {a, b, d};
                complex ref;
                m.get_coupling_hhh(a, b, d, ref);
                // next_permutation covers all orderings only when it starts from the ascending
                // one. Repeated indices are visited once per distinct ordering: {1, 1, 2} gives
                // three.
                std::sort(idx, idx + 3);
                do {
                    complex c;
                    m.get_coupling_hhh(idx[0], idx[1], idx[2], c);
                    // The added 1.0 keeps a usable tolerance for the forbidden combinations, whose
                    // reference value is 0.
                    EXPECT_NEAR(std::abs(c - ref), 0.0, 1e-9 * (1.0 + std::abs(ref)));
                } while (std::next_permutation(idx, idx + 3));
            }
    for (const auto& base : {std::array{1, 1, 2, 2}, std::array{1, 2, 3, 3}, std::array{1, 2, 4, 4}}) {
        auto idx = base;
        complex ref;
        m.get_coupling_hhhh(idx[0], idx[1], idx[2], idx[3], ref);
        // The tolerance below is purely relative, and a zero reference would make the symmetry
        // check say nothing. The index sets are already ascending, so no sort is needed.
        EXPECT_GT(std::abs(ref), 0.0);
        do {
            complex c;
            m.get_coupling_hhhh(idx[0], idx[1], idx[2], idx[3], c);
            EXPECT_NEAR(std::abs(c - ref), 0.0, 1e-12 * std::abs(ref));
        } while (std::next_permutation(idx.begin(), idx.end()));
    }
}

TEST(ThdmCouplings, QuarticCouplingsInTheAlignmentLimit) {
    // With sin(beta - alpha) = 1 the light state is the Higgs-basis H1 and
    // h^4 comes from Z1/2 |H1|^4 alone: the vertex is -3 i Z1.
    THDM m;
    ASSERT_TRUE(m.set_param_sm(125.0));
    double Z[7], mHp;
    m.get_param_higgs(Z[0], Z[1], Z[2], Z[3], Z[4], Z[5], Z[6], mHp);
    complex c;
    m.get_coupling_hhhh(1, 1, 1, 1, c);
    // Z1/2 (h^2/2)^2 = Z1/8 h^4, and the 4! ways to attach four h turn 1/8 into 3.
    expect_complex_near(c, -3.0 * I * Z[0], 1e-12);
    m.get_coupling_hhhh(4, 4, 4, 4, c);
    // H+ lies entirely in the second doublet: Z2/2 (H+ H-)^2 with 2 * 2 ways to attach the legs
    // gives 2 Z2.
    expect_complex_near(c, -2.0 * I * Z[1], 1e-12);
    // Z1 v^2 = m_h^2 in this limit (tree-level SM relation).
    EXPECT_NEAR(Z[0] * SM().get_v2(), 125.0 * 125.0, 1e-6);
}

TEST(ThdmChecks, UnitarityEigenvalueOfLargestMagnitude) {
    // Closed-form eigenvalues of the Z2-symmetric scattering matrices
    // (Akeroyd, Arhrib, Naimi, Phys. Lett. B490 (2000) 119), evaluated with
    // mpmath: the signed one of largest magnitude.
    struct Case {
        double l[5];
        double expected;
    };
    // Third case by hand: 3/2 (l1 + l2) = 6.3, and with 2 l3 + l4 = 0 the root is 3/2 (l1 - l2) =
    // 5.7, together 12. In the last case l3 + 2 l4 - 3 l5 = 8 + 1 + 27 = 36.
    const Case cases[] = {{{1, 1, 0, 0, 0}, 3.0},
                          {{0.5, 2.0, 1.2, -0.8, 0.3}, 6.51088753845570457},
                          {{4.0, 0.2, -3.0, 6.0, -1.0}, 12.0},
                          {{0.1, 0.1, 8.0, 0.5, -9.0}, 36.0}};
    for (const auto& c : cases) {
        THDM m = generic(c.l[0], c.l[1], c.l[2], c.l[3], c.l[4], 0, 0, 1000.0, 2.0);
        EXPECT_NEAR(m.calc_unitarity(), c.expected, 1e-12) << c.l[0];
        EXPECT_EQ(m.check_unitarity(16 * pi), std::fabs(c.expected) <= 16 * pi);
    }
    // The value 36 passes the limit 16 pi, about 50.3, but not 30, which shows that the limit
    // argument is honoured.
    EXPECT_FALSE(generic(0.1, 0.1, 8.0, 0.5, -9.0, 0, 0, 1000.0, 2.0).check_unitarity(30.0));
}

TEST(ThdmChecks, PerturbativityScansAllQuarticCouplings) {
    THDM zero;
    // Starting from 1 + i and indices of -1 makes sure the call overwrites its outputs even when
    // every coupling is zero.
    complex c(1.0, 1.0);
    int i = -1, j = -1, k = -1, l = -1;
    zero.calc_perturbativity(c, i, j, k, l);
    EXPECT_EQ(std::abs(c), 0.0);
    EXPECT_EQ(i + j + k + l, 0);
    EXPECT_TRUE(zero.check_perturbativity(4 * pi));

    THDM m;
    ASSERT_TRUE(m.set_param_sm(125.0));
    m.calc_perturbativity(c, i, j, k, l);
    complex h4;
    m.get_coupling_hhhh(i, j, k, l, h4);
    // Exact equality: the returned indices must name the very coupling that was returned with
    // them.
    EXPECT_EQ(c, h4);
    // The largest coupling is at least |hhhh| = 3 Z1 found above.
    complex h1111;
    m.get_coupling_hhhh(1, 1, 1, 1, h1111);
    EXPECT_GE(std::abs(c), std::abs(h1111));
    EXPECT_TRUE(m.check_perturbativity(4 * pi));
    EXPECT_FALSE(generic(20.0, 1.0, 1.0, 1.0, 1.0, 0, 0, 1000.0, 2.0).check_perturbativity(4 * pi));
}

TEST(ThdmChecks, StabilityOfZ2SymmetricPotentials) {
    struct Case {
        double l[5];
        bool stable;
    };
    // Bounded from below iff l1, l2 > 0, l3 > -sqrt(l1 l2),
    // l3 + l4 - |l5| > -sqrt(l1 l2) (Deshpande & Ma 1978).
    const Case cases[] = {{{1, 1, 0, 0, 0}, true},           {{-0.1, 1, 0, 0, 0}, false},
                          {{1, 1, -0.5, -0.5, -0.2}, false}, {{1, 1, -0.9, 0.5, 0.3}, true},
                          {{1, 4, -2.1, 0, 0}, false},       {{1, 4, -1.9, 0.1, 0.05}, true}};
    // Third case: l3 + l4 - |l5| = -1.2 lies below -1, so unstable; in the fourth it is -0.7 and
    // l3 = -0.9, both above -1. With l1 l2 = 4 the bound moves to -2, which -2.1 misses and -1.9
    // meets.
    for (const auto& c : cases) {
        const THDM m = generic(c.l[0], c.l[1], c.l[2], c.l[3], c.l[4], 0, 0, 1000.0, 2.0);
        EXPECT_EQ(m.check_stability(), c.stable) << c.l[0] << " " << c.l[2] << " " << c.l[3];
    }
}

TEST(ThdmChecks, PotentialNegativeAlongSomeDirectionIsUnstable) {
    // V(theta) = l1/2 c^4 + l2/2 s^4 + l345 c^2 s^2 + 2 s c (l6 c^2 + l7 s^2);
    // by hand, l1 = l2 = l345 = 1 and l6 = l7 = 0.9 give
    // V(-pi/4) = 1/8 + 1/8 + 1/4 - 0.9 < 0: a direction of negative angle.
    // Flipping the signs of l6 and l7 moves it to +pi/4.
    const THDM negative_angle = generic(1.0, 1.0, 1.0, 0.0, 0.0, 0.9, 0.9, 1000.0, 2.0);
    EXPECT_FALSE(negative_angle.check_stability());
    const THDM positive_angle = generic(1.0, 1.0, 1.0, 0.0, 0.0, -0.9, -0.9, 1000.0, 2.0);
    EXPECT_FALSE(positive_angle.check_stability());
    const THDM mild = generic(2.0, 2.0, 1.0, 0.5, 0.2, 0.05, 0.05, 1000.0, 2.0);
    // At -pi/4 this potential is 1/4 + 1/4 + 1.7/4 - 0.05 = 0.875, still well above zero.
    EXPECT_TRUE(mild.check_stability());
}

TEST(ThdmChecks, MinimumSearchReportsOnlyInteriorMinima) {
    // The numbers after the couplings are the two interval ends, the starting guess and a slot for
    // the potential. Here V is 0.5 at both ends but 1.4 at the guess.
    stability_params p{{1.0, 1.0, 1.0, 0.0, 0.0, 0.9, 0.9}, 0.0, std::numbers::pi / 2, std::numbers::pi / 4, 0.0};
    // On [0, pi/2] this V rises from both ends' values into the middle: the
    // guess is not below the ends, so no minimum is reported.
    EXPECT_FALSE(tolvarin::thdm::stability_minimum(p));
    // A potential with its minimum at pi/4 (l1 = l2 = 1, l345 = -0.5).
    stability_params q{{1.0, 1.0, -0.5, 0.0, 0.0, 0.0, 0.0}, 0.0, std::numbers::pi / 2, 0.7, 0.0};
    ASSERT_TRUE(tolvarin::thdm::stability_minimum(q));
    // Near a minimum the error of V grows with the square of the error in x, so f can be held to
    // 1e-8 while x is held to 1e-4.
    EXPECT_NEAR(q.x, std::numbers::pi / 4, 1e-4);
    EXPECT_NEAR(q.f, 0.125, 1e-8);  // 1/8 + 1/8 - 1/8
    // The same minimum at the end of a shorter interval is not interior.
    stability_params edge{{1.0, 1.0, -0.5, 0.0, 0.0, 0.0, 0.0}, 0.0, std::numbers::pi / 4, 0.5, 0.0};
    // V(0.5) is about 0.23 but the end pi/4 already has 0.125, so the guess is not below both
    // ends.
    EXPECT_FALSE(tolvarin::thdm::stability_minimum(edge));
}

TEST(ThdmChecks, CubicInterpolatesInLogLog) {
    const double xs[4] = {1.0, 2.0, 4.0, 8.0};
    const double ys[4] = {3.0, 5.0, 11.0, 2.0};
    for (int n = 0; n < 4; ++n) EXPECT_NEAR(tolvarin::thdm::cubic(xs[n], xs, ys), ys[n], 1e-12);
    // A power law is reproduced exactly between the points.
    const double power[4] = {1.0, 8.0, 64.0, 512.0};
    // In logarithms x^3 is a straight line of slope 3, which a cubic through four points
    // reproduces: 3 gives 27. A negative x has no logarithm and yields 0.
    EXPECT_NEAR(tolvarin::thdm::cubic(3.0, xs, power), 27.0, 1e-10);
    EXPECT_EQ(tolvarin::thdm::cubic(-1.0, xs, ys), 0.0);
}

}  // namespace

}  // namespace thdm_couplings_test
