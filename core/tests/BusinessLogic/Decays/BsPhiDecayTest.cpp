// Bs -> phi l l on the test doubles: the inputs it loads, the kept grids, the
// scheme term of the b mass, the angular coefficients and mixing terms, the
// bin integrals, and the binned observables with their messages. What it
// shares with the other rare decays is tested in RareDecayFamilyTest.
#include "BusinessLogic/Decays/BsPhiBench.h"
#include "BusinessLogic/Decays/KeptWatch.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "Common/Mapper/ObservableMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace bsphi_decay_test {

namespace {

using namespace bsphi_test;
using complex = std::complex<double>;
using O = Observables;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Loaded : BsPhiBench {
    explicit Loaded(DecayParent::Bins bins, std::size_t threads = 1) {
        BsPhiConfig cfg;
        cfg.n_threads = threads;
        decay->set_config_spe(cfg);
        decay->set_bins(std::move(bins));
        decay->load_params();
    }
};

TEST(BsPhiDecay, LoadsLifetimeMassesAndTheMixingConstants) {
    Loaded l({{1.0, 2.0}});
    const BsPhiDecayCache& c = l.decay->cache;
    // FLIFE 531 = 1.52e-12 s over hbar = 6.58211889e-25 GeV s.
    EXPECT_NEAR(c.tau_Bs, 2.309e12, 0.0005e12);
    EXPECT_DOUBLE_EQ(c.tau_Bs, 1.520e-12 / 6.58211889e-25);
    EXPECT_EQ(c.mix_plus, complex(1.0, 0.04));
    EXPECT_EQ(c.mix_minus, complex(1.0, -0.04));
    // m_b,PS = m_pole - 4 alpha_s(m_pole) sqrt(mu_b Lambda_h) / (3 pi).
    const double alpha_pole = l.qcd->alpha_s(4.78);
    EXPECT_NEAR(c.m_b_PS, 4.78 - 4.0 * alpha_pole * std::sqrt(4.8 * 0.5) / (3.0 * M_PI), 1e-14);
    EXPECT_NEAR(c.q2_max, (5.36692 - 1.019461) * (5.36692 - 1.019461), 1e-13);
    EXPECT_EQ(c.q2_min, 0.1056583755 * 0.1056583755 * 4.0);
    EXPECT_EQ(c.grid_q2_min, c.q2_min);
    EXPECT_EQ(c.y_s, 0.0635);
    // The normalisation and the CKM ratio keep the phases of the CKM products.
    EXPECT_NE(c.norm0.imag(), 0.0);
    EXPECT_NE(c.lambda_u.imag(), 0.0);
    // Electrons: the grid starts at 1e-4 GeV², above 4 m_e².
    l.decay->set_cfg_flags(BsPhiConfig::Lepton::E);
    EXPECT_EQ(l.decay->cache.grid_q2_min, 1e-4);
}

// With C7 the only coefficient and no tabulated correction, the low-q² A⊥
// is N sqrt(2 lambda) 2 m~_b C7 T1 / q²: the scheme term must scale the mass,
// m~_b = m_b,PS (1 + alpha_s Delta_M / (3 pi)).
TEST(BsPhiDecay, TheSchemeTermScalesTheBMass) {
    BsPhiBench bench;
    for (auto& [key, value] : bench.wilson->values) value = 0.0;
    bench.wilson->set(WCoef::C7, -0.3);
    bench.decay->set_bins({});
    bench.decay->load_params();
    BsPhiDecay& d = *bench.decay;
    for (auto& set : d.cache.T_grid)
        for (auto& kind : set) kind.fill(scalar_t(0.0, 0.0));
    const BsPhiDecayCache& c = d.cache;
    const double m_b_tilde = c.m_b_PS * (1.0 + c.alpha_s_mu * c.delta_M / (3.0 * M_PI));
    ASSERT_GT(std::abs(m_b_tilde - c.m_b_PS), 1e-3);
    for (const double q2 : {1.0, 3.0, 6.0}) {
        const complex expected = d.N(q2, false) * std::sqrt(2.0 * d.lambda(q2)) * 2.0 * m_b_tilde * (-0.3) *
                                 c.ff_calc.get(BV_FF::T1, q2) / q2;
        const complex got = d.A_perp_low(q2, -1.0, false);
        EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-12 * std::abs(expected)) << q2;
    }
}

