/*
 * Works out the leptonic branching ratio of a charged pseudoscalar meson in the Standard Model and
 * the factor by which other coefficients change it. The constructor turns the meson and lepton
 * codes into parameter identifiers and reads their values once into members; the result methods
 * then feed those members to static formulas that depend on their arguments alone. G_F is the
 * exception, read at each call. The static coefficient readers give C_A and C_P in the form the
 * constructor takes.
 */
#include "BusinessLogic/domain/Calculators/PlnuCalculator.h"

#include "BusinessLogic/domain/Decays/DecayInputs.h"
#include "Common/Logger.h"

#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace plnu_calculator {

// 8 pi as the rate is written.
constexpr double eight_pi = 25.132741228718345;

// Where one meson's and lepton's inputs are read.
struct InputIds {
    // make_input_ids fills these by position, so their order must match its return list.
    ParamId m_P, tau_P, f_P, m_l, m_q1, m_q2, ckm;
};

InputIds make_input_ids(int meson_pdg, int lepton_pdg, const PlnuCalculator::MesonRow& row) {
    using namespace decay_inputs;
    // For B+ the row {2, 5, 0, 2} gives quark 2 from MASS, quark 5 from SMINPUTS and the CKM
    // element (0, 2).
    const auto [quark_1, quark_2, ckm_row, ckm_column] = row;
    // The b quark enters with m_b(m_b) of the Standard-Model inputs.
    return {flavour_id("FMASS", LhaID{meson_pdg}),
            flavour_id("FLIFE", LhaID{meson_pdg}),
            flavour_id("FCONST", LhaID{meson_pdg, 1}),
            sm_id("MASS", LhaID{lepton_pdg}),
            sm_id("MASS", LhaID{quark_1}),
            quark_2 == 5 ? sm_id("SMINPUTS", LhaID{5}) : sm_id("MASS", LhaID{quark_2}),
            sm_id("VCKM", LhaID{ckm_row, ckm_column})};
}

// The identifiers of every meson with the three charged leptons, built
// once: a decay makes its calculators again at every load. Null for another
// lepton code.
const InputIds* known_input_ids(int meson_pdg, int lepton_pdg) {
    static const std::map<std::pair<int, int>, InputIds> built = [] {
        std::map<std::pair<int, int>, InputIds> made;
        for (const auto& [meson, row] : PlnuCalculator::meson_map()) {
            for (int lepton : {11, 13, 15}) {
                made.emplace(std::pair{meson, lepton}, make_input_ids(meson, lepton, row));
            }
        }
        return made;
    }();
    const auto found = built.find({meson_pdg, lepton_pdg});
    // The pointer aims into the static map, which nothing changes once it is built, so it stays
    // valid.
    return found == built.end() ? nullptr : &found->second;
}

}  // namespace plnu_calculator

PlnuCalculator::PlnuCalculator(int meson_pdg, int lepton_pdg, std::complex<double> C_A, std::complex<double> C_P,
                               std::shared_ptr<ObsParameterPort> params)
    : params(std::move(params)), C_A(C_A), C_P(C_P) {
    using namespace decay_inputs;
    // Checked before row->second is used below; known_input_ids alone could not tell an unknown
    // meson from an unlisted lepton.
    const auto row = meson_map().find(meson_pdg);
    if (row == meson_map().end()) {
        TOLVARIN_FAIL(std::logic_error, "Logic Error", meson_pdg, "is not a pseudoscalar meson");
    }
    // Owns the identifiers built for an unlisted lepton, so that the reference `ids` stays valid
    // until the constructor ends.
    std::optional<plnu_calculator::InputIds> other_lepton;
    const plnu_calculator::InputIds* known = plnu_calculator::known_input_ids(meson_pdg, lepton_pdg);
    const plnu_calculator::InputIds& ids =
        known ? *known : other_lepton.emplace(plnu_calculator::make_input_ids(meson_pdg, lepton_pdg, row->second));
    // The parameter `params` has been moved from and hides the member, hence this->.
    ObsParameterPort& port = *this->params;
    m_P = real_value(port, ids.m_P);
    tau_P = lifetime_per_GeV(port, ids.tau_P);
    f_P = real_value(port, ids.f_P);
    m_l = real_value(port, ids.m_l);
    m_q1 = real_value(port, ids.m_q1);
    m_q2 = real_value(port, ids.m_q2);
    ckm2 = std::norm(complex_value(port, ids.ckm));
}

