/*
 * Supplies the B -> D specific parts that the shared recoil base integrates: coefficient
 * combinations, form factors and helicity amplitudes in w, and the weighted sums of integrals that
 * form the two lepton-helicity rates. The amplitudes read `in`, rho2 and Delta, so inputs have to
 * be loaded before any of them is evaluated. The table at the end binds each observable to a B
 * charge and to the method that computes it.
 */
#include "BusinessLogic/domain/Decays/BDlnuDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"

#include <cmath>

BDlnuDecay::Coefficients BDlnuDecay::Coefficients::read(IObsWilsonProxy& proxy, ContributionType part) {
    using semileptonic_recoil::read_cc_bc;
    // Named reads: the order of the reads is the order of these lines.
    const std::complex<double> V2 = read_cc_bc(proxy, WCoef::C_V2_bc, part);
    const std::complex<double> V1 = read_cc_bc(proxy, WCoef::C_V1_bc, part);
    const std::complex<double> S2 = read_cc_bc(proxy, WCoef::C_S2_bc, part);
    const std::complex<double> S1 = read_cc_bc(proxy, WCoef::C_S1_bc, part);
    Coefficients c;
    c.C_T = read_cc_bc(proxy, WCoef::C_T_bc, part);
    // Only the sums are kept, so C_V1 = 0.1 with C_V2 = -0.1 counts as no vector coefficient at
    // all.
    c.C_V = V1 + V2;
    c.C_S = S1 + S2;
    // The list order has to follow the bits of Flag: C_V for 1, C_S for 2, C_T for 4.
    c.nonzero = semileptonic_recoil::nonzero_flags({c.C_V, c.C_S, c.C_T});
    return c;
}

void BDlnuDecay::read_form_factor_inputs(ObsParameterPort& port) {
    // Built once and shared by every instance, which works because layout is a constant of the
    // class.
    static const ParamId id = decay_inputs::decay_id(layout.form_factor_block, {3});
    Delta = decay_inputs::real_value(port, id);
}

double BDlnuDecay::w_max(double r, double m) { return semileptonic_recoil::w_max(r, m); }

double BDlnuDecay::phi(double m, double w) const {
    const double one_minus_x = 1.0 - x_l(m, w);
    return one_minus_x * one_minus_x * std::sqrt(lambda_D(w)) * t(w);
}

double BDlnuDecay::V_1(double w) const {
    const double z = semileptonic_recoil::z(w);
    // Horner form of 1 - 8 rho2 z + (51 rho2 - 10) z^2 - (252 rho2 - 84) z^3. With rho2 = 1 and z
    // = 0.05 it gives 0.6815.
    return ((51.0 * rho2 - 10.0 - (252.0 * rho2 - 84.0) * z) * z - 8.0 * rho2) * z + 1.0;
}

double BDlnuDecay::S_1(double w) const {
    const double u = w - 1.0;
    // Delta = 0 makes S_1 equal to V_1. With Delta = 1 and w = 1.5 the factor is 1 - 0.00225 =
    // 0.99775.
    return V_1(w) * (1.0 + Delta * (-0.019 + 0.041 * u - 0.015 * u * u));
}

double BDlnuDecay::H_V0(double w) const { return (1.0 + in.r) * std::sqrt(in.r * (w * w - 1.0) / t(w)) * V_1(w); }

double BDlnuDecay::H_Vt(double w) const { return (1.0 - in.r) * (1.0 + w) * std::sqrt(in.r / t(w)) * S_1(w); }

double BDlnuDecay::H_S(double w) const {
    // Equals H_Vt times sqrt(t(w)) / delta_minus, so a change to one has to be carried to the
    // other.
    return (1.0 - in.r) * (1.0 + w) * std::sqrt(in.r) * S_1(w) / in.delta_minus;
}

double BDlnuDecay::H_T(double w) const {
    const double r = in.r;
    return -in.delta_plus * std::sqrt(r * (w * w - 1.0)) / ((1.0 + r) * t(w)) *
           ((1.0 + r) * (1.0 + r) * V_1(w) - 2.0 * r * (1.0 + w) * S_1(w));
}

double BDlnuDecay::gamma_m(double m, double w_up) {
    const C& c = coefficients;
    // C_S is absent because the scalar amplitude contributes only to gamma_p.
    return std::norm(c.C_V) * F_V0_1(m, w_up) + 16.0 * std::norm(c.C_T) * F_T_2(m, w_up) -
           8.0 * re_conj(c.C_V, c.C_T) * G_V0_T(m, w_up);
}

double BDlnuDecay::gamma_p(double m, double w_up) {
    const C& c = coefficients;
    return 0.5 * std::norm(c.C_V) * (F_V0_2(m, w_up) + 3.0 * F_Vt(m, w_up)) + 1.5 * std::norm(c.C_S) * F_S(m, w_up) +
           8.0 * std::norm(c.C_T) * F_T_1(m, w_up) + 3.0 * re_conj(c.C_V, c.C_S) * G_Vt_S(m, w_up) -
           4.0 * re_conj(c.C_V, c.C_T) * G_V0_T(m, w_up);
}

double BDlnuDecay::A_FB() {
    const C& c = coefficients;
    const double m = in.mu_tau;
    const double w = in.w_tau;
    const double numerator = 1.5 * std::norm(c.C_V) * G_V0_Vt(m, w) + 1.5 * re_conj(c.C_V, c.C_S) * G_V0_S(m, w) -
                             6.0 * re_conj(c.C_V, c.C_T) * G_Vt_T(m, w) - 6.0 * re_conj(c.C_S, c.C_T) * G_S_T(m, w);
    // Has to precede tau.total(), which is the denominator.
    fill_rate_cache();
    return numerator / tau.total();
}

// Each observable with the charge of its B meson and its function.
const decay_inputs::ChargedObservable<BDlnuDecay, BDlnuDecay::B_Charge> BDlnuDecay::observables[8] = {
    {Observables::BR_B__D0_TAU_NU, B_Charge::B_PLUS, &BDlnuDecay::BR},
    {Observables::A_FB_B__D0_TAU_NU, B_Charge::B_PLUS, &BDlnuDecay::A_FB},
    {Observables::P_TAU_B__D0_TAU_NU, B_Charge::B_PLUS, &BDlnuDecay::P_tau},
    {Observables::R_D0, B_Charge::B_PLUS, &BDlnuDecay::R_D},
    {Observables::BR_B0__D_TAU_NU, B_Charge::B_0, &BDlnuDecay::BR},
    {Observables::A_FB_B0__D_TAU_NU, B_Charge::B_0, &BDlnuDecay::A_FB},
    {Observables::P_TAU_B0__D_TAU_NU, B_Charge::B_0, &BDlnuDecay::P_tau},
    {Observables::R_D, B_Charge::B_0, &BDlnuDecay::R_D},
};
