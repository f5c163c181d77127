// The B -> K l l amplitudes at one q²: kinematics, effective coefficients,
// the four amplitudes in their low- and high-q² forms, their blend and the
// angular coefficients of the rate.
#include "BusinessLogic/domain/Decays/BKllDecay.h"

#include "BusinessLogic/domain/Decays/DileptonKinematics.h"

#include "Math/domain/twoloop/EffectiveCoefficients.h"
#include "Math/domain/twoloop/GluonDipole.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace bkll_amplitudes {

using complex = std::complex<double>;
constexpr double four_pi = 12.566370614359172;
constexpr double three_pi = 9.42477796076938;

double norm2(const complex& z) { return std::norm(z); }

}  // namespace bkll_amplitudes

BKllDecay::complex BKllDecay::wc(WCoef c) { return cache.wilson_cache[c]; }

// Picks the coefficient of the configured lepton generation by position in WCoef: base is the
// number of the first generation's entry, and the other two follow it. Base 29 with generation 1
// reads entry 30. Reordering WCoef would silently redirect the bases 10, 13, 26 and 29 used below.
// The name serves only the error message.
BKllDecay::complex BKllDecay::scalar_coefficient(int base, const char* name) {
    const int g = static_cast<int>(cfg.gen);
    // Without this check an index of 3 on base 10 would read entry 13, which is where CQ2 starts.
    if (g < 0 || g > 2) {
        throw std::out_of_range(std::string("Invalid zero-based lepton generation index for ") + name);
    }
    return wc(static_cast<WCoef>(base + g));
}

double BKllDecay::beta_l(double q2) const {
    const double m = 2.0 * cache.m_l;
    // std::max(0, NaN) is 0: a NaN argument gives no rate rather than NaN.
    return std::sqrt(std::max(0.0, 1.0 - m * m / q2));
}

double BKllDecay::lambda(double q2) const { return dilepton_kinematics::lambda(cache.m_B, cache.m_K, q2); }

// The clamp in beta_l does not cover lambda: a negative lambda would make the square root NaN.
double BKllDecay::N(double q2) const { return cache.Gamma_0 * std::sqrt(lambda(q2)) * beta_l(q2); }

BKllDecay::complex BKllDecay::C7_eff(double q2) {
    using bkll_amplitudes::four_pi;
    const BKllCache& c = cache;
    // Scaled by the same mass, m_b_PS, as in C9_eff, so that both effective coefficients use one s
    // at a given q2.
    const double s = q2 / (c.m_b_PS * c.m_b_PS);
    return wc(WCoef::C7) + (c.alpha_s_mu_b / four_pi) * ((wc(WCoef::C1) - 6.0 * wc(WCoef::C2)) *
                                                                 BV::A_Seidel(s, c.log_mu_b) -
                                                             wc(WCoef::C8) * BV::f_87(s, c.log_mu_b));
}

