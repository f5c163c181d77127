/*
 * Checks the two-Higgs-doublet model class by setting a point in one parameter basis and reading
 * it back in the same or another basis. The helpers phys_of, gen_of and higgs_of turn the getters'
 * output references into values that can be compared, and kPoints supplies the inputs shared by
 * the round-trip and mass-relation tests. A setter returns whether it accepted its input, so the
 * tests assert that first and read the spectrum only afterwards. Further tests pin down refused
 * input, console text, special-purpose points and the sharing of Yukawa matrices between copies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <sstream>
#include <string>

#include "ExternalIntegration/THDM/THDM.h"

namespace thdm_test {

using tolvarin::thdm::THDM;
using tolvarin::thdm::SM;
using complex = std::complex<double>;

namespace {

constexpr double pi = std::numbers::pi;

// Fields follow the argument order of set_param_phys, which lets kPoints list its numbers by
// position. Reordering them would silently assign those numbers to other parameters.
struct Phys {
    double mh, mH, mA, mHp, sba, l6, l7, m12_2, tb;
};

Phys phys_of(const THDM& m) {
    Phys p{};
    m.get_param_phys(p.mh, p.mH, p.mA, p.mHp, p.sba, p.l6, p.l7, p.m12_2, p.tb);
    return p;
}

// Entries 0 to 6 are lambda_1 to lambda_7, entry 7 is m12^2 and entry 8 is tan(beta), the same
// order set_param_gen takes, so the array can be fed straight back.
std::array<double, 9> gen_of(const THDM& m) {
    std::array<double, 9> g{};
    m.get_param_gen(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8]);
    return g;
}

// Entries 0 to 6 are the Higgs-basis couplings, written Z or Lambda in the tests, and entry 7 is
// the charged Higgs mass. tan(beta) is not among them, so a caller that wants the original basis
// back must keep it separately.
std::array<double, 8> higgs_of(const THDM& m) {
    std::array<double, 8> h{};
    m.get_param_higgs(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]);
    return h;
}

// Benchmark points of the physical basis (m_h <= m_H), with and without hard
// Z2 breaking.
const Phys kPoints[] = {
    {125.0, 400.0, 420.0, 440.0, 0.98, 0.0, 0.0, 15000.0, 3.0},
    {125.0, 300.0, 250.0, 350.0, -0.9, 0.0, 0.0, 8000.0, 1.5},
    {125.0, 600.0, 650.0, 620.0, 0.995, 0.1, -0.05, 60000.0, 7.0},
    {90.0, 125.0, 200.0, 180.0, 0.2, 0.0, 0.0, 1000.0, 20.0},
};

TEST(ThdmModel, SmLikePointHasTheStatedSpectrum) {
    THDM m;
    ASSERT_TRUE(m.set_param_sm(125.0));
    const Phys p = phys_of(m);
    EXPECT_NEAR(p.mh, 125.0, 1e-9);
    EXPECT_NEAR(p.mH, 1000.0, 1e-9);
    EXPECT_NEAR(p.mA, 1000.0, 1e-9);
    EXPECT_NEAR(p.mHp, 1000.0, 1e-9);
    EXPECT_DOUBLE_EQ(p.sba, 1.0);
    EXPECT_NEAR(p.tb, 1.0, 1e-15);
    EXPECT_NEAR(p.m12_2, 503906.25, 1e-7);  // (125^2/2 + 1000^2)/2
    EXPECT_EQ(m.get_yukawas_type(), 1);

    // The heavy masses are not fixed at 1000: a light mass of 1500 moves them to 2500, which keeps
    // m_h below m_H.
    ASSERT_TRUE(m.set_param_sm(1500.0));
    EXPECT_NEAR(m.get_hmass(2), 2500.0, 1e-8);
    EXPECT_NEAR(m.get_hmass(3), 2500.0, 1e-8);
    EXPECT_NEAR(m.get_hmass(4), 2500.0, 1e-8);
    // Valid mass indices run from 1 (h) to 4 (H+); an index on either side of that range gives
    // exactly 0.
    EXPECT_EQ(m.get_hmass(0), 0.0);
    EXPECT_EQ(m.get_hmass(5), 0.0);
}

TEST(ThdmModel, PhysicalBasisRoundTrips) {
    for (const auto& in : kPoints) {
        SCOPED_TRACE(in.mH);
        THDM m;
        ASSERT_TRUE(m.set_param_phys(in.mh, in.mH, in.mA, in.mHp, in.sba, in.l6, in.l7, in.m12_2, in.tb));
        const Phys out = phys_of(m);
        EXPECT_NEAR(out.mh, in.mh, 1e-8);
        EXPECT_NEAR(out.mH, in.mH, 1e-8);
        EXPECT_NEAR(out.mA, in.mA, 1e-8);
        EXPECT_NEAR(out.mHp, in.mHp, 1e-8);
        EXPECT_DOUBLE_EQ(out.sba, in.sba);
        EXPECT_DOUBLE_EQ(out.l6, in.l6);
        EXPECT_DOUBLE_EQ(out.l7, in.l7);
        // m12^2 and tan(beta) span wide ranges across the points, so their tolerances are
        // relative: 15000 may be off by 1.5e-3, 1000 by 1e-4.
        EXPECT_NEAR(out.m12_2, in.m12_2, 1e-7 * in.m12_2);
        EXPECT_NEAR(out.tb, in.tb, 1e-12 * in.tb);
    }
}

TEST(ThdmModel, GenericBasisRoundTripsAndReproducesTheMixingAngle) {
    // Generic couplings of each physical point fed back through set_param_gen
    // must give the same couplings, m12^2, tan(beta) and sin(beta - alpha):
    // the mixing there comes from the minimum conditions, not from storage.
    for (const auto& in : kPoints) {
        SCOPED_TRACE(in.mH);
        THDM phys;
        ASSERT_TRUE(phys.set_param_phys(in.mh, in.mH, in.mA, in.mHp, in.sba, in.l6, in.l7, in.m12_2, in.tb));
        const auto g = gen_of(phys);
        THDM gen;
        ASSERT_TRUE(gen.set_param_gen(g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8]));
        const auto back = gen_of(gen);
        // The tolerance is relative above 1 and absolute below it, so couplings that are exactly 0
        // can still be compared, while an m12^2 of 15000 may differ by 1.5e-5.
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(back[i], g[i], 1e-9 * std::max(1.0, std::fabs(g[i]))) << i;
        // The sign is compared as well; the second point has sin(beta - alpha) = -0.9 and must not
        // come back as +0.9.
        EXPECT_NEAR(gen.get_sba(), in.sba, 1e-9);
    }
}

TEST(ThdmModel, HiggsHunterBasisRoundTrips) {
    THDM m;
    const double L[6] = {0.1, 0.2, 0.05, -0.3, 0.4, 0.25};
    ASSERT_TRUE(m.set_param_HHG(L[0], L[1], L[2], L[3], L[4], L[5], 4.0));
    double out[7];
    m.get_param_HHG(out[0], out[1], out[2], out[3], out[4], out[5], out[6]);
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(out[i], L[i], 1e-12) << i;
    EXPECT_NEAR(out[6], 4.0, 1e-12);
    // The same couplings were accepted with 4.0, so the zero in the last argument is what gets
    // refused.
    EXPECT_FALSE(m.set_param_HHG(L[0], L[1], L[2], L[3], L[4], L[5], 0.0));
}

TEST(ThdmModel, HiggsBasisRoundTripsThroughAnyTanBeta) {
    // physical -> Higgs basis -> (set_param_higgs, beta = 0) -> rotated to the
    // original tan(beta) -> the generic couplings and spectrum come back.
    for (const auto& in : kPoints) {
        SCOPED_TRACE(in.mH);
        THDM m;
        ASSERT_TRUE(m.set_param_phys(in.mh, in.mH, in.mA, in.mHp, in.sba, in.l6, in.l7, in.m12_2, in.tb));
        const auto g = gen_of(m);
        const auto h = higgs_of(m);
        THDM hb;
        ASSERT_TRUE(hb.set_param_higgs(h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7]));
        // Only the magnitude is compared here: the sign of the mixing is not required to survive
        // the trip through the Higgs basis.
        EXPECT_NEAR(std::fabs(hb.get_sba()), std::fabs(in.sba), 1e-9);
        const Phys at_zero = phys_of(hb);
        EXPECT_NEAR(at_zero.mh, in.mh, 1e-7);
        EXPECT_NEAR(at_zero.mA, in.mA, 1e-7);
        EXPECT_NEAR(at_zero.mHp, in.mHp, 1e-7);
        // The couplings of hb belong to beta = 0 until this rotation, so comparing them with g any
        // earlier would compare two different bases. Masses do not depend on the basis, which is
        // why they can be checked both before and after.
        hb.recalc_tan_beta(in.tb);
        const auto back = gen_of(hb);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(back[i], g[i], 1e-8 * std::max(1.0, std::fabs(g[i]))) << i;
        const Phys p = phys_of(hb);
        EXPECT_NEAR(p.mh, in.mh, 1e-7);
        EXPECT_NEAR(p.mH, in.mH, 1e-7);
        EXPECT_NEAR(p.mHp, in.mHp, 1e-7);
    }
}

TEST(ThdmModel, HybridBasisRoundTrips) {
    THDM m;
    ASSERT_TRUE(m.set_param_hybrid(125.0, 500.0, 0.1, 1.5, -0.5, 0.2, 5.0));
    double mh, mH, cba, Z4, Z5, Z7, tb;
    m.get_param_hybrid(mh, mH, cba, Z4, Z5, Z7, tb);
    EXPECT_NEAR(mh, 125.0, 1e-7);
    EXPECT_NEAR(mH, 500.0, 1e-7);
    EXPECT_NEAR(cba, 0.1, 1e-9);
    EXPECT_NEAR(Z4, 1.5, 1e-9);
    EXPECT_NEAR(Z5, -0.5, 1e-9);
    EXPECT_NEAR(Z7, 0.2, 1e-9);
    EXPECT_NEAR(tb, 5.0, 1e-12);
    // The refused inputs are tan(beta) = 1, equal masses m_h = m_H, and a negative m_h.
    EXPECT_FALSE(m.set_param_hybrid_sba(125.0, 500.0, 0.99, 0.0, 0.0, 0.0, 1.0));
    EXPECT_FALSE(m.set_param_hybrid(125.0, 125.0, 0.1, 0.0, 0.0, 0.0, 2.0));
    EXPECT_FALSE(m.set_param_hybrid(-1.0, 500.0, 0.1, 0.0, 0.0, 0.0, 2.0));
}

TEST(ThdmModel, TreeLevelMassRelationsOfTheHiggsBasis) {
    // Haber & O'Neil, Phys. Rev. D74 (2006) 015018: in the Higgs basis
    // Z1 v^2 = m_h^2 s^2 + m_H^2 c^2, Z6 v^2 = (m_h^2 - m_H^2) s c,
    // Z5 v^2 = m_H^2 s^2 + m_h^2 c^2 - m_A^2, m_A^2 = m_H+^2 - (Z5 - Z4) v^2/2,
    // with s = sin(beta - alpha), c = cos(beta - alpha).
    for (const auto& in : kPoints) {
        SCOPED_TRACE(in.mH);
        THDM m;
        ASSERT_TRUE(m.set_param_phys(in.mh, in.mH, in.mA, in.mHp, in.sba, in.l6, in.l7, in.m12_2, in.tb));
        const auto Z = higgs_of(m);
        const double v2 = SM().get_v2();
        // The root is taken as non-negative, so the sign of the mixing sits entirely in s. For the
        // second point s = -0.9 and c = 0.436, which makes Z6 v^2 positive, about +29177; for the
        // first it is about -28156.
        const double s = in.sba, c = std::sqrt(1.0 - s * s);
        const double mh2 = in.mh * in.mh, mH2 = in.mH * in.mH, mA2 = in.mA * in.mA;
        // First point: 15625 * 0.9604 + 160000 * 0.0396 = 21342.25. The tolerance scales with
        // m_H^2, the largest term in these sums.
        EXPECT_NEAR(Z[0] * v2, mh2 * s * s + mH2 * c * c, 1e-7 * mH2);
        EXPECT_NEAR(Z[5] * v2, (mh2 - mH2) * s * c, 1e-7 * mH2);
        EXPECT_NEAR(Z[4] * v2, mH2 * s * s + mh2 * c * c - mA2, 1e-7 * mH2);
        EXPECT_NEAR(mA2, in.mHp * in.mHp - 0.5 * (Z[4] - Z[3]) * v2, 1e-7 * mH2);
        EXPECT_NEAR(Z[7], in.mHp, 1e-7);
    }
}

TEST(ThdmModel, MssmLikePointObeysTheTreeLevelMssmMassSumRules) {
    // Tree-level MSSM: m_H+^2 = m_A^2 + M_W^2 and m_h^2 + m_H^2 = m_A^2 + M_Z^2.
    for (const auto& [mA, tb] : {std::pair{300.0, 5.0}, std::pair{150.0, 2.0}, std::pair{800.0, 30.0}}) {
        THDM m;
        ASSERT_TRUE(m.set_MSSM(mA, tb));
        const Phys p = phys_of(m);
        const SM sm;
        EXPECT_NEAR(p.mA, mA, 1e-8);
        // With M_W near 80.4 and m_A = 300 this gives m_H+ of about 310.6.
        EXPECT_NEAR(p.mHp * p.mHp, mA * mA + sm.get_MW() * sm.get_MW(), 1e-6);
        EXPECT_NEAR(p.mh * p.mh + p.mH * p.mH, mA * mA + sm.get_MZ() * sm.get_MZ(), 1e-6);
        // At tree level the light mass cannot exceed M_Z, whatever m_A and tan(beta) are.
        EXPECT_LE(p.mh, sm.get_MZ());
        EXPECT_EQ(m.get_yukawas_type(), 2);
    }
    THDM m;
    EXPECT_FALSE(m.set_MSSM(0.0, 5.0));
    EXPECT_FALSE(m.set_MSSM(300.0, -1.0));
}

TEST(ThdmModel, HmssmPointReproducesTheRequestedLightMass) {
    THDM m;
    ASSERT_TRUE(m.set_hMSSM(125.0, 500.0, 5.0));
    // The light mass results from a search in lambda_2, hence the wider tolerance; m_A is an input
    // and comes back to 1e-8.
    EXPECT_NEAR(m.get_hmass(1), 125.0, 1e-4);
    EXPECT_NEAR(m.get_hmass(3), 500.0, 1e-8);
    EXPECT_EQ(m.get_yukawas_type(), 2);
    // A light mass that lambda_2 cannot reach below 4 pi: the search stops and
    // the model is still set with the last lambda_2.
    ASSERT_TRUE(m.set_hMSSM(3000.0, 500.0, 5.0));
    double l[9];
    m.get_param_gen(l[0], l[1], l[2], l[3], l[4], l[5], l[6], l[7], l[8]);
    // Index 1 is lambda_2. Having reached 4 pi, about 12.57, shows that the search ran to its
    // limit instead of stopping early.
    EXPECT_GE(l[1], 4.0 * pi);
    EXPECT_LT(m.get_hmass(1), 3000.0);
}

TEST(ThdmModel, InertPointStoresMixingByMassOrdering) {
    THDM m;
    ASSERT_TRUE(m.set_inert(125.0, 300.0, 310.0, 320.0, 0.5, 0.2));
    EXPECT_EQ(m.get_sba(), 1.0);
    EXPECT_NEAR(m.get_hmass(1), 125.0, 1e-8);
    EXPECT_NEAR(m.get_hmass(4), 320.0, 1e-8);
    EXPECT_EQ(m.get_yukawas_type(), 0);
    // The first mass is now the heavier one, 300 against 125, so that state takes the place of H
    // and sin(beta - alpha) becomes 0 instead of 1.
    ASSERT_TRUE(m.set_inert(300.0, 125.0, 310.0, 320.0, 0.5, 0.2));
    EXPECT_EQ(m.get_sba(), 0.0);
    EXPECT_FALSE(m.set_inert(125.0, 0.0, 310.0, 320.0, 0.5, 0.2));
}

TEST(ThdmModel, RejectedInputsLeaveTheModelAsItWas) {
    THDM m;
    ASSERT_TRUE(m.set_param_phys(125.0, 400.0, 420.0, 440.0, 0.98, 0.0, 0.0, 15000.0, 3.0));
    const auto before = gen_of(m);
    EXPECT_FALSE(m.set_param_gen(1, 1, 1, 1, 1, 0, 0, 100, 0.0));
    EXPECT_FALSE(m.set_param_gen(1, 1, 1, 1, 1, 0, 0, 100, -2.0));
    EXPECT_FALSE(m.set_param_phys(125.0, 400.0, 420.0, 440.0, 1.0000001, 0, 0, 15000.0, 3.0));
    EXPECT_FALSE(m.set_param_phys(125.0, 400.0, -1.0, 440.0, 0.9, 0, 0, 15000.0, 3.0));
    EXPECT_FALSE(m.set_param_higgs(1, 1, 1, 1, 1, 0, 0, -1.0));
    // Exact equality is intended: a refused call must not write the old values back through a
    // conversion, which could change the last digits.
    EXPECT_EQ(gen_of(m), before);
    EXPECT_EQ(m.get_sba(), 0.98);
}

TEST(ThdmModel, FailureMessagesGoToStandardError) {
    THDM m;
    ::testing::internal::CaptureStderr();
    // Wrong mass ordering is refused with a message, whereas the sin(beta - alpha) above 1 tried
    // next is refused silently. Callers therefore have to test the return value and cannot rely on
    // stderr.
    EXPECT_FALSE(m.set_param_phys(130.0, 120.0, 420.0, 440.0, 0.9, 0, 0, 1000.0, 3.0));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: Cannot set physical masses such that m_H < m_h\n");

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(m.set_param_phys(125.0, 400.0, 420.0, 440.0, 1.0000001, 0, 0, 15000.0, 3.0));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // Lambda6 = 0 and v^2 (Lambda5 - Lambda1) + m_A^2 = 0 leave the mixing
    // undetermined: with Lambda4 = Lambda5 = 0, m_A = m_H+ = sqrt(v^2 Lambda1).
    const double v2 = SM().get_v2();
    ::testing::internal::CaptureStderr();
    // Here Lambda1 = 0.5, Lambda5 = 0 and m_A^2 = 0.5 v^2, so v^2 (0 - 0.5) + 0.5 v^2 cancels.
    EXPECT_FALSE(m.set_param_higgs(0.5, 0.2, 0.1, 0.0, 0.0, 0.0, 0.0, std::sqrt(0.5 * v2)));
    const std::string msg = ::testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The computed numbers in the middle of the message are left unchecked.
    EXPECT_EQ(msg.rfind("WARNING: Requested masses m_h and m_H too close (", 0), 0u) << msg;
    EXPECT_NE(msg.find(", 0), precision problems expected\n"), std::string::npos) << msg;
}

TEST(ThdmModel, DefaultModelHasADefinedMixing) {
    // No setter is called: the mixing must already be a number straight after construction.
    const THDM m;
    EXPECT_FALSE(std::isnan(m.get_sba()));
    EXPECT_FALSE(std::isnan(m.get_cba()));
}

TEST(ThdmModel, NegativeSquaredMassShowsAsNegativeMass) {
    THDM m;
    // m_A^2 = m12^2/(s c) - v^2 lambda5 < 0 for a large positive lambda5.
    ASSERT_TRUE(m.set_param_gen(0.5, 0.5, 0.1, 0.1, 2.0, 0.0, 0.0, 100.0, 2.0));
    // With tan(beta) = 2, s c = 0.4 and the first term is 250, while v^2 * 2 is about 121000. The
    // setter still accepts the point, so callers must look at the sign of the mass to notice it.
    EXPECT_LT(m.get_hmass(3), 0.0);
}

TEST(ThdmModel, SignFunction) {
    EXPECT_EQ(tolvarin::thdm::sign(0.0), 1);
    EXPECT_EQ(tolvarin::thdm::sign(-0.5), -1);
    EXPECT_EQ(tolvarin::thdm::sign(2.0), 1);
    // NaN is neither below nor above zero and gets 0, while a true zero counts as positive.
    EXPECT_EQ(tolvarin::thdm::sign(std::nan("")), 0);
}

TEST(ThdmModel, BannerIsPrintedOnlyByTheFirstModel) {
    // Built before the capture starts, so that a banner it may print stays out of the captured
    // text whether this test runs alone or after others.
    const THDM first;
    ::testing::internal::CaptureStdout();
    const THDM second;
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(ThdmModel, PrintoutsUseTheirFixedLayout) {
    THDM m;
    ASSERT_TRUE(m.set_param_sm(125.0));
    ::testing::internal::CaptureStdout();
    m.print_param_phys();
    // Labels end at a common colon and values at a common right edge; 503906.25000 takes 12
    // characters and still leaves one blank after the colon.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\n2HDM parameters in physical mass basis:\n"
              "      m_h:    125.00000\n"
              "      m_H:   1000.00000\n"
              "      m_A:   1000.00000\n"
              "     m_H+:   1000.00000\n"
              " sin(b-a):      1.00000\n"
              " lambda_6:      0.00000\n"
              " lambda_7:      0.00000\n"
              "    m12^2: 503906.25000\n"
              "tan(beta):      1.00000\n");

    ::testing::internal::CaptureStdout();
    THDM::print_info();
    const std::string banner = ::testing::internal::GetCapturedStdout();
    std::istringstream lines(banner);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // getline drops the newline, so 52 counts the visible characters of a banner line.
        EXPECT_EQ(line.size(), 52u) << line;
        ++count;
    }
    EXPECT_EQ(count, 8);
    EXPECT_NE(banner.find("*    2HDMC - Two-Higgs-Doublet Model Calculator    *\n"), std::string::npos);
    EXPECT_NE(banner.find("*                  Version 1.8.0                   *\n"), std::string::npos);
}

TEST(ThdmModel, CopiesShareTheYukawaMatrices) {
    THDM m;
    ASSERT_TRUE(m.set_param_sm(125.0));
    THDM copy = m;
    // The change is made on m after the copy was taken; setting it earlier would pass even if
    // copies had matrices of their own.
    m.set_yukawas_down(1.0, 2.0, 3.0);
    double a, b, c;
    copy.get_yukawas_down(a, b, c);
    EXPECT_EQ(c, 3.0);
}

}  // namespace

}  // namespace thdm_test
