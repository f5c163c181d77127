#include "Core/infrastructure/EWHelper.h"

#include "Core/RunningCouplingsFixture.h"
#include "Core/infrastructure/QCDHelper.h"
#include "Math/domain/linalg/Quadrature.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <memory>
#include <stdexcept>
#include <utility>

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

// The hadronic term shares the strong coupling between its three
// integrals: each must stay, bit for bit, the integral computed alone, over
// both intervals the running uses, in five and in four flavours, and a
// scale the coupling refuses still fails.
TEST_F(EWHelperTest, TheHadronicTermIsItsThreeIntegralsDoneAlone) {
    struct Case {
        double mu1, mu2;
        int n;
        double c1, c2, c3;
    };
    const double alpha = 1.0 / 127.951;
    const double a_over_pi = alpha / 3.141592653589793;
    const Case cases[] = {
        {4.18, 91.1876, 5, 3.6666666666666665 - 0.32407407407407407 * a_over_pi, 6.747685185185185,
         -3.6808890872846867},
        {2.0, 4.18, 4, 3.3333333333333335 - 0.5 * a_over_pi, 6.643518518518519, 3.6308534800738324},
    };
    for (const Case& c : cases) {
        const double alone = c.c1 * EWHelper::I_s(1, c.mu1, c.mu2) + c.c2 * EWHelper::I_s(2, c.mu1, c.mu2) +
                             c.c3 * EWHelper::I_s(3, c.mu1, c.mu2);
        EXPECT_EQ(EWHelper::delta_had(c.mu1, c.mu2, c.n, alpha), alone) << c.mu1 << " " << c.mu2;
    }
    EXPECT_THROW(EWHelper::delta_had(0.05, 1.0, 4, alpha), std::domain_error);
    // Each integral is the plain quadrature of a_s(sqrt s)^n / s.
    for (int n : {1, 2, 3}) {
        const double plain = integrate(
            [n](double s) {
                return std::pow(QCDHelper::alpha_s(std::sqrt(s), MassType::POLE, MassType::POLE) / std::numbers::pi, n) /
                       s;
            },
            4.18 * 4.18, 91.1876 * 91.1876, 0.001);
        EXPECT_EQ(EWHelper::I_s(n, 4.18, 91.1876), plain) << n;
    }
}

// The nodes of one interval are kept only while its three integrals are
// done: after each input of the strong coupling moves (and after a run
// that failed half-way), every integral is again the plain quadrature of
// a_s(sqrt s)^n / s on the new inputs, bit for bit, over the same interval.
TEST_F(EWHelperTest, TheHadronicTermForgetsItsNodesBetweenCalls) {
    const auto plain = [](int n, double mu1, double mu2) {
        return integrate(
            [n](double s) {
                return std::pow(QCDHelper::alpha_s(std::sqrt(s), MassType::POLE, MassType::POLE) / std::numbers::pi, n) /
                       s;
            },
            mu1 * mu1, mu2 * mu2, 0.001);
    };
    const double alpha = 1.0 / 127.951;
    const double c1 = 3.6666666666666665 - 0.32407407407407407 * alpha / std::numbers::pi;
    const auto expected = [&] {
        return c1 * plain(1, 4.18, 91.1876) + 6.747685185185185 * plain(2, 4.18, 91.1876) +
               -3.6808890872846867 * plain(3, 4.18, 91.1876);
    };
    const double first = EWHelper::delta_had(4.18, 91.1876, 5, alpha);
    struct Change {
        const char* what;
        BlockName block;
        int entry;
        double value;
    };
    const Change changes[] = {
        {"alpha_s(M_Z)", SMINPUTS, 3, 0.1170},
        {"mb(mb), the b threshold", SMINPUTS, 5, 4.30},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const double kept = sm()->operator()(c.block, c.entry).real();
        sm()->setBlockValue(c.block, c.entry, c.value);
        const double moved = EWHelper::delta_had(4.18, 91.1876, 5, alpha);
        EXPECT_NE(moved, first) << "the input must move the term for the check to mean anything";
        EXPECT_EQ(moved, expected());
        EXPECT_THROW(EWHelper::delta_had(0.05, 1.0, 4, alpha), std::domain_error);
        EXPECT_EQ(EWHelper::delta_had(4.18, 91.1876, 5, alpha), moved);
        sm()->setBlockValue(c.block, c.entry, kept);
        EXPECT_EQ(EWHelper::delta_had(4.18, 91.1876, 5, alpha), first);
    }
}

