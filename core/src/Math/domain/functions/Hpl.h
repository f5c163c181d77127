#pragma once

#include "Math/domain/linalg/scalar.h"

// Harmonic polylogarithms of weight 2, 3 and 4 for any complex argument and any
// index vector over {0, 1}, in the notation of HplBase.h. Arguments with |z| > 1
// go through z -> 1/z, those with Re z > 1/2 through z -> 1 - z, the rest use
// the base series directly.
//
// Branches: inside the unit disc the principal value. For |z| > 1 the value is
// the one that is principal in the upper half plane, continued across the real
// axis beyond 1 into the lower half plane; on the real axis beyond 1 (either
// sign of zero) it is the limit from above, so Im H(0,1; x) = +pi ln x there.
// Note that hpl1(1, x) itself, an ordinary logarithm, gives the value below.
//
// At z = 0 and z = 1 the value is the limit of the function: the multiple zeta
// values such as H(0,0,1; 1) = zeta3, zero at z = 0, and a signed infinity
// where the function diverges (H(1,1; 1), H(0,0; 0)).
//
// An index other than 0 or 1 anywhere in the vector gives 0 + 0i.

scalar_t hpl2(int a, int b, scalar_t z);
scalar_t hpl3(int a, int b, int c, scalar_t z);
scalar_t hpl4(int a, int b, int c, int d, scalar_t z);
