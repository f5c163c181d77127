/*
 * Computes the leading-order scalar coefficients CQ1 and CQ2 for one lepton. scalar_lo first asks
 * the NMSSM matching, and an active result there replaces everything else. Otherwise the
 * parameters are read once into ScalarLoInputs, scalar_sums forms the two box sums and the
 * chargino-squark sum from them, and cq1_higgs or cq2_higgs gives the Higgs part. scalar_lo then
 * weights these pieces, adds them and divides by eps. The Scalar selector travels through the
 * whole chain and decides which masses are read, which signs apply and where real parts are taken,
 * so inputs read for one coefficient must not be used for the other.
 */
#include "PhysicalModel/domain/SusyMatching/ScalarSusyMatching.h"

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/NMSSMScalarMatching.h"
#include "PhysicalModel/domain/SusyMatching/ScalarMatchingInputs.h"
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"
#include "PhysicalModel/domain/SusyMatching/ViewEntries.h"

#include <array>
#include <cmath>
#include <numbers>

namespace susy_matching {

using namespace susy_reads;

namespace {

enum class Scalar { CQ1, CQ2 };

struct ScalarLoInputs {
    // The members with a default of 0 are filled for one coefficient only: M_h, M_H0, alpha and
    // beta for CQ1, M_A for CQ2. The Higgs functions divide by the squares of these masses, so
    // cq1_higgs needs inputs read for CQ1 and cq2_higgs needs inputs read for CQ2.
    double x_t, c_b, t_8, a_s, M_W, M_h = 0, M_H, M_H0 = 0, M_A = 0, s, m_b, g, tb, mu, alpha = 0, beta = 0, kappa, eps;
    ScalarMatchingInputs sp;

    static ScalarLoInputs read(const ParamSrc& src, Scalar which, int lepton) {
        ScalarLoInputs in{};
        // The two bodies read different Higgs masses: a list for each.
        thread_local ViewEntries entries[2];
        // The conditions inside the callback test nothing but the selector, so each of the two
        // lists meets the same sequence of reads on every call. A condition on a parameter value
        // would break that.
        entries[which == Scalar::CQ1 ? 0 : 1].read_each(src, [&](auto&& read) {
            using enum ParameterType;
            in.x_t = double(read(WILSON, "WPARAM_MATCH_SM", {2, 1}));
            in.c_b = double(read(WILSON, "WPARAM_SI_BSM", {7}));
            in.t_8 = double(read(WILSON, "WPARAM_SI_BSM", {8}));
            in.a_s = double(read(WILSON, "WPARAM_SI_BSM", {11}));
            in.M_W = double(read(SM, "MASS", {24}));
            if (which == Scalar::CQ1) in.M_h = double(read(SM, "MASS", {25}));
            in.M_H = double(read(BSM, "MASS", {37}));
            if (which == Scalar::CQ1) in.M_H0 = double(read(BSM, "MASS", {35}));
            if (which == Scalar::CQ2) in.M_A = double(read(BSM, "MASS", {36}));
            in.s = double(read(WILSON, "WPARAM_SI_SM", {4}));
            in.m_b = double(read(WILSON, "WPARAM_MATCH_SM", {5, 1}));
            in.g = double(read(SM, "GAUGE", {2}));
            in.tb = double(read(BSM, "MINPAR", {3}));
            in.mu = double(read(BSM, "HMIX", {1}));
            if (which == Scalar::CQ1) {
                in.alpha = double(read(BSM, "ALPHA", {}));
                in.beta = double(read(WILSON, "WPARAM_SI_BSM", {6}));
            }
            in.kappa = double(read(WILSON, "WPARAM_SI_BSM", {19}));
            in.eps = double(read(WILSON, "EPSILON_SUSY", {5}));
        });
        // Quark index 1 (s) goes to the left chargino couplings and 2 (b) to the right ones.
        in.sp = ScalarMatchingInputs::read(src, 1, 2, lepton);
        return in;
    }
};

// The pieces of T(i, j, k, k') of the six-index sum, each formed once per
// index set it depends on.
struct SquarkCharginoPieces {
    // Symmetric in k and k' for CQ1 and antisymmetric for CQ2, where the entries with k == k'
    // therefore cancel to 0.
    std::array<std::array<std::array<scalar_t, 6>, 6>, 2> D;       // [i][k][k']
    std::array<std::array<std::array<double, 6>, 6>, 2> squarks;    // (1/M_W) f30(y_ki, y_k'i)
    std::array<std::array<scalar_t, 6>, 2> f80_piece;               // [i][k]
    std::array<std::array<std::array<scalar_t, 6>, 2>, 2> f30_piece, f40_piece;  // [i][j][k]

