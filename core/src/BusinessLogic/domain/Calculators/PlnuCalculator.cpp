#include "BusinessLogic/domain/Calculators/PlnuCalculator.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "Common/Logger.h"

#include <cmath>
#include <utility>

namespace plnu_calculator {

// 8 pi as the rate is written.
constexpr double eight_pi = 25.132741228718345;


}  // namespace plnu_calculator

PlnuCalculator::PlnuCalculator(int meson_pdg, int lepton_pdg, std::complex<double> C_A, std::complex<double> C_P,
                               std::shared_ptr<ObsParameterPort> params)
    : params(std::move(params)), C_A(C_A), C_P(C_P) {
    using namespace decay_inputs;
    const auto row = meson_map().find(meson_pdg);
    if (row == meson_map().end()) {
        TOLVARIN_FAIL(std::logic_error, "Logic Error", meson_pdg, "is not a pseudoscalar meson");
    }
    const auto [quark_1, quark_2, ckm_row, ckm_column] = row->second;
    ObsParameterPort& port = *this->params;
    m_P = real_value(port, flavour_id("FMASS", LhaID{meson_pdg}));
    tau_P = lifetime_per_GeV(port, flavour_id("FLIFE", LhaID{meson_pdg}));
    f_P = real_value(port, flavour_id("FCONST", LhaID{meson_pdg, 1}));
    m_l = real_value(port, sm_id("MASS", LhaID{lepton_pdg}));
    m_q1 = real_value(port, sm_id("MASS", LhaID{quark_1}));
    // The b quark enters with m_b(m_b) of the Standard-Model inputs.
    m_q2 = quark_2 == 5 ? real_value(port, sm_id("SMINPUTS", LhaID{5}))
                        : real_value(port, sm_id("MASS", LhaID{quark_2}));
    ckm2 = std::norm(complex_value(port, sm_id("VCKM", LhaID{ckm_row, ckm_column})));
}

double PlnuCalculator::branching_ratio_sm(double tau, double G_F, double f_P, double m_l, double m_P, double ckm2) {
    // Helicity suppression vanishes with the phase space at m_l = m_P; above
    // it the channel is closed, whatever the square of (1 - x^2) would say.
    if (m_l >= m_P) {
        return 0.0;
    }
    const double x = m_l / m_P;
    const double a = (1.0 - x * x) * G_F * f_P * m_l;
    return tau * a * a * ckm2 * m_P / plnu_calculator::eight_pi;
}

double PlnuCalculator::new_physics_factor(std::complex<double> C_A, std::complex<double> C_P, double m_P,
                                          double m_q1, double m_q2, double m_l) {
    const double r = m_P * m_P / ((m_q1 + m_q2) * m_l);
    return std::norm(C_A - r * C_P);
}

PlnuCalculator::Coefficients PlnuCalculator::read_coefficients(IObsWilsonProxy& wilson, WGroup group, WCoef C_V1,
                                                               WCoef C_V2, WCoef C_S1, WCoef C_S2) {
    const auto read = [&](WCoef coefficient) {
        return wilson.getFM(group, coefficient, QCDOrder::LO, ContributionType::TOTAL);
    };
    const std::complex<double> V1 = read(C_V1);
    const std::complex<double> V2 = read(C_V2);
    const std::complex<double> S1 = read(C_S1);
    const std::complex<double> S2 = read(C_S2);
    return {V2 - V1, S1 - S2};
}

double PlnuCalculator::BR_0_SM() {
    static const ParamId fermi_constant = decay_inputs::sm_id("SMINPUTS", LhaID{2});
    const double G_F = decay_inputs::real_value(*params, fermi_constant);
    return branching_ratio_sm(tau_P, G_F, f_P, m_l, m_P, ckm2);
}

double PlnuCalculator::R_SM_BSM() const { return new_physics_factor(C_A, C_P, m_P, m_q1, m_q2, m_l); }