TEST(BsPhiDecay, AmplitudesBlendAtTheWindowAndVanishOutsideTheKinematicRange) {
    Loaded l({});
    BsPhiDecay& d = *l.decay;
    const double a = d.cache.q2_interp_min, b = d.cache.q2_interp_max;
    for (const bool conj : {false, true}) {
        EXPECT_EQ(d.A_perp(a, -1.0, conj), d.A_perp_low(a, -1.0, !conj));
        EXPECT_EQ(d.A_0(b, 1.0, conj), d.A_0_high(b, 1.0, !conj));
        const double mid = 0.5 * (a + b);
        const complex avg = 0.5 * d.A_par_low(mid, 1.0, !conj) + 0.5 * d.A_par_high(mid, 1.0, !conj);
        EXPECT_NEAR(std::abs(d.A_par(mid, 1.0, conj) - avg), 0.0, 1e-14 * std::abs(avg));
    }
    // Below 4 m_l² beta is 0 and so is the normalisation.
    const double m_l = d.cache.m_l;
    for (const double q2 : {2.0 * m_l * m_l, d.cache.q2_min}) {
        EXPECT_EQ(d.A_perp(q2, -1.0, false), complex(0.0)) << q2;
        EXPECT_EQ(d.A_0(q2, 1.0, true), complex(0.0)) << q2;
        EXPECT_EQ(d.A_t(q2, false), complex(0.0)) << q2;
    }
}

// One amplitude set by hand.
BsPhiDecay::AmplitudeSet hand_set(complex pL, complex pR, complex aL, complex aR, complex zL, complex zR, complex t,
                                  complex S, double beta, double q2) {
    return {pL.real(), pL.imag(), pR.real(), pR.imag(), aL.real(), aL.imag(), aR.real(), aR.imag(), zL.real(),
            zL.imag(), zR.real(), zR.imag(), t.real(),  t.imag(),  S.real(),  S.imag(),  beta,      beta * beta,
            std::sqrt(q2)};
}

TEST(BsPhiDecay, AngularCoefficientsAndMixingTermsObeyTheirRelations) {
    BsPhiBench bench;
    BsPhiDecay& d = *bench.decay;
    d.cache.mix_plus = complex(1.0, 0.04);
    d.cache.mix_minus = complex(1.0, -0.04);
    const complex pL(1.3, -0.4), pR(-0.2, 0.7), aL(0.9, 0.25), aR(0.1, -1.1), zL(-2.0, 0.6), zR(0.45, 0.3);
    // Massless leptons (beta = 1) without scalar and time-like amplitudes.
    d.cache.m_l = 0.0;
    const auto massless = d.J_from_amplitudes(hand_set(pL, pR, aL, aR, zL, zR, 0.0, 0.0, 1.0, 3.0), 3.0);
    EXPECT_NEAR(massless[0], 3.0 * massless[2], 1e-14);
    EXPECT_NEAR(massless[1], -massless[3], 1e-14);
    EXPECT_GE(massless[2], 0.0);
    EXPECT_LE(massless[3], 0.0);
    // Equal chiralities without a scalar amplitude: J5, J6s and J6c vanish.
    d.cache.m_l = 0.105;
    const auto equal = d.J_from_amplitudes(hand_set(pL, pL, aL, aL, zL, zL, 0.3, 0.0, 0.8, 3.0), 3.0);
    EXPECT_NEAR(equal[6], 0.0, 1e-15);
    EXPECT_NEAR(equal[7], 0.0, 1e-15);
    EXPECT_EQ(equal[8], 0.0);
    // The conjugate amplitudes equal to the decay's, by hand with z = 1 + 0.04i.
    const double beta = 0.8, b2 = beta * beta;
    const auto set = hand_set(pL, pR, aL, aR, zL, zR, complex(0.2, 0.1), complex(-0.3, 0.2), beta, 3.0);
    const auto h = d.mixing_from_amplitudes(set, set, 3.0);
    const double par_perp = std::real(aL * std::conj(pL) + aR * std::conj(pR));
    const double zero_perp = std::real(zL * std::conj(pL) + zR * std::conj(pR));
    const double par2 = std::norm(aL) + std::norm(aR), perp2 = std::norm(pL) + std::norm(pR);
    EXPECT_NEAR(h[13], 2.0 * b2 * par_perp, 1e-14);               // s9
    EXPECT_NEAR(h[11], -0.08 * b2 * par_perp, 1e-14);             // h9
    EXPECT_NEAR(h[12], -std::sqrt(2.0) * b2 * zero_perp, 1e-14);  // s8
    EXPECT_NEAR(h[2], 0.5 * b2 * (par2 - perp2), 1e-14);          // h2s
}

