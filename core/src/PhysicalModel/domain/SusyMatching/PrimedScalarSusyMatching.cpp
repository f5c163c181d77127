#include "PhysicalModel/domain/SusyMatching/PrimedScalarSusyMatching.h"

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"

#include <array>
#include <cmath>
#include <numbers>

namespace susy_matching {

using namespace susy_reads;

namespace {

struct PrimedScalarInputs {
    double mw, g, tb, mh, mu, s, x_t, y_H, a_s, kappa, eps;
    scalar_t ms, ml;
    std::array<scalar_t, 2> U, V, chi;
    std::array<scalar_t, 3> q, snu;
    std::array<scalar_t, 6> up;
    std::array<std::array<scalar_t, 3>, 6> Lambda, Gamma;
    std::array<std::array<scalar_t, 6>, 2> W, X;
    std::array<std::array<scalar_t, 3>, 2> P, Q;
    // Z[k][i][p] summed over q: q occurs in Z alone.
    std::array<std::array<std::array<scalar_t, 3>, 2>, 6> Zq;

    static PrimedScalarInputs read(const ParamSrc& src, int lepton) {
        PrimedScalarInputs in;
        in.mw = m_w(src);
        in.g = real_val(src, ParameterType::SM, "GAUGE", {2});
        in.ms = val(src, ParameterType::SM, "MASS", {3});
        in.tb = real_val(src, ParameterType::BSM, "MINPAR", {3});
        in.mh = real_val(src, ParameterType::BSM, "MASS", {37});
        in.mu = real_val(src, ParameterType::BSM, "HMIX", {1});
        for (int i = 0; i < 2; ++i) {
            in.U[i] = val(src, ParameterType::BSM, "UMIX", {i + 1, 2});
            in.V[i] = val(src, ParameterType::BSM, "VMIX", {i + 1, 1});
        }
        in.ml = val(src, ParameterType::WILSON, "WPARAM_SI_SM", {lepton});
        in.s = double(val(src, ParameterType::WILSON, "WPARAM_SI_SM", {4}));
        in.x_t = double(match_sm(src, {2, 1}));
        for (int r = 0; r < 3; ++r) in.q[r] = match_bsm(src, {2, r});
        in.y_H = double(si_bsm(src, {1}));
        in.a_s = double(si_bsm(src, {11}));
        in.kappa = double(si_bsm(src, {19}));
        for (int i = 0; i < 2; ++i) in.chi[i] = si_bsm(src, {13, i});
        for (int k = 0; k < 6; ++k) in.up[k] = si_bsm(src, {14, k});
        for (int l = 0; l < 3; ++l) in.snu[l] = si_bsm(src, {16, l});
        in.eps = double(epsilon(src, {5}));
        for (int k = 0; k < 6; ++k)
            for (int r = 0; r < 3; ++r) {
                in.Lambda[k][r] = matrix_bsm(src, {1, k, r});
                in.Gamma[k][r] = matrix_bsm(src, {2, k, r});
            }
        for (int i = 0; i < 2; ++i) {
            for (int k = 0; k < 6; ++k) {
                in.W[i][k] = matrix_bsm(src, {3, i, k, 2});
                in.X[i][k] = matrix_bsm(src, {4, i, k, 1});
            }
            for (int l = 0; l < 3; ++l) {
                in.P[i][l] = matrix_bsm(src, {5, i, l, 1});
                in.Q[i][l] = matrix_bsm(src, {6, i, l, 1});
            }
        }
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < 2; ++i)
                for (int p = 0; p < 3; ++p) {
                    in.Zq[k][i][p] = scalar_t(0.0);
                    for (int qq = 0; qq < 3; ++qq) in.Zq[k][i][p] = in.Zq[k][i][p] + matrix_bsm(src, {12, k, i, p, qq});
                }
        return in;
    }
    double x(int i, int j) const { return real(pow(chi[i] / chi[j], 2.0)); }
    double y(int k, int i) const { return real(pow(up[k] / chi[i], 2.0)); }
    double z(int l, int i) const { return real(pow(snu[l] / chi[i], 2.0)); }
    double ratio(int i, int j) const { return std::abs(chi[i] / chi[j]); }
};

// The sigma-dependent and the sigma-free parts of one T(k, i, k', j).
double t_term(const PrimedScalarInputs& in, int k, int i, int kp, int j, double sigma) {
    const double dkk = kron(k, kp), dij = kron(i, j);
    const double x = in.x(i, j), y = in.y(k, j);
    double T = sigma * double(-f30(x, y) * in.ratio(i, j) * in.U[i] * in.V[j] * dkk);
    T += double(-f40(x, y) * in.U[j] * in.V[i] * dkk);
    double pair = 0.0;
    for (int r = 0; r < 3; ++r)
        pair += double(in.q[r] / std::numbers::sqrt2 / in.chi[i] * in.mu *
                       (in.Gamma[k][r] * in.Lambda[kp][r] + sigma * in.Lambda[k][r] * in.Gamma[kp][r]));
    T += pair * f30(in.y(k, i), in.y(kp, i)) * (1.0 / in.mw) * dij;
    T += in.tb * double(in.chi[i] / std::numbers::sqrt2 / in.mw * f80(in.y(k, i)) * dij * dkk);
    return T;
}

scalar_t primed_scalar(const ParamSrc& src, int lepton, double sigma) {
    const auto in = PrimedScalarInputs::read(src, lepton);
    double S = 0.0;
    for (int k = 0; k < 6; ++k)
        for (int i = 0; i < 2; ++i)
            for (int p = 0; p < 3; ++p)
                for (int kp = 0; kp < 6; ++kp)
                    for (int j = 0; j < 2; ++j) {
                        // Both Kronecker factors vanish away from k = k' and
                        // i = j: the term is an exact 0 there.
                        if (k != kp && i != j) continue;
                        S += double(in.Zq[k][i][p] * in.Lambda[kp][p] * in.U[j] * t_term(in, k, i, kp, j, sigma));
                    }
    double R = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 6; ++k)
            for (int j = 0; j < 2; ++j)
                for (int l = 0; l < 3; ++l) {
                    const double x = in.x(i, j), y = in.y(k, j), z = in.z(l, j);
                    const scalar_t XW = in.X[i][k] * in.W[j][k] / in.chi[j] / in.chi[j];
                    R += double(XW * in.P[j][l] * in.Q[i][l] * f50(x, y, z)) +
                         sigma * double(XW * in.Q[j][l] * in.P[i][l] * in.ratio(i, j) * f60(x, y, z));
                }
    const double tb2 = in.tb * in.tb;
    const double E = double(in.ml * tb2 / in.mw / (in.mh * in.mh - in.mw * in.mw) * in.a_s * in.ms / in.s) * S +
                     R * in.kappa * in.mw * in.mw / (2.0 * in.g * in.g * in.s);
    const scalar_t lep = in.ml * tb2 / (4.0 * in.mw * in.mw);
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
