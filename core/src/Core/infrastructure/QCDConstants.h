#pragma once

// The QCD group constants and the coefficients of the coupling's beta function
// and of the quark-mass anomalous dimension, row nf - 1 for nf active
// flavours. The values are kept as tabulated, some cut after four or five
// digits; the running results depend on exactly these numbers.
struct QCDConstants {
    static constexpr int Nc = 3;
    static constexpr double C_F = 1.3333333333333333;
    static constexpr double C_A = 3.0;
    // beta0 = 11 - 2nf/3, beta1 = 51 - 19nf/3, beta2 = 2857 - 5033nf/9 + 325nf^2/27.
    static constexpr double beta[6][3] = {
        {10.333333333333334, 44.666666666666664, 2309.8},
        {9.666666666666666, 38.333333333333336, 1786.7},
        {9.0, 32.0, 1287.6},
        {8.333333333333334, 25.666666666666668, 812.7},
        {7.666666666666667, 19.333333333333332, 361.81},
        {7.0, 13.0, -65.0},
    };
    // gamma0 = 2, gamma1 = 101/12 - 5nf/18,
    // gamma2 = (1249 - (2216/27 + 160 zeta(3)/3) nf - 140 nf^2/81) / 32.
    static constexpr double gamma[6][3] = {
        {2.0, 8.1388, 34.408},
        {2.0, 7.8611, 29.678},
        {2.0, 7.5833, 24.84},
        {2.0, 7.3055, 19.894},
        {2.0, 7.0277, 14.839},
        {2.0, 6.75, 9.6773},
    };
};
