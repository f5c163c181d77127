/*
 * Assembles the B -> P l l hard-scattering amplitude and two form-factor ratios from loop
 * functions and inputs held by the base class. T_P_parts computes the costly pieces without
 * touching the form factors, and the const T_P joins them with the current ξ_P, so stored parts
 * can be reused when the form factors change.
 */
#include "BusinessLogic/domain/Calculators/BPQCDfCalculator.h"

namespace bp_qcdf_calculator {

constexpr double C_F = 1.3333333333333333;
constexpr double four_pi = 12.566370614359172;
constexpr double two_pi = 6.283185307179586;
constexpr double three_pi2 = 29.608813203268074;
constexpr double six_pi2 = 59.21762640653615;

}  // namespace bp_qcdf_calculator

BPQCDfCalculator::BPQCDfCalculator(int meson_pdg, int daughter_pdg, double mu, const WilsonMap& coefficients,
                                   std::shared_ptr<BPFFCalculator> ff, B_FF_Type type,
                                   std::shared_ptr<ObsParameterPort> params, std::shared_ptr<IObsQCDProxy> qcd_port)
    : BaseQCDfCalculator(meson_pdg, daughter_pdg, mu, coefficients, type, std::move(params), std::move(qcd_port)),
      ff_calculator(std::move(ff)) {
    lambda_ut = 0.0;
    const complex C3 = wilson_bar[WCoef::C3];
    const complex C4 = wilson_bar[WCoef::C4];
    // Needs the base constructor to have filled wilson_bar and the masses.
    const complex T0 = (-C3 - 3.0 * C4) * (4.0 * m_B / m_b_PS);
    T0_par_m = T0;
    T0_par_m_bar = T0;
}

BPQCDfCalculator::complex BPQCDfCalculator::T_P(double q2, bool conjugate) { return T_P(q2, T_P_parts(q2, conjugate)); }

BPQCDfCalculator::Parts BPQCDfCalculator::T_P_parts(double q2, bool conjugate) {
    using namespace bp_qcdf_calculator;
    const double a_s = C_F * alpha_s_b / four_pi;
    if (ff_type == B_FF_Type::SOFT) {
        const complex nf = C_par_nf(q2, conjugate);
        const complex f = C_par_f(q2, 1.0, conjugate);
        const complex zero = C_par_0(q2, 1.0, conjugate);
        const complex I = I_par_p(q2, conjugate);
        // The leading term enters without a_s. Outside SOFT the vertex part keeps just the
        // a_s-suppressed nf term.
        return {-(zero + a_s * (nf + f)), N_par * I};
    }
    const complex nf = C_par_nf(q2, conjugate);
    return {-a_s * nf, N_par * I_par_p(q2, conjugate)};
}

BPQCDfCalculator::complex BPQCDfCalculator::T_P(double q2, const Parts& parts) const {
    return ff_calculator->get(BP_FF::XI_P, q2) * parts.vertex - parts.spectator;
}

double BPQCDfCalculator::Delta_P_0(double q2) const {
    using namespace bp_qcdf_calculator;
    const double energy = E(q2);
    // Vanishes when the energy is half of m_B; ξ_P stands in the denominator and must not be zero.
    const double d = three_pi2 * f_B * f_M_par * (m_B - 2.0 * energy) /
                     (energy * energy * 3.0 * lambda_B_p * ff_calculator->get(BP_FF::XI_P, q2));
    return 1.0 + (C_F * alpha_s_h / two_pi) * ((1.0 - L(q2)) + (1.0 + a1_par_h + a2_par_h) * d);
}

double BPQCDfCalculator::Delta_P_T(double q2) const {
    using namespace bp_qcdf_calculator;
    const double energy = E(q2);
    // Takes the coupling alpha_s_b throughout, whereas Delta_P_0 uses alpha_s_h.
    return 1.0 + (C_F * alpha_s_b / two_pi) *
                     ((L(q2) - log_mub_mb) + (1.0 + a1_par_h + a2_par_h) * six_pi2 * f_B * f_M_par /
                                                 (energy * 3.0 * lambda_B_p * ff_calculator->get(BP_FF::XI_P, q2)));
}
