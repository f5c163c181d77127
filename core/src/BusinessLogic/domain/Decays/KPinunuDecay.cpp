/*
 * Turns the coefficient C_L, the CKM products and the kappa factors into the rates of the two K ->
 * pi nu nu modes. A load copies what is needed from the parameter port and the Wilson proxy into
 * members; the branching ratios are then plain arithmetic on those members and reflect the last
 * load. The neutral mode uses the imaginary part of lambda_t C_L alone, the charged one both parts
 * and the charm term.
 */
#include "BusinessLogic/domain/Decays/KPinunuDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"

#include <cmath>
#include <cstdio>

namespace k_pinunu_decay {


// s_W^4 / lambda^10 (lambda / 0.225)^8 and the unit 1e-10 of kappa.
double prefactor(double sin2_theta_W, double lambda) {
    // The argument is already s_W^2, so its square gives s_W^4. At lambda = 0.225 the first power
    // is 1; the two powers of lambda together leave a fall as 1 / lambda^2, so a lambda larger by
    // 1% lowers the result by about 2%.
    return 1e-10 * std::pow(lambda / 0.225, 8) * std::pow(sin2_theta_W, 2) / std::pow(lambda, 10);
}

}  // namespace k_pinunu_decay

KPinunuDecay::KPinunuDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                           ObservablePortsConfig& ports)
    : DecayParentConfigurable<DecayConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void KPinunuDecay::load_params() {
    using namespace decay_inputs;
    // Read by position below, so an entry inserted in the middle shifts the indices after it. CKM
    // indices count from zero: {1, 0} is V_cd and {2, 1} is V_ts.
    static const ParamId ids[] = {
        sm_id("SMINPUTS", {3}), sm_id("SMINPUTS", {7, 1}), sm_id("MASS", {4}), sm_id("VCKM", {1, 1}), sm_id("VCKM", {1, 0}),
        sm_id("VCKM", {2, 1}),  sm_id("VCKM", {2, 0}),     sm_id("VCKMIN", {1}), decay_id("K_pi", {1}),        decay_id("K_pi", {2}),
        decay_id("K_pi", {3}),
    };
    ObsParameterPort& port = *sm_parameters;
    alpha_s_MZ = real_value(port, ids[0]);
    sin2_theta_W = real_value(port, ids[1]);
    m_c = real_value(port, ids[2]);
    const std::complex<double> V_cs = complex_value(port, ids[3]);
    lambda_c = std::conj(V_cs) * complex_value(port, ids[4]);
    const std::complex<double> V_ts = complex_value(port, ids[5]);
    lambda_t = std::conj(V_ts) * complex_value(port, ids[6]);
    lambda = real_value(port, ids[7]);
    kappa_L = real_value(port, ids[8]);
    kappa_plus = real_value(port, ids[9]);
    Delta_EM = real_value(port, ids[10]);
    C_L = wilson_proxy->getFR(WGroup::K, WCoef::CK_L, get_wilson_config().order, ContributionType::TOTAL);
    print_C_L();
}

void KPinunuDecay::print_C_L() const { std::printf("C_L = %.5e + %.5e i\n", C_L.real(), C_L.imag()); }

// A kept load holds the C_L its load read, so the line is the one the load
// would print.
void KPinunuDecay::repeat_kept_load_output() { print_C_L(); }

// At m_c = 1.3, alpha_s = 0.1176 and lambda = 0.2255 both logarithms vanish and the fit gives
// 0.38049. Raising m_c to 1.4 makes L_m about 0.074, the bracket about 1.131 and the result about
// 0.447. Both m_c and alpha_s must be positive for the logarithms.
double KPinunuDecay::P_c(double m_c, double alpha_s_MZ, double lambda) {
    const double L_m = std::log(m_c / 1.3);
    const double L_a = std::log(alpha_s_MZ / 0.1176);
    return 0.38049 * std::pow(m_c / 1.3, 0.5081) * std::pow(alpha_s_MZ / 0.1176, 1.0192) *
           std::pow(0.2255 / lambda, 4) *
           (1.0 + 1.6624 * L_m - 2.3537 * L_a + 1.5036 * L_m * L_m - 4.3477 * L_a * L_a - 1.5862 * L_m * L_a);
}

double KPinunuDecay::P_c() const { return P_c(m_c, alpha_s_MZ, lambda); }

double KPinunuDecay::BR_L() const {
    // A product lambda_t C_L that is real gives a zero rate: neither its real part nor charm
    // enters here.
    const double im = std::imag(lambda_t * C_L);
    return kappa_L * k_pinunu_decay::prefactor(sin2_theta_W, lambda) * im * im;
}

double KPinunuDecay::BR_p() const {
    const std::complex<double> X = lambda_t * C_L;
    // The charm term adds to the top term: C_L = X_t / s_W^2 carries the sign
    // of X_t, and both Re(lambda_t) and Re(lambda_c) are negative.
    const double R_c = std::pow(lambda, 4) * P_c() * std::real(lambda_c) / sin2_theta_W;
    // The factor lambda^4 in R_c cancels the 1 / lambda^4 inside P_c, and its division by s_W^2
    // gives charm the normalisation of C_L, so that the two can be added before squaring. Charm
    // shifts the real part only.
    const double re = std::real(X) + R_c;
    const double im = std::imag(X);
    return kappa_plus * k_pinunu_decay::prefactor(sin2_theta_W, lambda) * (1.0 + Delta_EM) * (im * im + re * re);
}

std::vector<ObservableValue> KPinunuDecay::compute_observable(Observables observable) {
    double value = 0.0;
    switch (observable) {
    case Observables::BR_K__PI_NU_NU:
        value = BR_p();
        break;
    case Observables::BR_KL__PI0_NU_NU:
        value = BR_L();
        break;
    default:
        decay_inputs::fail_foreign_observable(observable, get_name());
    }
    return decay_inputs::single_value(observable, value);
}

std::vector<ObservableValue> KPinunuDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
