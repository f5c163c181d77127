#include "BusinessLogic/domain/Decays/BDstarlnuDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"

#include <cmath>

namespace bd_star_lnu_decay {


// Re(a b*).
double re_conj(std::complex<double> a, std::complex<double> b) { return std::real(a * std::conj(b)); }

// c0 + u (c1 + c2 u), u = w - 1.
double quadratic_in_recoil(double c0, double c1, double c2, double w) {
    const double u = w - 1.0;
    return c0 + u * (c1 + c2 * u);
}

}  // namespace bd_star_lnu_decay

BDstarlnuDecay::BDstarlnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                               ObservablePortsConfig& ports)
    : DecayParentConfigurable<BDstarlnuConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void BDstarlnuDecay::set_config_spe(BDstarlnuConfig config) { configuration = config; }

void BDstarlnuDecay::fill_wilson_cache() {
    const auto read = [&](WCoef coefficient) {
        return wilson_proxy->getFM(WGroup::CC_bc, coefficient, QCDOrder::LO, ContributionType::TOTAL);
    };
    C_V1 = read(WCoef::C_V1_bc);
    C_V2 = read(WCoef::C_V2_bc);
    const std::complex<double> S2 = read(WCoef::C_S2_bc);
    const std::complex<double> S1 = read(WCoef::C_S1_bc);
    C_T = read(WCoef::C_T_bc);
    Delta_V = C_V1 - C_V2;
    C_P = S1 - S2;
    using semileptonic_recoil::is_nonzero;
    V1_nonzero = is_nonzero(C_V1);
    V2_nonzero = is_nonzero(C_V2);
    Delta_V_nonzero = is_nonzero(Delta_V);
    P_nonzero = is_nonzero(C_P);
    T_nonzero = is_nonzero(C_T);
    const auto read_sm = [&](WCoef coefficient) {
        return wilson_proxy->getFM(WGroup::CC_bc, coefficient, QCDOrder::LO, ContributionType::SM);
    };
    C_V1_e = read_sm(WCoef::C_V1_bc);
    C_V2_e = read_sm(WCoef::C_V2_bc);
    const std::complex<double> S2_e = read_sm(WCoef::C_S2_bc);
    const std::complex<double> S1_e = read_sm(WCoef::C_S1_bc);
    C_P_e = S1_e - S2_e;
    C_T_e = read_sm(WCoef::C_T_bc);
}

void BDstarlnuDecay::load_params() {
    using decay_inputs::real_value;
    using decay_inputs::decay_id;
    using decay_inputs::sm_id;
    static const ParamId ids[] = {sm_id("SMINPUTS", {2}), sm_id("MASS", {11}), sm_id("MASS", {15}), decay_id("B_Dslnu", {1}),
                                  decay_id("B_Dslnu", {2}),          decay_id("B_Dslnu", {3}),       decay_id("B_Dslnu", {4})};
    // Until the charge-dependent inputs are read again with the new inputs,
    // no charge counts as loaded.
    loaded.reset();
    fill_wilson_cache();
    ObsParameterPort& port = *sm_parameters;
    G_F = real_value(port, ids[0]);
    m_e = real_value(port, ids[1]);
    m_tau = real_value(port, ids[2]);
    A = real_value(port, ids[3]);
    rho2 = real_value(port, ids[4]);
    R1_at_1 = real_value(port, ids[5]);
    R2_at_1 = real_value(port, ids[6]);
    load_cfg_dep_params(configuration.charge);
}

void BDstarlnuDecay::load_cfg_dep_params(B_Charge charge) {
    const bool plus = charge == B_Charge::B_PLUS;
    // Read into a new set first: a failed read leaves the loaded set and its
    // charge as they were.
    static const semileptonic_recoil::ChargeIds plus_ids = semileptonic_recoil::charge_ids(521, 423);
    static const semileptonic_recoil::ChargeIds zero_ids = semileptonic_recoil::charge_ids(511, 413);
    in = semileptonic_recoil::read_charge_inputs(*sm_parameters, *qcd, plus ? plus_ids : zero_ids, MassType::POLE, true,
                                                 G_F, A, m_e, m_tau);
    sqrt_r = std::sqrt(in.r);
    one_minus_r2 = 1.0 - in.r * in.r;
    loaded = charge;
    tau.clear();
}

