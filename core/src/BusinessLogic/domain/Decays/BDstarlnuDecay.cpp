/*
 * Supplies the B -> D* specific parts that the shared recoil base integrates: coefficients with
 * their flags, form factors, eight helicity amplitudes and the sums of integrals built on them.
 * The amplitudes leave out h_A1, which enters once through phi. They depend on the loaded values
 * in `in`, rho2, R1_at_1 and R2_at_1, so loading comes first. Asymmetry and D* fraction build
 * their own numerators and divide by the total tau rate held in the rate cache.
 */
#include "BusinessLogic/domain/Decays/BDstarlnuDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"

#include <cmath>

namespace bd_star_lnu_decay {

// c0 + u (c1 + c2 u), u = w - 1.
double quadratic_in_recoil(double c0, double c1, double c2, double w) {
    const double u = w - 1.0;
    // With c0 = 1.4, c1 = -0.12, c2 = 0.05 and w = 1.5, u is 0.5 and the result is 1.4 + 0.5 *
    // (-0.095) = 1.3525. At w = 1 it is exactly c0.
    return c0 + u * (c1 + c2 * u);
}

}  // namespace bd_star_lnu_decay

BDstarlnuDecay::Coefficients BDstarlnuDecay::Coefficients::read(IObsWilsonProxy& proxy, ContributionType part) {
    using semileptonic_recoil::read_cc_bc;
    Coefficients c;
    // C_V1 and C_V2 stay separate, because the rates weight their squares and their interference
    // with different integrals.
    c.C_V1 = read_cc_bc(proxy, WCoef::C_V1_bc, part);
    c.C_V2 = read_cc_bc(proxy, WCoef::C_V2_bc, part);
    const std::complex<double> S2 = read_cc_bc(proxy, WCoef::C_S2_bc, part);
    const std::complex<double> S1 = read_cc_bc(proxy, WCoef::C_S1_bc, part);
    c.C_T = read_cc_bc(proxy, WCoef::C_T_bc, part);
    c.Delta_V = c.C_V1 - c.C_V2;
    c.C_P = S1 - S2;
    // The list order has to follow the first five bits of Flag: 1, 2, 4, 8, 16.
    c.nonzero = semileptonic_recoil::nonzero_flags({c.C_V1, c.C_V2, c.Delta_V, c.C_P, c.C_T});
    // An integral needs every flag it names, so V1 | V2 would demand both coefficients; this extra
    // bit expresses "at least one". With only C_V1 non-zero the flags are 1 + 4, and this line
    // makes them 37.
    if ((c.nonzero & (V1 | V2)) != 0) c.nonzero |= V1_or_V2;
    return c;
}

void BDstarlnuDecay::read_form_factor_inputs(ObsParameterPort& port) {
    static const ParamId ids[] = {decay_inputs::decay_id(layout.form_factor_block, {3}),
                                  decay_inputs::decay_id(layout.form_factor_block, {4})};
    R1_at_1 = decay_inputs::real_value(port, ids[0]);
    R2_at_1 = decay_inputs::real_value(port, ids[1]);
}

double BDstarlnuDecay::w_max(double m) const { return semileptonic_recoil::w_max(in.r, m); }

double BDstarlnuDecay::phi(double m, double w) const {
    // h_A1 is squared here on behalf of the two amplitudes in each integrand; putting it into an
    // amplitude as well would count it twice.
    const double f = h_A1(w) * (1.0 - x_l(m, w));
    return f * f * std::sqrt(lambda_D(w)) * t(w);
}

double BDstarlnuDecay::h_A1(double w) const {
    const double z = semileptonic_recoil::z(w);
    // Horner form of 1 - 8 rho2 z + (53 rho2 - 15) z^2 - (231 rho2 - 91) z^3. With rho2 = 1 and z
    // = 0.05 it gives 0.6775.
    return ((53.0 * rho2 - 15.0 - (231.0 * rho2 - 91.0) * z) * z - 8.0 * rho2) * z + 1.0;
}

double BDstarlnuDecay::R_1(double w) const {
    return bd_star_lnu_decay::quadratic_in_recoil(R1_at_1, -0.12, 0.05, w);
}
double BDstarlnuDecay::R_2(double w) const {
    return bd_star_lnu_decay::quadratic_in_recoil(R2_at_1, -0.11, -0.06, w);
}
// The value at w = 1 is a constant here, not a loaded parameter, which is why amplitude_inputs()
// has no entry for it.
double BDstarlnuDecay::R_3(double w) const { return bd_star_lnu_decay::quadratic_in_recoil(0.97, -0.052, 0.026, w); }

// H_Vp and H_Vm differ only in the sign of the R_1 term, so they coincide at w = 1, where both are
// 2 sqrt(r).
double BDstarlnuDecay::H_Vp(double w) const { return in.sqrt_r * ((w + 1.0) - R_1(w) * std::sqrt(w * w - 1.0)); }

