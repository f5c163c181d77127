/*
 * Computes the B_s and B_d -> l+ l- branching ratios from Wilson coefficients, masses, decay
 * constants, lifetimes and CKM elements. load_params fills the fields that the branching-ratio
 * methods read, so it has to run before them. The scalar and pseudoscalar coefficients depend on
 * the lepton and are fetched at each call instead, through one slot per lepton generation.
 * compute_observable turns an observable into a light quark and a lepton, and the untagged B_s
 * ratio is the averaged one times a mixing correction.
 */
#include "BusinessLogic/domain/Decays/BllDecay.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "Common/Logger.h"
#include "Core/domain/DatabaseChanges.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace bll_decay {

// 64 pi^3 as the rate is written.
constexpr double sixty_four_pi_cubed = 1984.4017075391882;


}  // namespace bll_decay

// Reads no parameter: the numeric fields stay at zero until load_params runs.
BllDecay::BllDecay(SymbolId<DecayTag> id, double matching_scale, double hadronic_scale, QCDOrder order,
                   ObservablePortsConfig& ports)
    : DecayParentConfigurable<DecayConfig>(std::move(id), matching_scale, hadronic_scale, order, ports) {}

void BllDecay::load_params() {
    using namespace decay_inputs;
    // The reads below address this list by position, so an entry inserted in the middle shifts the
    // indices after it. VCKM (2,2) at index 12 serves both mesons, with (2,0) at 11 for B_d and
    // (2,1) at 13 for B_s. Being static, the list is built once, at the first load.
    static const ParamId ids[] = {
        sm_id("SMINPUTS", {2}),       sm_id("EW", {1, 2}),          sm_id("MASS", {11}),          sm_id("MASS", {13}),
        sm_id("MASS", {15}),          flavour_id("FMASS", {511}),   flavour_id("FMASS", {531}),   flavour_id("FCONST", {511, 1}),
        flavour_id("FCONST", {531, 1}), flavour_id("FLIFE", {511}), flavour_id("FLIFE", {531}),   sm_id("VCKM", {2, 0}),
        sm_id("VCKM", {2, 2}),        sm_id("VCKM", {2, 1}),        decay_id("B_ll", {1}),
        decay_id("B_ll", {2}),        ParamId(ParameterType::WILSON, BlockName("B_SCALE"), LhaID{1}),
    };
    ObsParameterPort& port = *sm_parameters;
    G_F = real_value(port, ids[0]);
    alpha_em = real_value(port, ids[1]);
    m_e = real_value(port, ids[2]);
    m_mu = real_value(port, ids[3]);
    m_tau = real_value(port, ids[4]);
    m_Bd = real_value(port, ids[5]);
    m_Bs = real_value(port, ids[6]);
    f_Bd = real_value(port, ids[7]);
    f_Bs = real_value(port, ids[8]);
    tau_Bd = lifetime_per_GeV(port, ids[9]);
    tau_Bs = lifetime_per_GeV(port, ids[10]);
    lambda_d = std::conj(complex_value(port, ids[11])) * complex_value(port, ids[12]);
    lambda_s = std::conj(complex_value(port, ids[13])) * complex_value(port, ids[12]);
    y_s = real_value(port, ids[14]);
    k = real_value(port, ids[15]);
    // <0| q-bar gamma_5 b |B_q> = f_B m_B^2 / (m_b + m_q) with the MS-bar masses
    // at the scale where the scalar operators are read, the hadronic scale.
    IObsQCDProxy& qcd_port = *qcd;
    const double mu_b = real_value(port, ids[16]);
    // Quark masses are asked for at mu_b, the value of B_SCALE, so r_d and r_s follow that
    // parameter when it changes between loads.
    const auto running_mass = [&](int pdg) { return qcd_port(MassConfig(pdg, mu_b, MassType::MSBAR, MassType::POLE)); };
    const double m_b = running_mass(5);
    r_d = m_Bd / (m_b + running_mass(1));
    r_s = m_Bs / (m_b + running_mass(3));

    // Kept each on its own: a scan of C10 leaves C10' where it is.
    const QCDOrder order = get_wilson_config().order;
    const VectorCoefficients coefficients = read_coefficients_kept(kept_vectors, [this, order] {
        const std::complex<double> sm = wilson_proxy->getFR(WGroup::B, WCoef::C10, order, ContributionType::SM);
        const std::complex<double> C10 =
            wilson_proxy->getFR(WGroup::B, WCoef::C10, order, ContributionType::TOTAL);
        return VectorCoefficients{sm, C10};
    });
    const std::complex<double> C10_prime = read_coefficients_kept(kept_c10_prime, [this, order] {
        return wilson_proxy->getFR(WGroup::BPrime, WCoef::CP10,
                                   decay_inputs::run_order(*wilson_proxy, WGroup::BPrime, order),
                                   ContributionType::TOTAL);
    });
    C10_SM = coefficients.C10_SM;
    // The rate sees only the difference of the two chiralities. C10_SM is stored apart because
    // BR_untag_Bs_ll divides by it.
    delta_C10 = coefficients.C10 - C10_prime;
}