void BDstarlnuDecay::set_cfg_flags(B_Charge charge) {
    if (loaded != charge) {
        load_cfg_dep_params(charge);
    }
}

double BDstarlnuDecay::t(double w) const { return semileptonic_recoil::t(in.r, w); }
double BDstarlnuDecay::lambda_D(double w) const { return semileptonic_recoil::lambda_D(in.r, w); }
double BDstarlnuDecay::x_l(double m, double w) const { return semileptonic_recoil::x_l(in.r, m, w); }
double BDstarlnuDecay::w_max(double m) const { return semileptonic_recoil::w_max(in.r, m); }

double BDstarlnuDecay::phi(double m, double w) const {
    const double f = h_A1(w) * (1.0 - x_l(m, w));
    return f * f * std::sqrt(lambda_D(w)) * t(w);
}

double BDstarlnuDecay::h_A1(double w) const {
    const double z = semileptonic_recoil::z(w);
    return ((53.0 * rho2 - 15.0 - (231.0 * rho2 - 91.0) * z) * z - 8.0 * rho2) * z + 1.0;
}

double BDstarlnuDecay::R_1(double w) const {
    return bd_star_lnu_decay::quadratic_in_recoil(R1_at_1, -0.12, 0.05, w);
}
double BDstarlnuDecay::R_2(double w) const {
    return bd_star_lnu_decay::quadratic_in_recoil(R2_at_1, -0.11, -0.06, w);
}
double BDstarlnuDecay::R_3(double w) const { return bd_star_lnu_decay::quadratic_in_recoil(0.97, -0.052, 0.026, w); }

double BDstarlnuDecay::H_Vp(double w) const { return sqrt_r * ((w + 1.0) - R_1(w) * std::sqrt(w * w - 1.0)); }

double BDstarlnuDecay::H_Vm(double w) const { return sqrt_r * ((w + 1.0) + R_1(w) * std::sqrt(w * w - 1.0)); }

double BDstarlnuDecay::H_V0(double w) const {
    return sqrt_r / std::sqrt(t(w)) * ((w * w - 1.0) * R_2(w) + (in.r - w) * (w + 1.0));
}

namespace bd_star_lnu_decay {

// Q(w) = -2 r (w + 1) + (1 - r^2) R_2(w) - t(w) R_3(w), shared by H_Vt and H_S.
double Q(double r, double one_minus_r2, double w, double t, double R2, double R3) {
    return -2.0 * r * (w + 1.0) + one_minus_r2 * R2 - t * R3;
}

}  // namespace bd_star_lnu_decay

double BDstarlnuDecay::H_Vt(double w) const {
    const double Q = bd_star_lnu_decay::Q(in.r, one_minus_r2, w, t(w), R_2(w), R_3(w));
    return std::sqrt((w * w - 1.0) / t(w)) / (2.0 * sqrt_r) * Q;
}

double BDstarlnuDecay::H_S(double w) const {
    const double Q = bd_star_lnu_decay::Q(in.r, one_minus_r2, w, t(w), R_2(w), R_3(w));
    return std::sqrt(w * w - 1.0) / (2.0 * sqrt_r * in.delta_plus) * Q;
}

double BDstarlnuDecay::H_Tp(double w) const {
    return sqrt_r / std::sqrt(t(w)) *
           ((w + 1.0) * in.delta_minus + in.delta_plus * R_1(w) * std::sqrt(w * w - 1.0));
}

double BDstarlnuDecay::H_Tm(double w) const {
    return sqrt_r / std::sqrt(t(w)) *
           (in.delta_plus * R_1(w) * std::sqrt(w * w - 1.0) - (w + 1.0) * in.delta_minus);
}