double BDstarlnuDecay::H_Vm(double w) const { return in.sqrt_r * ((w + 1.0) + R_1(w) * std::sqrt(w * w - 1.0)); }

double BDstarlnuDecay::H_V0(double w) const {
    return in.sqrt_r / std::sqrt(t(w)) * ((w * w - 1.0) * R_2(w) + (in.r - w) * (w + 1.0));
}

namespace bd_star_lnu_decay {

// Q(w) = -2 r (w + 1) + (1 - r^2) R_2(w) - t(w) R_3(w), shared by H_Vt and H_S.
double Q(double r, double one_minus_r2, double w, double t, double R2, double R3) {
    return -2.0 * r * (w + 1.0) + one_minus_r2 * R2 - t * R3;
}

}  // namespace bd_star_lnu_decay

double BDstarlnuDecay::H_Vt(double w) const {
    const double Q = bd_star_lnu_decay::Q(in.r, in.one_minus_r2, w, t(w), R_2(w), R_3(w));
    // Vanishes at w = 1 through the square root, whatever the value of Q.
    return std::sqrt((w * w - 1.0) / t(w)) / (2.0 * in.sqrt_r) * Q;
}

double BDstarlnuDecay::H_S(double w) const {
    const double Q = bd_star_lnu_decay::Q(in.r, in.one_minus_r2, w, t(w), R_2(w), R_3(w));
    // Equals H_Vt times sqrt(t(w)) / delta_plus, since both are built on the same Q.
    return std::sqrt(w * w - 1.0) / (2.0 * in.sqrt_r * in.delta_plus) * Q;
}

double BDstarlnuDecay::H_Tp(double w) const {
    // H_Tp and H_Tm share the R_1 term and have opposite delta_minus terms, so at w = 1 they are
    // equal in size and opposite in sign.
    return in.sqrt_r / std::sqrt(t(w)) *
           ((w + 1.0) * in.delta_minus + in.delta_plus * R_1(w) * std::sqrt(w * w - 1.0));
}

double BDstarlnuDecay::H_Tm(double w) const {
    return in.sqrt_r / std::sqrt(t(w)) *
           (in.delta_plus * R_1(w) * std::sqrt(w * w - 1.0) - (w + 1.0) * in.delta_minus);
}

double BDstarlnuDecay::H_T0(double w) const {
    const double r = in.r;
    const double tw = t(w);
    // The first two terms in the bracket carry w - 1, so at w = 1 only the one with (1 - r)^2
    // remains.
    return (w + 1.0) * in.sqrt_r / (tw * in.one_minus_r2) *
           (2.0 * in.delta_plus * in.one_minus_r2 * (w - 1.0) * R_1(w) -
            in.delta_minus * (w - 1.0) * tw * (R_3(w) - 1.0) -
            (1.0 + r) * in.delta_minus * (2.0 * (w - 1.0) + (1.0 - r) * (1.0 - r)));
}

double BDstarlnuDecay::Gamma_tau_m(double m, double w_up) {
    const C& c = coefficients;
    const double F_V0 = F_V0_1(m, w_up);
    // With C_V1 = C_V2 the F_V0 parts cancel, as they must when Delta_V is zero. Each interference
    // integral has to stay under the coefficient whose flag it names: G_Vp_Tp tests V1 and G_Vp_Tm
    // tests V2, and under the other coefficient it could be skipped as 0 while its factor is not
    // zero.
    return (std::norm(c.C_V1) + std::norm(c.C_V2)) * (F_Vp_1(m, w_up) + F_Vm_1(m, w_up) + F_V0) -
           2.0 * re_conj(c.C_V1, c.C_V2) * (2.0 * G_Vp_Vm_1(m, w_up) + F_V0) +
           16.0 * std::norm(c.C_T) * (F_Tp_2(m, w_up) + F_Tm_2(m, w_up) + F_T0_2(m, w_up)) -
           8.0 * re_conj(c.C_V1, c.C_T) * (G_V0_T0(m, w_up) + G_Vp_Tp(m, w_up) - G_Vm_Tm(m, w_up)) +
           8.0 * re_conj(c.C_V2, c.C_T) * (G_V0_T0(m, w_up) + G_Vm_Tp(m, w_up) - G_Vp_Tm(m, w_up));
}