// The twelve stand-alone coefficients (amplitudes evaluated afresh) and
// J_from_amplitudes (one stored set of parts) are two roads to one number.
TEST(BsPhiDecay, TheStandAloneCoefficientsEqualThoseOfOneAmplitudeSet) {
    Loaded l({});
    BsPhiDecay& d = *l.decay;
    using Member = double (BsPhiDecay::*)(double, bool);
    const std::array<Member, 12> members{&BsPhiDecay::J1s, &BsPhiDecay::J1c, &BsPhiDecay::J2s, &BsPhiDecay::J2c,
                                         &BsPhiDecay::J3,  &BsPhiDecay::J4,  &BsPhiDecay::J5,  &BsPhiDecay::J6s,
                                         &BsPhiDecay::J6c, &BsPhiDecay::J7,  &BsPhiDecay::J8,  &BsPhiDecay::J9};
    for (const double q2 : {0.5, 3.0, 10.0, 16.0}) {
        for (const bool conj : {false, true}) {
            const auto J = d.J_from_amplitudes(d.amplitude_set(q2, conj), q2);
            double scale = 0.0;
            for (const double x : J) scale = std::max(scale, std::abs(x));
            for (std::size_t k = 0; k < 12; ++k) {
                EXPECT_NEAR((d.*members[k])(q2, conj), J[k], 1e-13 * scale) << q2 << " " << conj << " J" << k;
            }
        }
    }
}

// Real couplings (no CKM phase) make the conjugate decay equal to the decay.
void make_cp_symmetric(TableParameterPort& p, double y_s) {
    for (const auto& [row, column] : std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {2, 1}, {2, 2}}) {
        p.set("VCKM", {row, column}, p.get("VCKM", {row, column}).real());
    }
    p.set("B_ll", {1}, y_s);
}

TEST(BsPhiDecay, ACpSymmetricDecayFillsEqualRateTablesAndZeroCpOddTables) {
    Loaded l({{1.1, 6.0}, {15.0, 19.0}});
    make_cp_symmetric(*l.parameters, 0.0);
    l.decay->load_params();
    const auto& T = l.decay->cache.binned;
    EXPECT_EQ(T[0], T[1]);
    for (const std::size_t k : {6, 7, 8, 9, 11, 12}) {
        EXPECT_EQ(T[k], std::vector<double>(2, 0.0)) << k;
    }
    // A width difference of 1e-14 leaves CP-odd integrands far below 1e-30:
    // they are cut to exactly 0 at every node; a physical one is not cut.
    make_cp_symmetric(*l.parameters, 1e-14);
    l.decay->load_params();
    for (const std::size_t k : {6, 7, 8, 9, 11, 12}) {
        EXPECT_EQ(T[k], std::vector<double>(2, 0.0)) << k;
    }
    make_cp_symmetric(*l.parameters, 0.0635);
    l.decay->load_params();
    EXPECT_NE(T[7][0], 0.0);
    EXPECT_NE(T[12][1], 0.0);
}

