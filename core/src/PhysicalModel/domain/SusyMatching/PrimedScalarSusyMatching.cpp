/*
 * Computes both primed scalar coefficients by one calculation that differs only in a sign, sigma.
 * primed_scalar() reads the inputs, takes the kept loop values, prepares the pieces of T and
 * contracts them into the squark and chargino sum S. It then adds the sneutrino sum R and a
 * charged-Higgs term C, and divides the total by the epsilon factor.
 */
#include "PhysicalModel/domain/SusyMatching/PrimedScalarSusyMatching.h"

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/ScalarMatchingInputs.h"
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"
#include "PhysicalModel/domain/SusyMatching/ViewEntries.h"

#include <array>
#include <cmath>
#include <numbers>

namespace susy_matching {

using namespace susy_reads;

namespace {

struct PrimedScalarInputs : PrimedHiggsInputs {
    double mu, s, x_t, y_H, a_s, kappa, eps;
    scalar_t ml;
    ScalarMatchingInputs sp;

    static PrimedScalarInputs read(const ParamSrc& src, int lepton) {
        PrimedScalarInputs in;
        static_cast<PrimedHiggsInputs&>(in) = PrimedHiggsInputs::read(src);
        // The entries of these two lists are the same in every call, so they can be kept per
        // thread. The lepton mass depends on the argument and is read apart, between them, which
        // is why there are two lists.
        thread_local ViewEntries before_lepton, after_lepton;
        before_lepton.read_each(src, [&](auto&& read) { in.mu = double(read(ParameterType::BSM, "HMIX", {1})); });
        in.ml = val(src, ParameterType::WILSON, "WPARAM_SI_SM", {lepton});
        after_lepton.read_each(src, [&](auto&& read) {
            using enum ParameterType;
            in.s = double(read(WILSON, "WPARAM_SI_SM", {4}));
            in.x_t = double(read(WILSON, "WPARAM_MATCH_SM", {2, 1}));
            in.y_H = double(read(WILSON, "WPARAM_SI_BSM", {1}));
            in.a_s = double(read(WILSON, "WPARAM_SI_BSM", {11}));
            in.kappa = double(read(WILSON, "WPARAM_SI_BSM", {19}));
            in.eps = double(read(WILSON, "EPSILON_SUSY", {5}));
        });
        // Left quark index 2 and right quark index 1. The lepton selector also picks the sneutrino
        // coupling entries: 32 gives last index 1.
        in.sp = ScalarMatchingInputs::read(src, 2, 1, lepton);
        return in;
    }
};

// The pieces of T(k, i, k', j), each formed once per index set it depends on.
struct PrimedPieces {
    std::array<std::array<std::array<scalar_t, 6>, 2>, 2> a30, a40;  // [i][j][k]
    std::array<std::array<std::array<double, 6>, 6>, 2> pair, f30_squarks;  // [i][k][k']
    std::array<std::array<scalar_t, 6>, 2> c80;                        // [i][k]

    // Here sigma goes into pair alone, while t() applies it to a30. Both must get the same sigma,
    // or the pieces of two different coefficients are mixed.
    PrimedPieces(const PrimedScalarInputs& in, const ScalarLoopValues& F, double sigma) {
        for (int i = 0; i < 2; ++i) {
            for (int j = 0; j < 2; ++j)
                for (int k = 0; k < 6; ++k) {
                    a30[i][j][k] = -F.f30[i][j][k] * in.sp.ratio(i, j) * in.sp.U[i] * in.sp.V[j];
                    // The chargino indices of U and V are swapped against a30, and there is no
                    // mass ratio.
                    a40[i][j][k] = -F.f40[i][j][k] * in.sp.U[j] * in.sp.V[i];
                }
            std::array<scalar_t, 3> quark;
            for (int r = 0; r < 3; ++r) quark[r] = in.sp.q[r] / std::numbers::sqrt2 / in.sp.chi[i] * in.mu;
            for (int k = 0; k < 6; ++k) {
                c80[i][k] = in.sp.chi[i] / std::numbers::sqrt2 / in.mw * F.f80[i][k];
                for (int kp = 0; kp < 6; ++kp) {
                    // For sigma = -1 the sum is antisymmetric in k and k' and vanishes at k = k';
                    // for sigma = +1 it is symmetric.
                    double sum = 0.0;
                    for (int r = 0; r < 3; ++r)
                        sum += double(quark[r] * (in.sp.Gamma[k][r] * in.sp.Lambda[kp][r] +
                                                  sigma * in.sp.Lambda[k][r] * in.sp.Gamma[kp][r]));
                    pair[i][k][kp] = sum;
                    f30_squarks[i][k][kp] = F.f30_squarks[i][k][kp];
                }
            }
        }
    }