double BDstarlnuDecay::H_T0(double w) const {
    const double r = in.r;
    const double tw = t(w);
    return (w + 1.0) * sqrt_r / (tw * one_minus_r2) *
           (2.0 * in.delta_plus * one_minus_r2 * (w - 1.0) * R_1(w) - in.delta_minus * (w - 1.0) * tw * (R_3(w) - 1.0) -
            (1.0 + r) * in.delta_minus * (2.0 * (w - 1.0) + (1.0 - r) * (1.0 - r)));
}

template <class Amplitudes>
double BDstarlnuDecay::integral(const char* name, bool needed, double m, double w_up, Amplitudes amplitudes) {
    // Everything the vector amplitudes and phi read besides w and m: the
    // quark masses, which move with alpha_s and m_b at every Monte Carlo
    // point, do not enter them.
    const double inputs[] = {in.r, sqrt_r, one_minus_r2, rho2, R1_at_1, R2_at_1};
    return integrals.get(name, inputs, needed, m, w_up,
                         [this, m, amplitudes](double w) { return phi(m, w) * amplitudes(m, w); });
}

template <class Amplitudes>
double BDstarlnuDecay::integral_with_quark_masses(const char* name, bool needed, double m, double w_up,
                                                  Amplitudes amplitudes) {
    // The scalar and tensor amplitudes read (m_b +- m_c) / m_B besides.
    const double inputs[] = {in.r, in.delta_plus, in.delta_minus, sqrt_r, one_minus_r2, rho2, R1_at_1, R2_at_1};
    return integrals_with_quark_masses.get(name, inputs, needed, m, w_up,
                                           [this, m, amplitudes](double w) { return phi(m, w) * amplitudes(m, w); });
}

