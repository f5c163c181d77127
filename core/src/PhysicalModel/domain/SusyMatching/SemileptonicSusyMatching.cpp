#include "PhysicalModel/domain/SusyMatching/SemileptonicSusyMatching.h"

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"

#include <array>
#include <cmath>

namespace susy_matching {

using namespace susy_reads;

namespace {

struct SemileptonicLoInputs {
    double x_t, lambda, x_tH, s;
    static SemileptonicLoInputs read(const ParamSrc& src) {
        SemileptonicLoInputs in{};
        in.x_t = double(match_sm(src, {2, 1}));
        in.lambda = double(si_bsm(src, {7}));
        in.x_tH = double(match_bsm(src, {1}));
        in.s = double(val(src, ParameterType::WILSON, "WPARAM_SI_SM", {4}));
        return in;
    }
};

// The chargino, squark and sneutrino spectrum and couplings of the primed
// semileptonic sums; the lepton index of the sneutrino couplings is the muon's.
struct PrimedSpectrum {
    std::array<scalar_t, 2> chi, U, V;
    std::array<scalar_t, 6> up;
    std::array<scalar_t, 3> snu;
    std::array<std::array<scalar_t, 3>, 6> Gamma;
    std::array<std::array<scalar_t, 6>, 2> X, Y;
    std::array<std::array<scalar_t, 3>, 2> P, Q;

    static PrimedSpectrum read(const ParamSrc& src) {
        PrimedSpectrum sp;
        for (int i = 0; i < 2; ++i) {
            sp.U[i] = val(src, ParameterType::BSM, "UMIX", {i + 1, 1});
            sp.V[i] = val(src, ParameterType::BSM, "VMIX", {i + 1, 1});
            sp.chi[i] = si_bsm(src, {13, i});
        }
        for (int k = 0; k < 6; ++k) sp.up[k] = si_bsm(src, {14, k});
        for (int l = 0; l < 3; ++l) sp.snu[l] = si_bsm(src, {16, l});
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 3; ++l) sp.Gamma[k][l] = matrix_bsm(src, {2, k, l});
        for (int i = 0; i < 2; ++i) {
            for (int k = 0; k < 6; ++k) {
                sp.X[i][k] = matrix_bsm(src, {4, i, k, 1});
                sp.Y[i][k] = matrix_bsm(src, {4, i, k, 2});
            }
            for (int l = 0; l < 3; ++l) {
                sp.P[i][l] = matrix_bsm(src, {5, i, l, 1});
                sp.Q[i][l] = matrix_bsm(src, {6, i, l, 1});
            }
        }
        return sp;
    }
    double y(int k, int i) const { return real(pow(up[k] / chi[i], 2.0)); }
    double z(int l, int i) const { return real(pow(snu[l] / chi[i], 2.0)); }
};

// The chargino-ratio forms differ between the two bodies: CP9 squares the
// complex ratio and takes its modulus, CP10 works with its real part.
struct RatioForm {
    bool complex_ratio;
    double x(const PrimedSpectrum& sp, int i, int j) const {
        const scalar_t rho = sp.chi[i] / sp.chi[j];
        return complex_ratio ? real(pow(rho, 2.0)) : real(rho) * real(rho);
    }
    double w(const PrimedSpectrum& sp, int i, int j) const {
        const scalar_t rho = sp.chi[i] / sp.chi[j];
        return complex_ratio ? std::abs(rho) : std::fabs(real(rho));
    }
};

double squark_chargino_sum(const PrimedSpectrum& sp, const RatioForm& form) {
    double B = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 6; ++k)
            for (int kp = 0; kp < 6; ++kp)
                for (int l = 0; l < 3; ++l)
                    B += double(-sp.X[i][k] * sp.Y[i][kp] * f40(sp.y(kp, i), sp.y(k, i)) * sp.Gamma[k][l] *
                                sp.Gamma[kp][l]);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double x = form.x(sp, i, j), w = form.w(sp, i, j);
            for (int k = 0; k < 6; ++k) {
                const double y = sp.y(k, j);
                B += double(sp.X[i][k] * sp.Y[j][k] *
                            (f30(x, y) * 2.0 * w * sp.V[i] * sp.V[j] - f40(x, y) * sp.U[i] * sp.U[j]));
            }
        }
    return B;
}

// The sum over charginos i, j, squarks k and sneutrinos l of the real parts
// of term(i, j, k, l, x_ij, y_kj, z_lj, w_ij).
template <class Term>
double three_mass_sum(const PrimedSpectrum& sp, const RatioForm& form, Term term) {
    double P = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const double x = form.x(sp, i, j), w = form.w(sp, i, j);
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 3; ++l) P += double(term(i, j, k, l, x, sp.y(k, j), sp.z(l, j), w));
        }
    return P;
}

