#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "ExternalIntegration/THDM/DecayTable.h"

namespace decay_table_test {

using tolvarin::thdm::DecayTable;
using tolvarin::thdm::SM;
using tolvarin::thdm::THDM;
using complex = std::complex<double>;

namespace {

constexpr double pi = std::numbers::pi;

THDM sm_like() {
    THDM m;
    m.set_param_sm(125.0);
    return m;
}

// A light-ish spectrum with every kind of channel open: H -> hh, VV;
// A -> Zh; H+ -> W h, t b; type II at tan(beta) = 3.
THDM benchmark() {
    THDM m;
    m.set_param_phys(125.0, 400.0, 420.0, 440.0, 0.98, 0.0, 0.0, 15000.0, 3.0);
    m.set_yukawas_type(2);
    return m;
}

// SM-like inert model (m_h = 125, lambda3 = 0: no h H+ H- coupling) whose
// quarks 1..last are massless, so that they drop out of the loops.
THDM inert_with_massless_quarks(int last) {
    THDM model;
    SM sm;
    for (int q = 1; q <= last; ++q) sm.set_qmass_pole(q, 0.0);
    model.set_SM(sm);
    model.set_inert(125.0, 300.0, 310.0, 320.0, 0.5, 0.0);
    return model;
}

std::string decay_block(DecayTable& table, int h, bool full) {
    FILE* f = std::tmpfile();
    if (h == 6)
        table.print_top_decays_LesHouches(f, full);
    else
        table.print_decays_LesHouches(f, h, full);
    std::rewind(f);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, f)) text += buf;
    std::fclose(f);
    return text;
}

// Sum of the branching ratios listed in a DECAY block.
double listed_branching_sum(const std::string& block) {
    std::istringstream in(block);
    std::string line;
    double sum = 0.0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line.rfind("DECAY", 0) == 0) continue;
        sum += std::stod(line);
    }
    return sum;
}

TEST(ThdmDecays, ListedBranchingRatiosAddUpToOne) {
    // Every channel counted in a total is listed in its DECAY block (neutral
    // states have no lepton-neutrino channel), so the ratios sum to 1 up to
    // channels below the 1e-12 floor and the 9 digits each line is printed with.
    for (const THDM& model : {sm_like(), benchmark()}) {
        DecayTable table(model);
        for (int h = 1; h <= 4; ++h) {
            SCOPED_TRACE(h);
            EXPECT_GT(table.get_gammatot_h(h), 0.0);
            EXPECT_NEAR(listed_branching_sum(decay_block(table, h, true)), 1.0, 1e-7);
        }
        EXPECT_NEAR(listed_branching_sum(decay_block(table, 6, true)), 1.0, 1e-7);
    }
}

TEST(ThdmDecays, TotalWidthIsTheSumOfPartialWidths) {
    DecayTable table(benchmark());
    for (int h = 1; h <= 4; ++h) {
        double sum = 0.0;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                sum += table.get_gamma_hdd(h, i, j) + table.get_gamma_huu(h, i, j) + table.get_gamma_hdu(h, i, j) +
                       table.get_gamma_hll(h, i, j) + table.get_gamma_hln(h, i, j);
        for (int V = 1; V <= 3; ++V) sum += table.get_gamma_hvv(h, V);
        sum += table.get_gamma_hZga(h) + table.get_gamma_hgg(h);
        for (int V = 1; V <= 3; ++V)
            for (int m = 1; m <= 4; ++m) sum += table.get_gamma_hvh(h, V, m);
        for (int i = 1; i <= 4; ++i)
            for (int j = 1; j <= 4; ++j) sum += table.get_gamma_hhh(h, i, j);
        EXPECT_NEAR(table.get_gammatot_h(h), sum, 1e-12 * sum) << h;
    }
    EXPECT_EQ(table.get_gammatot_h(0), 0.0);
    EXPECT_EQ(table.get_gammatot_h(5), 0.0);
}