// A bin is integrated over its part inside the kinematic range (with the
// rule's small margins) and averaged over its listed width, the rate being
// zero outside: a reversed bin is the ordered one, a bin wholly outside has
// rate 0 and NaN ratios, a bin without width NaN. What a bin leaves out is
// said once; a load finding the bins as they were says nothing.
TEST(BsPhiDecay, BinsAreAveragedOverTheirListedWidthsWithOneWarningEach) {
    observable_test::LogCapture log;
    std::unique_ptr<Loaded> l;
    // 0 from below the threshold, 1 wholly above the end point, 2 reversed,
    // 3 without width, 4 its ordered bin, 5 from the threshold's margin.
    const double m_mu = 0.1056583755;
    const double lowest = 4.0 * m_mu * m_mu + 1e-7;
    log.run([&] {
        l = std::make_unique<Loaded>(
            DecayParent::Bins{{0.0, 2.0}, {20.0, 25.0}, {3.0, 2.0}, {4.0, 4.0}, {2.0, 3.0}, {lowest, 2.0}});
    });
    BsPhiDecay& d = *l->decay;
    const BsPhiDecayCache& c = d.cache;
    const std::vector<double> widths{2.0, 5.0, 1.0, kNaN, 1.0, 2.0 - lowest};
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (std::isnan(widths[i])) {
            EXPECT_TRUE(std::isnan(c.bin_widths.at(i))) << i;
            for (const auto& table : c.binned) EXPECT_TRUE(std::isnan(table.at(i))) << i;
        } else {
            EXPECT_EQ(c.bin_widths.at(i), widths[i]) << i;
        }
    }
    for (std::size_t k = 0; k < c.binned.size(); ++k) {
        EXPECT_EQ(c.binned[k].at(0), c.binned[k].at(5)) << k;
        EXPECT_EQ(c.binned[k].at(1), 0.0) << k;
        EXPECT_EQ(c.binned[k].at(2), c.binned[k].at(4)) << k;
    }
    // Besides the bin list's own warning about the inverted bin.
    std::vector<std::string> warnings;
    for (const std::string& w : log.at("WARN")) {
        if (w.rfind("Found inverted bin", 0) != 0) warnings.push_back(w);
    }
    std::ostringstream range;
    range << "[ " << c.q2_min << " , " << c.q2_max << " ]";
    std::ostringstream clipped;
    clipped << lowest;
    std::ostringstream top;
    top << c.q2_max - 1e-5;
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "BsPhi bin [ 0 , 2 ] reaches beyond the kinematic range " + range.str() +
                                ": integrated over [ " + clipped.str() + " , 2 ] and averaged over the listed width",
                            "Skipping invalid BsPhi bin [ 20 , 25 ] clipped to [ 20 , " + top.str() +
                                " ]: it lies outside the kinematic range " + range.str() +
                                "; its rate is 0 and its ratios NaN",
                            "Skipping invalid BsPhi bin [ 4 , 4 ] clipped to [ 4 , 4 ]",
                        }));
    // The averages: over the listed widths; ratios of a bin without rate are
    // NaN, without a word at each evaluation. The results carry the bins as
    // listed.
    observable_test::LogCapture evaluations;
    std::vector<ObservableValue> br, fl, at2;
    evaluations.run([&] {
        br = d.dBR_dq2_binned(false, O::DBR_DQ2_BS__PHI_MU_MU, true);
        fl = d.F_L(O::F_L_BS_PHI_MU_MU);
        at2 = d.A_T_2(O::A_T_2_BS_PHI_MU_MU);
        d.load_params();
    });
    EXPECT_TRUE(evaluations.at("WARN").empty());
    ASSERT_EQ(br.size(), 6u);
    EXPECT_EQ(br[0].bin, (std::pair<double, double>{0.0, 2.0}));
    EXPECT_GT(br[0].value, 0.0);
    EXPECT_NEAR(br[0].value * 2.0, br[5].value * (2.0 - lowest), 1e-14 * br[0].value);
    EXPECT_EQ(br[1].value, 0.0);
    EXPECT_EQ(br[2].value, br[4].value);
    EXPECT_TRUE(std::isnan(br[3].value));
    EXPECT_EQ(br[3].bin, (std::pair<double, double>{4.0, 4.0}));
    for (const auto* ratio : {&fl, &at2}) {
        EXPECT_EQ((*ratio)[0].value, (*ratio)[5].value);
        EXPECT_TRUE(std::isnan((*ratio)[1].value));
        EXPECT_EQ((*ratio)[2].value, (*ratio)[4].value);
        EXPECT_TRUE(std::isnan((*ratio)[3].value));
    }
}

// Tables filled by hand on one bin (1, 6): every observable is its formula.
struct HandTables : BsPhiBench {
    HandTables() {
        decay->set_bins({{1.0, 6.0}});
        decay->cache.y_s = 0.0;
        decay->cache.tau_Bs = 2.0e12;
        const std::array<double, 15> values{4.0, 2.0, 0.5, -1.5, 0.25, 0.3, 0.1, 0.2, 0.15, 0.05, 0.4, 0.07, 0.08, 0.6, 0.9};
        for (std::size_t k = 0; k < 15; ++k) decay->cache.binned[k] = {values[k]};
        decay->cache.bin_widths = {5.0};
    }
    double one(std::vector<ObservableValue> v) const { return v.at(0).value; }
};