// The vector integrals need C_V1 or C_V2, the tensor ones C_T; the
// interferences the flags of both sides.
double BDstarlnuDecay::F_V0_1(double m, double w_up) {
    return integral(__func__, V1_nonzero || V2_nonzero, m, w_up, [this](double, double w) { return std::pow(H_V0(w), 2); });
}
double BDstarlnuDecay::F_V0_2(double m, double w_up) {
    return integral(__func__, V1_nonzero || V2_nonzero, m, w_up,
                    [this](double m, double w) { return x_l(m, w) * std::pow(H_V0(w), 2); });
}
double BDstarlnuDecay::F_Vp_1(double m, double w_up) {
    return integral(__func__, V1_nonzero || V2_nonzero, m, w_up, [this](double, double w) { return std::pow(H_Vp(w), 2); });
}
double BDstarlnuDecay::F_Vp_2(double m, double w_up) {
    return integral(__func__, V1_nonzero || V2_nonzero, m, w_up,
                    [this](double m, double w) { return x_l(m, w) * std::pow(H_Vp(w), 2); });
}
double BDstarlnuDecay::F_Vm_1(double m, double w_up) {
    return integral(__func__, V1_nonzero || V2_nonzero, m, w_up, [this](double, double w) { return std::pow(H_Vm(w), 2); });
}
double BDstarlnuDecay::F_Vm_2(double m, double w_up) {
    return integral(__func__, V1_nonzero || V2_nonzero, m, w_up,
                    [this](double m, double w) { return x_l(m, w) * std::pow(H_Vm(w), 2); });
}
double BDstarlnuDecay::F_Vt(double m, double w_up) {
    return integral(__func__, V1_nonzero || V2_nonzero, m, w_up,
                    [this](double m, double w) { return x_l(m, w) * std::pow(H_Vt(w), 2); });
}
double BDstarlnuDecay::F_S(double m, double w_up) {
    return integral_with_quark_masses(__func__, P_nonzero, m, w_up,
                                      [this](double, double w) { return std::pow(H_S(w), 2); });
}
double BDstarlnuDecay::F_T0_1(double m, double w_up) {
    return integral_with_quark_masses(__func__, T_nonzero, m, w_up,
                                      [this](double, double w) { return std::pow(H_T0(w), 2); });
}
double BDstarlnuDecay::F_T0_2(double m, double w_up) {
    return integral_with_quark_masses(__func__, T_nonzero, m, w_up,
                                      [this](double m, double w) { return x_l(m, w) * std::pow(H_T0(w), 2); });
}
double BDstarlnuDecay::F_Tp_1(double m, double w_up) {
    return integral_with_quark_masses(__func__, T_nonzero, m, w_up,
                                      [this](double, double w) { return std::pow(H_Tp(w), 2); });
}
double BDstarlnuDecay::F_Tp_2(double m, double w_up) {
    return integral_with_quark_masses(__func__, T_nonzero, m, w_up,
                                      [this](double m, double w) { return x_l(m, w) * std::pow(H_Tp(w), 2); });
}
double BDstarlnuDecay::F_Tm_1(double m, double w_up) {
    return integral_with_quark_masses(__func__, T_nonzero, m, w_up,
                                      [this](double, double w) { return std::pow(H_Tm(w), 2); });
}
double BDstarlnuDecay::F_Tm_2(double m, double w_up) {
    return integral_with_quark_masses(__func__, T_nonzero, m, w_up,
                                      [this](double m, double w) { return x_l(m, w) * std::pow(H_Tm(w), 2); });
}
double BDstarlnuDecay::G_Vp_Vm_1(double m, double w_up) {
    return integral(__func__, V1_nonzero && V2_nonzero, m, w_up, [this](double, double w) { return H_Vp(w) * H_Vm(w); });
}
double BDstarlnuDecay::G_Vp_Vm_2(double m, double w_up) {
    return integral(__func__, V1_nonzero && V2_nonzero, m, w_up,
                    [this](double m, double w) { return x_l(m, w) * H_Vp(w) * H_Vm(w); });
}
double BDstarlnuDecay::G_Vp_Tp(double m, double w_up) {
    return integral_with_quark_masses(__func__, V1_nonzero && T_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_Vp(w) * H_Tp(w); });
}
double BDstarlnuDecay::G_Vp_Tm(double m, double w_up) {
    return integral_with_quark_masses(__func__, V2_nonzero && T_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_Vp(w) * H_Tm(w); });
}
double BDstarlnuDecay::G_Vm_Tp(double m, double w_up) {
    return integral_with_quark_masses(__func__, V2_nonzero && T_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_Vm(w) * H_Tp(w); });
}
double BDstarlnuDecay::G_Vm_Tm(double m, double w_up) {
    return integral_with_quark_masses(__func__, V1_nonzero && T_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_Vm(w) * H_Tm(w); });
}
double BDstarlnuDecay::G_V0_Vt(double m, double w_up) {
    return integral(__func__, Delta_V_nonzero, m, w_up, [this](double m, double w) { return x_l(m, w) * H_V0(w) * H_Vt(w); });
}
double BDstarlnuDecay::G_V0_S(double m, double w_up) {
    return integral_with_quark_masses(__func__, Delta_V_nonzero && P_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_V0(w) * H_S(w); });
}
double BDstarlnuDecay::G_V0_T0(double m, double w_up) {
    return integral_with_quark_masses(__func__, (V1_nonzero || V2_nonzero) && T_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_V0(w) * H_T0(w); });
}
double BDstarlnuDecay::G_Vt_S(double m, double w_up) {
    return integral_with_quark_masses(__func__, Delta_V_nonzero && P_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_Vt(w) * H_S(w); });
}
double BDstarlnuDecay::G_Vt_T0(double m, double w_up) {
    return integral_with_quark_masses(__func__, (V1_nonzero || V2_nonzero) && T_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_Vt(w) * H_T0(w); });
}
double BDstarlnuDecay::G_S_T0(double m, double w_up) {
    return integral_with_quark_masses(__func__, P_nonzero && T_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_S(w) * H_T0(w); });
}