TEST(ThdmDecays, LightHiggsToBottomPairMatchesBornFormulaWithRunningMass) {
    // Gamma = 3 G_F M mbar_b(M)^2 beta^3 / (4 sqrt2 pi), beta^2 = 1 - 4 m_b^2/M^2
    // (pole mass in beta), for an SM-like h without QCD corrections.
    const THDM model = sm_like();
    DecayTable table(model);
    table.set_qcd(false);
    const SM sm;
    const double M = 125.0, mb = sm.get_qmass_pole(5);
    const double mbbar = sm.get_qmass_MSbar(5);
    const double mrun = sm.run_qmass_MSbar(mbbar, mbbar, M, sm.get_qmass_pole(6), mb);
    const double beta = std::sqrt(1.0 - 4.0 * mb * mb / (M * M));
    const double expected = 3.0 * sm.get_GF() * M * mrun * mrun * std::pow(beta, 3) / (4.0 * std::sqrt(2.0) * pi);
    EXPECT_NEAR(table.get_gamma_hdd(1, 3, 3), expected, 1e-10 * expected);
    // With QCD on, the width grows by roughly 1 + 5.67 alpha_s/pi.
    DecayTable corrected(model);
    const double ratio = corrected.get_gamma_hdd(1, 3, 3) / expected;
    EXPECT_GT(ratio, 1.15);
    EXPECT_LT(ratio, 1.30);
}

TEST(ThdmDecays, TwoPhotonWidthFromWAndLeptonLoopsMatchesTextbook) {
    // Inert model with lambda3 = 0 (no h H+ H- coupling) and massless quarks:
    // only the W and the charged leptons run in the loop.
    // Gamma = G_F alpha^2 M^3/(128 sqrt2 pi^3) |A1(tau_W) + sum A1/2(tau_l)|^2,
    // evaluated with mpmath at 30 digits.
    DecayTable table(inert_with_massless_quarks(6));
    EXPECT_NEAR(table.hgaga(1), 1.5064793568059372e-05, 1e-5 * 1.5064793568059372e-05);
}

TEST(ThdmDecays, ZPhotonWidthFromWAndLeptonLoopsMatchesTextbook) {
    // Same model: Gamma = G_F^2 M_W^2 alpha M^3/(64 pi^4) (1 - M_Z^2/M^2)^3
    // |sum_l Q_l v_l/c_W (I1 - I2) + A_W|^2 with the loop integrals I1, I2 of
    // Djouadi, Phys. Rept. 457 (2008) 1, evaluated with mpmath at 30 digits.
    DecayTable table(inert_with_massless_quarks(6));
    EXPECT_NEAR(table.get_gamma_hZga(1), 7.0060936651948724e-06, 1e-9 * 7.0060936651948724e-06);
    // Below the Z mass there is no such decay.
    THDM light = inert_with_massless_quarks(6);
    ASSERT_TRUE(light.set_inert(80.0, 300.0, 310.0, 320.0, 0.5, 0.0));
    EXPECT_EQ(DecayTable(light).get_gamma_hZga(1), 0.0);
}

TEST(ThdmDecays, GluonPairWidthFromTheTopLoopMatchesTextbook) {
    // Leading order, top loop only (lighter quarks massless):
    // Gamma = G_F alpha_s^2 M^3/(36 sqrt2 pi^3) |3/4 A1/2(tau)|^2,
    // A1/2 = 2 (tau + (tau - 1) arcsin^2 sqrt(tau)) / tau^2, tau = M^2/(4 m_t^2).
    const THDM model = inert_with_massless_quarks(5);
    const SM sm = model.get_SM();
    DecayTable table(model);
    table.set_qcd(false);
    const double M = 125.0, mt = sm.get_qmass_pole(6);
    const double tau = M * M / (4.0 * mt * mt);
    const double A = 2.0 * (tau + (tau - 1.0) * std::pow(std::asin(std::sqrt(tau)), 2)) / (tau * tau);
    const double as = sm.run_alphas_MSbar(M, mt, 0.0);
    const double expected =
        sm.get_GF() * as * as * M * M * M / (36.0 * std::sqrt(2.0) * pi * pi * pi) * std::pow(0.75 * A, 2);
    EXPECT_NEAR(table.hgg(1), expected, 1e-10 * expected);
}

