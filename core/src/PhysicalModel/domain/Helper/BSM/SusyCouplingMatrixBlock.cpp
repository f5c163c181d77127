/*
 * Computes the squark mixing, chargino couplings and loop sums of the SUSY matching and writes
 * them as one block. Control runs in three stages: read_inputs copies the sources into a plain
 * struct, compute_couplings derives the results from it, and compute stores them with a zero
 * border around the filled ranges. Inside the structs indices are zero-based except for the
 * columns of the chargino mixing matrices, while the source blocks mix both conventions. The
 * couplings must be complete before the loop sums, which multiply them together.
 */
#include "PhysicalModel/domain/Helper/BSM/SusyCouplingMatrixBlock.h"

#include "Core/domain/BlockSrc.h"
#include "Core/domain/DependentBlock.h"
#include "PhysicalModel/domain/Helper/WilsonBlockEntry.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"

#include <cmath>
#include <iostream>
#include <numbers>

namespace susy_coupling_matrix_block {

// Stored index ranges are one wider than the filled ones.
constexpr int kSquarks = 6;
constexpr int kCharginos = 2;
constexpr int kGenerations = 3;

// Everything the formula reads, read before anything is written.
struct Inputs {
    double K[3][3];         // real part of VCKM, zero-based
    scalar_t m_w;           // MASS 24
    scalar_t g2;            // GAUGE 2
    scalar_t cos_beta;      // WPARAM_SI_BSM 2
    scalar_t sin_beta;      // WPARAM_SI_BSM 3
    scalar_t eta1;          // WPARAM_SI_BSM 10
    scalar_t eta2;          // WPARAM_SI_BSM 11
    double m_lepton[3];     // WPARAM_SI_BSM {12, j}
    double m_chargino[2];   // WPARAM_SI_BSM {13, k}
    double m_squark[6];     // WPARAM_SI_BSM {14, a}
    double m_sneutrino[3];  // WPARAM_SI_BSM {16, m}
    double F;               // WPARAM_SI_BSM 17
    scalar_t N;             // WPARAM_SI_BSM 19
    scalar_t m_up[3];       // WPARAM_MATCH_BSM {2, j}
    scalar_t m_down[3];     // WPARAM_MATCH_BSM {3, j}
    // The second index keeps the block's own numbering, 1 or 2. Column 0 is never filled and stays
    // zero from the value-initialisation of Inputs.
    scalar_t U[2][3];       // UMIX (k + 1, n), n = 1, 2
    scalar_t V[2][3];       // VMIX (k + 1, n), n = 1, 2
    // Rows are the six squarks and columns the three generations: gamma_L holds the left-handed
    // half of the mixing, gamma_R the right-handed half.
    double gamma_L[6][3];
    double gamma_R[6][3];
};

double re(const BlockSrc& src, const char* block, const LhaID& id) {
    return static_cast<double>(src.get_val(block, id));
}

Inputs read_inputs(const BlockSrc& src) {
    Inputs in{};
    // VCKM is read with zero-based codes, unlike USQMIX, UMIX and VMIX below, whose codes start at
    // 1.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) in.K[i][j] = src.get_val("VCKM", LhaID{i, j}).real();
    in.m_w = src.get_val("MASS", LhaID{24});
    in.g2 = src.get_val("GAUGE", LhaID{2});
    in.F = re(src, "WPARAM_SI_BSM", LhaID{17});

    // Only the stop pair mixes here, through rows 2 and 5: row 2 is (cos, sin) and row 5 is (-sin,
    // cos) in the left and right third generation, so the two stay orthonormal. Rows 0 and 1 are
    // purely left-handed, rows 3 and 4 purely right-handed. Elements not set here are zero because
    // the struct was value-initialised.
    if (in.F == 0.0) {
        const double c_theta = re(src, "WPARAM_SI_BSM", LhaID{4});
        const double s_theta = re(src, "WPARAM_SI_BSM", LhaID{5});
        in.gamma_L[0][0] = 1.0;
        in.gamma_L[1][1] = 1.0;
        in.gamma_L[2][2] = c_theta;
        in.gamma_L[5][2] = -s_theta;
        in.gamma_R[2][2] = s_theta;
        in.gamma_R[3][0] = 1.0;
        in.gamma_R[4][1] = 1.0;
        in.gamma_R[5][2] = c_theta;
    } else {
        std::cout << "SHOULD NOT BE HERE" << std::endl;
        for (int a = 0; a < kSquarks; ++a) {
            for (int j = 0; j < kGenerations; ++j) {
                // The six columns of USQMIX are split in two: columns 1 to 3 go to gamma_L,
                // columns 4 to 6 to gamma_R. For a = 0 and j = 2 the codes are (1, 3) and (1, 6).
                in.gamma_L[a][j] = re(src, "USQMIX", LhaID{a + 1, j + 1});
                in.gamma_R[a][j] = re(src, "USQMIX", LhaID{a + 1, j + 4});
            }
        }
    }

    in.cos_beta = src.get_val("WPARAM_SI_BSM", LhaID{2});
    in.sin_beta = src.get_val("WPARAM_SI_BSM", LhaID{3});
    in.eta1 = src.get_val("WPARAM_SI_BSM", LhaID{10});
    in.eta2 = src.get_val("WPARAM_SI_BSM", LhaID{11});
    for (int j = 0; j < 3; ++j) in.m_lepton[j] = re(src, "WPARAM_SI_BSM", LhaID{12, j});
    for (int k = 0; k < 2; ++k) in.m_chargino[k] = re(src, "WPARAM_SI_BSM", LhaID{13, k});
    for (int a = 0; a < 6; ++a) in.m_squark[a] = re(src, "WPARAM_SI_BSM", LhaID{14, a});
    for (int m = 0; m < 3; ++m) in.m_sneutrino[m] = re(src, "WPARAM_SI_BSM", LhaID{16, m});
    in.N = src.get_val("WPARAM_SI_BSM", LhaID{19});
    for (int j = 0; j < 3; ++j) {
        in.m_up[j] = src.get_val("WPARAM_MATCH_BSM", LhaID{2, j});
        in.m_down[j] = src.get_val("WPARAM_MATCH_BSM", LhaID{3, j});
    }
    // Shifts the chargino index by one but leaves the column as it is, matching how U and V are
    // indexed in the formulas.
    for (int k = 0; k < 2; ++k) {
        for (int n = 1; n <= 2; ++n) {
            in.U[k][n] = src.get_val("UMIX", LhaID{k + 1, n});
            in.V[k][n] = src.get_val("VMIX", LhaID{k + 1, n});
        }
    }
    return in;
}

// The couplings and loop sums, all real.
struct Couplings {
    double R[6][6];
    double X_L[2][6][3];
    double X_R[2][6][3];
    double Y_L[2][3][3];
    double Y_R[2][3][3];
    double Lambda[6][2][3][3];
    double f50_f60_difference;
    double f30_f40_sum;
    double h30_sum;
    double f50_f60_sum;
};

// Terms formed in complex arithmetic, each made real before it is summed.
double real_of(const scalar_t& term) { return static_cast<double>(term); }

void compute_couplings(const Inputs& in, Couplings& c) {
    using std::numbers::sqrt2;
    for (int a = 0; a < kSquarks; ++a) {
        for (int b = 0; b < 6; ++b) {
            // Joins the halves back into one 6 by 6 matrix: column 1 is gamma_L[a][1], column 4 is
            // gamma_R[a][1].
            c.R[a][b] = b < 3 ? in.gamma_L[a][b] : in.gamma_R[a][b - 3];
        }
    }
    // With the quark or lepton masses above them, these turn a mass into a Yukawa coupling over
    // the gauge coupling: up-type masses go with sin(beta), down-type and lepton masses with
    // cos(beta).
    const scalar_t up_denominator = sqrt2 * in.m_w * in.sin_beta;
    const scalar_t down_denominator = sqrt2 * in.m_w * in.cos_beta;
    for (int k = 0; k < kCharginos; ++k) {
        for (int a = 0; a < kSquarks; ++a) {
            for (int i = 0; i < kGenerations; ++i) {
                double left = 0.0;
                double right = 0.0;
                for (int j = 0; j < kGenerations; ++j) {
                    // The sum runs over up-type generations j, and K[j][i] carries each one to the
                    // down-type quark i. The gauge part couples to gamma_L, the Yukawa part to
                    // gamma_R with the up-quark mass of the same j.
                    left += real_of(-in.g2 *
                                    (in.eta1 * in.V[k][1] * in.gamma_L[a][j] -
                                     in.eta2 * in.V[k][2] * in.gamma_R[a][j] * in.m_up[j] / up_denominator) *
                                    in.K[j][i]);
                    // The mass here is that of the external down-type quark i, not of the summed
                    // generation, so this coupling grows with i as the down-type masses do.
                    right += real_of(in.g2 * in.eta2 * in.U[k][2] * in.gamma_L[a][j] * in.K[j][i] * in.m_down[i] /
                                     down_denominator);
                }
                c.X_L[k][a][i] = left;
                c.X_R[k][a][i] = right;
            }
        }
        for (int m = 0; m < kGenerations; ++m) {
            for (int j = 0; j < kGenerations; ++j) {
                // Sneutrinos do not mix, so a sneutrino couples to the lepton of its own
                // generation alone.
                c.Y_L[k][m][j] = m == j ? real_of(-in.g2 * in.V[k][1]) : 0.0;
                c.Y_R[k][m][j] = m == j ? real_of(in.g2 * in.U[k][2] * in.m_lepton[j] / down_denominator) : 0.0;
            }
        }
    }
    for (int a = 0; a < kSquarks; ++a) {
        for (int k = 0; k < kCharginos; ++k) {
            for (int i = 0; i < kGenerations; ++i) {
                for (int j = 0; j < kGenerations; ++j) {
                    // The CKM factors are divided by those of the top quark, K[2][2] and K[2][1].
                    // For i = j = 2 they cancel to 1 and the entry is the bare combination.
                    const scalar_t combination = (sqrt2 * in.m_w * in.V[k][1] * in.gamma_L[a][j] * in.eta1 -
                                                  in.m_up[j] * in.V[k][2] * in.gamma_R[a][j] * in.eta2) /
                                                 (2.0 * sqrt2);
                    c.Lambda[a][k][i][j] =
                        real_of(combination * in.K[j][1] * in.K[i][2] / in.K[2][2] / in.K[2][1]);
                }
            }
        }
    }

    // Loop sums over the second-generation lepton; k, l, a (b), m (j).
    const auto x = [&](int l, int k) { return std::pow(in.m_chargino[l] / in.m_chargino[k], 2); };
    // Masses enter the loop functions as squared ratios to chargino k, so x(k, k) is 1 and the
    // sign of a chargino mass drops out.
    const auto y = [&](int a, int k) { return std::pow(in.m_squark[a] / in.m_chargino[k], 2); };
    const auto z = [&](int m, int k) { return std::pow(in.m_sneutrino[m] / in.m_chargino[k], 2); };
    double s50 = 0.0;
    double s60 = 0.0;
    double s34_pairs = 0.0;
    double s34_squarks = 0.0;
    double sh = 0.0;
    for (int k = 0; k < kCharginos; ++k) {
        const double m_k = in.m_chargino[k];
        for (int l = 0; l < kCharginos; ++l) {
            // The absolute value drops the relative sign of the two chargino masses, which the
            // squared ratios lose as well.
            const double ratio = std::abs(in.m_chargino[l] / m_k);
            for (int a = 0; a < kSquarks; ++a) {
                // Down-type indices 2 and 1 select the third and second generation, the quark
                // transition whose couplings these sums build.
                const double xx = c.X_L[k][a][2] * c.X_L[l][a][1];
                for (int m = 0; m < kGenerations; ++m) {
                    // Lepton index 1 is fixed and the lepton couplings are diagonal, so only m = 1
                    // contributes; the terms for m = 0 and m = 2 are zero.
                    s50 += 0.5 * xx / (m_k * m_k) * c.Y_L[k][m][1] * c.Y_L[l][m][1] * f50(x(l, k), y(a, k), z(m, k));
                    s60 += xx / (m_k * m_k) * f60(x(l, k), y(a, k), z(m, k)) * c.Y_R[k][m][1] * c.Y_R[l][m][1] * ratio;
                }
                // Kept outside the sneutrino loop because nothing in it depends on m; inside, it
                // would be counted three times.
                s34_pairs += xx * (2.0 * ratio * f30(x(l, k), y(a, k)) * real_of(in.U[k][1] * in.U[l][1]) -
                             f40(x(l, k), y(a, k)) * real_of(in.V[k][1] * in.V[l][1]));
            }
        }
        // Outside the loop over l for the same reason: these terms involve a single chargino, and
        // inside they would be added twice.
        for (int a = 0; a < kSquarks; ++a) {
            for (int b = 0; b < kSquarks; ++b) {
                // Evaluated once per squark pair, since it does not depend on the generation j
                // summed below.
                const double loop = f40(y(a, k), y(b, k));
                for (int j = 0; j < kGenerations; ++j) {
                    s34_squarks += loop * c.X_L[k][b][1] * c.X_L[k][a][2] * in.gamma_L[b][j] * in.gamma_L[a][j];
                }
            }
        }
        const double w = real_of(in.m_w * in.m_w / (m_k * m_k));
        for (int a = 0; a < kSquarks; ++a) {
            sh += w * c.X_L[k][a][1] * c.X_L[k][a][2] * h30(y(a, k));
        }
    }
    const double s34 = s34_pairs + s34_squarks;
    const scalar_t electroweak = in.N * in.m_w * in.m_w / (2.0 * in.g2 * in.g2);
    // The two lepton sums are combined with opposite relative sign here and in f50_f60_sum. With
    // s50 = 3, s60 = 1 and a prefactor of 1, the difference entry is -2 and the sum entry 4.
    c.f50_f60_difference = real_of(-(s50 - s60) * electroweak);
    c.f30_f40_sum = real_of(-(in.N / 8.0) * s34);
    c.h30_sum = real_of(in.N * sh);
    c.f50_f60_sum = real_of((s50 + s60) * electroweak);
}

}  // namespace susy_coupling_matrix_block

