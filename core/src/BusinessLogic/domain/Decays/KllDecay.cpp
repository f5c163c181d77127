/*
 * Computes the K_L and K_S -> l+ l- rates, each a long-distance amplitude (N_L or N_S) combined
 * with short-distance terms from the Wilson coefficients, the CKM products and charm. The
 * configuration chooses the lepton and the sign of N_L. A load fills the members from the
 * parameter port and the Wilson proxy, and derives x, r and beta from the masses. The rates then
 * work on those members, except that N_L goes back to the port for two more parameters at each
 * call.
 */
#include "BusinessLogic/domain/Decays/KllDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"
#include "Math/domain/functions/Polylog.h"
#include "Math/domain/twoloop/KaonLoops.h"

#include <cmath>
#include <numbers>

namespace kll_decay {

// Constants as the rates are written.
constexpr double pi_squared_over_3 = 3.289868133696453;
constexpr double thirty_two_pi_cubed = 992.2008537695941;
constexpr double sqrt2_pi = 4.442882938158366;
// Scale of the charm fit, a hair above its reference 5 GeV.
constexpr double charm_scale = 5.0000000001;


}  // namespace kll_decay

KllDecay::KllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                   ObservablePortsConfig& ports)
    : DecayParentConfigurable<KllDecayConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void KllDecay::set_config_spe(KllDecayConfig config) {
    // load_params uses gen - 1 as an index into its three lepton masses without checking it again,
    // so the range is enforced here.
    if (config.gen < 1 || config.gen > 3) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError",
                      "KllDecayConfig gen must be 1 (e), 2 (mu) or 3 (tau), found", config.gen);
    }
    // m_l, x and beta follow a new generation only at the next load, while N_S looks at the
    // configuration directly; a load has to come between this and a rate, or the two would mix
    // leptons.
    configuration = config;
}

void KllDecay::load_params() {
    using namespace decay_inputs;
    // The indices below depend on this order. CKM indices count from zero, while the quark masses
    // go by PDG code: 3 is the strange quark and 1 the down quark.
    static const ParamId ids[] = {
        sm_id("SMINPUTS", {2}),        sm_id("EW", {1, 1}),           sm_id("EW", {1, 4}),         sm_id("SMINPUTS", {3}),
        sm_id("SMINPUTS", {7, 1}),     sm_id("MASS", {4}),            flavour_id("FMASS", {111}),  flavour_id("FMASS", {113}),
        flavour_id("FMASS", {311}),    flavour_id("FCONST", {311, 1}), flavour_id("FLIFE", {130}), flavour_id("FLIFE", {310}),
        sm_id("VCKM", {1, 1}),         sm_id("VCKM", {1, 0}),         sm_id("VCKM", {2, 1}),       sm_id("VCKM", {2, 0}),
        sm_id("VCKMIN", {1}),          sm_id("MASS", {3}),            sm_id("MASS", {1}),          decay_id("K_ll", {1}),
        decay_id("K_ll", {2}),
    };
    static const ParamId lepton_masses[] = {sm_id("MASS", {11}), sm_id("MASS", {13}), sm_id("MASS", {15})};
    ObsParameterPort& port = *sm_parameters;
    G_F = real_value(port, ids[0]);
    alpha_em = real_value(port, ids[1]);
    alpha_0 = real_value(port, ids[2]);
    alpha_s_MZ = real_value(port, ids[3]);
    sin2_theta_W = real_value(port, ids[4]);
    m_l = real_value(port, lepton_masses[configuration.gen - 1]);
    m_c = real_value(port, ids[5]);
    m_pi = real_value(port, ids[6]);
    M_rho = real_value(port, ids[7]);
    m_K = real_value(port, ids[8]);
    f_K = real_value(port, ids[9]);
    // The rates multiply the lifetimes by masses in GeV, so they have to be in 1/GeV for the
    // branching ratios to come out dimensionless.
    tau_L = lifetime_per_GeV(port, ids[10]);
    tau_S = lifetime_per_GeV(port, ids[11]);
    const std::complex<double> V_cs = complex_value(port, ids[12]);
    lambda_c = std::conj(V_cs) * complex_value(port, ids[13]);
    const std::complex<double> V_ts = complex_value(port, ids[14]);
    lambda_t = std::conj(V_ts) * complex_value(port, ids[15]);
    lambda = real_value(port, ids[16]);
    x = m_l / m_K;
    const scalar_t m_s = scalar_value(port, ids[17]);
    r = static_cast<double>(m_K / (m_s + scalar_value(port, ids[18])));
    // The lepton velocity in the kaon rest frame, real only while 2 m_l stays below m_K. For the
    // muon x is about 0.1057 / 0.4976 = 0.212, which gives a beta of about 0.905.
    beta = std::sqrt(1.0 - 4.0 * x * x);
    mu_c = kll_decay::charm_scale;
    // k3 and k4 of the K_L bracket are read by N_L itself: K_S needs neither.
    k1 = real_value(port, ids[19]);
    k2 = real_value(port, ids[20]);

    const QCDOrder order = get_wilson_config().order;
    const auto read = [&](WCoef coefficient) {
        return wilson_proxy->getFR(WGroup::K, coefficient, order, ContributionType::TOTAL);
    };
    const std::complex<double> CP10 = read(WCoef::CPK10);
    // The rates see only the difference between each coefficient and its CP counterpart, so a
    // contribution equal in both cancels.
    C10 = read(WCoef::CK10) - CP10;
    const std::complex<double> CPQ1 = read(WCoef::CPKQ1);
    C_S = read(WCoef::CKQ1) - CPQ1;
    const std::complex<double> CPQ2 = read(WCoef::CPKQ2);
    C_P = read(WCoef::CKQ2) - CPQ2;
}