BKllDecay::complex BKllDecay::C9_eff(double q2) {
    using bkll_amplitudes::four_pi;
    const BKllCache& c = cache;
    const double s = q2 / (c.m_b_PS * c.m_b_PS);
    const complex C1 = wc(WCoef::C1), C2 = wc(WCoef::C2), C3 = wc(WCoef::C3), C4 = wc(WCoef::C4),
                  C5 = wc(WCoef::C5), C6 = wc(WCoef::C6), C8 = wc(WCoef::C8);
    const complex B = BV::B_Seidel(s, c.log_mu_b);
    // Takes q2 and the scale themselves, whereas A_Seidel and B_Seidel take s and a logarithm.
    const complex C = BV::C_Seidel(q2, c.mu_b);
    // Loop function at zero mass; Y_b below uses the same function at m_b_PS. The decimals are
    // 4/3, 2/3 and 32/3.
    const complex Y_0 = BV::h(q2, 0.0, c.mu_b) * (1.3333333333333333 * C1 + C2 + 5.5 * C3 - 0.6666666666666666 * C4 +
                                                  52.0 * C5 - 10.666666666666666 * C6);
    const complex Y_b = BV::h(q2, c.m_b_PS, c.mu_b) *
                        (-0.5 * (7.0 * C3 + 1.3333333333333333 * C4 + 76.0 * C5 + 21.333333333333332 * C6));
    const complex Y_c = 1.3333333333333333 * (C3 + 5.333333333333333 * C5 + 1.7777777777777777 * C6);
    const complex Y_s = (c.alpha_s_mu_b / four_pi) * (C1 * (B + 4.0 * C) - 3.0 * C2 * (2.0 * B - C) - C8 * BV::f_89(s));
    // The charm mass enters only here, as a correction in m_c^2 / q2. It grows as q2 falls and
    // divides by zero at q2 = 0, which suits the high-q2 form, the one user of C9_eff among these
    // amplitudes.
    const complex Y_m = 8.0 * (c.m_c * c.m_c / q2) *
                        ((0.4444444444444444 * C1 + 0.3333333333333333 * C2) * (1.0 + c.lambda_u) + 2.0 * C3 + 20.0 * C5);
    return wc(WCoef::C9) + Y_0 + Y_b + Y_c + Y_s + Y_m;
}

// Used by F_V_low with full form factors; its soft branch takes m_b_PS unscaled.
double BKllDecay::m_b_tilde() const {
    // delta_m_b is a relative correction: it scales the mass, it is not a
    // mass of its own.
    return cache.m_b_PS * (1.0 + cache.alpha_s_mu_b * cache.delta_m_b / bkll_amplitudes::three_pi);
}

// Complex factor that is exactly 1 when corr_a[0] and corr_b[0] are zero. The division by 6 means
// that corr_b[0] is added in full at q2 = 6.
BKllDecay::complex BKllDecay::correction(double q2) const {
    return (1.0 + cache.corr_a[0]) + (cache.corr_b[0] * q2) / 6.0;
}

BKllDecay::complex BKllDecay::F_A_high(double q2) {
    return (wc(WCoef::C10) + wc(WCoef::CP10)) * cache.ff_calculator.get(BP_FF::F_PLUS, q2);
}

BKllDecay::complex BKllDecay::F_V_high(double q2) {
    const BKllCache& c = cache;
    const double fp = c.ff_calculator.get(BP_FF::F_PLUS, q2);
    const double fT = c.ff_calculator.get(BP_FF::F_T, q2);
    return (C9_eff(q2) + wc(WCoef::CP9)) * fp +
           (2.0 * c.m_b_m_b / (c.m_B + c.m_K)) * (C7_eff(q2) + wc(WCoef::CP7)) * fT;
}

BKllDecay::complex BKllDecay::F_P_high(double q2) {
    const BKllCache& c = cache;
    const double fp = c.ff_calculator.get(BP_FF::F_PLUS, q2);
    // The ratio makes fp * rho equal to F_ZERO again in the scalar part. It needs a non-zero fp.
    const double rho = c.ff_calculator.get(BP_FF::F_ZERO, q2) / fp;
    const double dm2 = c.m_B * c.m_B - c.m_K * c.m_K;
    // Uses m_b_m_b, while the low-q2 forms use m_b_mu_b in the same place.
    const double S_h = dm2 / (2.0 * (c.m_b_m_b - c.m_s));
    const complex CPQ2 = scalar_coefficient(29, "CPQ2");
    const complex CQ2 = scalar_coefficient(13, "CQ2");
    // The lepton-mass term divides by q2, so q2 = 0 is not allowed. If rho is 1 its bracket
    // reduces to 1.
    return fp * (S_h * rho * (CQ2 + CPQ2) -
                 c.m_l * (wc(WCoef::C10) + wc(WCoef::CP10)) * (1.0 - dm2 / q2 * (rho - 1.0)));
}

