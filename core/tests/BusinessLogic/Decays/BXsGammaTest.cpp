// B -> Xs gamma on test doubles: the photon-spectrum functions against an
// independent 30-digit evaluation (tools/checks/bxs_gamma_reference.py), the
// limits and special values of the charm-mass expansions and normalisation
// factors, the structure of the K matrices, the reductions of P and of the
// branching ratio, and the kept integrals following their inputs.
#include "BusinessLogic/Decays/DecayTestBench.h"
#include "BusinessLogic/Decays/KeptTally.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Decays/BXsDecay.h"
#include "Common/DecayDependencies.h"
#include "Common/Mapper/ParameterType.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace bxs_gamma_test {

namespace {

using namespace decay_test;
using observable_test::LogCapture;
using complex = std::complex<double>;
using Matrix = BXsDecay::Matrix;

constexpr double pi2 = 9.869604401089358;

// A decay whose members hold values of the size the shipped defaults give
// (m_b kinetic, running charm mass at 2 GeV, mu_b = 4.8 GeV), without a load.
struct Fixture {
    DecayBench<BXsDecay> bench{"B__Xs"};
    BXsDecay& d = *bench.decay;
    Fixture() {
        d.m_b = 4.55;
        d.m_s = 0.0935;
        d.m_c = 1.273;
        d.m_W = 80.3692;
        d.beta0 = 23.0 / 3.0;
        d.mu_b = 4.8;
        d.mu_c = 2.0;
        d.mc_muc = 1.1;
        d.mc_3gev = 0.99;
        d.z = (d.mc_muc / d.m_b) * (d.mc_muc / d.m_b);
        d.e_0 = 1.6;
        d.delta = 1.0 - 2.0 * d.e_0 / d.m_b;
        d.log_mub = 2.0 * std::log(d.mu_b / d.m_b);
        d.log_muc = 2.0 * std::log(d.mu_c / d.mc_muc);
        d.alpha_s_mb = 0.22;
        d.alpha_s_mub = 0.215;
        d.eta = 0.56;
        d.mb_mu0_ratio = 0.64;
        d.np_par = 0.12;
        d.alpha_em = 1.0 / 127.951;
        d.alpha_em_0 = 0.0072973525205055605;
        d.br_sl = 0.1067;
        d.ckm_ratio = 0.964;
        d.sl_par_1 = 0.332;
        d.sl_par_2 = 0.17;
        d.sl_par_3 = -0.15;
        d.z_a = 1.0;
        d.z_b = 4.0;
        d.wilson_lo = {{WCoef::C1, -0.496}, {WCoef::C2, 1.024}, {WCoef::C3, -0.0048}, {WCoef::C4, -0.066},
                       {WCoef::C5, 0.00046}, {WCoef::C6, 0.00097}, {WCoef::C7, -0.313}, {WCoef::C8, -0.149},
                       {WCoef::CP7, -0.0054}, {WCoef::CP8, -0.0029}};
        d.wilson_nlo = {{WCoef::C1, 12.05}, {WCoef::C2, -0.99}, {WCoef::C4, -0.79}, {WCoef::C7, 0.586},
                        {WCoef::C8, -1.05}};
        d.wilson_nnlo = {{WCoef::C7, 30.3}};
        d.wilson_lo_mu0 = {{WCoef::C2, 1.0}, {WCoef::C7, -0.194}, {WCoef::C8, -0.097}};
    }
};

// ---------------------------------------------------------------- spectrum

// G on both sides of the threshold: the values the mpmath script prints,
// which agree with the quoted G(3.9), G(5), G(20).
TEST(BXsGammaSpectrum, GMatchesItsClosedFormsOnBothSides) {
    Fixture f;
    struct Case {
        double t;
        complex expected;
    };
    const Case cases[] = {{0.0, {0.0, 0.0}},
                          {3.9, {-3.98757900193752, 0.0}},
                          {4.0, {-pi2 / 2.0, 0.0}},
                          {5.0, {-4.47167255939029, -3.02354306885557}},
                          {20.0, {-0.76663543015518, -9.07062920656672}}};
    for (const Case& c : cases) {
        const complex g = f.d.G(c.t);
        EXPECT_NEAR(g.real(), c.expected.real(), 1e-13) << c.t;
        EXPECT_NEAR(g.imag(), c.expected.imag(), 1e-13) << c.t;
    }
    EXPECT_EQ(f.d.G(4.0).imag(), 0.0);
}

TEST(BXsGammaSpectrum, FirstOrderFunctionsTakeTheirQuotedValues) {
    Fixture f;
    EXPECT_LT(std::abs(f.d.phi_77(1.0)), 1e-16);
    EXPECT_NEAR(f.d.phi_77(0.3), -0.13207163912097, 1e-13);
    EXPECT_NEAR(f.d.phi_47(0.3), -0.0624031570693949, 1e-13);
}

// The three colour structures of the two-loop spectrum, point by point,
// against the second transcription evaluated with mpmath at 30 digits.
TEST(BXsGammaSpectrum, TwoLoopSpectrumMatchesTheIndependentEvaluation) {
    Fixture f;
    struct Case {
        double x, nf, a, na;
    };
    const Case cases[] = {
        {0.1, -0.000574065413083246, -0.0985276869517541, 0.00169628735237314},
        {0.5, -0.187377764850422, 1.20298843862536, 0.525079931398802},
        {0.9, -17.0634016133947, 27.6531431284079, 44.9015567909184},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(f.d.F2nf(c.x), c.nf, 1e-11 * std::abs(c.nf)) << c.x;
        EXPECT_NEAR(f.d.F2a(c.x), c.a, 1e-11 * std::abs(c.a)) << c.x;
        EXPECT_NEAR(f.d.F2na(c.x), c.na, 1e-11 * std::abs(c.na)) << c.x;
    }
    EXPECT_EQ(f.d.F2nf(0.0), 0.0);
    EXPECT_EQ(f.d.F2a(0.0), 0.0);
    EXPECT_EQ(f.d.F2na(0.0), 0.0);
    EXPECT_TRUE(std::isfinite(f.d.F2nf(1e-300)));
    EXPECT_NE(f.d.F2nf(1e-300), 0.0);
}

// h77 and the integral of the phi77 remainder (alpha_s = 0 leaves -4 I)
// against mpmath's tanh-sinh quadrature; 1e-3 is the library's tolerance.
TEST(BXsGammaSpectrum, IntegralsOfTheSpectrumMatchAnIndependentQuadrature) {
    Fixture f;
    f.d.alpha_s_mb = 0.0;
    struct Case {
        double delta, h77, integral;
    };
    const Case cases[] = {{0.3, -0.508819338764112, 1.28596385561508}, {0.5, -0.0717814633208216, 0.194421068016061}};
    for (const Case& c : cases) {
        EXPECT_NEAR(f.d.h77(c.delta), c.h77, 1e-3 * std::abs(c.h77)) << c.delta;
        EXPECT_NEAR(f.d.phi_77_rem(c.delta), -4.0 * c.integral, 4e-3 * c.integral) << c.delta;
    }
    // delta = 1: empty integrals, and W(1) = 0 up to the rounding of its
    // five terms.
    f.d.alpha_s_mb = 0.22;
    EXPECT_EQ(f.d.h77(1.0), 0.0);
    EXPECT_NEAR(f.d.phi_77_rem(1.0), 0.0, 1e-15);
}

// The charm-loop functions phi22 and phi27 (integrals over G up to 1/z)
// against mpmath's quadrature; the library integrates to 1e-4.
TEST(BXsGammaSpectrum, CharmLoopFunctionsMatchAnIndependentQuadrature) {
    Fixture f;
    struct Case {
        double z, delta, phi22, phi27;
    };
    const Case cases[] = {{0.06, 0.3, 0.0254170009396227, -0.0123901712566562},
                          {0.1, 0.5, 0.024612778328154, 0.0249041317945313}};
    for (const Case& c : cases) {
        EXPECT_NEAR(f.d.phi_22(c.z, c.delta), c.phi22, 5e-4 * std::abs(c.phi22)) << c.z;
        EXPECT_NEAR(f.d.phi_27(c.z, c.delta), c.phi27, 5e-4 * std::abs(c.phi27)) << c.z;
    }
}

TEST(BXsGammaSpectrum, MatricesSetOnlyTheirEntries) {
    Fixture f;
    const Matrix first = f.d.phi_1(f.d.delta, f.d.z);
    const Matrix second = f.d.phi_2_b0(f.d.delta, f.d.z);
    const std::set<std::pair<int, int>> set_first{{0, 0}, {0, 1}, {0, 6}, {0, 7}, {1, 1}, {1, 6},
                                                  {1, 7}, {3, 6}, {3, 7}, {6, 6}, {6, 7}, {7, 7}};
    const std::set<std::pair<int, int>> set_second{{0, 0}, {0, 1}, {0, 7}, {1, 1}, {1, 6}, {1, 7}, {6, 6}, {7, 7}};
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            EXPECT_EQ(first[i][j] != 0.0, set_first.count({i, j}) == 1) << i << j;
            EXPECT_EQ(second[i][j] != 0.0, set_second.count({i, j}) == 1) << i << j;
        }
    }
    // The first-order entries follow the colour weights of O1 relative to O2.
    EXPECT_DOUBLE_EQ(first[0][0], first[1][1] / 36.0);
    EXPECT_DOUBLE_EQ(first[0][6], -first[1][6] / 6.0);
    EXPECT_DOUBLE_EQ(first[3][7], -first[3][6] / 3.0);
}