WCoef BllDecay::lepton_coefficient(WCoef electron_coefficient, const char* family, int zero_based_generation) {
    if (zero_based_generation < 0 || zero_based_generation > 2) {
        throw std::out_of_range(std::string("Invalid zero-based lepton generation index for ") + family);
    }
    // Relies on each family listing its electron, muon and tau enumerators consecutively:
    // generation 1 gives the value right after the electron's.
    return static_cast<WCoef>(static_cast<int>(electron_coefficient) + zero_based_generation);
}

BllDecay::ScalarCoefficients BllDecay::scalar_coefficients(int l) {
    const int g = l - 1;
    const WCoef CPQ1 = lepton_coefficient(WCoef::CPQ1_E, "CPQ1", g);
    const WCoef CQ1 = lepton_coefficient(WCoef::CQ1_E, "CQ1", g);
    const WCoef CPQ2 = lepton_coefficient(WCoef::CPQ2_E, "CPQ2", g);
    const WCoef CQ2 = lepton_coefficient(WCoef::CQ2_E, "CQ2", g);
    const QCDOrder order = get_wilson_config().order;
    const auto read = [&](WGroup group, WCoef coefficient) {
        return wilson_proxy->getFR(group, coefficient, decay_inputs::run_order(*wilson_proxy, group, order),
                                   ContributionType::TOTAL);
    };
    const std::complex<double> C_Q1_prime = read(WGroup::BPrime, CPQ1);
    const std::complex<double> C_Q1 = read(WGroup::BScalar, CQ1);
    const std::complex<double> C_Q2_prime = read(WGroup::BPrime, CPQ2);
    const std::complex<double> C_Q2 = read(WGroup::BScalar, CQ2);
    return {C_Q1 - C_Q1_prime, C_Q2 - C_Q2_prime};
}

BllDecay::ScalarCoefficients BllDecay::scalar_coefficients_kept(int l) {
    // The generation is checked by the read.
    if (l < 1 || l > 3) {
        // Bypasses the slots, since l = 0 would wrap around as an array index; lepton_coefficient
        // then throws for the generation l - 1.
        return scalar_coefficients(l);
    }
    return read_coefficients_kept(kept_scalars[static_cast<std::size_t>(l - 1)],
                                  [this, l] { return scalar_coefficients(l); });
}

// Any l other than 1 and 2 gets the tau mass. Both callers fetch the scalar coefficients first,
// and that throws for l outside 1..3.
double BllDecay::lepton_mass(int l) const {
    if (l == 1) return m_e;
    if (l == 2) return m_mu;
    return m_tau;
}

