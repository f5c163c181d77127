#pragma once

#include "Math/domain/linalg/scalar.h"

// Loop functions of the Standard-Model matching at the electroweak scale.
// x is the squared ratio m_t(mu_W)^2 / M_W^2 unless a comment says otherwise;
// L, the second argument of the two-loop functions, is ln(mu_W^2 / m_t(mu_W)^2).
// Pure functions: no state, no errors, no log lines. Outside the domain of a
// formula (x <= 0, a zero denominator) they return the non-finite values of
// IEEE arithmetic. Functions marked "guarded" evaluate at x = 0.9999 when
// |1 - x| < 1e-5; the others are not finite at x = 1 although their limit is.

// One-loop functions of the b -> s coefficients.
double A0t(double x);  // photon penguin (C7)
double B0t(double x);  // box (C9, C10)
double C0t(double x);  // Z penguin (C9, C10)
double D0t(double x);  // photon penguin (C9)
double E0t(double x);  // gluon penguin (four-quark coefficients)
double F0t(double x);  // chromomagnetic penguin (C8); guarded

// Two-loop functions: a part free of L plus L times a second part.
double A1t(double x, double L);
double B1t(double x, double L);  // guarded
double C1t(double x, double L);
double D1t(double x, double L);
double E1t(double x, double L);
double F1t(double x, double L);
double G1t(double x, double L);

// The function of the charm loop in the NNLO C1; defined for x >= 1/4.
double T(double x);

// Three-loop fits, piecewise in z = 1/x: an expansion in small z when
// sqrt(z) is below the fit's threshold, a polynomial in 1 - z otherwise.
// The two pieces do not join continuously. The ...t2mt fits and C10Z2tri
// take x = (m_t(m_t)/M_W)^2, the ...c2MW fits x = (m_t(M_W)/M_W)^2.
double C7t2mt(double x);
double C7c2MW(double x);
double C8t2mt(double x);
double C8c2MW(double x);
double C10Wt2mt(double x);
double C10Wc2MW(double x);
double C10Zt2mt(double x);
double C10Z2tri(double x);

// Inami-Lim box function of meson mixing; guarded (S0(1) is close to 3/4).
double S0(double x);
// Rare kaon and B decays: X0 = C0t - 4 B0t + 1, Y0 = C0t - B0t + 1/4.
double X0(double x);
double Y0(double x);
// Their QCD corrections; the term in ln(mu^2/M^2) is 8x dX0/dx (8x dY0/dx),
// so mu must be the scale at which x is taken.
double X1(double x, double mu, double M);
double Y1(double x, double mu, double M);

// Four-point functions of four squared mass ratios, with their own rule for
// arguments at 1 or equal to each other.
double D0(double x1, double x2, double x3, double x4);   // sum_i x_i ln x_i / prod_{j!=i}(x_j - x_i)
double D2p(double x1, double x2, double x3, double x4);  // (1/4) sum_i x_i^2 ln x_i / prod_{j!=i}(x_j - x_i)

// Mass insertions of a 6x6 squark mass matrix: Delta = (R diag(m^2) R^+ - M^2)/M^2,
// and its four 3x3 blocks LL, LR, RL, RR. R and m are only read.
void getDelta(scalar_t (*Delta)[6], scalar_t (*R)[6], double* m, double M, scalar_t (*LL)[3],
              scalar_t (*LR)[3], scalar_t (*RL)[3], scalar_t (*RR)[3]);

// Auxiliary functions, returning their exact limit within 1e-5 of x = 1.
double h1(double x);  // limit 4/9
double h3(double x);  // limit -1/4
double f(double x);   // limit 1/2
// Returns 1/6 when both arguments are at 1; otherwise moves an argument at 1
// to 0.9999 and x close to y to 0.9998 y.
double h4(double x, double y);

// Digamma function at a positive integer, -gamma + sum_{k<n} 1/k; -gamma for
// n <= 1. gamma is the stored 0.5772156649015328 (the module constant GAMMA),
// one unit in the last place below the correctly rounded value.
double psi(int n);

// Two-point function of the SUSY threshold corrections, x = (m2/m1)^2,
// r = m2^2/Q^2: (1/(1 - x) + 1/2 + ln x/(1 - x)^2 - ln r)/2, and -ln(r)/2
// within 1e-5 of x = 1.
double B(double m1, double m2, double Q);
// The divided difference D2(x, y) of x ln x/(1 - x), with its limits.
double H2(double x, double y);