TEST(BXsGammaSpectrum, VanishingCharmMassIsRefusedByTheQuadrature) {
    Fixture f;
    try {
        f.d.phi_22(0.0, 0.3);
        FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()), "integrate: invalid bounds or precision");
    }
    EXPECT_THROW(f.d.phi_27(0.0, 0.3), std::invalid_argument);
}

// ---------------------------------------------------------------- expansions

// The two-loop functions and the charm-mass expansions at two values of z,
// against the second transcription in mpmath (its constants written as the
// expressions in pi and zeta(3) that the stored decimals round).
TEST(BXsGammaExpansions, ClosedFormsMatchTheIndependentEvaluation) {
    Fixture f;
    struct Case {
        double z, a, b, r22, dr2;
    };
    const Case cases[] = {
        {0.06, 1.12696424307052, -0.0333961908526903, 6.88631264621246, 1.56213131929157},
        {0.1, 1.5656886519721, -0.0177117184830998, 6.04963624612721, 1.99115248141962},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(f.d.a(c.z), c.a, 1e-12 * std::abs(c.a)) << c.z;
        EXPECT_NEAR(f.d.b(c.z), c.b, 1e-11 * std::abs(c.b)) << c.z;
        EXPECT_NEAR(f.d.r22(c.z), c.r22, 1e-12 * std::abs(c.r22)) << c.z;
        EXPECT_NEAR(f.d.dr2_dlogz(c.z), c.dr2, 1e-12 * std::abs(c.dr2)) << c.z;
    }
}