// At m_c = 1.3, alpha_s = 0.1187, mu_c = 5 and lambda = 0.225 the logarithms vanish and the result
// is 0.1198 * 0.9622, about 0.1153. The 1 / lambda^4 is cancelled by the lambda^4 that both rates
// multiply it with.
double KllDecay::P_c(double m_c, double alpha_s_MZ, double lambda, double mu_c) {
    const double x_c = m_c / 1.3;
    const double x_s = alpha_s_MZ / 0.1187;
    const double a = std::log(x_c);
    const double b = std::log(x_s);
    const double c = std::log(mu_c / 5.0);
    const double bracket = 0.9622 - 0.4499 * a - 5.9221 * b + 0.0114 * c + 3.9957 * a * b - 0.0658 * b * c -
                           0.1767 * a * a + 16.4465 * b * b;
    return std::pow(0.225 / lambda, 4) * 0.1198 * std::pow(x_c, 2.3595) * std::pow(x_s, 6.6055) * bracket;
}

double KllDecay::P_c() const { return P_c(m_c, alpha_s_MZ, lambda, mu_c); }

std::complex<double> KllDecay::C_gg(double beta) {
    const double z = (beta - 1.0) / (1.0 + beta);
    // For beta between 0 and 1, z is negative, so the logarithm must be complex: its imaginary
    // part is +pi. For the muon z is about -0.05 and L about -3.0 + 3.14i. The dilogarithm is real
    // there, which leaves L * L as the source of the imaginary part.
    const std::complex<double> L = std::log(std::complex<double>(z, 0.0));
    const std::complex<double> dilogarithm = CLi2(scalar_t(z, 0.0));
    const std::complex<double> bracket = kll_decay::pi_squared_over_3 + L * L / 4.0 + dilogarithm;
    return (1.0 / beta) * bracket;
}

