#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "ExternalIntegration/THDM/SM.h"

namespace sm_test {

using tolvarin::thdm::SM;

namespace {

constexpr double pi = std::numbers::pi;

TEST(ThdmSM, ElectroweakQuantitiesFollowFromGFermiAndGaugeMasses) {
    const SM sm;
    // v = (sqrt(2) G_F)^(-1/2) = 246.22 GeV for G_F = 1.16637e-5 GeV^-2.
    EXPECT_NEAR(sm.get_v(), 246.2205691, 1e-6);
    EXPECT_NEAR(sm.get_v() * sm.get_v(), sm.get_v2(), 1e-9);
    const double sw = std::sqrt(1.0 - std::pow(80.36951 / 91.15349, 2));
    EXPECT_NEAR(sm.get_sintw(), sw, 1e-14);
    EXPECT_NEAR(sm.get_costw(), 80.36951 / 91.15349, 1e-14);
    // Tree-level relations M_W = g v / 2 and e = g sin(theta_W) = g' cos(theta_W).
    EXPECT_NEAR(sm.get_g() * sm.get_v() / 2.0, sm.get_MW(), 1e-10);
    EXPECT_NEAR(sm.get_e(), sm.get_gprime() * sm.get_costw(), 1e-14);
}

TEST(ThdmSM, StrongCouplingReproducesItsInputAndRunsWithFiveFlavoursAboveMb) {
    const SM sm;
    const double mt = sm.get_qmass_pole(6), mb = sm.get_qmass_pole(5);
    EXPECT_NEAR(sm.run_alphas_MSbar(sm.get_MZ(), mt, mb), 0.119, 0.119 * 2e-6);
    // Independent three-loop solution (mpmath, 30 digits, Lambda5 from
    // alpha_s(91.15349) = 0.119 with nf = 5): no top threshold at any scale.
    EXPECT_NEAR(sm.run_alphas_MSbar(500.0, mt, mb), 0.0945927182314036, 1e-6);
    EXPECT_NEAR(sm.run_alphas_MSbar(172.5, mt, mb), 0.1084780943649237, 1e-6);
    EXPECT_DOUBLE_EQ(sm.run_alphas_MSbar(500.0, 1e6, mb), sm.run_alphas_MSbar(500.0, mt, mb));
    // Across the b and c thresholds the coupling grows and stays continuous
    // to within the O(alpha_s^2) matching step.
    const double above_b = sm.run_alphas_MSbar(mb, mt, mb);
    const double below_b = sm.run_alphas_MSbar(mb - 1e-9, mt, mb);
    EXPECT_NEAR(below_b / above_b, 1.0, 5e-3);
    EXPECT_GT(sm.run_alphas_MSbar(1.5, mt, mb), sm.run_alphas_MSbar(3.0, mt, mb));
}

TEST(ThdmSM, MassRunningFunctionMatchesPublishedExpansion) {
    // c(x) = x^(gamma0/beta0) (1 + c1 x + c2 x^2), x = alpha_s/pi, with the
    // coefficients of Chetyrkin, Phys. Lett. B404 (1997) 161 for nf = 3, 4, 5.
    struct Case {
        int nf;
        double exponent, c1, c2;
    };
    const Case cases[] = {{3, 4.0 / 9.0, 0.89506, 1.37142}, {4, 12.0 / 25.0, 1.01413, 1.38921},
                          {5, 12.0 / 23.0, 1.17549, 1.50071}};
    const double alpha = 0.2;
    const double x = alpha / pi;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nf);
        EXPECT_NEAR(SM::RQ(alpha, c.nf, 1), std::pow(x, c.exponent), 1e-14);
        EXPECT_NEAR(SM::RQ(alpha, c.nf, 3) / std::pow(x, c.exponent), 1.0 + c.c1 * x + c.c2 * x * x, 2e-6);
    }
    EXPECT_TRUE(std::isnan(SM::RQ(alpha, 5, 0)));
}

TEST(ThdmSM, QuarkMassRunning) {
    const SM sm;
    const double mt = sm.get_qmass_pole(6), mb = sm.get_qmass_pole(5);
    EXPECT_DOUBLE_EQ(sm.run_qmass_MSbar(4.2, 10.0, 10.0, mt, mb), 4.2);
    // Masses fall with the scale; light quarks report their pole mass.
    const double mb_mb = sm.get_qmass_MSbar(5);
    EXPECT_LT(sm.run_qmass_MSbar(mb_mb, mb_mb, 125.0, mt, mb), mb_mb);
    EXPECT_LT(mb_mb, mb);
    EXPECT_DOUBLE_EQ(sm.get_qmass_MSbar(3), 0.1);
    EXPECT_EQ(sm.get_qmass_MSbar(0), 0.0);
    EXPECT_EQ(sm.get_qmass_MSbar(7), 0.0);
    EXPECT_EQ(sm.get_dmass_MSbar(4), 0.0);
}

