#pragma once

// Constant tables of the NLO running of the Delta F = 2 operators (neutral
// meson mixing) from the matching scale to the hadronic scale, in five and in
// four active flavours. Read-only; defined once for the program.
struct MesonMixingRunningParameters {
    // Exponents of the coupling ratios of the five-flavour step, eta =
    // alpha_s(mu_W) / alpha_s(mu_5), and of the four-flavour step, eta4 =
    // alpha_s(mu_5) / alpha_s(mu_h), where the five-flavour running ends at
    // mu_5 = m_b(m_b) (the b threshold) and the four-flavour one at mu_h.
    static const double ai[5];
    static const double bi[5];

    // Four-flavour sectors, [row][column][t], t = 2p + q for the product of
    // the p-th eta4 power and the q-th eta power of the sector.
    static const double a0_LR_4[2][2][4];
    static const double a1_LR_4[2][2][4];
    static const double b_LR_4[2][2][4];
    static const double c_LR_4[2][2][4];
    static const double a0_S_4[2][2][4];
    static const double a1_S_4[2][2][4];
    static const double b_S_4[2][2][4];
    static const double c_S_4[2][2][4];

    // Five-flavour sectors, [row][column][t], t the eta power of the sector.
    static const double a0_LR_5[2][2][2];
    static const double a1_LR_5[2][2][2];
    static const double b_LR_5[2][2][2];
    static const double a0_S_5[2][2][2];
    static const double a1_S_5[2][2][2];
    static const double b_S_5[2][2][2];

    // Row-major 8 x 8 changes of basis of one flavour pair: from the group's
    // members (operators 1 ... 5, then the parity partners of 1 ... 3) to the
    // basis in which the running is block-diagonal, and back. Each is the
    // inverse of the other.
    static const double SUSY_to_BMU[64];
    static const double BMU_to_SUSY[64];
};