// alpha(M_Z)^-1 = 127.951 run to mu_b = 4.18 GeV in five flavours, matched
// to four flavours there and run on to mu_c = 2 GeV. References: the same
// leptonic, partonic, hadronic and threshold terms evaluated in mpmath at 40
// digits, the integrals done exactly (quad) over the three-loop coupling with
// exactly matched Lambdas and pole thresholds. The quadrature here is held to
// a relative 1e-3, which moves 1/alpha by at most a few 1e-7.
constexpr double kInverseAlpha5AtMub = 132.4504303504337914;
constexpr double kInverseAlpha4AtMub = 132.459625774601673903;
constexpr double kInverseAlpha4AtMuc = 133.50203673200112612;

TEST_F(EWHelperTest, RunsTheCouplingToTheBAndCharmScales) {
    EXPECT_NEAR(1.0 / EWHelper::alpha_5_mu_b(127.951, 91.1876, 4.18) / kInverseAlpha5AtMub, 1.0, 1e-6);
    EXPECT_NEAR(1.0 / EWHelper::alpha_4_mu_b(127.951, 91.1876, qcd({5, 2}), 4.18) / kInverseAlpha4AtMub, 1.0,
                1e-6);
    EXPECT_NEAR(1.0 / EWHelper::alpha_4_mu_c(127.951, 91.1876, qcd({5, 2}), 4.18, 2.0) / kInverseAlpha4AtMuc, 1.0,
                1e-6);
}

TEST_F(EWHelperTest, PublishesTheBlockAndFollowsTheScales) {
    EXPECT_EQ(ew({1, 1}), 1.0 / 127.951);
    EXPECT_NEAR(1.0 / ew({1, 2}) / kInverseAlpha5AtMub, 1.0, 1e-6);
    EXPECT_NEAR(1.0 / ew({1, 3}) / kInverseAlpha4AtMuc, 1.0, 1e-6);
    EXPECT_EQ(ew({1, 4}), 0.0072973525205055605);

    // mu_c = mu_b: nothing runs below the threshold, only the matching acts.
    set_scale("D_SCALE", 4.18);
    EXPECT_NEAR(1.0 / ew({1, 3}) / kInverseAlpha4AtMub, 1.0, 1e-6);
    // mu_b = M_Z: no running at all above the threshold.
    set_scale("B_SCALE", 91.1876);
    EXPECT_EQ(ew({1, 2}), ew({1, 1}));
    EXPECT_EQ(ew({1, 4}), 0.0072973525205055605);
}