    // The sigma-dependent and the sigma-free parts of one T(k, i, k', j).
    double t(const PrimedScalarInputs& in, int k, int i, int kp, int j, double sigma) const {
        // With k = k' and i != j only a30 and a40 contribute, with k != k' and i = j only pair,
        // and with both equal all four terms do.
        const double dkk = kron(k, kp), dij = kron(i, j);
        double T = sigma * double(a30[i][j][k] * dkk);
        T += double(a40[i][j][k] * dkk);
        T += pair[i][k][kp] * f30_squarks[i][k][kp] * (1.0 / in.mw) * dij;
        T += in.tb * double(c80[i][k] * dij * dkk);
        return T;
    }
};

// The lepton mass multiplies S and C but not R, which depends on the lepton through the sneutrino
// couplings.
scalar_t primed_scalar(const ParamSrc& src, int lepton, double sigma) {
    const auto in = PrimedScalarInputs::read(src, lepton);
    const ScalarLoopValues F = in.sp.loop_values();
    const PrimedPieces pieces(in, F, sigma);
    // T carries no index of the entry-12 array, so the p sum is formed first.
    double S = 0.0;
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 2; ++i)
            for (int kp = 0; kp < 6; ++kp) {
                scalar_t weight(0.0);
                for (int p = 0; p < 3; ++p) weight = weight + in.sp.Y12[k][i][p] * in.sp.Lambda[kp][p];
                for (int j = 0; j < 2; ++j) {
                    // Both Kronecker factors vanish away from k = k' and
                    // i = j: the term is an exact 0 there.
                    if (k != kp && i != j) continue;
                    // Reached for 84 of the 144 index combinations; the other 60 have k != k' and
                    // i != j.
                    S += double(weight * in.sp.U[j] * pieces.t(in, k, i, kp, j, sigma));
                }
            }
    double R = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 6; ++k)
            for (int j = 0; j < 2; ++j)
                for (int l = 0; l < 3; ++l) {
                    // Both divisions use chargino j, the one whose mass also normalises the loop
                    // arguments of f50 and f60.
                    const scalar_t XW = in.sp.right[i][k] * in.sp.left[j][k] / in.sp.chi[j] / in.sp.chi[j];
                    // The f60 term exchanges the left and right sneutrino couplings and alone
                    // carries sigma and the mass ratio.
                    R += double(XW * in.sp.nuL[j][l] * in.sp.nuR[i][l] * F.f50[i][j][k][l]) +
                         sigma * double(XW * in.sp.nuR[j][l] * in.sp.nuL[i][l] * in.sp.ratio(i, j) * F.f60[i][j][k][l]);
                }
    const double tb2 = in.tb * in.tb;
    const double E = double(in.ml * tb2 / in.mw / (in.mh * in.mh - in.mw * in.mw) * in.a_s * in.ms / in.s) * S +
                     R * in.kappa * in.mw * in.mw / (2.0 * in.g * in.g * in.s);
    const scalar_t lep = in.ml * tb2 / (4.0 * in.mw * in.mw);
    // Free of sigma, so this term is the same in both coefficients.
    const scalar_t C =
        (double(-lep * in.x_t * f30(in.x_t, in.y_H)) + double(lep * f70(in.x_t, in.y_H))) * in.ms / in.s;
    scalar_t result = E + C;
    result /= in.eps;
    return result;
}

}  // namespace

scalar_t cpq1_lo(const ParamSrc& src, int lepton) { return primed_scalar(src, lepton, 1.0); }
scalar_t cpq2_lo(const ParamSrc& src, int lepton) { return primed_scalar(src, lepton, -1.0); }

}  // namespace susy_matching
