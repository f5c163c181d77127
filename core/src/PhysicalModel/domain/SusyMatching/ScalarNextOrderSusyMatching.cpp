#include "Common/Logger.h"
#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/KeptLoopValues.h"
#include "PhysicalModel/domain/SusyMatching/NMSSMScalarMatching.h"
#include "PhysicalModel/domain/SusyMatching/ScalarMatchingInputs.h"
#include "PhysicalModel/domain/SusyMatching/ScalarSusyMatching.h"
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <span>

// The next-order sums run over up to seven indices; written out they cost
// tens of thousands of loop-function calls per value. Every factor that
// does not carry an index of the innermost loops is summed first (the
// mixing chain X9 Q X9 (1 + L), the entry-12 array with X1), each loop
// function is evaluated once per distinct argument set, and terms whose
// Kronecker factors vanish are not formed. The last also keeps the value
// finite where a vanishing coupling would multiply an infinite quotient.
namespace susy_matching {

using namespace susy_reads;

namespace {

constexpr double kUp = 1.0001, kDown = 0.9999, kStep = 0.0002;
constexpr double kSqrt2 = 1.4142135623730951;

template <class T, std::size_t... N>
struct Nested;
template <class T, std::size_t N>
struct Nested<T, N> {
    using type = std::array<T, N>;
};
template <class T, std::size_t N, std::size_t... Rest>
struct Nested<T, N, Rest...> {
    using type = std::array<typename Nested<T, Rest...>::type, N>;
};
template <class T, std::size_t... N>
using Table = typename Nested<T, N...>::type;

struct ScalarNloInputs {
    double x_t, y_H, a_s, mu_W, M_W, M_H, s4, m_b, m_t, g, tb, mu, omega, eps;
    ScalarMatchingInputs sp;
    std::array<scalar_t, 2> U1;                     // UMIX column 1
    Table<scalar_t, 6, 6> X9;
    Table<scalar_t, 6, 2, 3> X12_diagonal;           // MATRIX_BSM {12, b, a, d, d}
    Table<scalar_t, 3, 3> K;
    scalar_t m_s;

    // The single entries in the order a missing one is reported; tan(beta)
    // comes from the block the caller names.
    void read_single(const ParamSrc& src, const char* tb_block, long tb_entry) {
        x_t = double(match_sm(src, {2, 1}));
        y_H = double(si_bsm(src, {1}));
        a_s = double(si_bsm(src, {11}));
        mu_W = susy_reads::mu_w(src);
        M_W = m_w(src);
        M_H = real_val(src, ParameterType::BSM, "MASS", {37});
        s4 = double(val(src, ParameterType::WILSON, "WPARAM_SI_SM", {4}));
        m_b = double(match_sm(src, {5, 1}));
        m_t = double(match_sm(src, {6}));
        g = real_val(src, ParameterType::SM, "GAUGE", {2});
        tb = real_val(src, ParameterType::BSM, tb_block, {tb_entry});
        mu = real_val(src, ParameterType::BSM, "HMIX", {1});
        omega = double(si_bsm(src, {19}));
        eps = double(epsilon(src, {5}));
    }