TEST(BXsGammaExpansions, LargeZFormsAndElectromagneticFactorsAtTheirLimits) {
    Fixture f;
    EXPECT_DOUBLE_EQ(f.d.r2_large_z(1.0), 218.0 / 243.0);
    EXPECT_EQ(f.d.r22_large_z(1.0), 4.214296601127876);
    // At eta = 1 each set of weights sums to zero.
    EXPECT_LT(std::abs(f.d.C2_em(1.0)), 1e-15);
    EXPECT_LT(std::abs(f.d.C8_em(1.0)), 1e-15);
    EXPECT_LT(std::abs(f.d.C7_em(1.0)), 1e-15);
    // so that eps_em reduces to its running term.
    f.d.eta = 1.0;
    const double c7 = f.d.wilson_lo[WCoef::C7].real();
    const double K = 2.0 * f.d.alpha_s_mub * std::log(f.d.m_W / f.d.mu_b) / 3.141592653589793;
    EXPECT_NEAR(f.d.epsilon_em(), -K * c7 * c7 * f.d.alpha_em / f.d.alpha_s_mub, 1e-17);
}

TEST(BXsGammaExpansions, NonPerturbativeCorrectionAtEtaOneAndWithoutCoefficients) {
    Fixture f;
    f.d.eta = 1.0;
    double S = 0.0;
    for (double w : BXsDecay::d_i) S += w;
    EXPECT_NEAR(S, -0.6389, 1e-15);
    const double C7 = f.d.wilson_lo_mu0[WCoef::C7].real();
    const double expected =
        -2.0 * (-0.6389 + (23.0 / 36.0 + C7) * f.d.mb_mu0_ratio) * f.d.np_par / (18.0 * f.d.m_c * f.d.m_c);
    EXPECT_NEAR(f.d.N(), expected, 1e-15);

    // Without C7 and C8 the coefficients count as zero and stay as keys.
    f.d.eta = 0.56;
    f.d.wilson_lo_mu0 = {{WCoef::C2, 1.0}};
    const double e4 = std::pow(0.56, 4.0 / 23.0);
    const double U = (23.0 / 36.0) * e4 - (8.0 / 9.0) * (e4 - std::pow(0.56, 2.0 / 23.0));
    double S_eta = 0.0;
    for (std::size_t k = 0; k < 8; ++k) S_eta += BXsDecay::d_i[k] * std::pow(0.56, BXsDecay::a_i[k]);
    EXPECT_NEAR(f.d.N(), -(S_eta + U * f.d.mb_mu0_ratio) * (std::pow(0.56, -12.0 / 23.0) + std::pow(0.56, 6.0 / 23.0)) *
                             f.d.np_par / (18.0 * f.d.m_c * f.d.m_c),
                1e-15);
    EXPECT_EQ(f.d.wilson_lo_mu0.count(WCoef::C7), 1u);
    EXPECT_EQ(f.d.wilson_lo_mu0.count(WCoef::C8), 1u);
}