TEST(ThdmDecays, HeavyScalarIntoGaugeBosonsApproachesOnShellTextbookWidths) {
    // Gamma(H -> VV) = G_F M^3 /(8 sqrt2 pi d_V) sqrt(1-4x) (1-4x+12x^2),
    // x = M_V^2/M^2, d_W = 1, d_Z = 2, for an H with full gauge coupling
    // (sin(beta - alpha) = 0); values from mpmath.
    THDM model;
    ASSERT_TRUE(model.set_param_phys(125.0, 600.0, 600.0, 600.0, 0.0, 0.0, 0.0, 100000.0, 1.5));
    model.set_yukawas_type(1);
    DecayTable table(model);
    const double ww = 63.653556849403296, zz = 30.863913714312282;
    EXPECT_NEAR(table.hvv_onshell(2, 3, 600.0), ww, 1e-10 * ww);
    EXPECT_NEAR(table.hvv_onshell(2, 2, 600.0), zz, 1e-10 * zz);
    // Far above threshold the finite W and Z widths (both bosons off shell)
    // lower the result by a few per cent only.
    EXPECT_NEAR(table.get_gamma_hvv(2, 3), ww, 0.03 * ww);
    EXPECT_NEAR(table.get_gamma_hvv(2, 2), zz, 0.03 * zz);
    EXPECT_LT(table.get_gamma_hvv(2, 3), ww);
    // The light state decouples from gauge bosons at sin(beta - alpha) = 0.
    EXPECT_EQ(table.get_gamma_hvv(1, 3), 0.0);
}

TEST(ThdmDecays, PseudoscalarIntoZhMatchesTwoBodyFormula) {
    // Gamma(A -> Z h) = G_F cos^2(beta-alpha) M_A^3 lambda^(3/2) / (8 sqrt2 pi),
    // lambda the Kallen function of M_Z^2/M_A^2, m_h^2/M_A^2 (mpmath).
    DecayTable table(benchmark());
    EXPECT_NEAR(table.get_gamma_hvh(3, 2, 1), 0.6009385106941683, 1e-9);
}

TEST(ThdmDecays, TopIntoLightHiggsAndCharmFollowsTheSpinSums) {
    // Two-body t -> phi c with vertex cs + cp gamma5 (spin sums by hand):
    // Gamma = m_t/(16 pi) [|cs|^2 ((1 + r_c)^2 - r_phi^2) + |cp|^2 ((1 - r_c)^2 - r_phi^2)]
    //         * sqrt(1 - (r_phi + r_c)^2) sqrt(1 - (r_phi - r_c)^2), r = m/m_t.
    // A t-c entry of rho_U gives h and A flavour-changing couplings.
    THDM model;
    ASSERT_TRUE(model.set_param_phys(80.0, 125.0, 100.0, 200.0, 0.6, 0.0, 0.0, 2000.0, 2.0));
    model.set_yukawas_up(0.0, 0.0, 0.5, 0.0, 0.0, 0.2);
    DecayTable table(model);
    const SM sm;
    const double mt = sm.get_umass_pole(3), mc = sm.get_umass_pole(2);
    for (int h : {1, 3}) {
        SCOPED_TRACE(h);
        complex cs, cp;
        model.get_coupling_huu(h, 3, 2, cs, cp);
        const double rh = model.get_hmass(h) / mt, rq = mc / mt;
        const double kin = std::sqrt(1.0 - (rh + rq) * (rh + rq)) * std::sqrt(1.0 - (rh - rq) * (rh - rq));
        const double expected = mt / (16.0 * pi) *
                                (std::norm(cs) * ((1.0 + rq) * (1.0 + rq) - rh * rh) +
                                 std::norm(cp) * ((1.0 - rq) * (1.0 - rq) - rh * rh)) *
                                kin;
        EXPECT_GT(expected, 0.0);
        EXPECT_NEAR(table.get_gamma_uhu(3, h, 2), expected, 1e-12 * expected);
    }
    // These channels count in the top width and appear in its DECAY block.
    EXPECT_GT(table.get_gammatot_top(), sm.get_gamma_top());
    EXPECT_NE(decay_block(table, 6, true).find("   36     4\n"), std::string::npos);
}

TEST(ThdmDecays, ChargedHiggsIntoTauNeutrinoMatchesTypeTwoFormula) {
    // Type II: Gamma(H+ -> tau nu) = G_F M m_tau^2 tan^2(beta) (1 - m_tau^2/M^2)^2 / (4 sqrt2 pi).
    DecayTable table(benchmark());
    const double M = 440.0, mtau = 1.77684, tb = 3.0;
    const double expected = 1.16637e-5 * M * mtau * mtau * tb * tb * std::pow(1.0 - mtau * mtau / (M * M), 2) /
                            (4.0 * std::sqrt(2.0) * pi);
    EXPECT_NEAR(table.get_gamma_hln(4, 3, 3), expected, 1e-9 * expected);
    EXPECT_EQ(table.get_gamma_hln(4, 3, 2), 0.0);  // no lepton-flavour change
}

