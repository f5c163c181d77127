#pragma once

#include <array>
#include <complex>

// Kernels of the QCD-factorisation corrections of B -> V l l and B -> V gamma.
// Pure functions: no state, no checks, no logs, no allocation. Quark masses sit
// slightly below the real axis (m^2 -> m^2 - i 1e-10, z -> z - i 1e-5), which
// fixes the side of every threshold cut.
namespace BV {

// Loop function B_0(s, m) = -2 w atan(1/w), w = sqrt(4 m^2/s - 1) with the
// 1e-10 prescription; s a squared mass, m a mass in the same units. At m = 0
// the value is set by the prescription; differences at equal m are not.
std::complex<double> B_0(double s, double m);

// L_1(x) = ln((x - 1)/x) ln(1 - x) - pi^2/6 + Li2(x/(x - 1)). On the real axis
// above 1 the sign of the zero imaginary part of x picks the side of ln(1 - x).
std::complex<double> L_1(std::complex<double> x);

// L_1(x_plus) and L_1(x_minus), each the value L_1 gives, to the bit. I_1
// takes L_1 at x± = 1/2 ± X, mostly with x_minus = 1 - x_plus exactly: then
// each ln((x - 1)/x) is taken at the point whose dilogarithm the other
// computes, and the angle that dilogarithm took is read back.
std::array<std::complex<double>, 2> L_1_pair(std::complex<double> x_plus, std::complex<double> x_minus);

// Hard-spectator loop function I_1(u, s = q^2/m_B^2, m = m_q/m_B); exactly 1
// for a massless quark. Divides by zero at s = 1 and at u = 1.
std::complex<double> I_1(double u, double s, double m);

// The part of I_1 that does not depend on u: L_1(y+) and L_1(y-), y± = 1/2 ±
// sqrt(1/4 - m²/s) with the 1e-10 prescription. Integrals over u at one q²
// compute it once.
struct I1Threshold {
    std::complex<double> L_plus, L_minus;
};
I1Threshold I_1_threshold(double s, double m);
// I_1 with that part given, computed at the same s and m (unread for m = 0 or
// s = 0): the same value as I_1(u, s, m), bit for bit.
std::complex<double> I_1(double u, double s, double m, const I1Threshold& y);

// Spectator-scattering integrand G(s, z), z = m_c^2/m_b^2; the s -> 0 form
// below s = 1e-5.
std::complex<double> G(double s, double z);

// Spectator-scattering integrand of the hard kernel at momentum fraction u.
std::complex<double> hard_kernel(double u, double z);

// Kernels of the isospin asymmetry of B -> K* gamma: G2(s = m_c^2/m_b^2, L)
// and G8(L), L = ln(mu/m_b).
std::complex<double> G2(double s, double L);
std::complex<double> G8(double L);

}  // namespace BV