TEST(BsPhiDecay, ObservablesCombineTheTablesAsTheirFormulas) {
    HandTables t;
    BsPhiDecay& d = *t.decay;
    const double G = 0.75 * (4.0 + 2.0);
    EXPECT_EQ(d.dG_dq2_avg_bin(0), G);
    EXPECT_EQ(t.one(d.dBR_dq2_binned(false, O::DGAMMA_DQ2_BS__PHI_MU_MU, false)), 0.75 * 4.0 / 5.0);
    EXPECT_DOUBLE_EQ(t.one(d.dBR_dq2_binned(false, O::DBR_DQ2_BS__PHI_MU_MU, true)), 0.75 * 4.0 / 5.0 * 2.0e12);
    EXPECT_DOUBLE_EQ(t.one(d.F_L(O::F_L_BS_PHI_MU_MU)), 1.5 / G);
    EXPECT_DOUBLE_EQ(t.one(d.A_FB_CPV(O::A_FB_CPV_BS__PHI_MU_MU)), -0.375 * (2.0 * 0.2 + 0.05) / G);
    EXPECT_DOUBLE_EQ(t.one(d.S_i(3, O::S_3_BS_PHI_MU_MU)), 0.25 / G);
    EXPECT_DOUBLE_EQ(t.one(d.S_i(7, O::S_7_BS_PHI_MU_MU)), 0.4 / G);
    EXPECT_DOUBLE_EQ(t.one(d.A_i(6, O::A_6C_BS_PHI_MU_MU)), -0.05 / G);
    EXPECT_DOUBLE_EQ(t.one(d.A_i(9, O::A_9_BS_PHI_MU_MU)), 0.08 / G);
    // T_2 T_3 < 0: the root of the modulus, a finite number.
    EXPECT_DOUBLE_EQ(t.one(d.Pp_4(O::P_PRIME_4_BS_PHI_MU_MU)), 0.3 / std::sqrt(0.75));
    EXPECT_DOUBLE_EQ(t.one(d.Q_8_m(O::Q_8M_BS_PHI_MU_MU)), 0.6 / std::sqrt(std::abs(0.25 * -3.0)));
    EXPECT_DOUBLE_EQ(t.one(d.Q_9(O::Q_9_BS_PHI_MU_MU)), 0.9);
    // A_T_2: a denominator of 1e-30 still divides, 1e-31 gives NaN and a warning.
    d.cache.binned[2] = {1e-30};
    EXPECT_DOUBLE_EQ(t.one(d.A_T_2(O::A_T_2_BS_PHI_MU_MU)), 0.5 * 0.25 / 1e-30);
    d.cache.binned[2] = {1e-31};
    observable_test::LogCapture log;
    double value = 0.0;
    log.run([&] { value = t.one(d.A_T_2(O::A_T_2_BS_PHI_MU_MU)); });
    EXPECT_TRUE(std::isnan(value));
    EXPECT_TRUE(log.has("[WARN] Non-finite or singular denominator in BsPhi A_T_2 : num = 0.125 den = 1e-31"));
}

TEST(BsPhiDecay, ABinWithoutTableEntryReadsNaNAndNothingPastTheTables) {
    HandTables t;
    BsPhiDecay& d = *t.decay;
    d.set_bins({{1.0, 6.0}, {6.0, 8.0}});
    EXPECT_TRUE(std::isnan(d.dG_dq2_avg_bin(1)));
    EXPECT_TRUE(std::isnan(d.dG_dq2_avg_bin(1000)));
    using Function = std::function<std::vector<ObservableValue>()>;
    const std::vector<Function> functions{
        [&] { return d.dBR_dq2_binned(false, O::DBR_DQ2_BS__PHI_MU_MU, true); },
        [&] { return d.A_FB_CPV(O::A_FB_CPV_BS__PHI_MU_MU); },
        [&] { return d.F_L(O::F_L_BS_PHI_MU_MU); },
        [&] { return d.A_T_2(O::A_T_2_BS_PHI_MU_MU); },
        [&] { return d.A_T_Re_CPV(O::A_T_RE_CPV_BS_PHI_MU_MU); },
        [&] { return d.A_T_Im_CPV(O::A_T_IM_CPV_BS_PHI_MU_MU); },
        [&] { return d.Pp_4(O::P_PRIME_4_BS_PHI_MU_MU); },
        [&] { return d.Pp_6(O::P_PRIME_6_BS_PHI_MU_MU); },
        [&] { return d.S_i(2, O::S_2S_BS_PHI_MU_MU); },
        [&] { return d.A_i(5, O::A_5_BS_PHI_MU_MU); },
        [&] { return d.P_2_CPV(O::P_2_CPV_BS_PHI_MU_MU); },
        [&] { return d.P_3_CPV(O::P_3_CPV_BS_PHI_MU_MU); },
        [&] { return d.Pp_5_CPV(O::P_PRIME_5_CPV_BS_PHI_MU_MU); },
        [&] { return d.Pp_8_CPV(O::P_PRIME_8_CPV_BS_PHI_MU_MU); },
        [&] { return d.Q_8_m(O::Q_8M_BS_PHI_MU_MU); },
        [&] { return d.Q_8_p(O::Q_8P_BS_PHI_MU_MU); },
        [&] { return d.Q_9(O::Q_9_BS_PHI_MU_MU); },
    };
    observable_test::LogCapture log;
    for (std::size_t f = 0; f < functions.size(); ++f) {
        std::vector<ObservableValue> values;
        log.run([&] { values = functions[f](); });
        ASSERT_EQ(values.size(), 2u) << f;
        EXPECT_FALSE(std::isnan(values[0].value)) << f;
        EXPECT_TRUE(std::isnan(values[1].value)) << f;
        EXPECT_EQ(values[1].bin, (std::pair<double, double>{6.0, 8.0})) << f;
    }
}

