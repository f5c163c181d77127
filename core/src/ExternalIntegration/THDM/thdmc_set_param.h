#pragma once

// C entry point of the two-Higgs-doublet calculator over plain arrays.
//   basis       1 generic (lambda_1..7, m12^2, tan beta), 2 physical (m_h,
//               m_H, m_A, m_H+, sin(beta-alpha), lambda_6, lambda_7, m12^2,
//               tan beta), 3 hybrid with sin(beta-alpha) and 4 hybrid with
//               cos(beta-alpha) (m_h, m_H, s/c, Z4, Z5, Z7 in [0], [1], [2],
//               [4], [5], [6], tan beta in [3]);
//   sm_inputs   6 values in SMINPUTS order: 1/alpha_em, G_F, alpha_s(MZ),
//               MZ, mb(mb), mt (pole);
//   params      10 values, the basis's nine and the Yukawa type in [9];
//   results     15 values: m_h, m_H, m_A, alpha, tan beta, Yukawa type,
//               stability, perturbativity, unitarity, 0, the total widths of
//               h, H and A, 0, 0;
//   write_file  not 0: also writes the spectrum to "2HDMC.out".
// Returns 0, or -1 for a basis other than 1..4, refused parameters, a
// negative Higgs mass or a null array.
extern "C" int thdmc_set_param(int basis, double* sm_inputs, double* params, double* results, int write_file);