    SquarkCharginoPieces(const ScalarLoInputs& in, const ScalarLoopValues& F, Scalar which) {
        using std::numbers::sqrt2;
        // Relative sign of the two Gamma-Lambda products in D. It is the source of the symmetry of
        // D under exchange of k and k'.
        const double sigma = which == Scalar::CQ1 ? 1.0 : -1.0;
        for (int i = 0; i < 2; ++i) {
            std::array<scalar_t, 3> quark;
            for (int r = 0; r < 3; ++r) quark[r] = in.sp.q[r] / sqrt2 / in.sp.chi[i] * in.mu;
            for (int k = 0; k < 6; ++k)
                for (int kp = 0; kp < 6; ++kp) {
                    scalar_t sum(0.0, 0.0);
                    for (int r = 0; r < 3; ++r) {
                        const scalar_t term = quark[r] * (in.sp.Gamma[k][r] * in.sp.Lambda[kp][r] +
                                                          sigma * in.sp.Lambda[k][r] * in.sp.Gamma[kp][r]);
                        // For CQ1 the imaginary part is dropped here already, so the conversion of
                        // D in t() loses nothing more.
                        sum = sum + (which == Scalar::CQ1 ? scalar_t(double(term)) : term);
                    }
                    D[i][k][kp] = sum;
                    squarks[i][k][kp] = (1.0 / in.M_W) * F.f30_squarks[i][k][kp];
                }
            for (int k = 0; k < 6; ++k) {
                // tan(beta) is left out here and multiplied in by t().
                f80_piece[i][k] = in.sp.chi[i] / sqrt2 / in.M_W * F.f80[i][k];
                for (int j = 0; j < 2; ++j) {
                    // These tables take their ratios against the second chargino index: [i][j][k]
                    // means x(i, j) and y(k, j). The modulus must follow the same order,
                    // |M_i/M_j|. The f40 piece has no modulus and carries U and V with i and j
                    // exchanged.
                    f30_piece[i][j][k] = F.f30[i][j][k] * in.sp.ratio(i, j) * in.sp.U[i] * in.sp.V[j];
                    f40_piece[i][j][k] = F.f40[i][j][k] * in.sp.U[j] * in.sp.V[i];
                }
            }
        }
    }