TEST(BXsGammaExpansions, PhaseSpaceFactorVanishesForEqualMasses) {
    Fixture f;
    f.d.mc_3gev = f.d.m_b;
    EXPECT_EQ(f.d.C(), 0.0);
    f.d.mc_3gev = 0.0;
    EXPECT_FALSE(std::isfinite(f.d.C()));
}

// ---------------------------------------------------------------- a, b, K, P

TEST(BXsGammaNnlo, TwoLoopFunctionsAtTheirSpecialPoints) {
    Fixture f;
    double near_one = 1.0;
    for (int k = 0; k < 3; ++k) near_one = std::nextafter(near_one, 2.0);
    double below_one = 1.0;
    for (int k = 0; k < 3; ++k) below_one = std::nextafter(below_one, 0.0);
    for (double z : {1.0, near_one, below_one}) {
        EXPECT_EQ(f.d.a(z), 4.0859) << z;
        EXPECT_EQ(f.d.b(z), 0.0316) << z;
    }
    EXPECT_EQ(f.d.a(0.0), 0.0);
    EXPECT_EQ(f.d.b(0.0), 0.0);
    const LogCapture log = observable_test::logged([&] {
        EXPECT_TRUE(std::isfinite(f.d.a(0.5)));
        EXPECT_TRUE(std::isfinite(f.d.b(0.5)));
        f.d.a(1.0);
        f.d.a(0.0);
    });
    EXPECT_EQ(log.at("WARN"), (std::vector<std::string>{
                                  "The value of z in BXsDecay::a(double z) shouldn't exceed 0.4.",
                                  "The value of z in BXsDecay::b(double z) shouldn't exceed 0.4."}));
}

TEST(BXsGammaNnlo, EveryMatrixIsSymmetricAndTheRemainderHasItsPattern) {
    Fixture f;
    const std::set<std::pair<int, int>> remainder{{0, 0}, {0, 1}, {1, 1}, {0, 6}, {0, 7},
                                                  {1, 6}, {1, 7}, {6, 6}, {6, 7}, {7, 7}};
    const Matrix matrices[] = {f.d.K_1(), f.d.K_2_b0(), f.d.K_2_rem(1.0), f.d.K_2_rem(4.0)};
    for (const Matrix& K : matrices) {
        for (int i = 0; i < 8; ++i) {
            for (int j = 0; j < 8; ++j) EXPECT_EQ(K[i][j], K[j][i]) << i << j;
        }
    }
    for (int i = 0; i < 8; ++i) {
        for (int j = i; j < 8; ++j) {
            EXPECT_EQ(matrices[2][i][j] != 0.0, remainder.count({i, j}) == 1) << i << j;
        }
    }
}