BKllDecay::complex BKllDecay::F_S_high(double q2) {
    const BKllCache& c = cache;
    const double S_h = (c.m_B * c.m_B - c.m_K * c.m_K) / (2.0 * (c.m_b_m_b - c.m_s));
    const complex CPQ1 = scalar_coefficient(26, "CPQ1");
    const complex CQ1 = scalar_coefficient(10, "CQ1");
    return S_h * (CQ1 + CPQ1) * c.ff_calculator.get(BP_FF::F_ZERO, q2);
}

BKllDecay::complex BKllDecay::F_A_low(double q2) {
    // Soft mode replaces F_PLUS by XI_P; the coefficients are the same as in F_A_high.
    const BP_FF kind = cfg.ff_type == B_FF_Type::SOFT ? BP_FF::XI_P : BP_FF::F_PLUS;
    return (wc(WCoef::C10) + wc(WCoef::CP10)) * cache.ff_calculator.get(kind, q2);
}

BKllDecay::complex BKllDecay::F_V_low(double q2) {
    BKllCache& c = cache;
    const complex r = correction(q2);
    const complex T = T_P_cached(q2);
    if (cfg.ff_type == B_FF_Type::SOFT) {
        const double xi = c.ff_calculator.get(BP_FF::XI_P, q2);
        // Here the correction multiplies the whole amplitude, and C7 has no separate term.
        return r * ((2.0 * c.m_b_PS / (c.m_B + c.m_K)) * T + (wc(WCoef::C9) + wc(WCoef::CP9)) * xi);
    }
    const double fp = c.ff_calculator.get(BP_FF::F_PLUS, q2);
    const double fT = c.ff_calculator.get(BP_FF::F_T, q2);
    // Here the correction multiplies T alone; C7, C9 and Y(q2) stay outside it.
    return (2.0 * m_b_tilde() / (c.m_B + c.m_K)) * (r * T + (wc(WCoef::C7) + wc(WCoef::CP7)) * fT) +
           (wc(WCoef::C9) + wc(WCoef::CP9) + c.qcdf_calculator.Y(q2)) * fp;
}

BKllDecay::complex BKllDecay::F_P_low(double q2) {
    BKllCache& c = cache;
    const double dm2 = c.m_B * c.m_B - c.m_K * c.m_K;
    const double S_l = dm2 / (2.0 * (c.m_b_mu_b - c.m_s));
    double form = 0.0;
    double rho = 0.0;
    if (cfg.ff_type == B_FF_Type::SOFT) {
        form = c.ff_calculator.get(BP_FF::XI_P, q2);
        // Stands in for F_ZERO / F_PLUS, so that both modes share the final expression.
        rho = ((c.m_B * c.m_B + c.m_K * c.m_K - q2) / (c.m_B * c.m_B)) * c.qcdf_calculator.Delta_P_0(q2);
    } else {
        form = c.ff_calculator.get(BP_FF::F_PLUS, q2);
        rho = c.ff_calculator.get(BP_FF::F_ZERO, q2) / form;
    }
    const complex CPQ2 = scalar_coefficient(29, "CPQ2");
    const complex CQ2 = scalar_coefficient(13, "CQ2");
    return form * (S_l * rho * (CQ2 + CPQ2) -
                   c.m_l * (wc(WCoef::C10) + wc(WCoef::CP10)) * (1.0 - dm2 / q2 * (rho - 1.0)));
}

BKllDecay::complex BKllDecay::F_S_low(double q2) {
    BKllCache& c = cache;
    const double S_l = (c.m_B * c.m_B - c.m_K * c.m_K) / (2.0 * (c.m_b_mu_b - c.m_s));
    const complex CPQ1 = scalar_coefficient(26, "CPQ1");
    const complex CQ1 = scalar_coefficient(10, "CQ1");
    if (cfg.ff_type == B_FF_Type::SOFT) {
        const double xi = c.ff_calculator.get(BP_FF::XI_P, q2);
        // Same product of XI_P, kinematic factor and Delta_P_0 as form * rho in F_P_low; the two
        // have to be changed together.
        return S_l * (CQ1 + CPQ1) * xi * ((c.m_B * c.m_B + c.m_K * c.m_K - q2) / (c.m_B * c.m_B)) *
               c.qcdf_calculator.Delta_P_0(q2);
    }
    return S_l * (CQ1 + CPQ1) * c.ff_calculator.get(BP_FF::F_ZERO, q2);
}