struct PrimedChargedHiggs {
    double mw, g, tb, mh, s, mb, x_tH, kappa;
    scalar_t ms, ml;
    static PrimedChargedHiggs read(const ParamSrc& src) {
        PrimedChargedHiggs in{};
        in.mw = m_w(src);
        in.g = real_val(src, ParameterType::SM, "GAUGE", {2});
        in.ms = val(src, ParameterType::SM, "MASS", {3});
        in.tb = real_val(src, ParameterType::BSM, "MINPAR", {3});
        in.mh = real_val(src, ParameterType::BSM, "MASS", {37});
        in.s = double(val(src, ParameterType::WILSON, "WPARAM_SI_SM", {4}));
        in.ml = val(src, ParameterType::WILSON, "WPARAM_SI_SM", {3});
        in.mb = double(match_sm(src, {5, 1}));
        in.x_tH = double(match_bsm(src, {1}));
        in.kappa = double(si_bsm(src, {19}));
        return in;
    }
    scalar_t A() const {
        const scalar_t lep = ml * tb * tb / (4.0 * mw * mh);
        return -mb * ms * (tb * tb / (8.0 * mw * mw) + pow(lep, 2.0)) * f20(x_tH) / s;
    }
};

}  // namespace

scalar_t c9_lo(const ParamSrc& src) {
    const auto in = SemileptonicLoInputs::read(src);
    const scalar_t B13 = matrix_bsm(src, {13}), B14 = matrix_bsm(src, {14}), B15 = matrix_bsm(src, {15});
    const double Y = C9llH0(in.x_t, in.x_tH, in.lambda);
    const double D = D9H0(in.x_tH, in.lambda);
    const double t = (1.0 - 4.0 * in.s) / in.s;
    const double re = (t * Y - D) + ((t * B14.real() - B13.real() / in.s) - B15.real());
    const double im = (t * B14.imag() - B13.imag() / in.s) - B15.imag();
    return scalar_t(re, im);
}

scalar_t c10_lo(const ParamSrc& src) {
    const auto in = SemileptonicLoInputs::read(src);
    const scalar_t B14 = matrix_bsm(src, {14}), B16 = matrix_bsm(src, {16});
    const double Y = C9llH0(in.x_t, in.x_tH, in.lambda);
    return scalar_t((-Y) / in.s + (B16.real() - B14.real()) / in.s, (B16.imag() - B14.imag()) / in.s);
}

scalar_t cp9_lo(const ParamSrc& src) {
    const auto h = PrimedChargedHiggs::read(src);
    const double mt = double(match_sm(src, {6}));
    const double t8 = double(si_bsm(src, {8}));
    const auto sp = PrimedSpectrum::read(src);
    const RatioForm form{true};
    const double B = squark_chargino_sum(sp, form);
    const double P = three_mass_sum(sp, form, [&](int i, int j, int k, int l, double x, double y, double z, double w) {
        return sp.X[i][k] * sp.Y[j][k] / sp.chi[j] / sp.chi[j] *
               (0.5 * sp.Q[j][l] * sp.Q[i][l] * f50(x, y, z) - sp.P[j][l] * sp.P[i][l] * w * f60(x, y, z));
    });
    double H = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 6; ++k)
            H += double(pow(h.mw / sp.chi[i], 2.0) * sp.X[i][k] * sp.Y[i][k] * h30(sp.y(k, i)));
    const double s = h.s;
    const double higgs = double(real(h.A()) * (4.0 * s - 1.0) - h.ms * h.mb * D9H0(h.x_tH, t8) / (mt * mt));
    return scalar_t(-(h.kappa / 8.0) * B * (1.0 - 4.0 * s) / s - P * h.mw * h.mw * h.kappa / (2.0 * h.g * h.g * s) -
                        h.kappa * H + higgs,
                    0.0);
}

scalar_t cp10_lo(const ParamSrc& src) {
    const auto h = PrimedChargedHiggs::read(src);
    const auto sp = PrimedSpectrum::read(src);
    const RatioForm form{false};
    const double B = squark_chargino_sum(sp, form);
    const double P = three_mass_sum(sp, form, [&](int i, int j, int k, int l, double x, double y, double z, double w) {
        return -sp.X[i][k] * sp.Y[j][k] / pow(sp.chi[j], 2.0) *
               (0.5 * sp.Q[j][l] * sp.Q[i][l] * f50(x, y, z) + sp.P[j][l] * sp.P[i][l] * w * f60(x, y, z));
    });
    return scalar_t((P * h.mw * h.mw * h.kappa / (2.0 * h.g * h.g) + h.kappa * B / 8.0) / h.s + real(h.A()), 0.0);
}

}  // namespace susy_matching