TEST(BXsGammaNnlo, PerturbativePartReducesWithoutHigherOrderTerms) {
    Fixture f;
    f.d.wilson_nlo.clear();
    f.d.wilson_nnlo.clear();
    const double a = f.d.alpha_s_mub / 12.566370614359172;
    const complex C7 = f.d.wilson_lo[WCoef::C7];
    const complex P7 = f.d.wilson_lo[WCoef::CP7];
    const double expected = std::norm(C7) + std::norm(P7) + a * f.d.gen_P00(f.d.K_1()) +
                            a * a * (f.d.P22_rem() + f.d.gen_P00(f.d.K_2_b0()));
    EXPECT_NEAR(f.d.P(), expected, 1e-14);
    // Absent coefficients are read as zero and kept as keys.
    EXPECT_EQ(f.d.wilson_nlo.count(WCoef::C7), 1u);
    EXPECT_EQ(f.d.wilson_nlo.at(WCoef::C7), complex());

    // Without primed coefficients the contraction is the unprimed one.
    Fixture g;
    for (WCoef k : {WCoef::CP7, WCoef::CP8}) g.d.wilson_lo.erase(k);
    const Matrix K = g.d.K_1();
    double unprimed = 0.0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            unprimed += K[i][j] * (g.d.wilson_lo[static_cast<WCoef>(i)] * std::conj(g.d.wilson_lo[static_cast<WCoef>(j)])).real();
        }
    }
    EXPECT_NEAR(g.d.gen_P00(K), unprimed, 1e-13 * std::abs(unprimed));
}

// The remainder that P22_rem interpolates is linear in ln z, so any two
// distinct reference points give the same value (shown at 40 digits for the
// shipped inputs); points close together only amplify rounding.
TEST(BXsGammaNnlo, RemainderDoesNotDependOnTheReferencePoints) {
    Fixture f;
    const double reference = f.d.P22_rem();
    for (const auto& [z_a, z_b] : {std::pair{0.5, 2.0}, std::pair{2.0, 9.0}, std::pair{4.0, 1.0}}) {
        f.d.z_a = z_a;
        f.d.z_b = z_b;
        EXPECT_NEAR(f.d.P22_rem(), reference, 1e-11 * std::abs(reference)) << z_a << " " << z_b;
    }
}

TEST(BXsGammaNnlo, CorrectionFactorMinusOneGivesZero) {
    Fixture f;
    f.bench.qcd->alpha_s = [](double) { return 0.2245; };
    f.d.br_corr = 0.0;
    const double unscaled = f.d.BR_B_Xs_gamma();
    EXPECT_GT(unscaled, 1e-4);
    EXPECT_LT(unscaled, 1e-3);
    f.d.br_corr = -1.0;
    EXPECT_EQ(f.d.BR_B_Xs_gamma(), 0.0);
    f.d.br_corr = 0.1;
    EXPECT_NEAR(f.d.BR_B_Xs_gamma(), 1.1 * unscaled, 1e-15);
}

// The whole rate on the fixture's members against a second, independent
// transcription evaluated at 30 digits (tools/checks/bxs_gamma_rate.py,
// output typed in). The library's integrals are taken to relative 1e-4
// (phi_22, phi_27) and 1e-3 (h77, phi_77 remainder), which enter P at order
// alpha_s and alpha_s^2: the parts agree far inside 1e-5.
TEST(BXsGammaNnlo, RateMatchesAnIndependentEvaluation) {
    Fixture f;
    f.bench.qcd->alpha_s = [](double) { return 0.2245; };
    struct Case {
        const char* what;
        double value;
        double expected;
    };
    const Matrix K1 = f.d.K_1();
    const Case cases[] = {
        {"P22_rem", f.d.P22_rem(), -12.1442269338487},
        {"gen_P00(K_1)", f.d.gen_P00(K1), 2.48628262781975},
        {"gen_P01(K_1)", f.d.gen_P01(K1), -10.8030856475867},
        {"gen_P00(K_2_b0)", f.d.gen_P00(f.d.K_2_b0()), 20.6530932292968},
        {"P", f.d.P(), 0.128136736760404},
        {"N", f.d.N(), 0.00323012548538091},
        {"epsilon_em", f.d.epsilon_em(), -0.00210608168657057},
        {"C", f.d.C(), 0.567854288855633},
        {"BR", f.d.BR_B_Xs_gamma(), 0.000326315739150788},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(c.value, c.expected, 1e-5 * std::abs(c.expected)) << c.what;
    }
}