double BDstarlnuDecay::Gamma_tau_m(double m, double w_up) {
    using bd_star_lnu_decay::re_conj;
    const double F_V0 = F_V0_1(m, w_up);
    return (std::norm(C_V1) + std::norm(C_V2)) * (F_Vp_1(m, w_up) + F_Vm_1(m, w_up) + F_V0) -
           2.0 * re_conj(C_V1, C_V2) * (2.0 * G_Vp_Vm_1(m, w_up) + F_V0) +
           16.0 * std::norm(C_T) * (F_Tp_2(m, w_up) + F_Tm_2(m, w_up) + F_T0_2(m, w_up)) -
           8.0 * re_conj(C_V1, C_T) * (G_V0_T0(m, w_up) + G_Vp_Tp(m, w_up) - G_Vm_Tm(m, w_up)) +
           8.0 * re_conj(C_V2, C_T) * (G_V0_T0(m, w_up) + G_Vm_Tp(m, w_up) - G_Vp_Tm(m, w_up));
}

double BDstarlnuDecay::Gamma_tau_p(double m, double w_up) {
    using bd_star_lnu_decay::re_conj;
    const double F_V0 = F_V0_2(m, w_up);
    const double F_t = F_Vt(m, w_up);
    // Left- and right-handed currents enter with the same weight, as in the
    // helicity -1/2 rate: both with 1/2 here.
    return 0.5 * (std::norm(C_V1) + std::norm(C_V2)) * (F_V0 + F_Vp_2(m, w_up) + F_Vm_2(m, w_up) + 3.0 * F_t) -
           re_conj(C_V1, C_V2) * (F_V0 + 2.0 * G_Vp_Vm_2(m, w_up) + 3.0 * F_t) +
           1.5 * std::norm(C_P) * F_S(m, w_up) +
           8.0 * std::norm(C_T) * (F_Tp_1(m, w_up) + F_Tm_1(m, w_up) + F_T0_1(m, w_up)) +
           3.0 * re_conj(Delta_V, C_P) * G_Vt_S(m, w_up) -
           4.0 * re_conj(C_V1, C_T) * (G_V0_T0(m, w_up) + G_Vp_Tp(m, w_up) - G_Vm_Tm(m, w_up)) +
           4.0 * re_conj(C_V2, C_T) * (G_V0_T0(m, w_up) + G_Vm_Tp(m, w_up) - G_Vp_Tm(m, w_up));
}

void BDstarlnuDecay::fill_rate_cache() {
    tau.fill([this] { return Gamma_tau_p(in.mu_tau, in.w_tau); }, [this] { return Gamma_tau_m(in.mu_tau, in.w_tau); });
}

double BDstarlnuDecay::BR() {
    fill_rate_cache();
    return in.N * tau.total();
}

double BDstarlnuDecay::A_FB() {
    using bd_star_lnu_decay::re_conj;
    const double m = in.mu_tau;
    const double w = in.w_tau;
    const double G_Vt_T = G_Vt_T0(m, w);
    // The weight of (F_Vp_1 - F_Vm_1) follows the same left-right pattern:
    // 3/4 (|C_V1|^2 - |C_V2|^2).
    const double numerator =
        0.75 * (std::norm(C_V1) - std::norm(C_V2)) * (F_Vp_1(m, w) - F_Vm_1(m, w)) +
        1.5 * std::norm(Delta_V) * G_V0_Vt(m, w) + 12.0 * std::norm(C_T) * (F_Tp_2(m, w) - F_Tm_2(m, w)) +
        1.5 * re_conj(Delta_V, C_P) * G_V0_S(m, w) -
        6.0 * re_conj(C_V1, C_T) * (G_Vp_Tp(m, w) + G_Vt_T + G_Vm_Tm(m, w)) +
        6.0 * re_conj(C_V2, C_T) * (G_Vp_Tm(m, w) + G_Vt_T + G_Vm_Tp(m, w)) -
        6.0 * re_conj(C_P, C_T) * G_S_T0(m, w);
    fill_rate_cache();
    return numerator / tau.total();
}

double BDstarlnuDecay::P_tau() {
    fill_rate_cache();
    return tau.polarisation();
}

