#pragma once

#include <complex>

// One-loop function and the functions A, B, C of the two-loop matrix elements
// of the current-current operators that enter the effective coefficients C7eff
// and C9eff of b -> s l l. Pure functions: no state, no checks, no logs; inputs
// outside the physical range give NaN or infinite parts through the arithmetic.
namespace BV {

// h(q^2, m) of a quark loop of mass m (GeV) at the scale mu (GeV), q^2 in GeV^2.
// A mass within ten subnormal units of zero takes the massless form.
std::complex<double> h(double q2, double m, double mu);
// The logarithm h(q2, m, mu) reads for m and mu, and h with it given: the
// same value, bit for bit, for callers reading h at many q^2 with one mass.
double h_mass_log(double m, double mu);
std::complex<double> h(double q2, double m, double mu, double mass_log);

// A(s, L) with s = q^2/m_b^2 and L = ln(mu/m_b); the C7eff term. Series about
// s = 0 for |s| <= 1e-7 and about s = 1 for |s - 1| < 0.01, closed form elsewhere.
std::complex<double> A_Seidel(double s, double L);

// B(s, L); the C9eff term. The part without L is a series about s = 1 for
// |s - 1| < 0.01; closed form elsewhere.
std::complex<double> B_Seidel(double s, double L);

// C(q^2, mu); the constant-and-logarithm C9eff term.
std::complex<double> C_Seidel(double q2, double mu);

}  // namespace BV
