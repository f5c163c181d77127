#pragma once

// The two-loop matrix-element functions of b -> s l l: F17 = F_1^(7),
// F19 = F_1^(9), F27 = F_2^(7), F29 = F_2^(9), their real and imaginary parts,
// and the corrections that carry F19 and F29 from the pole to the 1S mass
// scheme.
//
// Arguments: s = q^2/m_b^2, L = ln(mu/m_b) (used as it is), z = m_c^2/m_b^2,
// depth = number of depth steps of the z expansion summed above s = 0.4 (step 1
// the z^0 terms, step n the z^(n/2) terms; 0 acts as 1, above 20 as 20).
// Three ranges of s, not blended at their bounds: low s < 0.4 (a double series
// in s and z; depth unused), middle 0.4 <= s < 0.900001, high from 0.900001 on.
//
// Pure functions: no state, no allocation, no logging; safe on any number of
// threads. Outside the physical domain (s <= 0 in the low range, z <= 0) NaN
// and infinities come out of the arithmetic, except where the grid below
// serves the value.
//
// Where no coefficient tables exist (the real parts of F17, F27, F29 for
// 0.4 <= s < 0.900001, and F19 from 0.4 on), the value comes from the published
// 6-digit grid of the full functions at mu = m_b (see TwoLoopGrid.h) plus the
// exact L terms: there depth has no effect, and z outside 0.05 ... 0.15 (or a
// NaN z) throws std::domain_error naming z and the range, rather than giving
// a NaN that a caller might carry on with.

double f_17_re(double s, double L, double z, unsigned long depth);
double f_17_im(double s, double z, unsigned long depth);

double f_19_re(double s, double L, double z, unsigned long depth);
double f_19_im(double s, double L, double z, unsigned long depth);
double delta_f_19_re(double s, double L, double z, unsigned long depth);
double delta_f_19_im(double s, double L, double z, unsigned long depth);

double f_27_re(double s, double L, double z, unsigned long depth);
double f_27_im(double s, double z, unsigned long depth);

double f_29_re(double s, double L, double z, unsigned long depth);
double f_29_im(double s, double L, double z, unsigned long depth);
double delta_f_29_re(double s, double L, double z, unsigned long depth);
double delta_f_29_im(double s, double L, double z, unsigned long depth);
