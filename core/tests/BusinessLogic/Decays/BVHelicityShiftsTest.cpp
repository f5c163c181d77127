// The helicity shifts of B -> K* l l and Bs -> phi l l (entries 22, 23, 24
// of B_Ks and B_phi) against the dipole and C9 terms written out here from
// the helicity amplitudes H_0 = A0, H_± = (A∥ ± A⊥)/sqrt2: a shift of C7 in
// one helicity moves that helicity alone, by its form-factor C7 term.
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/Decays/BsPhiBench.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <string>

namespace bv_helicity_shifts_test {

namespace {

using decay_test::TableParameterPort;
using complex = std::complex<double>;
constexpr double sqrt2 = 1.4142135623730951;

// A⊥, A∥, A0 of one lepton helicity.
struct Transversity {
    complex perp, par, zero;
    complex plus() const { return (par + perp) / sqrt2; }
    complex minus() const { return (par - perp) / sqrt2; }
};

template <class Decay>
Transversity low_q2(Decay& d, double q2, double h, bool c) {
    return {d.A_perp_low(q2, h, c), d.A_par_low(q2, h, c), d.A_0_low(q2, h, c)};
}

template <class Decay>
Transversity high_q2(Decay& d, double q2, double h, bool c) {
    return {d.A_perp_high(q2, h, c), d.A_par_high(q2, h, c), d.A_0_high(q2, h, c)};
}

// The form-factor C7 terms per unit C7 of A⊥, A∥ and A0 with full form
// factors: N sqrt(2 λ) (2 m̃_b / q²) T1, -sqrt2 N (m_B² - m_V²) (2 m̃_b / q²)
// T2 and -N / (2 m_V sqrt(q²)) 2 m̃_b 8 m_B m_V² / (m_B + m_V) T23, with
// m̃_b = m_b (1 + α_s δ / (3π)).
struct DipoleTerms {
    complex perp, par, zero;
};

DipoleTerms dipole_terms(complex N, double lambda, double m_B, double m_V, double m_b, double alpha_s, double delta,
                         const BVFFCalculator& ff, double q2) {
    const double m_b_tilde = m_b * (1.0 + alpha_s * delta / 9.42477796076938);
    const double k = 2.0 * m_b_tilde / q2;
    return {N * std::sqrt(2.0 * lambda) * k * ff.get(BV_FF::T1, q2),
            -sqrt2 * N * (m_B * m_B - m_V * m_V) * k * ff.get(BV_FF::T2, q2),
            -N / (2.0 * m_V * std::sqrt(q2)) * 2.0 * m_b_tilde * (8.0 * m_B * m_V * m_V / (m_B + m_V)) *
                ff.get(BV_FF::T23, q2)};
}

DipoleTerms dipole_terms(BKstarllDecay& d, double q2, bool c) {
    const BKstarllCache& k = d.cache;
    const BKstarllLeptonPart& p = d.part();
    return dipole_terms(d.N(q2, c), d.lambda(q2), p.m_B, p.m_V, k.m_b, k.alpha_s_b, k.delta_PS, p.ff_calculator, q2);
}

DipoleTerms dipole_terms(BsPhiDecay& d, double q2, bool c) {
    const BsPhiDecayCache& k = d.cache;
    return dipole_terms(d.N(q2, c), d.lambda(q2), k.m_Bs, k.m_phi, k.m_b_PS, k.alpha_s_mu, k.delta_M, k.ff_calc, q2);
}

// One shift: entry (22 a, 23 b, 24 Delta C9), helicity (1 H_0, 2 H_-,
// 3 H_+), its complex value.
struct Shift {
    int entry, lambda;
    complex value;
};

void set_shift(TableParameterPort& p, const char* block, const Shift& s, int charge) {
    for (int part = 1; part <= 2; ++part) {
        const double x = part == 1 ? s.value.real() : s.value.imag();
        if (charge == 0) {
            p.set(block, {s.entry, part, s.lambda}, x);
        } else {
            p.set(block, {s.entry, part, s.lambda, charge}, x);
        }
    }
}

// Loads a bench's decay (Bs -> phi loads with a bin list only).
template <class Bench>
void load(Bench& b) {
    b.decay->set_bins({{1.1, 6.0}});
    b.decay->load_params();
}

void expect_near(complex got, complex want, double scale, const std::string& what) {
    EXPECT_NEAR(got.real(), want.real(), 1e-9 * scale) << what;
    EXPECT_NEAR(got.imag(), want.imag(), 1e-9 * scale) << what;
}

// What each low-q² shift must do, from the dipole terms D at q² and the
// shift's value Delta(q²): which helicities stay exactly, and the move of
// A⊥, A∥, A0.
struct LowCase {
    const char* name;
    Shift shift;
};

const LowCase low_cases[] = {
    {"a_0", {22, 1, {0.12, -0.05}}},
    {"b_0", {23, 1, {0.05, 0.02}}},
    {"a_-", {22, 2, {0.015, 0.01}}},
    {"b_-", {23, 2, {-0.01, 0.004}}},
    {"a'_+", {22, 3, {0.004, -0.003}}},
    {"b'_+", {23, 3, {0.005, 0.002}}},
};

// The moves the shift gives, written from the helicity decomposition: C7
// in H_0 moves A0 by D0 Delta; C7 in H_- moves H_- by Delta (D∥ - D⊥)/sqrt2
// and leaves H_+; C7' in H_+ (whose term in A⊥ is +D⊥, in A∥ -D∥) moves H_+
// by Delta (D⊥ - D∥)/sqrt2 and leaves H_-.
Transversity expected_move(const DipoleTerms& D, int lambda, complex delta) {
    if (lambda == 1) {
        return {0.0, 0.0, D.zero * delta};
    }
    const complex half = 0.5 * (D.par - D.perp) * delta;
    return lambda == 2 ? Transversity{-half, half, 0.0} : Transversity{-half, -half, 0.0};
}

template <class Bench>
void check_low_q2_cases(const char* block, int charge) {
    for (const double q2 : {1.5, 4.0}) {
        for (const LowCase& row : low_cases) {
            for (const bool c : {false, true}) {
                SCOPED_TRACE(std::string(block) + " " + row.name + " q2 " + std::to_string(q2) + (c ? " conj" : ""));
                Bench plain;
                load(plain);
                Bench shifted;
                set_shift(*shifted.parameters, block, row.shift, charge);
                load(shifted);
                const complex delta = row.shift.entry == 22 ? row.shift.value : q2 * row.shift.value;
                const Transversity want = expected_move(dipole_terms(*plain.decay, q2, c), row.shift.lambda, delta);
                for (const double h : {-1.0, 1.0}) {
                    const Transversity a = low_q2(*plain.decay, q2, h, c);
                    const Transversity b = low_q2(*shifted.decay, q2, h, c);
                    const double scale = std::abs(a.perp) + std::abs(a.par) + std::abs(a.zero);
                    // The helicities the shift does not reach stay bit for bit
                    // where they are single amplitudes, to rounding where
                    // they are sums.
                    if (row.shift.lambda != 1) {
                        EXPECT_EQ(b.zero, a.zero);
                    } else {
                        EXPECT_EQ(b.perp, a.perp);
                        EXPECT_EQ(b.par, a.par);
                    }
                    if (row.shift.lambda == 2) expect_near(b.plus(), a.plus(), scale, "H_+");
                    if (row.shift.lambda == 3) expect_near(b.minus(), a.minus(), scale, "H_-");
                    expect_near(b.perp - a.perp, want.perp, scale, "A_perp");
                    expect_near(b.par - a.par, want.par, scale, "A_par");
                    expect_near(b.zero - a.zero, want.zero, scale, "A_0");
                    EXPECT_GT(std::abs(want.perp) + std::abs(want.zero), 1e-4 * scale);
                }
            }
        }
    }
}

// H_+ is the helicity the left-handed photon of C7 does not reach: its
// dipole term vanishes as q² -> 0 (sqrt(λ) -> m_B² - m_V², T1(0) = T2(0)),
// that of H_- does not.
TEST(BVHelicityShifts, TheDipoleTermOfCSevenLeavesHPlusAtTheRealPhoton) {
    bkstarll_test::BKstarllBench b;
    load(b);
    const auto ratio = [&](double q2) {
        const DipoleTerms D = dipole_terms(*b.decay, q2, false);
        return std::abs(D.par + D.perp) / std::abs(D.par - D.perp);
    };
    // Above the muon pair's threshold, where N is not 0.
    EXPECT_LT(ratio(0.05), 1e-3);
    EXPECT_GT(ratio(4.0), 3e-3);
}

TEST(BVHelicityShifts, EachLowQ2ShiftMovesItsHelicityByItsDipoleTermInBKstar) {
    check_low_q2_cases<bkstarll_test::BKstarllBench>("B_Ks", 2);
}

TEST(BVHelicityShifts, EachLowQ2ShiftMovesItsHelicityByItsDipoleTermInBsPhi) {
    check_low_q2_cases<bsphi_test::BsPhiBench>("B_phi", 0);
}

// Above the window the same decomposition with C9: equal shifts in the
// three helicities are a shift of C9 itself (C9 enters the high-q² forms
// linearly, nowhere else), and a shift of H_+ or H_0 alone leaves the other
// helicities.
template <class Bench>
void check_high_q2(const char* block, int charge) {
    const double q2 = 16.0;
    Bench plain;
    load(plain);
    Bench as_C9;
    as_C9.wilson->set(WCoef::C9, 0.1, ContributionType::BSM);
    load(as_C9);
    // Real, so that the conjugate's C9, conjugated with the couplings, takes
    // the same shift as the hadronic one, which is not.
    const complex delta = as_C9.decay->cache.wilson_cache.at(WCoef::C9) - plain.decay->cache.wilson_cache.at(WCoef::C9);
    ASSERT_GT(std::abs(delta), 0.05);
    ASSERT_EQ(delta.imag(), 0.0);
    Bench all;
    for (int lambda = 1; lambda <= 3; ++lambda) set_shift(*all.parameters, block, {24, lambda, delta}, charge);
    load(all);
    Bench plus;
    set_shift(*plus.parameters, block, {24, 3, delta}, charge);
    load(plus);
    Bench zero;
    set_shift(*zero.parameters, block, {24, 1, delta}, charge);
    load(zero);
    for (const bool c : {false, true}) {
        for (const double h : {-1.0, 1.0}) {
            SCOPED_TRACE(std::string(block) + " h " + std::to_string(h) + (c ? " conj" : ""));
            const Transversity a = high_q2(*plain.decay, q2, h, c);
            const Transversity s = high_q2(*all.decay, q2, h, c);
            const Transversity w = high_q2(*as_C9.decay, q2, h, c);
            const double scale = std::abs(a.perp) + std::abs(a.par) + std::abs(a.zero);
            expect_near(s.perp, w.perp, scale, "A_perp");
            expect_near(s.par, w.par, scale, "A_par");
            expect_near(s.zero, w.zero, scale, "A_0");
            EXPECT_GT(std::abs(s.perp - a.perp), 1e-3 * scale);
            const Transversity p = high_q2(*plus.decay, q2, h, c);
            EXPECT_EQ(p.zero, a.zero);
            expect_near(p.minus(), a.minus(), scale, "H_- under a shift of H_+");
            expect_near(p.plus() - a.plus(), w.plus() - a.plus(), scale, "H_+");
            const Transversity z = high_q2(*zero.decay, q2, h, c);
            EXPECT_EQ(z.perp, a.perp);
            EXPECT_EQ(z.par, a.par);
            expect_near(z.zero - a.zero, w.zero - a.zero, scale, "A_0 under a shift of H_0");
        }
    }
}

TEST(BVHelicityShifts, HighQ2ShiftsAreShiftsOfC9PerHelicityInBKstar) {
    check_high_q2<bkstarll_test::BKstarllBench>("B_Ks", 2);
}

TEST(BVHelicityShifts, HighQ2ShiftsAreShiftsOfC9PerHelicityInBsPhi) {
    check_high_q2<bsphi_test::BsPhiBench>("B_phi", 0);
}

// Each charge reads its own entries; with another prescription of the power
// corrections than QCD factorisation, or at their central 0, the amplitudes
// are those without shifts, bit for bit.
TEST(BVHelicityShifts, EachChargeReadsItsOwnShiftsAndOtherPrescriptionsNone) {
    using Charge = BKstarllConfig::B_Charge;
    const double q2 = 3.0;
    const auto amplitudes = [&](bkstarll_test::BKstarllBench& b, Charge charge,
                                BKstarllConfig::Power_Corrections_Impl impl) {
        BKstarllConfig cfg;
        cfg.charge = charge;
        cfg.power_corr_impl = impl;
        if (impl == BKstarllConfig::Power_Corrections_Impl::KMPW) {
            for (int j = 0; j < 3; ++j) {
                b.parameters->set("B_Ks", {20, j}, 0.0);
                b.parameters->set("B_Ks", {21, 1, j}, 0.0);
                b.parameters->set("B_Ks", {21, 2, j}, 0.0);
            }
        }
        b.decay->set_config_spe(cfg);
        load(b);
        const Transversity t = low_q2(*b.decay, q2, -1.0, false);
        const Transversity u = high_q2(*b.decay, 16.0, -1.0, false);
        return std::array<complex, 6>{t.perp, t.par, t.zero, u.perp, u.par, u.zero};
    };
    using Impl = BKstarllConfig::Power_Corrections_Impl;
    for (const Charge charge : {Charge::B_0, Charge::B_PLUS}) {
        const int own = charge == Charge::B_0 ? 1 : 2;
        for (const Impl impl : {Impl::BFS, Impl::KMPW}) {
            bkstarll_test::BKstarllBench plain, other, mine;
            for (const Shift& s : {Shift{22, 1, 0.1}, Shift{23, 2, 0.01}, Shift{24, 1, 0.3}, Shift{24, 3, 0.3}}) {
                set_shift(*other.parameters, "B_Ks", s, 3 - own);
                set_shift(*mine.parameters, "B_Ks", s, own);
            }
            const auto a = amplitudes(plain, charge, impl);
            EXPECT_EQ(amplitudes(other, charge, impl), a) << own;
            if (impl == Impl::BFS) {
                EXPECT_NE(amplitudes(mine, charge, impl), a) << own;
            } else {
                EXPECT_EQ(amplitudes(mine, charge, impl), a) << own;
            }
        }
    }
}

// Soft form factors have no C7 term of their own below the window: the
// shifts there leave the amplitudes bit for bit, those above it still move
// them.
TEST(BVHelicityShifts, SoftFormFactorsTakeOnlyTheShiftsAboveTheWindow) {
    const auto amplitudes = [](bkstarll_test::BKstarllBench& b) {
        BKstarllConfig cfg;
        cfg.ff_type = B_FF_Type::SOFT;
        b.decay->set_config_spe(cfg);
        load(b);
        const Transversity t = low_q2(*b.decay, 3.0, -1.0, false);
        const Transversity u = high_q2(*b.decay, 16.0, -1.0, false);
        return std::array<std::array<complex, 3>, 2>{{{t.perp, t.par, t.zero}, {u.perp, u.par, u.zero}}};
    };
    bkstarll_test::BKstarllBench plain, shifted;
    for (const Shift& s : {Shift{22, 1, 0.1}, Shift{22, 2, 0.015}, Shift{23, 3, 0.005}, Shift{24, 1, 0.3},
                           Shift{24, 2, 0.3}}) {
        set_shift(*shifted.parameters, "B_Ks", s, 2);
    }
    const auto a = amplitudes(plain);
    const auto b = amplitudes(shifted);
    EXPECT_EQ(b[0], a[0]);
    EXPECT_NE(b[1][0], a[1][0]);
    EXPECT_NE(b[1][2], a[1][2]);
}

}  // namespace

}  // namespace bv_helicity_shifts_test