void SusyCouplingMatrixBlock::compute(const BlockSrc& src, std::shared_ptr<DependentBlock> block) {
    using namespace susy_coupling_matrix_block;
    const Inputs in = read_inputs(src);
    Couplings c{};
    compute_couplings(in, c);

    // Element (index...) of a family, zero outside the filled range.
    const auto filled = [](int index, int size) { return index < size; };
    const WilsonBlockEntry out(std::move(block));
    // The loops run one step past the filled range on purpose, so that the border entries exist
    // and read as zero. Each of these two families has 7 * 4 = 28 entries.
    for (int a = 0; a <= kSquarks; ++a) {
        for (int j = 0; j <= kGenerations; ++j) {
            const bool inside = filled(a, kSquarks) && filled(j, kGenerations);
            out.store(LhaID{1, a, j}, inside ? in.gamma_L[a][j] : 0.0);
            out.store(LhaID{2, a, j}, inside ? in.gamma_R[a][j] : 0.0);
        }
    }
    for (int k = 0; k <= kCharginos; ++k) {
        for (int a = 0; a <= kSquarks; ++a) {
            for (int i = 0; i <= kGenerations; ++i) {
                const bool squark = filled(k, kCharginos) && filled(a, kSquarks) && filled(i, kGenerations);
                // Families 5 and 6 share this loop, with a now standing for the sneutrino. It runs
                // to 6 while Y_L and Y_R have three rows, so this test also keeps the reads below
                // within the arrays.
                const bool sneutrino = filled(k, kCharginos) && filled(a, kGenerations) && filled(i, kGenerations);
                out.store(LhaID{3, k, a, i}, squark ? c.X_L[k][a][i] : 0.0);
                out.store(LhaID{4, k, a, i}, squark ? c.X_R[k][a][i] : 0.0);
                out.store(LhaID{5, k, a, i}, sneutrino ? c.Y_L[k][a][i] : 0.0);
                out.store(LhaID{6, k, a, i}, sneutrino ? c.Y_R[k][a][i] : 0.0);
            }
        }
    }
    for (int a = 0; a <= kSquarks; ++a) {
        for (int b = 0; b <= kSquarks; ++b) {
            const bool inside = filled(a, kSquarks) && filled(b, kSquarks);
            // A diagonal of +1 for the first three indices and -1 for the last three; the border
            // element (6, 6) stays zero.
            const double sign = a == b && inside ? (a < 3 ? 1.0 : -1.0) : 0.0;
            out.store(LhaID{7, a, b}, inside ? c.R[a][b] : 0.0);
            out.store(LhaID{8, a, b}, sign);
            // Column 5 of R is the right-handed third generation. Without flavour mixing, (2, 2)
            // is minus the squared sine of the stop angle, (5, 5) minus the squared cosine, and
            // (2, 5) minus their product.
            out.store(LhaID{9, a, b}, inside ? -c.R[a][5] * c.R[b][5] : 0.0);
        }
    }
    for (int i = 0; i <= kGenerations; ++i) {
        for (int j = 0; j <= kGenerations; ++j) {
            // Families 10 and 11 are both the 3 by 3 unit matrix, padded with a zero row and
            // column.
            const double unit = i == j && filled(i, kGenerations) ? 1.0 : 0.0;
            out.store(LhaID{10, i, j}, unit);
            out.store(LhaID{11, i, j}, unit);
        }
    }
    for (int a = 0; a <= kSquarks; ++a) {
        for (int k = 0; k <= kCharginos; ++k) {
            for (int i = 0; i <= kGenerations; ++i) {
                for (int j = 0; j <= kGenerations; ++j) {
                    const bool inside = filled(a, kSquarks) && filled(k, kCharginos) && filled(i, kGenerations) &&
                                        filled(j, kGenerations);
                    // The code order is squark, chargino, then the two generations, unlike
                    // families 3 and 4, where the chargino comes first.
                    out.store(LhaID{12, a, k, i, j}, inside ? c.Lambda[a][k][i][j] : 0.0);
                }
            }
        }
    }
    out.store(LhaID{13}, c.f50_f60_difference);
    out.store(LhaID{14}, c.f30_f40_sum);
    out.store(LhaID{15}, c.h30_sum);
    out.store(LhaID{16}, c.f50_f60_sum);
}