TEST(BXsGammaNnlo, AnotherDecaysObservableIsRefused) {
    Fixture f;
    const auto [log, message] = observable_test::logged_failure<std::out_of_range>(
        [&] { f.d.compute_observable(Observables::BR_B__KSTAR_GAMMA); });
    EXPECT_EQ(message, "Observable BR_B__K*_gamma doesn't belong to the decay B__Xs");
    ASSERT_EQ(log.at("ERROR").size(), 1u);
    EXPECT_NE(log.at("ERROR")[0].find("[IndexError]"), std::string::npos);
}

// The spectrum integrals are kept under their arguments and the K matrices
// under every member they read: a change of any of these builds them again
// and gives what a decay that never kept anything gives; any other input
// (lambda_2 here) reuses them.
TEST(BXsGammaNnlo, EveryInputOfTheKeptIntegralsReachesTheNextValue) {
    // The integrals and matrix sets computed since `taken`.
    struct Computed {
        KeptTally<double> integrals;
        decltype(tally_of(std::declval<BXsDecay&>().kept_matrix_store())) matrices;
        explicit Computed(const BXsDecay& d)
            : integrals(d.kept_integral_store()), matrices(tally_of(d.kept_matrix_store())) {}
        std::size_t count() const { return integrals.computed() + matrices.computed(); }
    };
    Fixture f;
    const double first = f.d.P();
    EXPECT_GT(f.d.kept_integral_store().size(), 0u);
    const Computed settled(f.d);
    EXPECT_EQ(f.d.P(), first);
    EXPECT_EQ(settled.count(), 0u);

    struct Change {
        const char* name;
        void (*apply)(BXsDecay&);
    };
    const Change changes[] = {
        {"delta", [](BXsDecay& d) { d.delta = std::nextafter(d.delta, 1.0); }},
        {"z", [](BXsDecay& d) { d.z *= 1.0 + 1e-9; }},
        {"log_mub", [](BXsDecay& d) { d.log_mub += 1e-6; }},
        {"log_muc", [](BXsDecay& d) { d.log_muc += 1e-6; }},
        {"beta0", [](BXsDecay& d) { d.beta0 += 1e-6; }},
        {"alpha_s_mb", [](BXsDecay& d) { d.alpha_s_mb += 1e-6; }},
        {"m_b", [](BXsDecay& d) { d.m_b += 1e-6; }},
        {"m_s", [](BXsDecay& d) { d.m_s += 1e-6; }},
        {"x_b", [](BXsDecay& d) { d.x_b += 1e-6; }},
        {"z_a", [](BXsDecay& d) { d.z_a = 0.5; }},
        {"z_b", [](BXsDecay& d) { d.z_b = 9.0; }},
    };
    // The changes add up on f; the fresh decay gets all of them so far.
    for (std::size_t k = 0; k < std::size(changes); ++k) {
        const Change& c = changes[k];
        Fixture changed;
        for (std::size_t j = 0; j <= k; ++j) changes[j].apply(changed.d);
        const Computed before(f.d);
        c.apply(f.d);
        const double value = f.d.P();
        EXPECT_GT(before.count(), 0u) << c.name;
        EXPECT_EQ(value, changed.d.P()) << c.name;
    }
    Fixture fresh;
    fresh.d.np_par = 0.13;
    Fixture kept;
    kept.d.BR_B_Xs_gamma();
    const Computed before(kept.d);
    kept.d.np_par = 0.13;
    EXPECT_EQ(kept.d.BR_B_Xs_gamma(), fresh.d.BR_B_Xs_gamma());
    EXPECT_EQ(before.count(), 0u);
}

