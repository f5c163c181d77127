#include "BusinessLogic/domain/Decays/BDlnuDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"

#include <cmath>

namespace bd_lnu_decay {


// Re(a b*).
double re_conj(std::complex<double> a, std::complex<double> b) { return std::real(a * std::conj(b)); }

}  // namespace bd_lnu_decay

BDlnuDecay::BDlnuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                       ObservablePortsConfig& ports)
    : DecayParentConfigurable<BDlnuConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void BDlnuDecay::set_config_spe(BDlnuConfig config) { configuration = config; }

void BDlnuDecay::fill_wilson_cache() {
    const auto read = [&](WCoef coefficient) {
        return wilson_proxy->getFM(WGroup::CC_bc, coefficient, QCDOrder::LO, ContributionType::TOTAL);
    };
    const std::complex<double> V2 = read(WCoef::C_V2_bc);
    const std::complex<double> V1 = read(WCoef::C_V1_bc);
    const std::complex<double> S2 = read(WCoef::C_S2_bc);
    const std::complex<double> S1 = read(WCoef::C_S1_bc);
    C_T = read(WCoef::C_T_bc);
    C_V = V1 + V2;
    C_S = S1 + S2;
    V_nonzero = semileptonic_recoil::is_nonzero(C_V);
    S_nonzero = semileptonic_recoil::is_nonzero(C_S);
    T_nonzero = semileptonic_recoil::is_nonzero(C_T);
    const auto read_sm = [&](WCoef coefficient) {
        return wilson_proxy->getFM(WGroup::CC_bc, coefficient, QCDOrder::LO, ContributionType::SM);
    };
    // Named reads: the order of the reads is the order of these lines.
    const std::complex<double> V2_e = read_sm(WCoef::C_V2_bc);
    const std::complex<double> V1_e = read_sm(WCoef::C_V1_bc);
    const std::complex<double> S2_e = read_sm(WCoef::C_S2_bc);
    const std::complex<double> S1_e = read_sm(WCoef::C_S1_bc);
    C_T_e = read_sm(WCoef::C_T_bc);
    C_V_e = V1_e + V2_e;
    C_S_e = S1_e + S2_e;
}

void BDlnuDecay::load_params() {
    using decay_inputs::real_value;
    using decay_inputs::decay_id;
    using decay_inputs::sm_id;
    static const ParamId ids[] = {sm_id("SMINPUTS", {2}), sm_id("MASS", {11}), sm_id("MASS", {15}),
                                  decay_id("B_Dlnu", {1}),          decay_id("B_Dlnu", {2}),       decay_id("B_Dlnu", {3})};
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
    Delta = real_value(port, ids[5]);
    load_cfg_dep_params(configuration.charge);
}

void BDlnuDecay::load_cfg_dep_params(B_Charge charge) {
    const bool plus = charge == B_Charge::B_PLUS;
    // Read into a new set first: a failed read leaves the loaded set and its
    // charge as they were.
    static const semileptonic_recoil::ChargeIds plus_ids = semileptonic_recoil::charge_ids(521, 421);
    static const semileptonic_recoil::ChargeIds zero_ids = semileptonic_recoil::charge_ids(511, 411);
    in = semileptonic_recoil::read_charge_inputs(*sm_parameters, *qcd, plus ? plus_ids : zero_ids, MassType::MSBAR, false,
                                                 G_F, A, m_e, m_tau);
    loaded = charge;
    tau.clear();
}

void BDlnuDecay::set_cfg_flags(B_Charge charge) {
    if (loaded != charge) {
        load_cfg_dep_params(charge);
    }
}

double BDlnuDecay::t(double w) const { return semileptonic_recoil::t(in.r, w); }
double BDlnuDecay::lambda_D(double w) const { return semileptonic_recoil::lambda_D(in.r, w); }
double BDlnuDecay::x_l(double m, double w) const { return semileptonic_recoil::x_l(in.r, m, w); }
double BDlnuDecay::w_max(double r, double m) { return semileptonic_recoil::w_max(r, m); }

double BDlnuDecay::phi(double m, double w) const {
    const double one_minus_x = 1.0 - x_l(m, w);
    return one_minus_x * one_minus_x * std::sqrt(lambda_D(w)) * t(w);
}

double BDlnuDecay::V_1(double w) const {
    const double z = semileptonic_recoil::z(w);
    return ((51.0 * rho2 - 10.0 - (252.0 * rho2 - 84.0) * z) * z - 8.0 * rho2) * z + 1.0;
}

