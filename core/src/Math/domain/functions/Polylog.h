#pragma once

#include "Math/domain/linalg/scalar.h"

// Polylogarithms, Nielsen's generalised polylogarithms and Clausen functions.
// Pure functions: no state, no exceptions, no log lines; safe from any thread.

// S_{n,p}(x) = (-1)^(n+p-1) / ((n-1)! p!) int_0^1 ln^(n-1)(t) ln^p(1 - x t) dt/t for
// real x and the ten pairs 1 <= n, p, n + p <= 5; 0 + 0i for any other pair.
// For x > 1 the value below the cut, S_{n,p}(x - i0). Accuracy about 1e-13.
scalar_t polylog(unsigned long n, unsigned long p, double x);

// Real dilogarithm; the real part for x > 1.
double Li2(double x);

// Real trilogarithm; the real part for x > 1.
double Li3(double x);

// Li4(x) = S_{3,1}(x).
scalar_t Li4(double x);

// Complex dilogarithm, principal branch, to a few units in the last place of
// |Li2(z)| everywhere, the unit circle and huge or tiny |z| included. A
// nonzero imaginary part, however small, selects its side of the cut z > 1;
// on the real axis itself (imaginary part +0 or -0) the value is the one
// below the cut, -pi ln x as imaginary part, and +0 below 1. NaN in either
// part gives NaN in both; an infinite argument gives -inf as real part.
scalar_t CLi2(scalar_t z);

// An angle atan2(y, x) computed on the way, with its two arguments: a caller
// that needs the angle of the same (bit for bit) point reads it back.
struct ComputedAngle {
    double y = 0.0;
    double x = 0.0;
    double angle = 0.0;
    bool known = false;
};
// CLi2(z), the same value to the bit, with `arg_z` holding the angle of z
// itself when the value took it (|z - 1| < 1 and Re z > 1/2), else not known.
scalar_t CLi2(scalar_t z, ComputedAngle& arg_z);

// Complex trilogarithm H(0,0,1; z), with the branch conventions of Hpl.h.
scalar_t CLi3(scalar_t z);

// Complex tetralogarithm H(0,0,0,1; z), with the branch conventions of Hpl.h.
scalar_t CLi4(scalar_t z);

// Clausen function Cl2(x) = -int_0^x ln|2 sin(t/2)| dt.
double Cl2(double x);

// Cl3(x) = sum_k cos(k x) / k^3, the real part of Li3(e^{ix}).
double Cl3(double x);

// Kronecker delta as a real number.
double kron(int i, int j);
