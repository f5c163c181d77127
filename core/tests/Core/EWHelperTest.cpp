#include "Core/infrastructure/EWHelper.h"

#include "Core/RunningCouplingsFixture.h"
#include "Core/infrastructure/QCDHelper.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace ew_helper_test {

namespace {

class EWHelperTest : public RunningCouplingsFixture {
protected:
    void set_scale(const char* block, double value) {
        Parameters::GetInstance(ParameterType::WILSON)->setBlockValue(BlockName(block), 1, value);
    }
};

// The order-n correction integrates a_s(sqrt(s))^n ds / s, a_s = alpha_s/pi
// with pole thresholds. References: mpmath quad (25 digits) of the same
// three-loop coupling with exactly matched Lambdas, the b pole mass from the
// two-loop relation (4.7843 GeV), split at that threshold. The integrals are
// taken to a relative 1e-3.
TEST_F(EWHelperTest, IntegratesPowersOfTheStrongCouplingOverLnS) {
    struct Case {
        int n;
        double mu1, integral;
    };
    const Case cases[] = {
        {1, 5.0, 0.288113419907288778716},   {2, 5.0, 0.0147126249661431236405},
        {3, 5.0, 0.000772935280297010920},   {1, 4.18, 0.313044828561651999917},
        {2, 4.18, 0.0164481159219438120660}, {3, 4.18, 0.000893777002396456068},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(EWHelper::I_s(c.n, c.mu1, 91.1876) / c.integral, 1.0, 1.5e-3) << c.n << " " << c.mu1;
        EXPECT_NEAR(EWHelper::I_s(c.n, 91.1876, c.mu1) / c.integral, -1.0, 1.5e-3) << c.n << " " << c.mu1;
    }
    EXPECT_EQ(EWHelper::I_s(2, 4.18, 4.18), 0.0);
    // A scale below the strange mass reaches the quadrature as the coupling's error.
    EXPECT_THROW(EWHelper::I_s(1, 0.05, 1.0), std::domain_error);
}

// alpha(M_Z)^-1 = 127.951 run to 4.18 GeV in five flavours. Reference (mpmath):
// 1/alpha + [3 (1 + 3 alpha/4pi) + sum_q 3 Q^2 (1 + 3 Q^2 alpha/4pi)] ln(M_Z^2/mu^2) / 3pi
// plus the QCD part (11/3 - 35/108 alpha/pi, 2915/432, -3.68089) . (I1, I2, I3) / 3pi
// with the integrals of the test above: 132.4504.
TEST_F(EWHelperTest, RunsTheCouplingToTheBScale) {
    const double alpha5 = EWHelper::alpha_5_mu_b(127.951, 91.1876, 4.18);
    EXPECT_NEAR(1.0 / alpha5, 132.450430350433797574, 1e-3);
    // Crossing the b threshold lowers the coupling slightly.
    const double alpha4 = EWHelper::alpha_4_mu_b(127.951, 91.1876, qcd({5, 2}), 4.18);
    EXPECT_GT(1.0 / alpha4, 1.0 / alpha5);
    EXPECT_LT(1.0 / alpha4 - 1.0 / alpha5, 0.1);
    // Below mu_b only four flavours run: the coupling keeps falling.
    const double alpha4c = EWHelper::alpha_4_mu_c(127.951, 91.1876, qcd({5, 2}), 4.18, 2.0);
    EXPECT_GT(1.0 / alpha4c, 1.0 / alpha4 + 1.0);
    EXPECT_LT(1.0 / alpha4c, 1.0 / alpha4 + 3.0);
}

TEST_F(EWHelperTest, PublishesTheBlockAndFollowsTheScales) {
    EXPECT_EQ(ew({1, 1}), 1.0 / 127.951);
    EXPECT_NEAR(1.0 / ew({1, 2}), 132.450430350433797574, 1e-3);
    EXPECT_EQ(ew({1, 3}), EWHelper::alpha_4_mu_c(127.951, 91.1876, qcd({5, 2}), 4.18, 2.0));
    EXPECT_EQ(ew({1, 4}), 0.0072973525205055605);

    // mu_c = mu_b: nothing runs below the threshold.
    set_scale("D_SCALE", 4.18);
    EXPECT_NEAR(ew({1, 3}), EWHelper::alpha_4_mu_b(127.951, 91.1876, qcd({5, 2}), 4.18), 1e-17);
    // mu_b = M_Z: no running at all above the threshold.
    set_scale("B_SCALE", 91.1876);
    EXPECT_EQ(ew({1, 2}), ew({1, 1}));
    EXPECT_EQ(ew({1, 4}), 0.0072973525205055605);
}

TEST(EWHelperAlphaEm, HasNoRunningOfItsOwn) {
    for (double scale : {0.0, -1.0, 91.1876}) {
        expect_error<std::logic_error>([scale] { EWHelper::alpha_em(scale); },
                                       "EWHelper::alpha_em running is not implemented; use the precomputed EW "
                                       "block values");
    }
}

}  // namespace

}  // namespace ew_helper_test