std::complex<double> KllDecay::N_L() {
    static const ParamId k3_id = decay_inputs::decay_id("K_ll", {3});
    static const ParamId k4_id = decay_inputs::decay_id("K_ll", {4});
    const double k3 = decay_inputs::real_value(*sm_parameters, k3_id);
    const double k4 = decay_inputs::real_value(*sm_parameters, k4_id);
    // Zero counts as positive: a negative setting alone flips the sign.
    const double s = configuration.N_L_sign < 0 ? -1.0 : 1.0;
    const double ell = std::log(m_l / M_rho);
    const double mass_ratio = m_K / M_rho;
    // C_gg is the one complex term, so the imaginary part of N_L comes from it alone. ell is
    // negative for a lepton lighter than the rho, about -1.99 for the muon.
    const std::complex<double> B_L = (1.0 / 3.0 + k3 * (1.0 + 12.0 * ell) / 18.0) * mass_ratio * mass_ratio -
                                     3.0 * k3 - k4 - 2.5 + 3.0 * ell + C_gg(beta);
    return s * 4.0 * alpha_0 * m_l / (std::numbers::pi * f_K * m_K * m_K) *
           std::sqrt(2.0 * std::numbers::pi * k1 / (m_K * tau_L)) * B_L;
}

std::complex<double> KllDecay::N_S() const {
    // The electron has its own amplitude; any other generation takes the second one.
    const std::complex<double> A = configuration.gen == 1 ? std::complex<double>(2.11, -40.41)
                                                          : std::complex<double>(-2.821, 1.216);
    const double h = std::abs(KP::H(0.0, m_pi / m_K));
    return A * 2.0 * alpha_0 * m_l / (std::numbers::pi * f_K * m_K * m_K * h) *
           std::sqrt(2.0 * std::numbers::pi * k2 / (m_K * tau_S));
}

// The long-distance part interferes with the real short-distance terms inside Z_L. Reversing
// N_L_sign therefore changes the rate only through the cross term with Re(N_L), and Im(N_L)
// contributes even when every Wilson coefficient vanishes.
double KllDecay::BR_L() {
    const double G_F_alpha = G_F * alpha_em;
    const double R_L = std::pow(G_F_alpha * f_K, 2) * tau_L * m_K * m_K * m_K * beta / kll_decay::thirty_two_pi_cubed;
    const double lambda4 = std::pow(lambda, 4);
    const double Y_L = 2.0 * x * (std::real(lambda_t * C10) - std::real(lambda_c) * lambda4 * P_c() / sin2_theta_W);
    // Dividing by G_F alpha_em brings N_L, which is in 1/GeV², to the dimensionless scale of the
    // Wilson terms.
    const std::complex<double> Z_L =
        kll_decay::sqrt2_pi / G_F_alpha * N_L() - Y_L - r * std::real(lambda_t * C_P);
    // R_L already holds one beta, so this scalar part of the rate goes as beta³ and the Z_L part
    // as beta.
    const double scalar = beta * r * std::imag(lambda_t * C_S);
    return R_L * (scalar * scalar + std::norm(Z_L));
}

// Mirrors BR_L with real and imaginary parts exchanged: N_S joins the C_S term, which carries the
// extra beta², while C10, charm and C_P form the separate real term Y_S. N_S therefore does not
// interfere with C10 or charm.
double KllDecay::BR_S() {
    const double G_F_alpha = G_F * alpha_em;
    const double R_S = std::pow(G_F_alpha * f_K, 2) * tau_S * m_K * m_K * m_K * beta / kll_decay::thirty_two_pi_cubed;
    const double lambda4 = std::pow(lambda, 4);
    const std::complex<double> Z_S = kll_decay::sqrt2_pi / G_F_alpha * N_S() - r * std::real(lambda_t * C_S);
    const double Y_S = 2.0 * x * (std::imag(lambda_t * C10) - std::imag(lambda_c) * lambda4 * P_c() / sin2_theta_W) +
                       r * std::imag(lambda_t * C_P);
    return R_S * (beta * beta * std::norm(Z_S) + Y_S * Y_S);
}

std::vector<ObservableValue> KllDecay::compute_observable(Observables observable) {
    double value = 0.0;
    switch (observable) {
    case Observables::BR_KL__MU_MU:
        value = BR_L();
        break;
    case Observables::BR_KS__MU_MU:
        value = BR_S();
        break;
    default:
        decay_inputs::fail_foreign_observable(observable, get_name());
    }
    return decay_inputs::single_value(observable, value);
}

std::vector<ObservableValue> KllDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