TEST(ThdmSM, SettersIgnoreNegativeValuesAndBadIndices) {
    SM sm;
    const double mb_msbar = sm.get_qmass_MSbar(5);
    sm.set_MZ(-1.0);
    sm.set_qmass_pole(7, 3.0);
    sm.set_lmass_pole(0, 3.0);
    sm.set_GF(-1.0);
    EXPECT_EQ(sm.get_MZ(), 91.15349);
    EXPECT_EQ(sm.get_GF(), 1.16637e-5);
    EXPECT_EQ(sm.get_qmass_MSbar(5), mb_msbar);
    EXPECT_EQ(sm.get_qmass_pole(7), 0.0);
    EXPECT_EQ(sm.get_lmass_pole(0), 0.0);
    EXPECT_EQ(sm.get_Nactivef(5.0), 5);
    sm.set_diagonal_CKM();
    EXPECT_EQ(sm.get_CKM_element(1, 2), 0.0);
    EXPECT_EQ(sm.get_CKM_element(3, 3), 1.0);
    EXPECT_EQ(sm.get_CKM_element(4, 1), 0.0);
}

TEST(ThdmSM, NonPositiveStrongCouplingIsRejected) {
    SM sm;
    sm.set_alpha_s(0.0);
    EXPECT_EQ(sm.get_alpha_s(), 0.119);
    sm.set_alpha_s(-0.1);
    EXPECT_EQ(sm.get_alpha_s(), 0.119);
}

TEST(ThdmSM, UnreachableStrongCouplingEndsWithNaNInsteadOfHanging) {
    SM sm;
    const auto start = std::chrono::steady_clock::now();
    ::testing::internal::CaptureStderr();
    sm.set_alpha_s(5.0);  // far above the value the [0.001, 1] bracket reaches
    const std::string warning = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("alpha_s(MZ) = 5"), std::string::npos) << warning;
    EXPECT_TRUE(std::isnan(sm.run_alphas_MSbar(100.0, 172.5, 4.75)));
    // The running mass is left as it is when the coupling is undefined.
    EXPECT_EQ(sm.run_qmass_MSbar(4.0, 4.0, 100.0, 172.5, 4.75), 4.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ThdmSM, MsbarMassCanBeImposedThroughThePoleMass) {
    SM sm;
    EXPECT_TRUE(sm.set_qmass_msbar(5, 4.18));
    EXPECT_NEAR(sm.get_qmass_MSbar(5), 4.18, 4.18 * 1e-5);
    EXPECT_GT(sm.get_qmass_pole(5), 4.18);
    // Light quarks have MSbar mass = pole mass.
    EXPECT_TRUE(sm.set_qmass_msbar(3, 0.095));
    EXPECT_DOUBLE_EQ(sm.get_qmass_pole(3), 0.095);
    EXPECT_FALSE(sm.set_qmass_msbar(0, 1.0));
    EXPECT_FALSE(sm.set_qmass_msbar(5, 0.0));
}

TEST(ThdmSM, UnreachableMsbarMassStopsAfterBoundedRounds) {
    SM sm;
    sm.set_alpha_s(5.0);  // running undefined: the MSbar mass never moves
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sm.set_qmass_msbar(5, 3.0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ::testing::internal::GetCapturedStderr();
}

TEST(ThdmSM, TopWidthIntoWbMatchesLeadingOrderFormulaWithQcdFactor) {
    SM sm;
    sm.set_dmass_pole(3, 0.0);
    const double mt = sm.get_qmass_pole(6), MW = sm.get_MW(), Vtb = 0.999146;
    const double x2 = MW * MW / (mt * mt);
    const double as = sm.run_alphas_MSbar(mt, mt, sm.get_qmass_pole(5));
    // Gamma = G_F mt^3 |Vtb|^2 / (8 sqrt2 pi) (1 - x)^2 (1 + 2x)
    //         * (1 - 2 alpha_s/(3 pi) (2 pi^2/3 - 5/2)), x = MW^2/mt^2.
    const double expected = 1.16637e-5 * mt * mt * mt * Vtb * Vtb / (8.0 * std::sqrt(2.0) * pi) * (1.0 - x2) *
                            (1.0 - x2) * (1.0 + 2.0 * x2) *
                            (1.0 - 2.0 * as / (3.0 * pi) * (2.0 * pi * pi / 3.0 - 2.5));
    EXPECT_NEAR(sm.get_gamma_tWd(3), expected, expected * 1e-12);
    EXPECT_DOUBLE_EQ(sm.get_gamma_top(), sm.get_gamma_tWd(3) + sm.get_gamma_tWd(2) + sm.get_gamma_tWd(1));
    EXPECT_EQ(sm.get_gamma_tWd(4), 0.0);
}

}  // namespace

}  // namespace sm_test
