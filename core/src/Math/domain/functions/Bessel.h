#pragma once

// Modified Bessel functions by the polynomial approximations 9.8.1-9.8.8 of
// Abramowitz and Stegun (1964), relative accuracy about 1e-7; the splits are at
// 3.75 (first kind) and 2 (second kind). No domain checks: K of x <= 0 gives
// what the logarithm gives (NaN or infinity).

double I0(double x);
double I1(double x);
double K0(double x);
double K1(double x);

// Upward recurrence K_{n+1} = K_{n-1} + (2n/x) K_n.
double K2(double x);
double K3(double x);
double K4(double x);

// K2(x)/x.
double Lbessel(double x);
// (3/4 K3(x) + 1/4 K1(x))/x.
double Mbessel(double x);
// (1/2 K4(x) + 1/2 K2(x))/x.
double Nbessel(double x);

// K0(x) sqrt(t) e^t and K1(x) sqrt(t) e^t without forming e^{-x} on its own, so
// they stay finite when x and t are both large and close.
double K0exp(double x, double t);
double K1exp(double x, double t);
// K2(x) sqrt(t) e^t by the recurrence on the two scaled values.
double K2exp(double x, double t);