// A decay to load, with inputs of the size of the shipped defaults.
struct LoadBench {
    DecayBench<BXsDecay> bench{"B__Xs"};
    TableParameterPort& p = *bench.parameters;
    LoadBench() {
        fill_standard_inputs(p);
        p.set("QCD", {5, 4}, 4.55);
        p.set("B_SCALE", {1}, 4.8);
        p.set("EW_SCALE", {1}, 80.4);
        const double inputs[] = {1.6, 0.1067, 0.332, 0.17, -0.15, 0.12, 2.0, 1.0, 4.0, 0.0};
        for (int i = 1; i <= 10; ++i) p.set("B_Xs", {i}, inputs[i - 1]);
        bench.qcd->mass = [](int pdg, double) { return pdg == 4 ? 1.1 : 4.2; };
    }
};

// A cut near m_b/2 gave eight times the rate at 1.6 GeV, a cut of 0 NaN and
// one below 0 or above m_b/2 a quadrature error naming neither; equal
// reference points, or one at 0, gave NaN. Each is refused at the load,
// naming the entry and its range; the ends of the ranges load.
TEST(BXsGammaNnlo, CutsAndReferencePointsWhereTheRateDoesNotHoldAreRefusedAtTheLoad) {
    const std::string cut = "Input DECAY B_Xs 1 (the photon-energy cut E0) = ";
    const std::string range = " GeV is outside the range 1 GeV <= E0 <= 2 GeV in which B -> Xs gamma is computed:";
    const std::string apart = "Inputs DECAY B_Xs 8 (z_a) = 1 and B_Xs 9 (z_b) = ";
    struct Case {
        int entry;
        double value;
        std::string message;
    };
    const Case refused[] = {
        {1, 0.0, cut + "0" + range},
        {1, -0.5, cut + "-0.5" + range},
        {1, 0.99, cut + "0.99" + range},
        {1, 2.01, cut + "2.01" + range},
        {1, 4.55 / 2.0 - 0.001, cut + "2.274" + range},
        {1, 2.3, cut + "2.3" + range},
        {8, 0.0, "Input DECAY B_Xs 8 (the reference point z_a of the charm-mass interpolation) = 0 must be positive"},
        {9, -4.0, "Input DECAY B_Xs 9 (the reference point z_b of the charm-mass interpolation) = -4 must be positive"},
        {9, 1.0, apart + "1 must differ by at least a factor 1.001"},
        {9, 1.0005, apart + "1.0005 must differ by at least a factor 1.001"},
    };
    for (const Case& c : refused) {
        LoadBench b;
        b.p.set("B_Xs", {c.entry}, c.value);
        expect_error_prefix<std::invalid_argument>([&] { b.bench.decay->load_params(); }, c.message);
    }
    // A b mass so low that the cut reaches m_b/2.
    LoadBench low;
    low.p.set("QCD", {5, 4}, 3.9);
    low.p.set("B_Xs", {1}, 1.96);
    expect_error<std::invalid_argument>(
        [&] { low.bench.decay->load_params(); },
        cut + "1.96 GeV must lie below m_b/2 = 1.95 GeV, m_b being SM QCD 5 4 (the kinetic b mass).");
    for (const auto& [entry, value] : {std::pair{1, 1.0}, std::pair{1, 2.0}, std::pair{9, 0.5}}) {
        LoadBench b;
        b.p.set("B_Xs", {entry}, value);
        b.bench.decay->load_params();
        EXPECT_TRUE(std::isfinite(b.bench.decay->compute_observable(Observables::BR_B_XS_GAMMA).at(0).value))
            << entry << " " << value;
    }
}

// A load and the rate read only parameters that the decay's list of inputs
// or the common list declares.
TEST(BXsGammaNnlo, EveryInputItReadsIsDeclared) {
    LoadBench b;
    DecayBench<BXsDecay>& bench = b.bench;
    TableParameterPort& p = b.p;
    bench.decay->load_params();
    EXPECT_TRUE(std::isfinite(bench.decay->compute_observable(Observables::BR_B_XS_GAMMA).at(0).value));
    const auto lists = decay_dependency_lists();
    const auto& own = lists.at(Decays::B__Xs_gamma);
    const auto common = common_dependency_list();
    for (const ParamId& id : p.read_ids) {
        const bool declared = std::find(own.begin(), own.end(), id) != own.end() ||
                              std::find(common.begin(), common.end(), id) != common.end();
        EXPECT_TRUE(declared) << id << " (" << parametertype_mapping().at(*id.parameter_type()) << ")";
    }
}

}  // namespace

}  // namespace bxs_gamma_test
