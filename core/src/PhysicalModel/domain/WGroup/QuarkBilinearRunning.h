#pragma once

#include <cmath>

// The leading-order QCD running of the coefficient of a quark bilinear over
// a stretch of scales with one number of active flavours, from the higher
// scale, where the strong coupling is alpha_high, down to the lower one,
// eta = alpha_high/alpha_low. With gamma^(0) the one-loop anomalous
// dimension of the operator's quark current and beta0 = 11 - 2 n_f/3,
// C(low) = eta^(gamma^(0)/(2 beta0)) C(high):
// - the scalar and pseudoscalar density runs as the inverse of a quark mass
//   (m q-bar q does not run), gamma^(0) = -6 C_F = -8, so its coefficient
//   runs as the mass and grows toward low scales, eta^(-4/beta0);
// - the tensor current has gamma^(0) = 2 C_F = 8/3, its coefficient
//   eta^(4/(3 beta0)) falls toward low scales;
// - a conserved vector or axial current does not run.
// Gonzalez-Alonso, Martin Camalich, Mimouni 2017 (arXiv:1706.00410), the
// anomalous dimensions of the charged-current operators.
namespace quark_bilinear_running {

inline double beta0(int active_flavours) { return 11.0 - 2.0 * active_flavours / 3.0; }

inline double scalar_factor(double eta, double beta0) { return std::pow(eta, -4.0 / beta0); }

inline double tensor_factor(double eta, double beta0) { return std::pow(eta, 4.0 / (3.0 * beta0)); }

}  // namespace quark_bilinear_running