TEST(ThdmDecays, BosonicChannelIndexRules) {
    DecayTable table(benchmark());
    EXPECT_EQ(table.get_gamma_hvh(1, 1, 2), 0.0);
    EXPECT_EQ(table.get_gamma_hvh(4, 2, 1), 0.0);
    EXPECT_EQ(table.get_gamma_hvh(2, 2, 2), 0.0);
    EXPECT_EQ(table.get_gamma_hvh(1, 2, 3), 0.0);  // A heavier than h
    EXPECT_EQ(table.get_gamma_hvv(1, 1), table.get_gamma_hgaga(1));
    EXPECT_EQ(table.get_gamma_hvv(4, 2), 0.0);
}

TEST(ThdmDecays, HiggsPairWidthsCarryTheIdenticalParticleFactor) {
    // Gamma(H -> h h) = |g|^2/(32 pi M) sqrt(1 - 4 m_h^2/M^2) for identical
    // bosons (half of the distinct-particle formula |g|^2 lambda^(1/2)/(16 pi M)).
    const THDM model = benchmark();
    DecayTable table(model);
    complex g;
    model.get_coupling_hhh(2, 1, 1, g);
    const double M = 400.0, m = 125.0;
    const double expected = std::norm(g) / (32.0 * pi * M) * std::sqrt(1.0 - 4.0 * m * m / (M * M));
    EXPECT_NEAR(table.get_gamma_hhh(2, 1, 1), expected, 1e-12 * expected);
    EXPECT_EQ(table.get_gamma_hhh(1, 2, 2), 0.0);
}

TEST(ThdmDecays, WidthsAreCachedAndTheQcdSwitchDoesNotRecompute) {
    DecayTable table(sm_like());
    const double first = table.get_gamma_hdd(1, 3, 3);
    table.set_qcd(false);
    EXPECT_EQ(table.get_gamma_hdd(1, 3, 3), first);
    EXPECT_GT(table.get_gamma_hgg(1), -1.0);
    EXPECT_EQ(table.get_gamma_hgg(1), 0.0);  // switch off: no gluon width
    table.set_model(sm_like());
    EXPECT_LT(table.get_gamma_hdd(1, 3, 3), first);
}

TEST(ThdmDecays, QcdSwitchOffRemovesLoopInducedGluonAndPhotonWidthsOnly) {
    DecayTable on(sm_like());
    DecayTable off(sm_like());
    off.set_qcd(false);
    EXPECT_GT(on.get_gamma_hgg(1), 0.0);
    EXPECT_GT(on.get_gamma_hgaga(1), 0.0);
    EXPECT_EQ(off.get_gamma_hgg(1), 0.0);
    EXPECT_EQ(off.get_gamma_hgaga(1), 0.0);
    EXPECT_EQ(off.get_gamma_hZga(1), on.get_gamma_hZga(1));
    EXPECT_GT(off.hgg(1), 0.0);  // direct call: no K factor, still a width
    EXPECT_LT(off.hgg(1), on.hgg(1));
}

TEST(ThdmDecays, ClosedChannelsAndThresholds) {
    DecayTable table(sm_like());
    EXPECT_EQ(table.get_gamma_hdd(4, 1, 1), 0.0);
    EXPECT_EQ(table.get_gamma_huu(1, 3, 3), 0.0);  // h below t tbar
    EXPECT_EQ(table.get_gamma_hdu(1, 3, 3), 0.0);
    EXPECT_EQ(table.get_gamma_uhu(2, 1, 1), 0.0);
    EXPECT_EQ(table.get_gamma_hZga(4), 0.0);
    // The Born width vanishes at threshold.
    EXPECT_EQ(table.hff_onshell(2.0, 1.0, 1.0, 1.0, 1.0, complex(0, 1), complex(0, 0), 1, 1, false), 0.0);
    EXPECT_EQ(table.hff_onshell(1.9, 1.0, 1.0, 1.0, 1.0, complex(0, 1), complex(0, 0), 1, 1, false), 0.0);
}

TEST(ThdmDecays, BranchingRatioFloor) {
    EXPECT_EQ(DecayTable::br(1.0, 0.0), 0.0);
    EXPECT_EQ(DecayTable::br(1.0, -1.0), 0.0);
    EXPECT_EQ(DecayTable::br(1e-13, 1.0), 0.0);
    EXPECT_EQ(DecayTable::br(2e-12, 1.0), 2e-12);
}