double BDlnuDecay::S_1(double w) const {
    const double u = w - 1.0;
    return V_1(w) * (1.0 + Delta * (-0.019 + 0.041 * u - 0.015 * u * u));
}

double BDlnuDecay::H_V0(double w) const { return (1.0 + in.r) * std::sqrt(in.r * (w * w - 1.0) / t(w)) * V_1(w); }

double BDlnuDecay::H_Vt(double w) const { return (1.0 - in.r) * (1.0 + w) * std::sqrt(in.r / t(w)) * S_1(w); }

double BDlnuDecay::H_S(double w) const {
    return (1.0 - in.r) * (1.0 + w) * std::sqrt(in.r) * S_1(w) / in.delta_minus;
}

double BDlnuDecay::H_T(double w) const {
    const double r = in.r;
    return -in.delta_plus * std::sqrt(r * (w * w - 1.0)) / ((1.0 + r) * t(w)) *
           ((1.0 + r) * (1.0 + r) * V_1(w) - 2.0 * r * (1.0 + w) * S_1(w));
}

template <class Amplitudes>
double BDlnuDecay::integral(const char* name, bool needed, double m, double w_up, Amplitudes amplitudes) {
    // Everything the vector amplitudes and phi read besides w and m: the
    // quark masses, which move with alpha_s and m_b at every Monte Carlo
    // point, do not enter them.
    const double inputs[] = {in.r, rho2, Delta};
    return integrals.get(name, inputs, needed, m, w_up,
                         [this, m, amplitudes](double w) { return phi(m, w) * amplitudes(m, w); });
}

template <class Amplitudes>
double BDlnuDecay::integral_with_quark_masses(const char* name, bool needed, double m, double w_up,
                                              Amplitudes amplitudes) {
    // The scalar and tensor amplitudes read (m_b +- m_c) / m_B besides.
    const double inputs[] = {in.r, in.delta_plus, in.delta_minus, rho2, Delta};
    return integrals_with_quark_masses.get(name, inputs, needed, m, w_up,
                                           [this, m, amplitudes](double w) { return phi(m, w) * amplitudes(m, w); });
}

double BDlnuDecay::F_V0_1(double m, double w_up) {
    return integral(__func__, V_nonzero, m, w_up, [this](double, double w) { return std::pow(H_V0(w), 2); });
}
double BDlnuDecay::F_V0_2(double m, double w_up) {
    return integral(__func__, V_nonzero, m, w_up, [this](double m, double w) { return x_l(m, w) * std::pow(H_V0(w), 2); });
}
double BDlnuDecay::F_Vt(double m, double w_up) {
    return integral(__func__, V_nonzero, m, w_up, [this](double m, double w) { return x_l(m, w) * std::pow(H_Vt(w), 2); });
}
double BDlnuDecay::F_S(double m, double w_up) {
    return integral_with_quark_masses(__func__, S_nonzero, m, w_up,
                                      [this](double, double w) { return std::pow(H_S(w), 2); });
}
double BDlnuDecay::F_T_1(double m, double w_up) {
    return integral_with_quark_masses(__func__, T_nonzero, m, w_up,
                                      [this](double, double w) { return std::pow(H_T(w), 2); });
}
double BDlnuDecay::F_T_2(double m, double w_up) {
    return integral_with_quark_masses(__func__, T_nonzero, m, w_up,
                                      [this](double m, double w) { return x_l(m, w) * std::pow(H_T(w), 2); });
}
double BDlnuDecay::G_V0_Vt(double m, double w_up) {
    return integral(__func__, V_nonzero, m, w_up, [this](double m, double w) { return x_l(m, w) * H_V0(w) * H_Vt(w); });
}
double BDlnuDecay::G_V0_S(double m, double w_up) {
    return integral_with_quark_masses(__func__, V_nonzero && S_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_V0(w) * H_S(w); });
}
double BDlnuDecay::G_V0_T(double m, double w_up) {
    return integral_with_quark_masses(__func__, V_nonzero && T_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_V0(w) * H_T(w); });
}
double BDlnuDecay::G_Vt_S(double m, double w_up) {
    return integral_with_quark_masses(__func__, V_nonzero && S_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_Vt(w) * H_S(w); });
}
double BDlnuDecay::G_Vt_T(double m, double w_up) {
    return integral_with_quark_masses(__func__, V_nonzero && T_nonzero, m, w_up,
                                      [this](double m, double w) { return std::sqrt(x_l(m, w)) * H_Vt(w) * H_T(w); });
}
double BDlnuDecay::G_S_T(double m, double w_up) {
    return integral_with_quark_masses(__func__, S_nonzero && T_nonzero, m, w_up,
                                      [this](double, double w) { return H_S(w) * H_T(w); });
}

