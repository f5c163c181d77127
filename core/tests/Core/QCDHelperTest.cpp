#include "Core/infrastructure/QCDHelper.h"

#include "Core/RunningCouplingsFixture.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace qcd_helper_test {

namespace {

using MT = MassType;

// Every entry of the QCD block.
const LhaID kQcdEntries[] = {{1, 3, 1}, {1, 3, 2}, {1, 4, 1}, {1, 4, 2}, {1, 5}, {1, 6, 1}, {1, 6, 2}, {4, 1},
                             {4, 2},    {5, 1},    {5, 2},    {5, 3},    {5, 4}, {5, 5},    {6}};

class QCDHelperTest : public RunningCouplingsFixture {
protected:
    std::vector<double> qcd_block() {
        std::vector<double> values;
        for (const LhaID& id : kQcdEntries) {
            values.push_back(qcd(id));
        }
        return values;
    }
};

// The three-loop expansion in 1/ln(mu^2/Lambda^2) with the tabulated
// coefficients, evaluated in mpmath at 30 digits.
TEST(QCDHelperExplicit, MatchesTheThreeLoopExpansion) {
    struct Case {
        double mu, lambda;
        int nf;
        double alpha;
    };
    const Case cases[] = {
        {91.1876, 0.2087, 5, 0.1180285786114295182}, {4.18, 0.2087, 5, 0.22412599460179933721},
        {4.18, 0.29, 4, 0.22470490287326408426},     {1.2730, 0.33, 3, 0.38487561704325108607},
        {172.57, 0.09, 6, 0.10791602535634406737},   {1000.0, 0.09, 6, 0.08866271795547768989},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(QCDHelper::alpha_s_explicit(c.mu, c.lambda, c.nf) / c.alpha, 1.0, 1e-13) << c.mu << " " << c.nf;
    }
    EXPECT_TRUE(std::isnan(QCDHelper::alpha_s_explicit(0.2, 0.3, 5)));
    for (int nf : {0, 7}) {
        EXPECT_THROW(QCDHelper::alpha_s_explicit(10.0, 0.2, nf), std::invalid_argument) << nf;
        EXPECT_THROW(QCDHelper::R(0.2, nf), std::invalid_argument) << nf;
    }
}

// alpha_s(M_Z) = 0.1180 run down with the MSbar thresholds. References, from
// mpmath at 30 digits: "rge" integrates the exact three-loop beta function
// (mp.odefun), "expansion" is the same expansion with every Lambda matched
// exactly (findroot). The expansion drops terms beyond three loops, which
// alone moves it 0.14% (m_b) to 0.23% (m_c) off the RGE solution; against
// the expansion itself only rounding is left.
TEST_F(QCDHelperTest, RunsTheCouplingFromTheZMass) {
    struct Case {
        double mu, rge, expansion;
    };
    const Case cases[] = {
        {4.18, 0.224339516532505456874, 0.224018686690892778009},
        {2.0, 0.299773798998666701664, 0.299063101837801004665},
        {1.2730, 0.382199849312152055502, 0.381353175400372761848},
        {1.0, 0.462758734777755348814, 0.465449728396132592772},
    };
    for (const Case& c : cases) {
        const double alpha = QCDHelper::alpha_s(c.mu, MT::MSBAR, MT::POLE);
        EXPECT_NEAR(alpha / c.expansion, 1.0, 1e-12) << c.mu;
        EXPECT_NEAR(alpha / c.rge, 1.0, c.mu > 1.1 ? 3e-3 : 7e-3) << c.mu;
    }
    // PDG 2024 (QCD review): alpha_s(m_b = 4.18 GeV) = 0.224 from alpha_s(M_Z) = 0.1180.
    EXPECT_NEAR(QCDHelper::alpha_s(4.18, MT::MSBAR, MT::POLE), 0.224, 1.5e-3);
    // The five-flavour Lambda gives the input back to the last bits.
    EXPECT_NEAR(QCDHelper::alpha_s_explicit(91.1876, qcd({1, 5}), 5) / 0.1180, 1.0, 1e-15);
    EXPECT_NEAR(QCDHelper::alpha_s(91.1876, MT::POLE, MT::POLE) / 0.1180, 1.0, 1e-15);
}

// Every entry of the QCD block that the matching fixes, against the same
// chain of thresholds solved in mpmath at 40 digits (findroot for each
// Lambda, the pole and mt(mt) relations evaluated there).
TEST_F(QCDHelperTest, MatchesEveryLambdaExactly) {
    struct Case {
        LhaID id;
        double expected;
    };
    const Case cases[] = {
        {{1, 5}, 0.208365734795439817889},    {{1, 6, 2}, 0.0882195062983176832755},
        {{1, 6, 1}, 0.0887802793038834669537}, {{1, 4, 1}, 0.287360557547487173926},
        {{1, 4, 2}, 0.291459942470598002135},  {{1, 3, 1}, 0.325832833195628368878},
        {{1, 3, 2}, 0.329894390586310481289},  {{5, 2}, 4.78430841540975410762},
        {{6}, 162.933856328059361072},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(qcd(c.id) / c.expected, 1.0, 1e-13) << c.id;
    }
}

// Across every threshold of every scheme the flavour number steps up by one
// at the threshold itself and the coupling stays continuous: each Lambda is
// matched exactly there.
TEST_F(QCDHelperTest, ThresholdsAreContinuousAndCountTheQuarkAsActiveAtItsMass) {
    for (MT b : {MT::POLE, MT::MSBAR}) {
        for (MT t : {MT::POLE, MT::MSBAR}) {
            const std::vector<double> masses = QCDHelper::getOrderedMasses(b, t);
            for (int nf : {4, 5, 6}) {
                const double m = masses[nf - 1];
                const double below = std::nextafter(m, 0.0);
                EXPECT_EQ(QCDHelper::get_nf(below, b, t), nf - 1);
                EXPECT_EQ(QCDHelper::get_nf(m, b, t), nf);
                EXPECT_NEAR(QCDHelper::alpha_s(below, b, t) / QCDHelper::alpha_s(m, b, t), 1.0, 1e-13)
                    << nf << " " << static_cast<int>(b) << static_cast<int>(t);
            }
        }
    }
    EXPECT_EQ(QCDHelper::getOrderedMasses(MT::MSBAR, MT::POLE)[4], 4.18);
    EXPECT_EQ(QCDHelper::getOrderedMasses(MT::POLE, MT::POLE)[4], qcd({5, 2}));
    EXPECT_EQ(QCDHelper::getOrderedMasses(MT::POLE, MT::MSBAR)[5], qcd({6}));
    EXPECT_EQ(QCDHelper::getOrderedMasses(MT::POLE, MT::POLE)[5], 172.57);
    // Between mt(mt) and the pole mass only the MSbar top threshold is crossed.
    const double mu = 0.5 * (qcd({6}) + 172.57);
    EXPECT_EQ(QCDHelper::get_nf(mu, MT::POLE, MT::MSBAR), 6);
    EXPECT_EQ(QCDHelper::get_lambda(mu, MT::POLE, MT::MSBAR), qcd({1, 6, 1}));
    EXPECT_EQ(QCDHelper::get_nf(mu, MT::POLE, MT::POLE), 5);
    EXPECT_EQ(QCDHelper::get_lambda(mu, MT::POLE, MT::POLE), qcd({1, 5}));
}

TEST_F(QCDHelperTest, RefusesScalesBelowTheStrangeMassAndScalesThatAreNoNumber) {
    // A scale equal to the strange mass passes the strange-mass check; it
    // then fails because it lies below Lambda_3 (next test).
    expect_error_prefix<std::domain_error>(
        [] { QCDHelper::alpha_s(0.0935, MT::POLE, MT::POLE); },
        "Renormalisation scale for alpha_s calculation (0.0935) is too close to or below Lambda_QCD (");
    expect_error<std::domain_error>(
        [] { QCDHelper::alpha_s(0.05, MT::POLE, MT::POLE); },
        "Renormalisation scale for alpha_s calculation (0.05) is below strange mass ((0.0935,0)).");
    // A scale that is no finite positive number is named as such, not
    // compared with Lambda or the thresholds.
    struct Case {
        double scale;
        const char* shown;
    };
    const Case cases[] = {{std::numeric_limits<double>::quiet_NaN(), "nan"},
                          {std::numeric_limits<double>::infinity(), "inf"},
                          {-2.0, "-2"},
                          {0.0, "0"}};
    for (const Case& c : cases) {
        expect_error<std::domain_error>([&] { QCDHelper::alpha_s(c.scale, MT::POLE, MT::POLE); },
                                        std::string("Renormalisation scale for alpha_s calculation (") + c.shown +
                                            ") must be a finite positive number of GeV.");
        expect_error<std::domain_error>(
            [&] { QCDHelper::msbar_mass(4, c.scale, MT::POLE, MT::POLE); },
            std::string("Scale of the running quark mass (") + c.shown + ") must be a finite positive number of GeV.");
    }
}

// Above the strange mass but at or below Lambda_3 (0.326 GeV here) the
// three-loop expansion takes the log of a non-positive number; there, and
// just above it where the expansion stops being a coupling, alpha_s fails
// naming the scale instead of returning NaN. Every scale from m_s up either
// fails so or gives a finite positive coupling.
TEST_F(QCDHelperTest, RefusesScalesWhereTheCouplingIsUndefined) {
    for (double mu : {0.0935, 0.1, 0.2, 0.3}) {
        try {
            QCDHelper::alpha_s(mu, MT::POLE, MT::POLE);
            ADD_FAILURE() << "no error at " << mu;
        } catch (const std::domain_error& e) {
            std::ostringstream scale;
            scale << mu;
            EXPECT_EQ(std::string(e.what()).rfind("Renormalisation scale for alpha_s calculation (" + scale.str() +
                                                      ") is too close to or below Lambda_QCD (",
                                                  0),
                      0u)
                << e.what();
        }
    }
    for (double mu = 0.0935; mu < 2.0; mu *= 1.01) {
        for (MT b : {MT::POLE, MT::MSBAR}) {
            try {
                const double alpha = QCDHelper::alpha_s(mu, b, MT::POLE);
                EXPECT_TRUE(std::isfinite(alpha) && alpha > 0.0) << mu << " " << alpha;
            } catch (const std::domain_error&) {
                EXPECT_LT(mu, 1.0) << "refused at " << mu;
            }
        }
    }
}

TEST(QCDHelperMatch, RefusesUnphysicalTargetsAndTargetsOutsideTheBracket) {
    expect_error<std::domain_error>([] { QCDHelper::match_lambda(0.0, 91.1876, 5); },
                                    "match_lambda: unphysical target_alpha=0.000000");
    expect_error<std::domain_error>([] { QCDHelper::match_lambda(1.5, 91.1876, 5); },
                                    "match_lambda: unphysical target_alpha=1.500000");
    EXPECT_THROW(QCDHelper::match_lambda(std::numeric_limits<double>::quiet_NaN(), 91.1876, 5), std::domain_error);
    // alpha_s(M_Z) lies between 0.047 (Lambda = 1 MeV) and 0.21 (Lambda = 1 GeV).
    expect_error<std::domain_error>([] { QCDHelper::match_lambda(0.5, 91.1876, 5); },
                                    "match_lambda: target alpha outside bracket, alpha=0.500000");
    expect_error<std::domain_error>([] { QCDHelper::match_lambda(0.01, 91.1876, 5); },
                                    "match_lambda: target alpha outside bracket, alpha=0.010000");
}

// The Lambda is solved to full double precision: it reproduces the target
// to the last bits, and agrees with mpmath's findroot (40 digits) on the same
// expansion. At 1.5 GeV Lambda = 1 GeV gives a coupling above 1, so 1 itself
// is reached.
TEST(QCDHelperMatch, SolvesLambdaExactly) {
    struct Case {
        double alpha, mu;
        int nf;
        double lambda;
    };
    const Case cases[] = {
        {0.118, 91.1876, 5, 0.208365734795439817889}, {1.0, 1.5, 3, 0.785681457131929088673},
        {0.3, 2.0, 4, 0.289293435079575733753},       {0.1, 500.0, 6, 0.137576311913939740807},
        {0.5, 1.2, 3, 0.419702156826971969218},
    };
    for (const Case& c : cases) {
        const double lambda = QCDHelper::match_lambda(c.alpha, c.mu, c.nf);
        EXPECT_NEAR(lambda / c.lambda, 1.0, 1e-14) << c.alpha << " " << c.mu;
        EXPECT_NEAR(QCDHelper::alpha_s_explicit(c.mu, lambda, c.nf) / c.alpha, 1.0, 4e-16) << c.alpha << " " << c.mu;
    }
}

// Quark masses with MSbar thresholds at mc(mc) and mb(mb), from mpmath at 30
// digits. "rge" integrates the three-loop mass and coupling RGEs together
// (exact coefficients); the truncated running factor and coupling expansion
// stay within 0.3% of it above the charm mass, 1% for the strange quark run
// from 1 GeV. "expansion" evaluates the order-alpha^2 running factor
// (b0 a/2pi)^(2g0/b0) [1 + A a/pi + ...] with the tabulated coefficients and
// exactly matched Lambdas, leaving only rounding.
TEST_F(QCDHelperTest, RunsQuarkMassesAgainstTheRgeSolution) {
    struct Case {
        int pdg;
        double mu, rge, rge_tolerance, expansion;
    };
    const Case cases[] = {
        {4, 4.18, 0.931224781615552241723, 3e-3, 0.930759592152508424635},
        {3, 4.18, 0.0611733979134096246994, 1e-2, 0.0607467276045713537799},
        {5, 91.1876, 2.86539705519645997077, 3e-3, 2.86788856013261754898},
    };
    for (const Case& c : cases) {
        const double mass = QCDHelper::msbar_mass(c.pdg, c.mu, MT::MSBAR, MT::POLE);
        EXPECT_NEAR(mass / c.rge, 1.0, c.rge_tolerance) << c.pdg;
        EXPECT_NEAR(mass / c.expansion, 1.0, 1e-12) << c.pdg;
    }
    // Xing, Zhang, Zhou, PRD 77 (2008) 113016: mb(M_Z) = 2.89 +- 0.09 GeV.
    EXPECT_NEAR(QCDHelper::msbar_mass(5, 91.1876, MT::MSBAR, MT::POLE), 2.89, 0.09);
    // At their own scale the inputs come back unchanged.
    EXPECT_EQ(QCDHelper::msbar_mass(5, 4.18, MT::POLE, MT::POLE), 4.18);
    EXPECT_EQ(QCDHelper::msbar_mass(4, 1.2730, MT::POLE, MT::POLE), 1.2730);
    EXPECT_EQ(QCDHelper::msbar_mass(1, 1.0, MT::MSBAR, MT::MSBAR), 0.00470);
    EXPECT_EQ(QCDHelper::msbar_mass(6, qcd({6}), MT::POLE, MT::MSBAR), qcd({6}));
    // Running up and back down returns the start mass.
    const double mc_at_mz = QCDHelper::msbar_mass(4, 91.1876, MT::POLE, MT::POLE);
    EXPECT_LT(mc_at_mz, 0.7);
    EXPECT_EQ(QCDHelper::runMass(1.0, 3.0, 3.0, 4, MT::POLE, MT::POLE), 1.0);
    EXPECT_NEAR(QCDHelper::runMass(QCDHelper::runMass(1.0, 3.0, 2.0, 4, MT::POLE, MT::POLE), 2.0, 3.0, 4, MT::POLE,
                                   MT::POLE),
                1.0, 1e-14);
    for (int pdg : {0, 7}) {
        expect_error<std::invalid_argument>([pdg] { QCDHelper::msbar_mass(pdg, 5.0, MT::POLE, MT::POLE); },
                                            "PDG code " + std::to_string(pdg) + " is not a quark");
    }
}

// PDG 2024 quark-mass review: M_b(pole, two loops) near 4.78 GeV, the charm
// pole mass near 1.67 GeV and mt(mt) = 162.5 GeV for M_t = 172.57 GeV.
TEST_F(QCDHelperTest, FillsTheHeavyQuarkMassesOfTheQcdBlock) {
    EXPECT_EQ(qcd({5, 1}), 4.18);
    EXPECT_NEAR(qcd({5, 2}), 4.78, 0.05);
    EXPECT_NEAR(qcd({4, 1}), 1.67, 0.1);
    EXPECT_NEAR(qcd({6}), 162.5, 1.0);
    EXPECT_LT(qcd({5, 5}), qcd({5, 2}));  // the second-order pole correction is positive
    EXPECT_LT(qcd({4, 2}), qcd({4, 1}));
    EXPECT_LT(qcd({5, 3}), qcd({5, 2}));  // 1S binding lowers the mass
    EXPECT_GT(qcd({5, 4}), 4.18);
    EXPECT_LT(qcd({5, 4}), qcd({5, 2}));
}

// Which entries follow which input: changing mb(mb) leaves the Lambdas fixed
// by M_Z and M_t alone; a light-quark mass only reaches the two-loop pole
// masses and what is matched at them.
TEST_F(QCDHelperTest, RecomputesTheBlockFromItsInputs) {
    const auto& ids = kQcdEntries;
    const auto snapshot = [&] { return qcd_block(); };
    struct Case {
        BlockName block;
        int entry;
        double value;
        std::vector<LhaID> changed, unchecked;
    };
    const Case cases[] = {
        {SMINPUTS, 5, 4.30, {{1, 3, 1}, {1, 3, 2}, {1, 4, 1}, {1, 4, 2}, {4, 1}, {4, 2}, {5, 1}, {5, 2}, {5, 3}, {5, 4}, {5, 5}}, {}},
        {MASS, 1, 0.09, {{4, 1}, {5, 2}, {5, 3}, {1, 3, 2}, {1, 4, 2}}, {}},
    };
    for (const Case& c : cases) {
        const std::vector<double> before = snapshot();
        sm()->setBlockValue(c.block, c.entry, c.value);
        const std::vector<double> after = snapshot();
        for (std::size_t i = 0; i < std::size(ids); ++i) {
            const auto listed = [&](const std::vector<LhaID>& list) {
                return std::find(list.begin(), list.end(), ids[i]) != list.end();
            };
            if (listed(c.unchecked)) {
                continue;
            }
            const bool expected = listed(c.changed);
            EXPECT_EQ(before[i] != after[i], expected) << c.entry << " " << ids[i];
        }
    }
}

// What lies below the top threshold is kept per thread while the inputs it
// follows hold the same bits. Each input of the block moves in turn; after
// each, the block as this thread computes it (kept values and all) equals,
// bit for bit, the block computed again on a new thread, which keeps nothing
// yet.
TEST_F(QCDHelperTest, EveryInputOfTheKeptLowerThresholdsReachesTheNextBlock) {
    const auto snapshot = [&] { return qcd_block(); };
    const auto computed_afresh = [&] {
        std::vector<double> values;
        std::thread([&] {
            const std::shared_ptr<Block>* block = sm()->get_accessor()->find(BlockName("QCD"));
            ASSERT_TRUE(block != nullptr && *block);
            (*block)->update();
            values = snapshot();
        }).join();
        return values;
    };
    const std::pair<BlockName, int> inputs[] = {{SMINPUTS, 3}, {SMINPUTS, 4}, {SMINPUTS, 5}, {SMINPUTS, 6},
                                                {MASS, 1},     {MASS, 2},     {MASS, 3},     {MASS, 4}};
    std::vector<double> before = snapshot();
    for (const auto& [block, entry] : inputs) {
        SCOPED_TRACE(block.canonical() + " " + std::to_string(entry));
        const double card = sm()->operator()(block, LhaID{entry}).real();
        sm()->setBlockValue(block, entry, 1.01 * card);
        const std::vector<double> kept = snapshot();
        EXPECT_NE(kept, before) << "the input moves the block";
        EXPECT_EQ(kept, computed_afresh());
        before = kept;
    }
}

// An input the running cannot take, set after loading, fails on the first
// read of the block naming the entry and its value, not the step where it
// would have turned into a NaN; once put right the block computes again.
TEST_F(QCDHelperTest, NamesTheInputWhenTheBlockCannotBeComputed) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        BlockName block;
        int entry;
        double bad, good;
        std::string message;
    };
    const std::string order = ": the running couplings take the quark thresholds in the order "
                              "m_d, m_u <= m_s < m_c < m_b(m_b) < M_Z < M_t.";
    const std::string coupling = ": the strong coupling must be a finite number between 0 and 1.";
    const std::string mass = ": it must be a finite positive number (a mass in GeV).";
    const Case cases[] = {
        {SMINPUTS, 3, 1.2, 0.1180, "SMINPUTS 3 (alpha_s(M_Z)) = 1.2" + coupling},
        {SMINPUTS, 3, nan, 0.1180, "SMINPUTS 3 (alpha_s(M_Z)) = nan" + coupling},
        {SMINPUTS, 3, 0.0, 0.1180, "SMINPUTS 3 (alpha_s(M_Z)) = 0" + coupling},
        {SMINPUTS, 3, -0.118, 0.1180, "SMINPUTS 3 (alpha_s(M_Z)) = -0.118" + coupling},
        {MASS, 4, nan, 1.2730, "MASS 4 (m_c(m_c)) = nan" + mass},
        {SMINPUTS, 6, -172.57, 172.57, "SMINPUTS 6 (top pole mass) = -172.57" + mass},
        {SMINPUTS, 4, 1e300, 91.1876,
         "SMINPUTS 4 (M_Z) = 1e+300 must lie below SMINPUTS 6 (top pole mass) = 172.57" + order},
        {MASS, 4, 5.0, 1.2730, "MASS 4 (m_c(m_c)) = 5 must lie below SMINPUTS 5 (m_b(m_b)) = 4.18" + order},
        {MASS, 2, 0.1, 0.00216, "MASS 2 (m_u(1 GeV)) = 0.1 must not lie above MASS 3 (m_s(1 GeV)) = 0.0935" + order},
        {MASS, 1, -0.0047, 0.00470, "MASS 1 (m_d(1 GeV)) = -0.0047: it must be a finite mass in GeV, zero or positive."},
    };
    for (const Case& c : cases) {
        sm()->setBlockValue(c.block, c.entry, c.bad);
        expect_error<std::invalid_argument>([this] { qcd({1, 5}); }, c.message);
        expect_error<std::invalid_argument>([] { QCDHelper::alpha_s(10.0, MT::POLE, MT::POLE); }, c.message);
        sm()->setBlockValue(c.block, c.entry, c.good);
        EXPECT_NEAR(QCDHelper::alpha_s(91.1876, MT::POLE, MT::POLE) / 0.1180, 1.0, 1e-15) << c.message;
    }
    // Inputs in order whose coupling still has no Lambda name the step: a
    // top mass so large that the coupling there is no number.
    sm()->setBlockValue(SMINPUTS, 6, 1e200);
    expect_error_prefix<std::domain_error>([this] { qcd({1, 5}); },
                                           "Cannot compute the QCD block: matching Lambda_6 at the top pole mass "
                                           "(SMINPUTS 6): match_lambda: unphysical target_alpha=");
    sm()->setBlockValue(SMINPUTS, 6, 172.57);
    // Massless light quarks are a limit the running takes.
    for (int light : {1, 2, 3}) {
        sm()->setBlockValue(MASS, light, 0.0);
    }
    EXPECT_NEAR(QCDHelper::alpha_s(91.1876, MT::POLE, MT::POLE) / 0.1180, 1.0, 1e-15);
    EXPECT_EQ(QCDHelper::get_nf(1.0, MT::POLE, MT::POLE), 3);
}

}  // namespace

}  // namespace qcd_helper_test