    // Every box has the coefficient's own lepton on both chargino-sneutrino
    // vertices (lepton: 31 e, 32 mu, 33 tau).
    void read_sums(const ParamSrc& src, int lepton) {
        sp = ScalarMatchingInputs::read(src, 1, 2, lepton);
        for (int i = 0; i < 2; ++i) U1[i] = val(src, ParameterType::BSM, "UMIX", {i + 1, 1});
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 6; ++c) X9[b][c] = matrix_bsm(src, {9, b, c});
        for (int b = 0; b < 6; ++b)
            for (int a = 0; a < 2; ++a)
                for (int d = 0; d < 3; ++d) X12_diagonal[b][a][d] = matrix_bsm(src, {12, b, a, d, d});
        // K needs the s and b columns only.
        Table<scalar_t, 3, 3> ckm{};
        for (int r = 0; r < 3; ++r)
            for (int c = 1; c < 3; ++c) ckm[r][c] = val(src, ParameterType::SM, "VCKM", {r, c});
        for (int d = 0; d < 3; ++d)
            for (int f = 0; f < 3; ++f) K[d][f] = ckm[d][2] * ckm[f][1] / ckm[2][2] / ckm[2][1];
        m_s = val(src, ParameterType::SM, "MASS_EW_SCALE", {3});
    }
};

// The twins differ by signs only: the squark-mixing sum A (+ for CQ1, - for
// CQ2), the |M_a/M_c| U V bracket of the chargino-squark sum and the third
// kind of S4.
struct Twin {
    double mixing_sign, chargino_bracket_sign, third_kind_sign;
};
constexpr Twin kCq1{1.0, -1.0, -1.0};
constexpr Twin kCq2{-1.0, 1.0, 1.0};

// Ratios, logarithms and the index-free partial sums of one call.
struct NloTables {
    Table<double, 6, 2> r;                 // rho(Q_b / M_a)
    Table<double, 2, 2> t, modulus;        // rho(M_i / M_j), |M_i / M_j|
    Table<double, 3, 2> n;                 // rho(N_k / M_a)
    std::array<scalar_t, 6> L;             // clog(pow(m_t / Q_b, 2))
    Table<scalar_t, 6, 6> Z;               // sum_n X9(b,n) Q_n X9(n,m) (1 + L_n)
    Table<scalar_t, 6, 2, 6> W;            // sum_d (sum_f X12(b,a,d,f)) X1(e,d)
    Table<scalar_t, 2, 6, 6> A;            // the squark-mixing sum of chargino a

    NloTables(const ScalarNloInputs& in, const Twin& twin) {
        const auto& sp = in.sp;
        for (int b = 0; b < 6; ++b)
            for (int a = 0; a < 2; ++a) r[b][a] = sp.y(b, a);
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                t[i][j] = sp.x(i, j);
                modulus[i][j] = sp.ratio(i, j);
            }
        for (int k = 0; k < 3; ++k)
            for (int a = 0; a < 2; ++a) n[k][a] = sp.z(k, a);
        for (int b = 0; b < 6; ++b) L[b] = std::log(pow(scalar_t(in.m_t) / sp.up[b], 2.0));
        for (int b = 0; b < 6; ++b)
            for (int m = 0; m < 6; ++m) {
                scalar_t z(0.0);
                for (int c = 0; c < 6; ++c) z = z + in.X9[b][c] * sp.up[c] * in.X9[c][m] * (1.0 + L[c]);
                Z[b][m] = z;
            }
        for (int b = 0; b < 6; ++b)
            for (int a = 0; a < 2; ++a)
                for (int e = 0; e < 6; ++e) {
                    scalar_t w(0.0);
                    for (int d = 0; d < 3; ++d) w = w + sp.Y12[b][a][d] * sp.Lambda[e][d];
                    W[b][a][e] = w;
                }
        for (int a = 0; a < 2; ++a)
            for (int u = 0; u < 6; ++u)
                for (int v = 0; v < 6; ++v) {
                    scalar_t s(0.0);
                    for (int g = 0; g < 3; ++g)
                        s = s + sp.q[g] / kSqrt2 / sp.chi[a] * in.mu *
                                    (sp.Gamma[u][g] * sp.Lambda[v][g] + twin.mixing_sign * sp.Lambda[u][g] * sp.Gamma[v][g]);
                    A[a][u][v] = s;
                }
    }
};