double BDstarlnuDecay::Gamma_tau_p(double m, double w_up) {
    const C& c = coefficients;
    const double F_V0 = F_V0_2(m, w_up);
    // Enters twice below; the two uses add up to 1.5 |C_V1 - C_V2|^2 F_t.
    const double F_t = F_Vt(m, w_up);
    // Left- and right-handed currents enter with the same weight, as in the
    // helicity -1/2 rate: both with 1/2 here.
    return 0.5 * (std::norm(c.C_V1) + std::norm(c.C_V2)) * (F_V0 + F_Vp_2(m, w_up) + F_Vm_2(m, w_up) + 3.0 * F_t) -
           re_conj(c.C_V1, c.C_V2) * (F_V0 + 2.0 * G_Vp_Vm_2(m, w_up) + 3.0 * F_t) +
           1.5 * std::norm(c.C_P) * F_S(m, w_up) +
           8.0 * std::norm(c.C_T) * (F_Tp_1(m, w_up) + F_Tm_1(m, w_up) + F_T0_1(m, w_up)) +
           3.0 * re_conj(c.Delta_V, c.C_P) * G_Vt_S(m, w_up) -
           4.0 * re_conj(c.C_V1, c.C_T) * (G_V0_T0(m, w_up) + G_Vp_Tp(m, w_up) - G_Vm_Tm(m, w_up)) +
           4.0 * re_conj(c.C_V2, c.C_T) * (G_V0_T0(m, w_up) + G_Vm_Tp(m, w_up) - G_Vp_Tm(m, w_up));
}

double BDstarlnuDecay::A_FB() {
    const C& c = coefficients;
    const double m = in.mu_tau;
    const double w = in.w_tau;
    const double G_Vt_T = G_Vt_T0(m, w);
    // The weight of (F_Vp_1 - F_Vm_1) follows the same left-right pattern:
    // 3/4 (|C_V1|^2 - |C_V2|^2).
    const double numerator =
        0.75 * (std::norm(c.C_V1) - std::norm(c.C_V2)) * (F_Vp_1(m, w) - F_Vm_1(m, w)) +
        1.5 * std::norm(c.Delta_V) * G_V0_Vt(m, w) + 12.0 * std::norm(c.C_T) * (F_Tp_2(m, w) - F_Tm_2(m, w)) +
        1.5 * re_conj(c.Delta_V, c.C_P) * G_V0_S(m, w) -
        6.0 * re_conj(c.C_V1, c.C_T) * (G_Vp_Tp(m, w) + G_Vt_T + G_Vm_Tm(m, w)) +
        6.0 * re_conj(c.C_V2, c.C_T) * (G_Vp_Tm(m, w) + G_Vt_T + G_Vm_Tp(m, w)) -
        6.0 * re_conj(c.C_P, c.C_T) * G_S_T0(m, w);
    // Has to precede tau.total(), which is the denominator.
    fill_rate_cache();
    return numerator / tau.total();
}

double BDstarlnuDecay::P_D() {
    const C& c = coefficients;
    const double m = in.mu_tau;
    const double w = in.w_tau;
    // These are the terms of Gamma_tau_m and Gamma_tau_p without a transverse (p or m) amplitude,
    // added together and written with Delta_V. The G_V0_T0 weights, for instance, are -8 and -4
    // there and -12 here. A changed weight in either rate has to be repeated here.
    const double numerator = 0.5 * std::norm(c.Delta_V) * (2.0 * F_V0_1(m, w) + F_V0_2(m, w) + 3.0 * F_Vt(m, w)) +
                             1.5 * std::norm(c.C_P) * F_S(m, w) +
                             8.0 * std::norm(c.C_T) * (2.0 * F_T0_2(m, w) + F_T0_1(m, w)) +
                             3.0 * re_conj(c.Delta_V, c.C_P) * G_Vt_S(m, w) -
                             12.0 * re_conj(c.Delta_V, c.C_T) * G_V0_T0(m, w);
    fill_rate_cache();
    return numerator / tau.total();
}

// Each observable with the charge of its B meson and its function.
const decay_inputs::ChargedObservable<BDstarlnuDecay, BDstarlnuDecay::B_Charge> BDstarlnuDecay::observables[10] = {
    {Observables::BR_B__DSTAR0_TAU_NU, B_Charge::B_PLUS, &BDstarlnuDecay::BR},
    {Observables::A_FB_B__DSTAR0_TAU_NU, B_Charge::B_PLUS, &BDstarlnuDecay::A_FB},
    {Observables::P_TAU_B__DSTAR0_TAU_NU, B_Charge::B_PLUS, &BDstarlnuDecay::P_tau},
    {Observables::P_D_B__DSTAR0_TAU_NU, B_Charge::B_PLUS, &BDstarlnuDecay::P_D},
    {Observables::R_DSTAR0, B_Charge::B_PLUS, &BDstarlnuDecay::R_Dstar},
    {Observables::BR_B0__DSTAR_TAU_NU, B_Charge::B_0, &BDstarlnuDecay::BR},
    {Observables::A_FB_B0__DSTAR_TAU_NU, B_Charge::B_0, &BDstarlnuDecay::A_FB},
    {Observables::P_TAU_B0__DSTAR_TAU_NU, B_Charge::B_0, &BDstarlnuDecay::P_tau},
    {Observables::P_D_B0__DSTAR_TAU_NU, B_Charge::B_0, &BDstarlnuDecay::P_D},
    {Observables::R_DSTAR, B_Charge::B_0, &BDstarlnuDecay::R_Dstar},
};
