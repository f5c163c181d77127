#pragma once

#include "Math/domain/linalg/scalar.h"

// Harmonic polylogarithms H(a1, ..., an; z) with indices in {0, 1}:
// H(0; z) = ln z, H(1; z) = -ln(1 - z), H(a, w; z) = int_0^z f_a(t) H(w; t) dt
// with f_0 = 1/t and f_1 = 1/(1 - t). The functions here are the weight-1
// function, valid everywhere, and the truncated series in u = -ln(1 - z) of the
// six vectors from which hpl2/hpl3/hpl4 build every other one. The series are
// accurate only where |u| is well below 1; hpl2/hpl3/hpl4 move the argument there.
// Unlisted index vectors give 0 + 0i. Logarithms are principal; 1 - z is the
// complex difference (1 + 0i) - z, so real z > 1 lands below the cut.

// re + i im.
scalar_t cd(double re, double im);

// a = 0: ln z; a = 1: -ln(1 - z); any other a: 0.
scalar_t hpl1(int a, scalar_t z);

// Same as hpl1.
scalar_t hpl_base1(int a, scalar_t z);

// Series of H(0,1; z) = Li2(z).
scalar_t hpl_base2(int a1, int a2, scalar_t z);

// Series of H(0,0,1; z) = Li3(z) and H(0,1,1; z) = S_{1,2}(z).
scalar_t hpl_base3(int a1, int a2, int a3, scalar_t z);

// Series of H(0,0,0,1; z) = Li4(z), H(0,1,0,1; z) and H(0,1,1,1; z).
scalar_t hpl_base4(int a1, int a2, int a3, int a4, scalar_t z);

namespace hpl_detail {

// H(1; z) = u and the six base series at one point, sharing one logarithm
// and one set of powers of u; weight 2 fills H01 only, weight 3 adds H001 and
// H011.
struct BaseSeries {
    scalar_t H1, H01, H001, H011, H0001, H0101, H0111;
};

BaseSeries baseSeries(const scalar_t& z, int weight);

}  // namespace hpl_detail