// The block keeps its two run couplings while every number they come from
// stays. Each input changed, the block gives what the running gives on the
// changed inputs; a scale written back gives the first values again.
TEST_F(EWHelperTest, EveryInputOfTheKeptCouplingsReachesTheBlock) {
    const double first_5 = ew({1, 2});
    const double first_4c = ew({1, 3});
    struct Change {
        const char* what;
        std::shared_ptr<Parameters> (*instance)();
        BlockName block;
        int entry;
        double value;
    };
    const auto sm_instance = [] { return Parameters::GetInstance(ParameterType::SM); };
    const auto wilson_instance = [] { return Parameters::GetInstance(ParameterType::WILSON); };
    const Change changes[] = {
        {"1/alpha(M_Z)", sm_instance, SMINPUTS, 1, 128.5},
        {"alpha_s(M_Z)", sm_instance, SMINPUTS, 3, 0.1170},
        {"M_Z", sm_instance, SMINPUTS, 4, 91.0},
        {"mb(mb), the b threshold", sm_instance, SMINPUTS, 5, 4.10},
        {"mc(mc), the c threshold", sm_instance, MASS, 4, 1.30},
        {"m_s", sm_instance, MASS, 3, 0.0950},
        {"mu_b", wilson_instance, BlockName("B_SCALE"), 1, 4.6},
        {"mu_c", wilson_instance, BlockName("D_SCALE"), 1, 1.6},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<Parameters> p = c.instance();
        const double kept = p->operator()(c.block, c.entry).real();
        p->setBlockValue(c.block, c.entry, c.value);
        const double inverse_alpha = sm()->operator()(SMINPUTS, 1).real();
        const double mz = sm()->operator()(SMINPUTS, 4).real();
        const double mu_b = Parameters::GetInstance(ParameterType::WILSON)->operator()(BlockName("B_SCALE"), 1).real();
        const double mu_c = Parameters::GetInstance(ParameterType::WILSON)->operator()(BlockName("D_SCALE"), 1).real();
        const double alpha_5 = ew({1, 2});
        const double alpha_4c = ew({1, 3});
        EXPECT_EQ(alpha_5, EWHelper::alpha_5_mu_b(inverse_alpha, mz, mu_b));
        EXPECT_EQ(alpha_4c, EWHelper::alpha_4_mu_c(inverse_alpha, mz, qcd({5, 2}), mu_b, mu_c));
        EXPECT_NE(alpha_4c, first_4c) << "the input must move the coupling for the check to mean anything";
        p->setBlockValue(c.block, c.entry, kept);
        EXPECT_EQ(ew({1, 2}), first_5);
        EXPECT_EQ(ew({1, 3}), first_4c);
    }
}

// The couplings read alpha_s between mu_c and M_Z only. Below the top
// threshold no scale there has six flavours: a new top mass keeps both
// couplings, which are then still what the running gives afresh. With mu_b
// above the threshold the six-flavour coupling enters the integrals, and the
// top mass moves them.
TEST_F(EWHelperTest, TheTopMassReachesTheKeptCouplingsOnlyAboveItsThreshold) {
    const auto fresh = [this] {
        const std::shared_ptr<Parameters> wilson = Parameters::GetInstance(ParameterType::WILSON);
        const double inverse_alpha = sm()->operator()(SMINPUTS, 1).real();
        const double mz = sm()->operator()(SMINPUTS, 4).real();
        const double mu_b = wilson->operator()(BlockName("B_SCALE"), 1).real();
        const double mu_c = wilson->operator()(BlockName("D_SCALE"), 1).real();
        return std::pair{EWHelper::alpha_5_mu_b(inverse_alpha, mz, mu_b),
                         EWHelper::alpha_4_mu_c(inverse_alpha, mz, qcd({5, 2}), mu_b, mu_c)};
    };
    const auto block = [this] { return std::pair{ew({1, 2}), ew({1, 3})}; };
    const std::pair<double, double> below = block();
    sm()->setBlockValue(SMINPUTS, 6, 180.0);
    EXPECT_EQ(block(), below);
    EXPECT_EQ(block(), fresh());

    set_scale("B_SCALE", 200.0);
    const std::pair<double, double> above = block();
    EXPECT_EQ(above, fresh());
    sm()->setBlockValue(SMINPUTS, 6, 190.0);
    EXPECT_NE(block().first, above.first);
    EXPECT_NE(block().second, above.second);
    EXPECT_EQ(block(), fresh());
}

// A scale or coupling that is no positive number is named before the
// running turns it into a NaN.
TEST_F(EWHelperTest, NamesAnInputItCannotTake) {
    set_scale("D_SCALE", std::numeric_limits<double>::quiet_NaN());
    expect_error<std::invalid_argument>(
        [this] { ew({1, 3}); }, "Cannot compute the EW block: D_SCALE 1 (mu_c) = nan: it must be a finite positive number.");
    set_scale("D_SCALE", 2.0);
    sm()->setBlockValue(SMINPUTS, 1, 0.0);
    expect_error<std::invalid_argument>(
        [this] { ew({1, 1}); },
        "Cannot compute the EW block: SMINPUTS 1 (1/alpha_em(M_Z)) = 0: it must be a finite positive number.");
    sm()->setBlockValue(SMINPUTS, 1, 127.951);
    EXPECT_EQ(ew({1, 1}), 1.0 / 127.951);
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