    // T(i, j, k, k'): real parts per piece for CQ1, the complex pieces with
    // the f30 piece's sign turned for CQ2.
    scalar_t t(const ScalarLoInputs& in, Scalar which, int i, int j, int k, int kp) const {
        // The Kronecker factors select the pieces. With i == j and k != k' only the D piece
        // survives; with i != j and k == k' only the f30 and f40 pieces; with both equal all four
        // contribute.
        const double dij = kron(i, j), dkk = kron(k, kp);
        const scalar_t& d = D[i][k][kp];
        const double sq = squarks[i][k][kp];
        if (which == Scalar::CQ1)
            return in.tb * double(f80_piece[i][k]) * dij * dkk + sq * double(d) * dij - double(f30_piece[i][j][k]) * dkk -
                   double(f40_piece[i][j][k]) * dkk;
        return in.tb * f80_piece[i][k] * dij * dkk - f40_piece[i][j][k] * dkk + f30_piece[i][j][k] * dkk + sq * d * dij;
    }
};

// The sums without their prefactors, which scalar_lo applies: the f50 and f60 boxes and the
// chargino-squark sum.
struct ScalarSums {
    scalar_t S50{0.0}, S60{0.0}, S_C{0.0};
};

ScalarSums scalar_sums(const ScalarLoInputs& in, Scalar which) {
    ScalarSums out;
    const ScalarLoopValues F = in.sp.loop_values();
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 6; ++k) {
                // Independent of the sneutrino index l, so formed outside that loop. The division
                // is by the mass of chargino i, the one on the right coupling.
                const scalar_t LR = in.sp.left[j][k] * in.sp.right[i][k] / in.sp.chi[i] / in.sp.chi[i];
                for (int l = 0; l < 3; ++l) {
                    // The chargino indices are passed as [j][i] because the tables take ratios
                    // against the second one. This gives x(j, i), y(k, i) and z(l, i), all
                    // relative to the same chargino i that LR is divided by.
                    out.S50 = out.S50 + LR * in.sp.nuR[i][l] * in.sp.nuL[j][l] * F.f50[j][i][k][l];
                    // Compared with S50 the left and right sneutrino couplings change places
                    // between i and j, and the factor |M_j/M_i| appears.
                    out.S60 = out.S60 + LR * in.sp.nuL[i][l] * in.sp.nuR[j][l] * in.sp.ratio(j, i) * F.f60[j][i][k][l];
                }
            }
    // T carries no index of the entry-12 array, so the p sum is formed first.
    const SquarkCharginoPieces pieces(in, F, which);
    // Does not depend on j either, so one entry serves both values of j.
    std::array<std::array<std::array<scalar_t, 6>, 6>, 2> weight;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 6; ++k)
            for (int kp = 0; kp < 6; ++kp) {
                scalar_t w(0.0);
                for (int p = 0; p < 3; ++p) w = w + in.sp.Y12[k][i][p] * in.sp.Lambda[kp][p];
                weight[i][k][kp] = w;
            }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 6; ++k)
                for (int kp = 0; kp < 6; ++kp) {
                    // Both Kronecker factors vanish: T is an exact 0.
                    if (i != j && k != kp) continue;
                    // Of the 144 index sets 84 reach this line: 72 with i == j, and 12 with i != j
                    // and k == k'.
                    out.S_C = out.S_C + weight[i][k][kp] * in.sp.U[j] * pieces.t(in, which, i, j, k, kp);
                }
    return out;
}

double cq1_higgs(const ScalarLoInputs& in) {
    const double xt = in.x_t, yH = (in.M_H / in.M_W) * (in.M_H / in.M_W);
    const double yh = (in.M_h / in.M_W) * (in.M_h / in.M_W), yH0 = (in.M_H0 / in.M_W) * (in.M_H0 / in.M_W);
    const double cb = in.c_b, t8 = in.t_8, tb = in.tb;
    const double sab = std::sin(in.alpha - in.beta), cab = std::cos(in.alpha - in.beta);
    // A_H and B_H are shared by the 1/yh and 1/yH0 terms of H, which combine them with sab and cab
    // exchanged and one relative sign turned.
    const double A_H = F4SP(xt, yH) * (cb * t8) - 3.0 / 4.0 + cb * cb * F5SP(xt, yH);
    const double B_H = (1.0 + cb * t8) * t8 * F6SP(xt, yH) - F7SP(xt, yH) * cb * t8 * cb +
                       cb * cb * (t8 * F8SP(xt, yH) + F9SP(xt, yH) * cb - cb * F10SP(xt, yH)) + cb * F11SP(xt, yH) -
                       F12SP(xt, yH) * cb;
    // For sab = -1 and cab = 0 the 1/yh term reduces to (xt / 2) / yh * A_H, and the 1/yH0 term to
    // -tb * (xt / 2) / yH0 * B_H.
    const double H = (sab - cab * tb) * (xt / 2.0) / yh * (sab * A_H + cab * B_H) +
                     (F0SP(xt) - (F2SP(xt, yH) * cb + t8 * F1SP(xt, yH)) * tb - cb * tb * F3SP(xt, yH)) * xt +
                     (cab * A_H - sab * B_H) * (cab + sab * tb) * (xt / 2.0) / yH0 + CSc_2HDM(yH, xt, cb, t8, -tb);
    // The Standard-Model Higgs part is matched by the Standard-Model CQ1;
    // kept here it would be counted twice and CQ1 would never decouple.
    return H - cq1_standard_model_higgs_part(xt, yh);
}