// The loop functions of the four sums and their differences in one squark
// ratio (the derivatives' numerators), at the ratios of NloTables: t, r and
// n are their every argument. Kept per thread while those ratios are bit
// for bit the same, as the twins and a scan of the charged-Higgs sector
// leave them.
struct NloLoopValues {
    Table<double, 2, 6, 2, 3> f121, f131, d50, d60;  // box sums [a][b][c][d]
    Table<double, 2, 6, 2, 6, 3> f100, f90;          // mixing boxes [a][b][c][h][j]
    Table<double, 2, 2, 6> f191, d40, f181, d30;      // chargino-squark brackets [a][c][b]
    Table<double, 2, 6> f151, f161, d80;              // [a][b]
    Table<double, 2, 6, 6> f30, f30_second, f30_first, f171;  // f30(r_ba, r_ea) and its differences [a][b][e]
    Table<double, 2, 6, 6, 6> chain_f60;             // f60(r_ba, r_ma, r_oa) [a][b][m][o]
    Table<double, 2, 6, 6, 2> third_f60, third_f50;  // f60, f50(t_aq, r_bq, r_mq) [a][b][m][q]
};

const NloLoopValues& nlo_loop_values(const NloTables& T) {
    std::array<double, 22> ratios;
    auto out = ratios.begin();
    for (const auto& row : T.t) out = std::copy(row.begin(), row.end(), out);
    for (const auto& row : T.r) out = std::copy(row.begin(), row.end(), out);
    for (const auto& row : T.n) out = std::copy(row.begin(), row.end(), out);
    thread_local LoopValueStore<NloLoopValues> kept("the scalar SUSY next-order loop values");
    return kept.get(ratios, [&T](std::span<const double>) {
        NloLoopValues F;
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 6; ++b)
                for (int c = 0; c < 2; ++c) {
                    const double r = T.t[c][a], x = T.r[b][a];
                    for (int d = 0; d < 3; ++d) {
                        const double w = T.n[d][a];
                        F.d50[a][b][c][d] = f50(r, x * kUp, w) - f50(r, x * kDown, w);
                        F.d60[a][b][c][d] = f60(r, x * kUp, w) - f60(r, x * kDown, w);
                        F.f121[a][b][c][d] = f121(r, x, w);
                        F.f131[a][b][c][d] = f131(r, x, w);
                    }
                    for (int h = 0; h < 6; ++h)
                        for (int j = 0; j < 3; ++j) {
                            const double z = T.r[h][a], w = T.n[j][a];
                            F.f100[a][b][c][h][j] = f100(r, x, z, w);
                            F.f90[a][b][c][h][j] = f90(r, x, z, w);
                        }
                }
        for (int a = 0; a < 2; ++a)
            for (int c = 0; c < 2; ++c)
                for (int b = 0; b < 6; ++b) {
                    const double rp = T.t[a][c], xp = T.r[b][c];
                    F.f191[a][c][b] = f191(rp, xp);
                    F.d40[a][c][b] = f40(rp, xp * kUp) - f40(rp, xp * kDown);
                    F.f181[a][c][b] = f181(rp, xp);
                    F.d30[a][c][b] = f30(rp, xp * kUp) - f30(rp, xp * kDown);
                }
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 6; ++b) {
                const double x_ba = T.r[b][a];
                F.f151[a][b] = f151(x_ba);
                F.f161[a][b] = f161(x_ba);
                F.d80[a][b] = f80(x_ba * kUp) - f80(x_ba * kDown);
                for (int e = 0; e < 6; ++e) {
                    const double x_ea = T.r[e][a];
                    F.f30[a][b][e] = f30(x_ba, x_ea);
                    F.f30_second[a][b][e] = f30(x_ba, x_ea * kUp) - f30(x_ba, x_ea * kDown);
                    F.f30_first[a][b][e] = f30(x_ba * kUp, x_ea) - f30(x_ba * kDown, x_ea);
                    F.f171[a][b][e] = f171(x_ba, x_ea);
                    for (int o = 0; o < 6; ++o) F.chain_f60[a][b][e][o] = f60(x_ba, x_ea, T.r[o][a]);
                    for (int q = 0; q < 2; ++q) {
                        const double rq = T.t[a][q], xb = T.r[b][q], xm = T.r[e][q];
                        F.third_f60[a][b][e][q] = f60(rq, xb, xm);
                        F.third_f50[a][b][e][q] = f50(rq, xb, xm);
                    }
                }
            }
        return F;
    });
}