TEST(BsPhiDecay, RefusalsCarryTheirTexts) {
    HandTables t;
    BsPhiDecay& d = *t.decay;
    struct Refusal {
        std::function<void()> call;
        std::string line;
    };
    const std::vector<Refusal> refusals{
        {[&] { d.S_i(5, O::S_3_BS_PHI_MU_MU); }, "[ERROR] [Value Error] S_i(Bs > phi ll) is not defined for i = 5"},
        {[&] { d.S_i(1, O::S_3_BS_PHI_MU_MU); }, "[ERROR] [Value Error] S_i(Bs > phi ll) is not defined for i = 1"},
        {[&] { d.A_i(7, O::A_5_BS_PHI_MU_MU); }, "[ERROR] [Value Error] A_i(Bs > phi ll) is not defined for i = 7"},
        {[&] { d.A_i(4, O::A_5_BS_PHI_MU_MU); }, "[ERROR] [Value Error] A_i(Bs > phi ll) is not defined for i = 4"},
        {[&] { d.compute_observable(static_cast<O>(393)); },
         "[ERROR] [IndexError] Observable R-1_B0__K*0_l_l doesn't belong to the decay Bs__phi_l_l"},
        {[&] { d.compute_observable(static_cast<O>(467)); },
         "[ERROR] [IndexError] Observable dGamma_dq2_B0__K0_e_e doesn't belong to the decay Bs__phi_l_l"},
    };
    for (const Refusal& r : refusals) {
        observable_test::LogCapture log;
        EXPECT_THROW(log.run(r.call), std::exception) << r.line;
        EXPECT_TRUE(log.has(r.line)) << r.line;
    }
    // NaN tables: F_L warns with both numbers and gives NaN.
    for (auto& table : d.cache.binned) table = {kNaN};
    observable_test::LogCapture log;
    double fl = 0.0;
    log.run([&] { fl = d.F_L(O::F_L_BS_PHI_MU_MU).at(0).value; });
    EXPECT_TRUE(std::isnan(fl));
    const auto warnings = log.at("WARN");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("Non-finite or singular denominator in BsPhi F_L : num = ", 0), 0u) << warnings[0];
    // No bin list at all: the standard bad-optional-access.
    BsPhiBench unbinned;
    EXPECT_THROW(unbinned.decay->F_L(O::F_L_BS_PHI_MU_MU), std::bad_optional_access);
}