double BDstarlnuDecay::P_D() {
    using bd_star_lnu_decay::re_conj;
    const double m = in.mu_tau;
    const double w = in.w_tau;
    const double numerator = 0.5 * std::norm(Delta_V) * (2.0 * F_V0_1(m, w) + F_V0_2(m, w) + 3.0 * F_Vt(m, w)) +
                             1.5 * std::norm(C_P) * F_S(m, w) +
                             8.0 * std::norm(C_T) * (2.0 * F_T0_2(m, w) + F_T0_1(m, w)) +
                             3.0 * re_conj(Delta_V, C_P) * G_Vt_S(m, w) -
                             12.0 * re_conj(Delta_V, C_T) * G_V0_T0(m, w);
    fill_rate_cache();
    return numerator / tau.total();
}

double BDstarlnuDecay::electron_rate() {
    // The rates read the coefficients they are given as members: the
    // electron's are swapped in for the two rates and back, also when one
    // fails.
    struct Swap {
        BDstarlnuDecay& decay;
        explicit Swap(BDstarlnuDecay& decay) : decay(decay) { flip(); }
        ~Swap() { flip(); }
        void flip() {
            using semileptonic_recoil::is_nonzero;
            std::swap(decay.C_V1, decay.C_V1_e);
            std::swap(decay.C_V2, decay.C_V2_e);
            std::swap(decay.C_P, decay.C_P_e);
            std::swap(decay.C_T, decay.C_T_e);
            decay.Delta_V = decay.C_V1 - decay.C_V2;
            decay.V1_nonzero = is_nonzero(decay.C_V1);
            decay.V2_nonzero = is_nonzero(decay.C_V2);
            decay.Delta_V_nonzero = is_nonzero(decay.Delta_V);
            decay.P_nonzero = is_nonzero(decay.C_P);
            decay.T_nonzero = is_nonzero(decay.C_T);
        }
    } swap(*this);
    const double Gamma_p_e = Gamma_tau_p(in.mu_e, in.w_e);
    const double Gamma_m_e = Gamma_tau_m(in.mu_e, in.w_e);
    return Gamma_p_e + Gamma_m_e;
}

double BDstarlnuDecay::R_Dstar() {
    fill_rate_cache();
    return tau.total() / electron_rate();
}

std::vector<ObservableValue> BDstarlnuDecay::compute_observable(Observables observable) {
    using O = Observables;
    // Each observable with the charge of its B meson and its function.
    static const decay_inputs::ChargedObservable<BDstarlnuDecay, B_Charge> rows[] = {
        {O::BR_B__DSTAR0_TAU_NU, B_Charge::B_PLUS, &BDstarlnuDecay::BR},
        {O::A_FB_B__DSTAR0_TAU_NU, B_Charge::B_PLUS, &BDstarlnuDecay::A_FB},
        {O::P_TAU_B__DSTAR0_TAU_NU, B_Charge::B_PLUS, &BDstarlnuDecay::P_tau},
        {O::P_D_B__DSTAR0_TAU_NU, B_Charge::B_PLUS, &BDstarlnuDecay::P_D},
        {O::R_DSTAR0, B_Charge::B_PLUS, &BDstarlnuDecay::R_Dstar},
        {O::BR_B0__DSTAR_TAU_NU, B_Charge::B_0, &BDstarlnuDecay::BR},
        {O::A_FB_B0__DSTAR_TAU_NU, B_Charge::B_0, &BDstarlnuDecay::A_FB},
        {O::P_TAU_B0__DSTAR_TAU_NU, B_Charge::B_0, &BDstarlnuDecay::P_tau},
        {O::P_D_B0__DSTAR_TAU_NU, B_Charge::B_0, &BDstarlnuDecay::P_D},
        {O::R_DSTAR, B_Charge::B_0, &BDstarlnuDecay::R_Dstar},
    };
    return decay_inputs::compute_charged(*this, rows, observable);
}

std::vector<ObservableValue> BDstarlnuDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