double BllDecay::BR_avg_Bq_ll(int q, int l) {
    if (q != 1 && q != 3) {
        TOLVARIN_FAIL(std::invalid_argument, "ValueError", "In Bq > l l, q can only be d (1) or s (3), found", q);
    }
    const bool d = q == 1;
    const double m_B = d ? m_Bd : m_Bs;
    const double f_B = d ? f_Bd : f_Bs;
    const double tau_B = d ? tau_Bd : tau_Bs;
    const std::complex<double> lambda = d ? lambda_d : lambda_s;
    const double r = d ? r_d : r_s;

    const auto [S, P] = scalar_coefficients_kept(l);
    const double D = lepton_mass(l) / m_B;
    // Lepton velocity in the B rest frame, real only while the lepton is lighter than half the
    // meson. For masses of 1.777 and 5.367, D is 0.331 and beta about 0.749.
    const double beta = std::sqrt(1.0 - 4.0 * D * D);
    const double G_F_alpha = G_F * alpha_em;
    const double scalar_term = beta * beta * std::norm(r * S);
    // The factor 2D is the helicity suppression: delta_C10 fades with the lepton mass while r * P
    // does not, so the electron modes react most strongly to P.
    const double pseudoscalar_term = std::norm(2.0 * D * delta_C10 + r * P);
    return tau_B * G_F_alpha * G_F_alpha / bll_decay::sixty_four_pi_cubed * k * std::norm(lambda) * f_B * f_B *
           m_B * m_B * m_B * beta * (scalar_term + pseudoscalar_term);
}

double BllDecay::BR_untag_Bs_ll(int l) {
    const auto [S, P] = scalar_coefficients_kept(l);
    const double x = lepton_mass(l) / m_Bs;
    const double beta = std::sqrt(1.0 - 4.0 * x * x);
    const double t = r_s / (2.0 * x);
    // S_hat and P_hat are the two amplitudes of BR_avg_Bq_ll divided by 2x C10_SM, which cancels
    // in the asymmetry's magnitudes but fixes the phases.
    const std::complex<double> S_hat = beta * t * S / C10_SM;
    const std::complex<double> P_hat = (t * P + delta_C10) / C10_SM;
    // Since |z|² cos(2 arg z) is Re(z²), the asymmetry lies between -1 and 1. With S = P = 0 and
    // delta_C10 equal to C10_SM, P_hat is 1, S_hat is 0 and the result is 1.
    const double A_DeltaGamma =
        (std::norm(P_hat) * std::cos(2.0 * std::arg(P_hat)) - std::norm(S_hat) * std::cos(2.0 * std::arg(S_hat))) /
        (std::norm(S_hat) + std::norm(P_hat));
    // For an asymmetry of 1 the correction reduces to 1 / (1 - y_s): y_s = 0.06 gives 1.06 /
    // 0.9964, about 1.064.
    return BR_avg_Bq_ll(3, l) * (1.0 + y_s * A_DeltaGamma) / (1.0 - y_s * y_s);
}

std::vector<ObservableValue> BllDecay::compute_observable(Observables observable) {
    double value = 0.0;
    switch (observable) {
    case Observables::BR_BS_MUMU:
        value = BR_avg_Bq_ll(3, 2);
        break;
    case Observables::BR_BS_MUMU_UNTAG:
        value = BR_untag_Bs_ll(2);
        break;
    case Observables::BR_BD_MUMU:
        value = BR_avg_Bq_ll(1, 2);
        break;
    case Observables::BR_BS_EE:
        value = BR_avg_Bq_ll(3, 1);
        break;
    case Observables::BR_BS_EE_UNTAG:
        value = BR_untag_Bs_ll(1);
        break;
    case Observables::BR_BD_EE:
        value = BR_avg_Bq_ll(1, 1);
        break;
    default:
        decay_inputs::fail_foreign_observable(observable, get_name());
    }
    return decay_inputs::single_value(observable, value);
}

// Converts the symbol to its enumerator, so both overloads share the one switch.
std::vector<ObservableValue> BllDecay::compute_observable(SymbolId<ObservableTag> observable) {
    return compute_observable(decay_inputs::builtin_observable(observable));
}