double PlnuCalculator::branching_ratio_sm(double tau, double G_F, double f_P, double m_l, double m_P, double ckm2) {
    // Helicity suppression vanishes with the phase space at m_l = m_P; above
    // it the channel is closed, whatever the square of (1 - x^2) would say.
    if (m_l >= m_P) {
        return 0.0;
    }
    const double x = m_l / m_P;
    // Gathers the factors that enter squared; ckm2 is squared already and stays outside. At x =
    // 0.5 the bracket is 0.75 and contributes 0.5625.
    const double a = (1.0 - x * x) * G_F * f_P * m_l;
    return tau * a * a * ckm2 * m_P / plnu_calculator::eight_pi;
}

double PlnuCalculator::new_physics_factor(std::complex<double> C_A, std::complex<double> C_P, double m_P,
                                          double m_q1, double m_q2, double m_l) {
    // Needs a nonzero lepton mass and quark mass sum. With m_P = 5, quark masses summing to 5 and
    // m_l = 0.5, r is 10, so C_A = -1 and C_P = 0.01 give |-1.1|^2 = 1.21.
    const double r = m_P * m_P / ((m_q1 + m_q2) * m_l);
    return std::norm(C_A - r * C_P);
}

PlnuCalculator::Coefficients PlnuCalculator::read_coefficients(IObsWilsonProxy& wilson, WGroup group, WCoef C_V1,
                                                               WCoef C_V2, WCoef C_S1, WCoef C_S2) {
    const auto read = [&](WCoef coefficient) {
        return wilson.getFR(group, coefficient, QCDOrder::LO, ContributionType::TOTAL);
    };
    // Separate statements fix the order of the reads; within one subtraction it would be
    // unspecified.
    const std::complex<double> V1 = read(C_V1);
    const std::complex<double> V2 = read(C_V2);
    const std::complex<double> S1 = read(C_S1);
    const std::complex<double> S2 = read(C_S2);
    return {V2 - V1, S1 - S2};
}

PlnuCalculator::Coefficients PlnuCalculator::for_other_lepton(IObsWilsonProxy& wilson, WGroup group, WCoef C_S1,
                                                               WCoef C_S2, const Coefficients& matched,
                                                               double lepton_ratio) {
    const auto read_sm = [&](WCoef coefficient) {
        return wilson.getFR(group, coefficient, QCDOrder::LO, ContributionType::SM);
    };
    const std::complex<double> S1 = read_sm(C_S1);
    const std::complex<double> S2 = read_sm(C_S2);
    const std::complex<double> C_P_sm = S1 - S2;
    // With a matched C_P of 0.3, a Standard-Model part of 0.1 and a ratio of 0.5 this gives 0.1 +
    // 0.5 * 0.2 = 0.2.
    return {matched.C_A, C_P_sm + lepton_ratio * (matched.C_P - C_P_sm)};
}

double PlnuCalculator::BR_0_SM() {
    static const ParamId fermi_constant = decay_inputs::sm_id("SMINPUTS", LhaID{2});
    const double G_F = decay_inputs::real_value(*params, fermi_constant);
    return branching_ratio_sm(tau_P, G_F, f_P, m_l, m_P, ckm2);
}

double PlnuCalculator::R_SM_BSM() const { return new_physics_factor(C_A, C_P, m_P, m_q1, m_q2, m_l); }