// The charged-Higgs part outside the sums, with the derivatives in x_t.
scalar_t charged_higgs_nlo(const ScalarNloInputs& in, const scalar_t& m_l, double tb) {
    const double x = in.x_t, y = in.y_H;
    const double L0 = std::log(in.mu_W * in.mu_W / in.m_t / in.m_t);
    const double d30 = f30(x * kUp, y) - f30(x * kDown, y);
    const double d70 = f70(x * kUp, y) - f70(x * kDown, y);
    const double first = f141(x, y) + (x * d30 / kStep + f30(x, y)) * (8.0 * x) * L0;
    const double second = f111(x, y) + 8.0 * d70 / kStep * L0;
    return -m_l * tb * tb / 4.0 / in.M_W / in.M_W * first + m_l * tb * tb / 4.0 / in.M_W / in.M_W * second;
}

// Chargino-squark-sneutrino boxes with the squark-mass derivatives: the f50
// sum (couplings X6 X5) and the f60 sum (X5 X6 |M_c/M_a|).
struct BoxSums {
    scalar_t f50{0.0}, f60{0.0};
};
BoxSums box_sums(const ScalarNloInputs& in, const NloTables& T, const NloLoopValues& F) {
    const auto& sp = in.sp;
    BoxSums out;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 2; ++c) {
                const scalar_t E = sp.left[c][b] * sp.right[a][b] / sp.chi[a] / sp.chi[a];
                for (int d = 0; d < 3; ++d) {
                    const double d50 = F.d50[a][b][c][d];
                    const double d60 = F.d60[a][b][c][d];
                    out.f50 = out.f50 + E * (sp.nuR[a][d] * sp.nuL[c][d] * (F.f121[a][b][c][d] + T.L[b] * (4.0 * d50 / kStep)));
                    out.f60 = out.f60 + E * (sp.nuL[a][d] * sp.nuR[c][d] * T.modulus[c][a] *
                                             (F.f131[a][b][c][d] + T.L[b] * (d60 * 4.0 / kStep)));
                }
            }
    return out;
}

// Boxes with two squarks joined by the mixing chain: the f90 sum (couplings
// X6 X5) and the f100 sum (X5 X6 |M_c/M_a|).
struct MixingBoxSums {
    scalar_t f90{0.0}, f100{0.0};
};
MixingBoxSums mixing_box_sums(const ScalarNloInputs& in, const NloTables& T, const NloLoopValues& F) {
    const auto& sp = in.sp;
    MixingBoxSums out;
    for (int a = 0; a < 2; ++a) {
        const scalar_t w2 = pow(scalar_t(in.M_W) / sp.chi[a], 2.0);
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 2; ++c)
                for (int h = 0; h < 6; ++h) {
                    const scalar_t front = -sp.left[c][h] * sp.right[a][b] * w2 * T.Z[b][h] / sp.chi[a];
                    for (int j = 0; j < 3; ++j) {
                        out.f100 = out.f100 +
                                   front * (sp.nuL[a][j] * (F.f100[a][b][c][h][j] * T.modulus[c][a]) * sp.nuR[c][j]);
                        out.f90 = out.f90 + front * (sp.nuR[a][j] * F.f90[a][b][c][h][j] * sp.nuL[c][j]);
                    }
                }
    }
    return out;
}