double cq2_higgs(const ScalarLoInputs& in) {
    const double xt = in.x_t, yH = (in.M_H / in.M_W) * (in.M_H / in.M_W);
    const double yA = (in.M_A / in.M_W) * (in.M_A / in.M_W);
    const double cb = in.c_b, t8 = in.t_8, tb = in.tb;
    // Holds the same products as B_H in cq1_higgs, but F7SP, F10SP and F12SP enter with a plus
    // sign here.
    const double B_H = (1.0 + cb * t8) * t8 * F6SP(xt, yH) + F7SP(xt, yH) * cb * (cb * t8) +
                       (F10SP(xt, yH) * cb + F8SP(xt, yH) * t8 + F9SP(xt, yH) * cb) * cb * cb +
                       F11SP(xt, yH) * cb + F12SP(xt, yH) * cb;
    return -(0.5 * xt / yA * tb * B_H) + (-(F3SP(xt, yH) * cb * tb) + tb * (F2SP(xt, yH) * cb + t8 * F1SP(xt, yH))) * xt +
           CPc_2HDM(yH, xt, cb, t8, -tb, in.s);
}

scalar_t scalar_lo(const ParamSrc& src, int lepton, Scalar which) {
    const auto nmssm = nmssm_scalar_matching::compute(src, lepton);
    // The NMSSM values are returned as they are: neither the prefactors nor the division by eps
    // below is applied to them.
    if (nmssm.active) return which == Scalar::CQ1 ? nmssm.cq1 : nmssm.cq2;
    const auto in = ScalarLoInputs::read(src, which, lepton);
    const ScalarSums sums = scalar_sums(in, which);
    const double H = which == Scalar::CQ1 ? cq1_higgs(in) : cq2_higgs(in);
    const scalar_t m_l = val(src, ParameterType::WILSON, "WPARAM_SI_SM", {lepton});
    const double MW = in.M_W, tb2 = in.tb * in.tb;
    const double box = in.kappa * MW * MW * 0.5 / in.g / in.g / in.s;
    // Has a pole at M_H == M_W, so the two masses must differ.
    const scalar_t squark_factor = m_l * tb2 / MW / (in.M_H * in.M_H - MW * MW) * in.a_s * in.m_b / in.s;
    const scalar_t higgs_factor = m_l * in.m_b / MW / MW / in.s;
    // Between the coefficients S50 and the chargino-squark sum change sign, while S60 keeps its
    // own: -(S50 - S60) is S60 - S50. CQ2 also uses only the real part of the Higgs prefactor.
    scalar_t value = which == Scalar::CQ1
                         ? (sums.S60 + sums.S50) * box + sums.S_C * squark_factor + H * higgs_factor
                         : H * real(higgs_factor) + sums.S_C * (-squark_factor) - (sums.S50 - sums.S60) * box;
    value /= in.eps;
    return value;
}

}  // namespace

// Must stay in step with cq1_higgs, which subtracts it. The first term is the F0SP term of H. The
// second comes from the -3/4 in A_H: at sab = -1 and cab = 0 it gives (x_t / 2) / y_h * (-3/4) =
// -3 x_t / (8 y_h), so both cancel exactly there. y_h must not be 0.
double cq1_standard_model_higgs_part(double x_t, double y_h) { return x_t * F0SP(x_t) - 3.0 * x_t / (8.0 * y_h); }

scalar_t cq1_lo(const ParamSrc& src, int lepton) { return scalar_lo(src, lepton, Scalar::CQ1); }
scalar_t cq2_lo(const ParamSrc& src, int lepton) { return scalar_lo(src, lepton, Scalar::CQ2); }

}  // namespace susy_matching