TEST(BsPhiDecay, DispatchSwitchesTheLeptonOnlyWhenItChanges) {
    const KeptWatch watch;
    Loaded l({{1.1, 6.0}});
    BsPhiDecay& d = *l.decay;
    const std::size_t fills = watch.grid_fills(d);
    const auto reads = l.parameters->reads.size();
    d.compute_observable(O::DGAMMA_DQ2_BS__PHI_MU_MU);
    EXPECT_EQ(l.parameters->reads.size(), reads);
    d.compute_observable(O::DGAMMA_DQ2_BS__PHI_E_E);
    EXPECT_EQ(d.cfg.gen, BsPhiConfig::Lepton::E);
    EXPECT_EQ(watch.grid_fills(d), fills + 1);
    d.compute_observable(O::Q_9_BS_PHI_TAU_TAU);
    EXPECT_EQ(d.cfg.gen, BsPhiConfig::Lepton::TAU);
    // R - 1 switches to muons, then to electrons, and stays there.
    d.compute_observable(O::R_1_BS__PHI_L_L);
    EXPECT_EQ(d.cfg.gen, BsPhiConfig::Lepton::E);
    // Electrons as heavy as muons: the same rates, R - 1 exactly 0.
    l.parameters->set("MASS", {11}, 0.1056583755);
    d.load_params();
    EXPECT_EQ(d.compute_observable(O::R_1_BS__PHI_L_L).at(0).value, 0.0);
}

// Whatever values the catalogue gives them, the observables reach the
// computation their identifiers name, for the lepton their identifiers end
// in.
TEST(BsPhiDecay, EveryObservableReachesTheComputationItsNameSays) {
    Loaded l({{1.1, 6.0}, {15.0, 19.0}});
    using D = BsPhiDecay;
    using L = BsPhiConfig::Lepton;
    const auto S = [](int i) { return [=](D& d, O o) { return d.S_i(i, o); }; };
    const auto A = [](int i) { return [=](D& d, O o) { return d.A_i(i, o); }; };
    const std::map<std::string, observable_test::NamedComputation<D>> kinds{
        {"dgamma_dq2", [](D& d, O o) { return d.dBR_dq2_binned(false, o, false); }},
        {"dbr_dq2", [](D& d, O o) { return d.dBR_dq2_binned(false, o, true); }},
        {"a_fb_cpv", [](D& d, O o) { return d.A_FB_CPV(o); }},
        {"f_l", [](D& d, O o) { return d.F_L(o); }},
        {"a_t_2", [](D& d, O o) { return d.A_T_2(o); }},
        {"a_t_re_cpv", [](D& d, O o) { return d.A_T_Re_CPV(o); }},
        {"a_t_im_cpv", [](D& d, O o) { return d.A_T_Im_CPV(o); }},
        {"p'_4", [](D& d, O o) { return d.Pp_4(o); }},
        {"p'_6", [](D& d, O o) { return d.Pp_6(o); }},
        {"s_2s", S(2)}, {"s_3", S(3)}, {"s_4", S(4)}, {"s_7", S(7)},
        {"a_5", A(5)}, {"a_6c", A(6)}, {"a_8", A(8)}, {"a_9", A(9)},
        {"p_2_cpv", [](D& d, O o) { return d.P_2_CPV(o); }},
        {"p_3_cpv", [](D& d, O o) { return d.P_3_CPV(o); }},
        {"p'_5_cpv", [](D& d, O o) { return d.Pp_5_CPV(o); }},
        {"p'_8_cpv", [](D& d, O o) { return d.Pp_8_CPV(o); }},
        {"q_8m", [](D& d, O o) { return d.Q_8_m(o); }},
        {"q_8p_cpv", [](D& d, O o) { return d.Q_8_p(o); }},
        {"q_9_cpv", [](D& d, O o) { return d.Q_9(o); }},
    };
    const auto lepton = [](L gen) { return [=](const D& d) { EXPECT_EQ(d.cfg.gen, gen); }; };
    observable_test::expect_dispatch_by_names<D>(
        *l.decay, Decays::Bs__phi_l_l, kinds,
        {{"_bs__phi_e_e", lepton(L::E)}, {"_bs__phi_mu_mu", lepton(L::MU)}, {"_bs__phi_tau_tau", lepton(L::TAU)}},
        {{"r-1_bs__phi_l_l", [](D& d, O o) { return d.Rm1_BsPhi(o); }}});
}