// The chargino-squark sum of the entry-12 array with X1 (CQ1's S2, CQ2's
// S1). Only terms with a == c or b == e have a non-zero Kronecker factor.
scalar_t chargino_squark_sum(const ScalarNloInputs& in, const NloTables& T, const NloLoopValues& F, const Twin& twin,
                             double tb) {
    const auto& sp = in.sp;
    const double inv_MW = 1.0 / in.M_W;
    const scalar_t ms_tb2 = pow(in.m_s * tb, 2.0);
    // Brackets of one loop function plus L times its derivative.
    Table<scalar_t, 2, 2, 6> H1, H2;
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 2; ++c)
            for (int b = 0; b < 6; ++b) {
                H1[a][c][b] = F.f191[a][c][b] + T.L[b] * (F.d40[a][c][b] * 4.0 / kStep);
                H2[a][c][b] = F.f181[a][c][b] + T.L[b] * (F.d30[a][c][b] * 4.0 / kStep);
            }
    scalar_t sum(0.0);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 6; ++b) {
            const double f151_ba = F.f151[a][b];
            for (int c = 0; c < 2; ++c)
                for (int e = 0; e < 6; ++e) {
                    if (a != c && b != e) continue;
                    scalar_t H(0.0);
                    if (b == e)
                        H = H - H1[a][c][b] * sp.U[c] * in.U1[a] +
                            twin.chargino_bracket_sign * H2[a][c][b] * T.modulus[a][c] * sp.U[a] * sp.V[c];
                    if (a == c) {
                        const double d2 = F.f30_second[a][b][e];
                        const double d1 = F.f30_first[a][b][e];
                        const scalar_t h3 =
                            F.f171[a][b][e] + T.L[b] * ((d2 / kStep + (F.f30[a][b][e] + d1 / kStep)) * 4.0);
                        H = H + T.A[a][b][e] * (h3 * inv_MW);
                    }
                    if (a == c && b == e) {
                        const scalar_t h4 = F.f161[a][b] + T.L[b] * (F.d80[a][b] * 4.0 / kStep);
                        H = H + sp.chi[a] / kSqrt2 / in.M_W * h4 * tb;
                    }
                    sum = sum + T.W[b][a][e] * sp.U[c] * H;
                    if (a != c || b != e) continue;
                    for (int d = 0; d < 3; ++d) {
                        const scalar_t& y = in.X12_diagonal[b][a][d];
                        // The entry-12 array carries K(d, d) as a factor: where it
                        // is 0 the quotient's limit is 0.
                        if (y != scalar_t(0.0))
                            sum = sum + y * y * 4.0 / in.M_W / in.K[d][d] * f151_ba;
                        const scalar_t& x1 = sp.Lambda[b][d];
                        sum = sum + x1 * in.K[d][d] * sp.U[a] / 2.0 / in.M_W * f151_ba * (x1 * sp.U[a]) * ms_tb2;
                    }
                }
        }
    return sum;
}

// The mixing-chain sum S4: three kinds of terms.
scalar_t mixing_chain_sum(const ScalarNloInputs& in, const NloTables& T, const NloLoopValues& F, const Twin& twin,
                          double tb) {
    const auto& sp = in.sp;
    scalar_t first(0.0), second(0.0), third(0.0);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 6; ++b)
            for (int m = 0; m < 6; ++m) {
                const scalar_t chain = sp.U[a] * T.Z[b][m] / sp.chi[a];
                first = first + T.W[b][a][m] * chain * tb * sp.chi[a] / kSqrt2 * F.f30[a][b][m];
                for (int o = 0; o < 6; ++o)
                    second = second + T.A[a][m][o] * (T.W[b][a][o] * chain * F.chain_f60[a][b][m][o]);
                for (int q = 0; q < 2; ++q) {
                    third = third + T.W[b][a][m] * sp.U[q] * T.Z[b][m] / sp.chi[q] * in.M_W *
                                        (sp.U[a] * (F.third_f60[a][b][m][q] * T.modulus[a][q]) * sp.V[q] +
                                         sp.U[q] * F.third_f50[a][b][m][q] * sp.V[a]);
                }
            }
    return first + second + twin.third_kind_sign * third;
}

void progress(const char* step) { TOLVARIN_LOG(INFO, "", step); }

}  // namespace

