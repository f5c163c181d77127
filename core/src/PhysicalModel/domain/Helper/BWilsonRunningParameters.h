#pragma once

#include <array>

// Constant tables of the closed-form running of the B, BPrime and BScalar
// groups from the matching scale to the hadronic scale. U_MATRIX (standard
// basis, up to NNLO) and V_MATRIX (traditional basis, up to NLO) are sums over
// k of these tables times eta^ai[k], eta = alpha_s(mu_W) / alpha_s(mu_b).
// Read-only; defined once for the program.
struct BWilsonRunningParameters {
    // [i][j][k]: matrix row i, column j, power ai[k].
    using Table = std::array<std::array<std::array<double, 10>, 10>, 10>;

    // The exponents of eta: the eigenvalues of gamma^(0)T / 2 beta0 for five
    // flavours (k = 8 and 9: C9 and C10).
    static const double ai[10];
    // The exponents of the second list of powers of eta (ETA_POWS {2, k}).
    static const double ai2[10];

    // U_MATRIX: LO (m00), NLO (m10, m11 / eta), NNLO (m20, m21 / eta,
    // m22 / eta^2).
    static const Table m00;
    static const Table m10;
    static const Table m11;
    static const Table m20;
    static const Table m21;
    static const Table m22;
    // V_MATRIX: LO (l00), NLO (l10, l11 / eta).
    static const Table l00;
    static const Table l10;
    static const Table l11;

    // Standard basis to traditional basis of the four-quark and dipole
    // coefficients (positions 0 ... 7), [row][column]: the traditional value
    // of row r is the sum over c of the standard value c times [r][c]; at NLO
    // the NLO table acts on the LO values.
    static const double std_to_trad_LO[8][8];
    static const double std_to_trad_NLO[8][8];

    // The LO running of the BPrime members, in the order of the group: each
    // runs alone as eta^exponent.
    static const double exp_prime_running[16];
};