TEST(ThdmDecays, LoopFunctionsAtTheThreshold) {
    EXPECT_NEAR(DecayTable::ftau(1.0).real(), pi * pi / 4.0, 1e-14);
    EXPECT_EQ(DecayTable::ftau(1.0).imag(), 0.0);
    EXPECT_NEAR(std::abs(DecayTable::gtau(1.0)), 0.0, 1e-14);
    const double t = 1.0 + 1e-6;
    const double Lt = std::log((std::sqrt(t) + std::sqrt(t - 1)) / (std::sqrt(t) - std::sqrt(t - 1)));
    EXPECT_NEAR(DecayTable::ftau(t).imag(), pi * Lt / 2.0, 1e-14);
    EXPECT_NEAR(DecayTable::gtau(t).imag(), -pi / 2.0 * std::sqrt(1.0 - 1.0 / t), 1e-14);
    EXPECT_EQ(DecayTable::ftau(std::nan("")), complex(0.0));
    // Heavy-fermion limit: A1/2 = 2 F_sf -> 4/3 as t -> 0.
    EXPECT_NEAR(2.0 * DecayTable::F_sf(1e-6).real(), 4.0 / 3.0, 1e-6);
}

TEST(ThdmDecays, DecayBlockHeadersAndSplitChargedLines) {
    DecayTable table(benchmark());
    const std::string header = decay_block(table, 2, false);
    char expected[200];
    std::snprintf(expected, sizeof expected, "DECAY  35   % 16.8e   # h2 decays, heaviest CP-even Higgs\n",
                  table.get_gammatot_h(2));
    EXPECT_EQ(header, std::string(expected) + "#            BR          NDA    ID1   ID2\n");

    ::testing::internal::CaptureStdout();
    table.print_decays(nullptr, 4, false, false);
    char plain[200];
    std::snprintf(plain, sizeof plain, "\nDecay table for H+\nTotal width:%12.3e GeV      BR\n",
                  table.get_gammatot_h(4));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), plain);

    ::testing::internal::CaptureStdout();
    table.print_decays(nullptr, 0, true, false);
    table.print_decays(nullptr, 5, true, false);
    table.print_decays_LesHouches(nullptr, 1, true);  // no file: nothing, no crash
    table.print_top_decays_LesHouches(nullptr, true);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(ThdmDecays, NeutralDecayIntoWAndChargedHiggsIsListedAsTwoHalves) {
    THDM model;
    ASSERT_TRUE(model.set_param_phys(125.0, 500.0, 520.0, 300.0, 0.95, 0.0, 0.0, 40000.0, 2.0));
    model.set_yukawas_type(1);
    DecayTable table(model);
    const double total = table.get_gammatot_h(2);
    const double w = table.get_gamma_hvh(2, 3, 4);
    ASSERT_GT(w, 0.0);
    const std::string block = decay_block(table, 2, true);
    char line[120];
    std::snprintf(line, sizeof line, "     % 16.8e     %1i     %3i   %3i\n", 0.5 * w / total, 2, 24, -37);
    EXPECT_NE(block.find(line), std::string::npos) << block;
    std::snprintf(line, sizeof line, "     % 16.8e     %1i     %3i   %3i\n", 0.5 * w / total, 2, 37, -24);
    EXPECT_NE(block.find(line), std::string::npos) << block;
}

TEST(ThdmDecays, HeavyPairsNearTopThresholdStayContinuous) {
    // h -> t tbar switches from the off-shell integral to the cubic and to the
    // blended on-shell result; the width changes smoothly across 2 m_t.
    THDM base;
    const double mt = SM().get_qmass_pole(6);
    std::vector<double> widths;
    for (double M : {2 * mt - 6.0, 2 * mt - 2.0, 2 * mt + 2.0, 2 * mt + 6.0}) {
        THDM m;
        ASSERT_TRUE(m.set_param_phys(125.0, M, M + 50.0, M + 50.0, 0.99, 0.0, 0.0, 0.4 * M * M, 1.0));
        m.set_yukawas_type(1);
        DecayTable table(m);
        widths.push_back(table.get_gamma_huu(2, 3, 3));
    }
    for (size_t i = 0; i < widths.size(); ++i) EXPECT_GT(widths[i], 0.0) << i;
    for (size_t i = 1; i < widths.size(); ++i) EXPECT_GT(widths[i], widths[i - 1]) << i;
}

}  // namespace

}  // namespace decay_table_test