BKllDecay::complex BKllDecay::blend(double q2, Form high, Form low) {
    // Both forms are passed as callables, so neither is evaluated here and the window decides what
    // to run.
    return window().of(q2, [&] { return (this->*high)(q2); }, [&] { return (this->*low)(q2); });
}

BKllDecay::complex BKllDecay::F_A(double q2) { return blend(q2, &BKllDecay::F_A_high, &BKllDecay::F_A_low); }
BKllDecay::complex BKllDecay::F_V(double q2) { return blend(q2, &BKllDecay::F_V_high, &BKllDecay::F_V_low); }
BKllDecay::complex BKllDecay::F_P(double q2) { return blend(q2, &BKllDecay::F_P_high, &BKllDecay::F_P_low); }
BKllDecay::complex BKllDecay::F_S(double q2) { return blend(q2, &BKllDecay::F_S_high, &BKllDecay::F_S_low); }

// Fills only the kinematics; callers add the amplitudes that their coefficient reads.
BKllDecay::Node BKllDecay::kinematics_at(double q2) const {
    Node n;
    n.q2 = q2;
    n.N = N(q2);
    n.lambda = lambda(q2);
    n.beta = beta_l(q2);
    return n;
}

BKllDecay::Node BKllDecay::node_at(double q2) {
    Node n = kinematics_at(q2);
    n.F_A = F_A(q2);
    n.F_V = F_V(q2);
    n.F_P = F_P(q2);
    n.F_S = F_S(q2);
    return n;
}

double BKllDecay::a_of(const Node& n, double m_l, double m_B, double m_K) {
    using bkll_amplitudes::norm2;
    const double q2 = n.q2;
    const double two_ml_mB = 2.0 * m_l * m_B;
    // For m_l = 0 the last two terms drop out. If F_P and F_S also vanish and beta is 1, the
    // result is exactly -c_of(n).
    return n.N * (q2 * (norm2(n.F_P) + n.beta * n.beta * norm2(n.F_S)) +
                  (n.lambda / 4.0) * (norm2(n.F_V) + norm2(n.F_A)) +
                  2.0 * m_l * (m_B * m_B - m_K * m_K + q2) * (n.F_P * std::conj(n.F_A)).real() +
                  two_ml_mB * two_ml_mB * norm2(n.F_A));
}

double BKllDecay::b_of(const Node& n, double m_l) {
    // Proportional to m_l and to F_S, so it is zero for a massless lepton or without scalar
    // coefficients.
    return 2.0 * n.N * m_l * n.beta * std::sqrt(n.lambda) * (n.F_S * std::conj(n.F_V)).real();
}

double BKllDecay::c_of(const Node& n) {
    using bkll_amplitudes::norm2;
    // Never positive for a non-negative N and lambda, since the remaining factors are squares.
    return -0.25 * n.N * n.lambda * n.beta * n.beta * (norm2(n.F_A) + norm2(n.F_V));
}

double BKllDecay::a(double q2) { return a_of(node_at(q2), cache.m_l, cache.m_B, cache.m_K); }

double BKllDecay::b(double q2) {
    // Evaluates just the two amplitudes that b_of reads, saving the cost of node_at. If b_of comes
    // to use another one, it has to be filled here too.
    Node n = kinematics_at(q2);
    n.F_S = F_S(q2);
    n.F_V = F_V(q2);
    return b_of(n, cache.m_l);
}

double BKllDecay::c(double q2) {
    // As in b(): F_P and F_S stay unset because c_of does not read them.
    Node n = kinematics_at(q2);
    n.F_A = F_A(q2);
    n.F_V = F_V(q2);
    return c_of(n);
}