// A kept grid is used again only while every number it was computed from is
// the same: a changed input reaches the next value exactly as in a decay
// loaded afresh, and restoring it gives the first value back.
TEST(BsPhiDecay, EveryInputOfTheKeptGridReachesTheNextValue) {
    Loaded kept({{1.1, 6.0}});
    const auto value = [](BsPhiDecay& d) { return d.dBR_dq2_binned(false, O::DBR_DQ2_BS__PHI_MU_MU, true).at(0).value; };
    const double first = value(*kept.decay);
    std::vector<std::pair<std::string, std::function<void(BsPhiBench&)>>> changes;
    for (const auto& [block, id] : std::vector<std::pair<const char*, LhaID>>{
             {"B_phi", {13}}, {"B_phi", {14}}, {"B_phi", {7, 2}}, {"B_phi", {8, 2}}, {"B_phi", {15, 2}},
             {"B_phi", {1, 5, 0}}, {"FCONST", {333, 2}}, {"FCONST", {531, 1}}, {"FMASS", {333}}, {"QCD", {5, 2}},
             {"MASS", {13}}, {"B_phi", {18, 1, 1}}}) {
        changes.emplace_back(std::string(block) + " " + id.to_string(), [block, id](BsPhiBench& on) {
            on.parameters->set(block, id, on.parameters->get(block, id) * 1.05 + 0.001);
        });
    }
    changes.emplace_back("C1", [](BsPhiBench& on) { on.wilson->set(WCoef::C1, -0.25); });
    changes.emplace_back("alpha_s", [](BsPhiBench& on) {
        const auto alpha_s = on.qcd->alpha_s;
        on.qcd->alpha_s = [alpha_s](double mu) { return alpha_s(mu) * 1.01; };
    });
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        const auto kept_table = kept.parameters->values;
        const auto kept_wilson = kept.wilson->values;
        const auto kept_alpha = kept.qcd->alpha_s;
        change(kept);
        kept.decay->load_params();
        BsPhiBench fresh;
        fresh.decay->set_bins({{1.1, 6.0}});
        change(fresh);
        fresh.decay->load_params();
        const double moved = value(*kept.decay);
        EXPECT_EQ(moved, value(*fresh.decay));
        EXPECT_NE(moved, first);
        kept.parameters->values = kept_table;
        kept.wilson->values = kept_wilson;
        kept.qcd->alpha_s = kept_alpha;
        kept.decay->load_params();
        EXPECT_EQ(value(*kept.decay), first);
    }
}

TEST(BsPhiDecay, APowerCorrectionChangeKeepsTheGrid) {
    const KeptWatch watch;
    Loaded l({{1.1, 6.0}});
    BsPhiDecay& d = *l.decay;
    EXPECT_EQ(watch.grid_fills(d), 1u);
    l.parameters->set("B_phi", {18, 1, 1}, 0.1);
    d.load_params();
    EXPECT_EQ(watch.grid_fills(d), 1u);
    l.parameters->set("B_phi", {13}, 0.5);
    d.load_params();
    EXPECT_EQ(watch.grid_fills(d), 2u);
}

// The grid's kernels read C1 ... C8 and C7' only: a semileptonic coefficient
// (a fit's step in C9 or C10) keeps the grid and still reaches the value as in
// a decay loaded afresh; C8 fills it anew.
TEST(BsPhiDecay, ACoefficientTheKernelsDoNotReadKeepsTheGrid) {
    const KeptWatch watch;
    Loaded kept({{1.1, 6.0}});
    BsPhiDecay& d = *kept.decay;
    const auto value = [](BsPhiDecay& on) { return on.dBR_dq2_binned(false, O::DBR_DQ2_BS__PHI_MU_MU, true).at(0).value; };
    const double first = value(d);
    struct Step {
        WCoef coefficient;
        complex to;
        bool fills;
    };
    for (const Step step : {Step{WCoef::C9, {3.2, 0.1}, false}, Step{WCoef::C10, {-3.9, 0.0}, false},
                            Step{WCoef::CP9, {0.4, 0.0}, false}, Step{WCoef::CP10, {-0.3, 0.0}, false},
                            Step{WCoef::C8, {-0.2, 0.0}, true}}) {
        SCOPED_TRACE(static_cast<int>(step.coefficient));
        const auto kept_wilson = kept.wilson->values;
        const std::size_t fills = watch.grid_fills(d);
        kept.wilson->set(step.coefficient, step.to);
        d.load_params();
        EXPECT_EQ(watch.grid_fills(d), fills + (step.fills ? 1u : 0u));
        BsPhiBench fresh;
        fresh.decay->set_bins({{1.1, 6.0}});
        fresh.wilson->set(step.coefficient, step.to);
        fresh.decay->load_params();
        EXPECT_EQ(value(d), value(*fresh.decay));
        EXPECT_NE(value(d), first);
        kept.wilson->values = kept_wilson;
        d.load_params();
        EXPECT_EQ(value(d), first);
    }
}

}  // namespace

}  // namespace bsphi_decay_test
