#pragma once

// Constants of the two-loop functions that follow a closed rule, stored as
// published (the tests check each table against its rule). Index = order.
namespace twoloop {

// F27: weight A_k = 32 C(2k - 2, k - 1)/(9k(k - 1)) of the bracket of the even
// steps 2k, k = 4 ... 10 (the same in the real and the imaginary part).
inline constexpr double kF27BracketWeight[11] = {
    0, 0, 0, 0, 160.0 / 27.0, 112.0 / 9.0, 448.0 / 15.0, 704.0 / 9.0, 4576.0 / 21.0, 5720.0 / 9.0, 155584.0 / 81.0};

// Im F29: weight c_k = 64 C(2k - 2, k - 1)/(9k(k - 1)) of its bracket, k = 4 ... 10.
inline constexpr double kF29BracketWeight[11] = {
    0, 0, 0, 0, 320.0 / 27.0, 224.0 / 9.0, 896.0 / 15.0, 1408.0 / 9.0, 9152.0 / 21.0, 11440.0 / 9.0, 311168.0 / 81.0};

// Im F29: coefficient l_k / pi of L/s^k in the z^k term, -(256/(3k)) C(2k - 4, k - 2), k = 2 ... 10.
inline constexpr double kF29ImScaleOverPi[11] = {
    0, 0, -128.0 / 3.0, -512.0 / 9.0, -128.0, -1024.0 / 3.0, -8960.0 / 9.0, -3072.0, -9856.0, -292864.0 / 9.0, -109824.0};

// Re F29: the z^n order carries L (z/s)^n (p_n (ln s - ln z) + q_n), n = 1 ... 10;
// p_n = 256/(3n) C(2n - 4, n - 2) (p_1 = 0).
inline constexpr double kF29ReScaleP[11] = {
    0, 0, 128.0 / 3.0, 512.0 / 9.0, 128.0, 1024.0 / 3.0, 8960.0 / 9.0, 3072.0, 9856.0, 292864.0 / 9.0, 109824.0};
inline constexpr double kF29ReScaleQ[11] = {0,
                                            128.0 / 3.0,
                                            64.0 / 3.0,
                                            -1024.0 / 27.0,
                                            -352.0 / 3.0,
                                            -15872.0 / 45.0,
                                            -29632.0 / 27.0,
                                            -370432.0 / 105.0,
                                            -523984.0 / 45.0,
                                            -111283712.0 / 2835.0,
                                            -14134688.0 / 105.0};
// Re F29 high range: the degree-4 Taylor polynomial in u = 1 - s of the L term
// of the z^0 order.
inline constexpr double kF29ReScaleHigh0[5] = {12.81635480205537, 6.816868131135554, 3.34395932171576,
                                               2.241420882666335, 1.6783963168171898};

// Re F19: the z^m order (m >= 2) carries L (z/s)^m (a_m + b_m (ln z - ln s)),
// a_m and b_m the coefficients of x^m in (32/27)(2 + 4x) sqrt(1 - 4x)
// ln((1 + sqrt(1 - 4x))/2) and -(16/27)(2 + 4x) sqrt(1 - 4x); the z^1 order
// carries -(64/9) L z/s (a_1 = -64/9, b_1 = 0).
inline constexpr double kF19ReScaleA[11] = {0,
                                            -64.0 / 9.0,
                                            -32.0 / 9.0,
                                            512.0 / 81.0,
                                            176.0 / 9.0,
                                            7936.0 / 135.0,
                                            14816.0 / 81.0,
                                            185216.0 / 315.0,
                                            261992.0 / 135.0,
                                            55641856.0 / 8505.0,
                                            7067344.0 / 315.0};
inline constexpr double kF19ReScaleB[11] = {
    0, 0, 64.0 / 9.0, 256.0 / 27.0, 64.0 / 3.0, 512.0 / 9.0, 4480.0 / 27.0, 512.0, 4928.0 / 3.0, 146432.0 / 27.0, 18304.0};
// Re F19 high range: the degree-4 Taylor polynomial in u = 1 - s of the L term
// of the z^0 order.
inline constexpr double kF19ReScaleHigh0[5] = {-3.9138369114536733, -1.136144688522592, -0.5573265536192934,
                                               -0.37357014711105585, -0.27973271946953165};

// Im F19: the z^j order carries c_j L/s^j, c_j the coefficient of x^j in
// 16 pi/243 - (16 pi/27)(2 + 4x) sqrt(1 - 4x) (c_1 = 0); c_0 belongs to z^0.
inline constexpr double kF19ImScale[11] = {-3.5165152336478345, 0.0,
                                           22.340214425527417,  29.786952567369887,
                                           67.02064327658225,   178.72171540421934,
                                           521.2716699289731,   1608.495438637974,
                                           5160.589532296834,   17038.136868535577,
                                           57503.711931307575};

// 1S-scheme correction of F19: x^k (alpha_k + beta_k ln x) and gamma_k x^k,
// beta_k = (1024/9) C(2k - 4, k - 2), gamma_k = pi beta_k; k = 1 ... 10.
inline constexpr double kDeltaF19Alpha[11] = {0,
                                              -56.888888888888886,
                                              0,
                                              227.55555555555554,
                                              796.4444444444445,
                                              2806.5185185185187,
                                              10107.25925925926,
                                              37023.28888888889,
                                              137344.94814814813,
                                              514429.42645502643,
                                              1941313.0158730159};
inline constexpr double kDeltaF19Beta[11] = {0,
                                             0,
                                             113.77777777777777,
                                             227.55555555555554,
                                             682.6666666666666,
                                             2275.5555555555557,
                                             7964.444444444444,
                                             28672,
                                             105130.66666666667,
                                             390485.3333333333,
                                             1464320};
inline constexpr double kDeltaF19Gamma[11] = {0,
                                              0,
                                              357.4434308084387,
                                              714.8868616168774,
                                              2144.660584850632,
                                              7148.868616168774,
                                              25021.04015659071,
                                              90075.74456372655,
                                              330277.73006699735,
                                              1226745.8545345615,
                                              4600296.954504606};

// 1S-scheme correction of F29: (z/s)^k (A_k + M_k (ln z - ln s)) and pi M_k (z/s)^k,
// M_k = (256/3) C(2k - 4, k - 2); k = 1 ... 10.
inline constexpr double kDeltaF29A[11] = {0,
                                          -128.0 / 3.0,
                                          0,
                                          512.0 / 3.0,
                                          1792.0 / 3.0,
                                          18944.0 / 9.0,
                                          68224.0 / 9.0,
                                          416512.0 / 15.0,
                                          4635392.0 / 45.0,
                                          121533952.0 / 315.0,
                                          30575680.0 / 21.0};
inline constexpr double kDeltaF29M[11] = {
    0, 0, 256.0 / 3.0, 512.0 / 3.0, 512.0, 5120.0 / 3.0, 17920.0 / 3.0, 21504.0, 78848.0, 292864.0, 1098240.0};

}  // namespace twoloop
