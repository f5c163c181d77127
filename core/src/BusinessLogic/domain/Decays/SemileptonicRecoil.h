#pragma once

#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "Common/Mapper/MassType.h"

#include <complex>
#include <functional>

// What B -> D l nu and B -> D* l nu share: the recoil w = (m_B^2 + m_D^2 -
// q^2) / (2 m_B m_D), kinematics in units of m_B (r = m_D / m_B, m a lepton
// mass over m_B), the CLN conformal variable, the inputs that depend on the
// charge of the B meson, and the quadrature over the recoil.
namespace semileptonic_recoil {

// q^2 / m_B^2 = 1 + r^2 - 2 r w.
inline double t(double r, double w) { return (r - 2.0 * w) * r + 1.0; }
// Kallen function lambda(m_B^2, m_D^2, q^2) / m_B^4.
inline double lambda_D(double r, double w) { return 4.0 * r * r * (w * w - 1.0); }
// m_l^2 / q^2.
inline double x_l(double r, double m, double w) { return m * m / t(r, w); }
// The recoil at q^2 = m_l^2.
inline double w_max(double r, double m) { return (r * r + 1.0 - m * m) / (2.0 * r); }
// z(w) = (sqrt(w + 1) - sqrt 2) / (sqrt(w + 1) + sqrt 2), sqrt 2 as written
// in the parametrisation.
double z(double w);

// False for a coefficient combination within ten subnormal units of zero:
// the integrals it multiplies are then not computed.
bool is_nonzero(std::complex<double> c);

// The integral of f over the recoil from 1 to w_up, relative precision 1e-3.
double integrate_recoil(const std::function<double(double)>& f, double w_up);

// The integral of an integrand over the recoil when `needed`, else 0 without
// quadrature.
template <class Integrand>
double integrate_if(bool needed, const Integrand& integrand, double w_up) {
    return needed ? integrate_recoil(integrand, w_up) : 0.0;
}

// The tau rates of lepton helicity +1/2 and -1/2, computed at first use and
// kept until cleared; 0.0 marks a rate not yet computed.
struct TauRates {
    double plus = 0.0;
    double minus = 0.0;

    template <class Plus, class Minus>
    void fill(const Plus& rate_plus, const Minus& rate_minus) {
        if (plus == 0.0) {
            plus = rate_plus();
            minus = rate_minus();
        }
    }
    void clear() { plus = minus = 0.0; }
    double total() const { return plus + minus; }
    // Longitudinal polarisation of the tau.
    double polarisation() const { return (plus - minus) / (plus + minus); }
};

// The inputs that follow the charge of the B meson, with the values derived
// from them. Read as a whole, so a failed read leaves the previous set.
struct ChargeInputs {
    double m_B = 0.0;
    double m_D = 0.0;
    double tau_B = 0.0;  // s
    double V_cb2 = 0.0;
    double r = 0.0;
    double mu_e = 0.0;
    double mu_tau = 0.0;
    double delta_plus = 0.0;   // (m_b + m_c) / m_B at the scale m_B
    double delta_minus = 0.0;  // (m_b - m_c) / m_B
    double w_e = 0.0;
    double w_tau = 0.0;
    double N = 0.0;  // normalisation of the branching ratio
};

// Reads m_B (FMASS b_pdg), m_D (FMASS d_pdg), tau_B (FLIFE b_pdg) and |V_cb|^2
// in `vcb_first` order, the running m_b and m_c at m_B (top-mass scheme as
// given, pole b), and derives the rest with the normalisation
// N = (G_F m_B^2 A)^2 m_D tau_B |V_cb|^2 / (96 pi^3 hbar).
ChargeInputs read_charge_inputs(ObsParameterPort& port, IObsQCDProxy& qcd, int b_pdg, int d_pdg, MassType m_t_type,
                                bool vcb_first, double G_F, double A, double m_e, double m_tau);

}  // namespace semileptonic_recoil