double BDlnuDecay::gamma_m(double m, double w_up) {
    using bd_lnu_decay::re_conj;
    return std::norm(C_V) * F_V0_1(m, w_up) + 16.0 * std::norm(C_T) * F_T_2(m, w_up) -
           8.0 * re_conj(C_V, C_T) * G_V0_T(m, w_up);
}

double BDlnuDecay::gamma_p(double m, double w_up) {
    using bd_lnu_decay::re_conj;
    return 0.5 * std::norm(C_V) * (F_V0_2(m, w_up) + 3.0 * F_Vt(m, w_up)) + 1.5 * std::norm(C_S) * F_S(m, w_up) +
           8.0 * std::norm(C_T) * F_T_1(m, w_up) + 3.0 * re_conj(C_V, C_S) * G_Vt_S(m, w_up) -
           4.0 * re_conj(C_V, C_T) * G_V0_T(m, w_up);
}

void BDlnuDecay::fill_rate_cache() {
    tau.fill([this] { return gamma_p(in.mu_tau, in.w_tau); }, [this] { return gamma_m(in.mu_tau, in.w_tau); });
}

double BDlnuDecay::BR() {
    fill_rate_cache();
    return in.N * tau.total();
}

double BDlnuDecay::A_FB() {
    using bd_lnu_decay::re_conj;
    const double m = in.mu_tau;
    const double w = in.w_tau;
    const double numerator = 1.5 * std::norm(C_V) * G_V0_Vt(m, w) + 1.5 * re_conj(C_V, C_S) * G_V0_S(m, w) -
                             6.0 * re_conj(C_V, C_T) * G_Vt_T(m, w) - 6.0 * re_conj(C_S, C_T) * G_S_T(m, w);
    fill_rate_cache();
    return numerator / tau.total();
}

double BDlnuDecay::P_tau() {
    fill_rate_cache();
    return tau.polarisation();
}

double BDlnuDecay::electron_rate() {
    // The rates read the coefficients they are given as members: the
    // electron's are swapped in for the two rates and back, also when one
    // fails.
    struct Swap {
        BDlnuDecay& decay;
        explicit Swap(BDlnuDecay& decay) : decay(decay) { flip(); }
        ~Swap() { flip(); }
        void flip() {
            std::swap(decay.C_V, decay.C_V_e);
            std::swap(decay.C_S, decay.C_S_e);
            std::swap(decay.C_T, decay.C_T_e);
            decay.V_nonzero = semileptonic_recoil::is_nonzero(decay.C_V);
            decay.S_nonzero = semileptonic_recoil::is_nonzero(decay.C_S);
            decay.T_nonzero = semileptonic_recoil::is_nonzero(decay.C_T);
        }
    } swap(*this);
    const double Gamma_p_e = gamma_p(in.mu_e, in.w_e);
    const double Gamma_m_e = gamma_m(in.mu_e, in.w_e);
    return Gamma_p_e + Gamma_m_e;
}

double BDlnuDecay::R_D() {
    fill_rate_cache();
    return tau.total() / electron_rate();
}

std::vector<ObservableValue> BDlnuDecay::compute_observable(Observables observable) {
    using O = Observables;
    // Each observable with the charge of its B meson and its function.
    static const decay_inputs::ChargedObservable<BDlnuDecay, B_Charge> rows[] = {
        {O::BR_B__D0_TAU_NU, B_Charge::B_PLUS, &BDlnuDecay::BR},
        {O::A_FB_B__D0_TAU_NU, B_Charge::B_PLUS, &BDlnuDecay::A_FB},
        {O::P_TAU_B__D0_TAU_NU, B_Charge::B_PLUS, &BDlnuDecay::P_tau},
        {O::R_D0, B_Charge::B_PLUS, &BDlnuDecay::R_D},
        {O::BR_B0__D_TAU_NU, B_Charge::B_0, &BDlnuDecay::BR},
        {O::A_FB_B0__D_TAU_NU, B_Charge::B_0, &BDlnuDecay::A_FB},
        {O::P_TAU_B0__D_TAU_NU, B_Charge::B_0, &BDlnuDecay::P_tau},
        {O::R_D, B_Charge::B_0, &BDlnuDecay::R_D},
    };
    return decay_inputs::compute_charged(*this, rows, observable);
}

std::vector<ObservableValue> BDlnuDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