scalar_t cq1_nlo(const ParamSrc& src, int lepton) {
    if (nmssm_scalar_matching::is_active()) return scalar_t(0.0, 0.0);
    ScalarNloInputs in{};
    in.read_single(src, "HMIX", 2);
    const auto m_l = [&] { return val(src, ParameterType::WILSON, "WPARAM_SI_SM", {lepton}); };
    const scalar_t T0 = charged_higgs_nlo(in, m_l(), in.tb);
    in.read_sums(src, lepton);
    const NloTables T(in, kCq1);
    const NloLoopValues& F = nlo_loop_values(T);
    const BoxSums S1 = box_sums(in, T, F);
    const scalar_t S2 = chargino_squark_sum(in, T, F, kCq1, in.tb);
    const MixingBoxSums S3 = mixing_box_sums(in, T, F);
    const scalar_t S4 = mixing_chain_sum(in, T, F, kCq1, in.tb);

    const double MW = in.M_W, tb2 = in.tb * in.tb, split = in.M_H * in.M_H - MW * MW;
    const scalar_t P1 = m_l() * tb2 / MW / split * in.a_s * in.m_b / in.s4;
    const scalar_t P3 = -1.3333333333333333 * m_l() * tb2 / MW / MW / split * in.a_s * in.m_b / in.s4;
    const scalar_t s1 = S1.f50 + S1.f60, s3 = S3.f100 + S3.f90;
    const scalar_t divided = T0 * in.m_b / in.s4 + (P1 * S2 + s1 * in.omega * MW * MW * 0.5 / in.g / in.g / in.s4);
    return divided / in.eps + ((s3 + s3) / 3.0 * in.omega / in.g / in.g / in.s4 + P3 * S4);
}

scalar_t cq2_nlo(const ParamSrc& src, int lepton) {
    if (nmssm_scalar_matching::is_active()) return scalar_t(0.0, 0.0);
    progress("CQ2_susy::NLO 1");
    ScalarNloInputs in{};
    in.read_single(src, "MINPAR", 3);
    const auto m_l = [&] { return val(src, ParameterType::WILSON, "WPARAM_SI_SM", {lepton}); };
    const scalar_t R = charged_higgs_nlo(in, m_l(), in.tb);
    progress("CQ2_susy::NLO 2");
    in.read_sums(src, lepton);
    const NloTables T(in, kCq2);
    const NloLoopValues& F = nlo_loop_values(T);
    const scalar_t S1 = chargino_squark_sum(in, T, F, kCq2, in.tb);
    const BoxSums box = box_sums(in, T, F);
    const scalar_t S4 = mixing_chain_sum(in, T, F, kCq2, in.tb);
    const MixingBoxSums mixing = mixing_box_sums(in, T, F);
    // One pair per chargino and squark of the outer loops.
    for (int pair = 0; pair < 12; ++pair) {
        progress("CQ2_susy::NLO 3");
        progress("CQ2_susy::NLO 4");
    }
    progress("CQ2_susy::NLO 5");

    const double MW = in.M_W, tb2 = in.tb * in.tb, split = in.M_H * in.M_H - MW * MW;
    const scalar_t P1 = -m_l() * tb2 / MW / split * in.a_s * in.m_b / in.s4;
    const scalar_t Q2 = 1.3333333333333333 * m_l() * tb2 / MW / MW / split * in.a_s * in.m_b / in.s4;
    const scalar_t A = P1 * S1 + (-(box.f50 - box.f60)) * in.omega * MW * MW * 0.5 / in.g / in.g / in.s4;
    const scalar_t B = A - R * in.m_b / in.s4;
    const scalar_t value =
        B / in.eps + (S4 * Q2 + (mixing.f90 - mixing.f100) * (-2.0) / 3.0 * in.omega / in.g / in.g / in.s4);
    progress("CQ2_susy::NLO 6");
    return value;
}

}  // namespace susy_matching
