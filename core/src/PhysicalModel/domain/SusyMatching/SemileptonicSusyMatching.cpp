/*
 * Computes the SUSY parts of the semileptonic coefficients: C9 and C10 at leading and next order,
 * and their primed partners at leading order. The primed and next-order functions read masses,
 * couplings and scales from the ParamSrc, turn the masses into squared ratios, obtain the loop
 * functions at those ratios, contract them with the couplings and combine the sums with factors of
 * 1/s. c9_lo and c10_lo are shorter: they take ready-made matrix entries 13 to 16 and add
 * charged-Higgs functions. Between calls only thread_local helpers and loop-value stores persist,
 * and no function here relies on another having run first.
 */
#include "PhysicalModel/domain/SusyMatching/SemileptonicSusyMatching.h"

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/KeptLoopValues.h"
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"
#include "PhysicalModel/domain/SusyMatching/ViewEntries.h"

#include <array>
#include <cmath>

namespace susy_matching {

using namespace susy_reads;

namespace {

// Read afresh by both c9_lo and c10_lo. Both divide by s, so s must not be zero.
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
    // Index order is chargino first, then squark or sneutrino; Gamma alone starts with the squark.
    std::array<scalar_t, 2> chi, U, V;
    std::array<scalar_t, 6> up;
    std::array<scalar_t, 3> snu;
    std::array<std::array<scalar_t, 3>, 6> Gamma;
    std::array<std::array<scalar_t, 6>, 2> X, Y;
    std::array<std::array<scalar_t, 3>, 2> P, Q;

    static PrimedSpectrum read(const ParamSrc& src) {
        PrimedSpectrum sp;
        thread_local ViewEntries entries;
        // The lambda asks for the same 69 entries in the same order on every call; no read depends
        // on a value read before it.
        entries.read_each(src, [&](auto&& read) {
            using enum ParameterType;
            for (long i = 0; i < 2; ++i) {
                // The mixing blocks count from 1, hence i + 1, while the WPARAM and MATRIX entries
                // below take the loop index from 0.
                sp.U[i] = read(BSM, "UMIX", {i + 1, 1});
                sp.V[i] = read(BSM, "VMIX", {i + 1, 1});
                sp.chi[i] = read(WILSON, "WPARAM_SI_BSM", {13, i});
            }
            for (long k = 0; k < 6; ++k) sp.up[k] = read(WILSON, "WPARAM_SI_BSM", {14, k});
            for (long l = 0; l < 3; ++l) sp.snu[l] = read(WILSON, "WPARAM_SI_BSM", {16, l});
            for (long k = 0; k < 6; ++k)
                for (long l = 0; l < 3; ++l) sp.Gamma[k][l] = read(WILSON, "MATRIX_BSM", {2, k, l});
            for (long i = 0; i < 2; ++i) {
                for (long k = 0; k < 6; ++k) {
                    // X and Y come from the same matrix id and differ in the last index alone, 1
                    // against 2. P and Q below differ in the id instead, 5 against 6, with the
                    // last index fixed at 1.
                    sp.X[i][k] = read(WILSON, "MATRIX_BSM", {4, i, k, 1});
                    sp.Y[i][k] = read(WILSON, "MATRIX_BSM", {4, i, k, 2});
                }
                for (long l = 0; l < 3; ++l) {
                    sp.P[i][l] = read(WILSON, "MATRIX_BSM", {5, i, l, 1});
                    sp.Q[i][l] = read(WILSON, "MATRIX_BSM", {6, i, l, 1});
                }
            }
        });
        // Must follow read_each, which fills the masses. A chargino mass of zero would make these
        // ratios infinite or NaN.
        for (int i = 0; i < 2; ++i) {
            for (int k = 0; k < 6; ++k) sp.y_[k][i] = real(pow(sp.up[k] / sp.chi[i], 2.0));
            for (int l = 0; l < 3; ++l) sp.z_[l][i] = real(pow(sp.snu[l] / sp.chi[i], 2.0));
        }
        return sp;
    }
    // Re((m/M)^2) with the complex square, formed once by read().
    double y(int k, int i) const { return y_[k][i]; }
    double z(int l, int i) const { return z_[l][i]; }

private:
    // Set by read() and nowhere else, so y() and z() have no meaning on a spectrum that was merely
    // default-constructed.
    std::array<std::array<double, 2>, 6> y_;
    std::array<std::array<double, 2>, 3> z_;
};

// The chargino-ratio forms differ between the two bodies: CP9 squares the
// complex ratio and takes its modulus, CP10 works with its real part.
struct RatioForm {
    // True is the form cp9_lo passes, false the one cp10_lo passes.
    bool complex_ratio;
    // For a real ratio the forms agree: -0.5 gives 0.25 either way. They part once the ratio has a
    // phase: for a ratio of i the complex form gives -1 and the real form 0.
    double x(const PrimedSpectrum& sp, int i, int j) const {
        const scalar_t rho = sp.chi[i] / sp.chi[j];
        return complex_ratio ? real(pow(rho, 2.0)) : real(rho) * real(rho);
    }
    // The unsquared ratio, without its sign: -0.5 gives 0.5. It weights the terms that carry one
    // power of the chargino mass ratio, next to the loop functions taken at x.
    double w(const PrimedSpectrum& sp, int i, int j) const {
        const scalar_t rho = sp.chi[i] / sp.chi[j];
        return complex_ratio ? std::abs(rho) : std::fabs(real(rho));
    }
};

// The loop functions of the primed sums, every ratio taken against chargino
// j: f50/f60(x_ij, y_kj, z_lj), f30/f40(x_ij, y_kj), f40(y_k'j, y_kj) and
// h30(y_kj), with x_ij in the body's ratio form.
struct PrimedLoopValues {
    // The indices run in the order of the loop arguments' masses, with j the chargino in the
    // denominator. Swapping i and j therefore changes the values, since x_ij and x_ji are
    // reciprocal for real masses.
    std::array<std::array<std::array<std::array<double, 3>, 6>, 2>, 2> f50, f60;  // [i][j][k][l]
    std::array<std::array<std::array<double, 6>, 2>, 2> f30, f40;                 // [i][j][k]
    std::array<std::array<std::array<double, 6>, 6>, 2> f40_squarks;              // [j][k][k']
    // Free of i, because h30 depends on y_kj alone.
    std::array<std::array<double, 6>, 2> h30;                                     // [j][k]
};

// Kept per thread and ratio form while the ratios are bit for bit the same.
PrimedLoopValues primed_loop_values(const PrimedSpectrum& sp, const RatioForm& form) {
    // x, y and z are every argument of the loop functions.
    std::array<double, 22> ratios;
    // Flat layout of the key: x_ij in slots 0 to 3, y_kj in 4 to 15, z_lj in 16 to 21. For example
    // y(5, 1) lands in 4 + 10 + 1 = 15 and z(2, 1) in 16 + 4 + 1 = 21, the last slot. A new loop
    // argument needs a slot here, or stale values would be returned when only that argument
    // changes.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) ratios[2 * i + j] = form.x(sp, i, j);
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 2; ++j) ratios[4 + 2 * k + j] = sp.y(k, j);
    for (int l = 0; l < 3; ++l)
        for (int j = 0; j < 2; ++j) ratios[16 + 2 * l + j] = sp.z(l, j);
    // One store per form, so that cp9_lo and cp10_lo called in turn do not displace each other's
    // values when their x_ij differ.
    thread_local LoopValueStore<PrimedLoopValues> kept[2]{
        LoopValueStore<PrimedLoopValues>("the primed SUSY loop values"),
        LoopValueStore<PrimedLoopValues>("the primed SUSY loop values of complex ratios")};
    // The result is returned by value, so the caller's set stays valid when a later call refills
    // the store.
    return kept[form.complex_ratio ? 1 : 0].get(ratios, [&sp](std::span<const double> r) {
        PrimedLoopValues F;
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < 2; ++i)
                for (int k = 0; k < 6; ++k) {
                    // x is taken from the key, which already carries the ratio form; y and z come
                    // from sp, from which the key was just filled. For i == j the mass ratio is 1,
                    // so the loop functions are evaluated at the equal-mass point x = 1 as well.
                    const double x = r[2 * i + j], y = sp.y(k, j);
                    F.f30[i][j][k] = f30(x, y);
                    F.f40[i][j][k] = f40(x, y);
                    for (int l = 0; l < 3; ++l) {
                        F.f50[i][j][k][l] = f50(x, y, sp.z(l, j));
                        F.f60[i][j][k][l] = f60(x, y, sp.z(l, j));
                    }
                }
            for (int k = 0; k < 6; ++k) {
                F.h30[j][k] = h30(sp.y(k, j));
                // The first argument belongs to k' and the second to k, although the array is
                // indexed [j][k][k']. The diagonal k == k' calls f40 with two equal arguments.
                for (int kp = 0; kp < 6; ++kp) F.f40_squarks[j][k][kp] = f40(sp.y(kp, j), sp.y(k, j));
            }
        }
        return F;
    });
}

// Adds two pieces: one chargino with a pair of squarks joined through Gamma, then a pair of
// chargino states on one squark. Coupling products are taken without complex conjugation, and a
// term is narrowed to double only once it is complete, so phases can still cancel inside it.
double squark_chargino_sum(const PrimedSpectrum& sp, const RatioForm& form, const PrimedLoopValues& F) {
    double B = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 6; ++k)
            for (int kp = 0; kp < 6; ++kp) {
                // The factor before the mixing entries does not depend on l.
                const scalar_t front = -sp.X[i][k] * sp.Y[i][kp] * F.f40_squarks[i][k][kp];
                for (int l = 0; l < 3; ++l) B += double(front * sp.Gamma[k][l] * sp.Gamma[kp][l]);
            }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // The weight goes with the V V term and f30; the U U term with f40 carries none. For i
            // == j it is 1.
            const double w = form.w(sp, i, j);
            for (int k = 0; k < 6; ++k)
                B += double(sp.X[i][k] * sp.Y[j][k] *
                            (F.f30[i][j][k] * 2.0 * w * sp.V[i] * sp.V[j] - F.f40[i][j][k] * sp.U[i] * sp.U[j]));
        }
    return B;
}

// The sum over charginos i, j, squarks k and sneutrinos l of the real parts
// of front(i, j, k) * bracket(i, j, k, l, w_ij); the front factor, free of
// l, is formed once per (i, j, k).
template <class Front, class Bracket>
double three_mass_sum(const PrimedSpectrum& sp, const RatioForm& form, Front front, Bracket bracket) {
    double P = 0.0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            // Formed once per chargino pair and handed to the bracket, so the body's ratio form
            // applies here as it does in x_ij.
            const double w = form.w(sp, i, j);
            for (int k = 0; k < 6; ++k) {
                const scalar_t f = front(i, j, k);
                // The product is narrowed after front and bracket are multiplied; taking real
                // parts of the two separately would lose the product of their imaginary parts.
                for (int l = 0; l < 3; ++l) P += double(f * bracket(i, j, k, l, w));
            }
        }
    return P;
}

// The charged-Higgs inputs of cp9_lo and cp10_lo. The base supplies tb, ms, mw, mh and g; this
// type adds the scales and masses that A() and the final prefactors need.
struct PrimedChargedHiggs : PrimedHiggsInputs {
    double s, mb, x_tH, kappa;
    scalar_t ml;
    static PrimedChargedHiggs read(const ParamSrc& src) {
        PrimedChargedHiggs in{};
        // Assigns the base part alone; the fields declared here are filled by the reads that
        // follow.
        static_cast<PrimedHiggsInputs&>(in) = PrimedHiggsInputs::read(src);
        thread_local ViewEntries entries;
        entries.read_each(src, [&](auto&& read) {
            using enum ParameterType;
            in.s = double(read(WILSON, "WPARAM_SI_SM", {4}));
            in.ml = read(WILSON, "WPARAM_SI_SM", {3});
            in.mb = double(read(WILSON, "WPARAM_MATCH_SM", {5, 1}));
            in.x_tH = double(read(WILSON, "WPARAM_MATCH_BSM", {1}));
            in.kappa = double(read(WILSON, "WPARAM_SI_BSM", {19}));
        });
        return in;
    }
    // The Higgs term common to both primed coefficients: cp10_lo adds its real part as it is,
    // cp9_lo multiplies it by 4s - 1. The 1/s is already inside, so callers must not divide by s
    // again.
    scalar_t A() const {
        // Squared in the next line, so it grows with the fourth power of tb: doubling tb raises
        // the first term in the bracket fourfold and this one sixteenfold.
        const scalar_t lep = ml * tb * tb / (4.0 * mw * mh);
        return -mb * ms * (tb * tb / (8.0 * mw * mw) + pow(lep, 2.0)) * f20(x_tH) / s;
    }
};

}  // namespace

// Combines the Higgs functions with the matrix entries 13, 14 and 15. The Higgs functions are
// real, so the imaginary part comes from the matrix entries alone.
scalar_t c9_lo(const ParamSrc& src) {
    const auto in = SemileptonicLoInputs::read(src);
    const scalar_t B13 = matrix_bsm(src, {13}), B14 = matrix_bsm(src, {14}), B15 = matrix_bsm(src, {15});
    const double Y = C9llH0(in.x_t, in.x_tH, in.lambda);
    const double D = D9H0(in.x_tH, in.lambda);
    // The weight of the terms that C9 shares with C10. At s = 0.2 it is (1 - 0.8) / 0.2 = 1, so
    // the real part becomes Y - D + B14 - 5 B13 - B15; at s = 0.25 it vanishes and only D, B13 and
    // B15 remain.
    const double t = (1.0 - 4.0 * in.s) / in.s;
    // The brackets fix the order of the floating-point additions; regrouping them can change the
    // last bits of the result.
    const double re = (t * Y - D) + ((t * B14.real() - B13.real() / in.s) - B15.real());
    const double im = (t * B14.imag() - B13.imag() / in.s) - B15.imag();
    return scalar_t(re, im);
}

// Uses the same Y and B14 as c9_lo, here with weight -1/s instead of (1 - 4s)/s, so they do not
// drop out at s = 0.25. Entry 16 appears in this coefficient alone.
scalar_t c10_lo(const ParamSrc& src) {
    const auto in = SemileptonicLoInputs::read(src);
    const scalar_t B14 = matrix_bsm(src, {14}), B16 = matrix_bsm(src, {16});
    const double Y = C9llH0(in.x_t, in.x_tH, in.lambda);
    return scalar_t((-Y) / in.s + (B16.real() - B14.real()) / in.s, (B16.imag() - B14.imag()) / in.s);
}

// Builds the squark and chargino sum B, the three-mass sum P and the single-chargino sum H, then
// adds the Higgs part. The result is real by construction, with the imaginary part set to 0.
scalar_t cp9_lo(const ParamSrc& src) {
    const auto h = PrimedChargedHiggs::read(src);
    const double mt = double(match_sm(src, {6}));
    // Entry 8 is the second argument of D9H0 here, where c9_lo passes entry 7.
    const double t8 = double(si_bsm(src, {8}));
    const auto sp = PrimedSpectrum::read(src);
    // The same form must go to primed_loop_values and to both sums; otherwise the weights w and
    // the ratios x inside F would follow different conventions.
    const RatioForm form{true};
    const PrimedLoopValues F = primed_loop_values(sp, form);
    const double B = squark_chargino_sum(sp, form, F);
    const double P = three_mass_sum(
        sp, form, [&](int i, int j, int k) { return sp.X[i][k] * sp.Y[j][k] / sp.chi[j] / sp.chi[j]; },
        [&](int i, int j, int k, int l, double w) {
            // The relative minus sign belongs to this coefficient. With the prefactor of P below,
            // the f50 term enters with the same sign as in cp10_lo and the f60 term with the
            // opposite one.
            return 0.5 * sp.Q[j][l] * sp.Q[i][l] * F.f50[i][j][k][l] - sp.P[j][l] * sp.P[i][l] * w * F.f60[i][j][k][l];
        });
    double H = 0.0;
    for (int i = 0; i < 2; ++i) {
        // Kept complex until the whole term is formed, so a chargino phase can combine with those
        // of X and Y.
        const scalar_t r = pow(h.mw / sp.chi[i], 2.0);
        for (int k = 0; k < 6; ++k) H += double(r * sp.X[i][k] * sp.Y[i][k] * F.h30[i][k]);
    }
    const double s = h.s;
    // The factor 4s - 1 meets the 1/s inside A(): at s = 0.2 the two together give -1, and at s =
    // 0.25 this term vanishes, leaving the D9H0 term.
    const double higgs = double(real(h.A()) * (4.0 * s - 1.0) - h.ms * h.mb * D9H0(h.x_tH, t8) / (mt * mt));
    // B carries (1 - 4s)/s, P carries 1/s, and H has no s at all. P was summed with 1/M^2 of
    // chargino j, which the factor mw^2 here makes dimensionless.
    return scalar_t(-(h.kappa / 8.0) * B * (1.0 - 4.0 * s) / s - P * h.mw * h.mw * h.kappa / (2.0 * h.g * h.g * s) -
                        h.kappa * H + higgs,
                    0.0);
}

// The same sums B and P as in cp9_lo, but with the real-part ratio form and no counterpart of H or
// of the D9H0 term. The imaginary part is again set to 0.
scalar_t cp10_lo(const ParamSrc& src) {
    const auto h = PrimedChargedHiggs::read(src);
    const auto sp = PrimedSpectrum::read(src);
    const RatioForm form{false};
    const PrimedLoopValues F = primed_loop_values(sp, form);
    const double B = squark_chargino_sum(sp, form, F);
    // The front factor carries a minus sign that cp9_lo has in its final line instead; P is added
    // with a plus below.
    const double P = three_mass_sum(
        sp, form, [&](int i, int j, int k) { return -sp.X[i][k] * sp.Y[j][k] / pow(sp.chi[j], 2.0); },
        [&](int i, int j, int k, int l, double w) {
            return 0.5 * sp.Q[j][l] * sp.Q[i][l] * F.f50[i][j][k][l] + sp.P[j][l] * sp.P[i][l] * w * F.f60[i][j][k][l];
        });
    // B enters with +kappa / (8s): at s = 0.2 that is 5 kappa / 8, against -kappa / 8 in cp9_lo.
    // A() stands outside the division because it already holds 1/s.
    return scalar_t((P * h.mw * h.mw * h.kappa / (2.0 * h.g * h.g) + h.kappa * B / 8.0) / h.s + real(h.A()), 0.0);
}

namespace {

// The central difference with steps x 1.0001 and x 0.9999 in one argument.
template <class F>
double derivative_in_first(F f, double x, double y) {
    // The steps are relative and the difference is divided by 0.0002 without the factor x, so this
    // is x df/dx, not df/dx. For f = x^2 at x = 3 it gives (9.00180009 - 8.99820009) / 0.0002 = 18
    // = 3 * 6.
    return (f(x * 1.0001, y) - f(x * 0.9999, y)) / 0.0002;
}
// The same logarithmic derivative, y df/dy, with the first argument held fixed.
template <class F>
double derivative_in_second(F f, double x, double y) {
    return (f(x, y * 1.0001) - f(x, y * 0.9999)) / 0.0002;
}
// The three-argument counterpart of derivative_in_second: x and w stay fixed and the result is y
// df50/dy.
double f50_in_second(double x, double y, double w) {
    return (f50(x, y * 1.0001, w) - f50(x, y * 0.9999, w)) / 0.0002;
}
double f60_in_second(double x, double y, double w) {
    return (f60(x, y * 1.0001, w) - f60(x, y * 0.9999, w)) / 0.0002;
}

// The chargino, up-squark and sneutrino sums of C9 at NLO, each entry read
// once; the right-stop chain sum over m and the generation sum over q are
// formed once per squark pair.
struct SemileptonicNloSums {
    // All start at zero because the sums are accumulated in place. A and H stay zero when the
    // photon sums are not requested.
    scalar_t A{0.0}, B{0.0}, C{0.0}, D{0.0}, E{0.0}, F{0.0}, G{0.0}, H{0.0};
};

// The loop-function brackets of those sums, each a function of the mass
// ratios x_ab, y_kb, w_nb and the logarithms L_k alone; named after the sum
// they enter. The photon sums' h31 and q51 are formed for C9 only.
struct SemileptonicNloLoopValues {
    std::array<std::array<double, 6>, 2> h31;                                   // [a][k]
    std::array<std::array<std::array<double, 6>, 2>, 2> t30, t40, f31, f41;      // [a][b][k]
    // The last index, l, is the squark of the first loop argument, and k that of the second.
    std::array<std::array<std::array<double, 6>, 6>, 2> squark_bracket;          // [a][k][l]
    std::array<std::array<std::array<std::array<double, 6>, 6>, 2>, 2> f60, f50; // [a][b][k][l]
    std::array<std::array<std::array<std::array<double, 6>, 6>, 6>, 2> F50;      // [a][i][j][m]
    std::array<std::array<std::array<std::array<double, 3>, 6>, 2>, 2> d_bracket, e_bracket;  // [a][b][k][n]
    std::array<std::array<std::array<std::array<std::array<double, 3>, 6>, 6>, 2>, 2> f90, f100;  // [a][b][k][l][n]
    std::array<std::array<std::array<double, 6>, 6>, 2> q51;                     // [a][k][l]
};

// The inputs of the loop values: x_ab, y_kb, w_nb and L_k, in this order.
using SemileptonicNloRatios = std::array<double, 28>;

// Depends on its two arguments alone, which is what allows the caller to keep the result under the
// ratios as key and the flag as store index.
SemileptonicNloLoopValues semileptonic_nlo_loop_values(const SemileptonicNloRatios& ratios, bool photon_sums) {
    // These accessors decode the layout that semileptonic_nlo_sums packs: 4 + 12 + 6 + 6 = 28
    // slots, for example w(2, 1) in slot 21 and L(5) in slot 27. Packing and decoding have to
    // change together.
    auto x = [&](int a, int b) { return ratios[2 * a + b]; };
    auto y = [&](int k, int b) { return ratios[4 + 2 * k + b]; };
    auto w = [&](int n, int b) { return ratios[16 + 2 * n + b]; };
    auto L = [&](int k) { return ratios[22 + k]; };
    // Value-initialised, so h31 and q51 hold zeros when photon_sums is false and their loops are
    // skipped.
    SemileptonicNloLoopValues V{};
    for (int a = 0; a < 2 && photon_sums; ++a)
        for (int k = 0; k < 6; ++k) V.h31[a][k] = h31(y(k, a), L(k));
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k) {
                const double xx = x(a, b), yy = y(k, b);
                // Since the difference quotient is y df/dy, adding f gives d(y f)/dy: for f = y^2
                // at y = 2 that is 8 + 4 = 12, the slope of y^3. The factor 4 L(k) removes the
                // term when mu equals the squark mass.
                V.t30[a][b][k] = (derivative_in_second(f30, xx, yy) + f30(xx, yy)) * 4.0 * L(k);
                V.t40[a][b][k] = (derivative_in_second(f40, xx, yy) + f40(xx, yy)) * 4.0 * L(k);
                V.f31[a][b][k] = f31(xx, yy);
                V.f41[a][b][k] = f41(xx, yy);
            }
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 6; ++l) {
                const double yl = y(l, a), yk = y(k, a);
                // Both arguments are varied, f40 itself is added once, and the logarithm is that
                // of squark l, the one whose coupling carries the second quark index in S.B.
                V.squark_bracket[a][k][l] =
                    (derivative_in_first(f40, yl, yk) + f40(yl, yk) + derivative_in_second(f40, yl, yk)) * 4.0 * L(l) +
                    f51(yl, yk);
            }
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 6; ++l) {
                    const double xx = x(a, b), yl = y(l, b), yk = y(k, b);
                    // Squark l comes before squark k in the arguments, although the arrays are
                    // indexed [k][l].
                    V.f60[a][b][k][l] = f60(xx, yl, yk);
                    V.f50[a][b][k][l] = f50(xx, yl, yk);
                }
    // Both terms of the second squark sum take f50 at every ordered triple
    // of squarks once.
    for (int a = 0; a < 2; ++a)
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                for (int m = 0; m < 6; ++m) V.F50[a][i][j][m] = f50(y(i, a), y(j, a), y(m, a));
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k)
                for (int n = 0; n < 3; ++n) {
                    const double xx = x(a, b), yy = y(k, b), ww = w(n, b);
                    // The f50 bracket feeds S.D and the f60 bracket below feeds S.E. Both have the
                    // form of t30: a next-order function plus 4 L(k) times d(y f)/dy.
                    V.d_bracket[a][b][k][n] =
                        f81(xx, yy, ww) + 4.0 * (f50_in_second(xx, yy, ww) + f50(xx, yy, ww)) * L(k);
                    V.e_bracket[a][b][k][n] =
                        f91(xx, yy, ww) + (f60_in_second(xx, yy, ww) + f60(xx, yy, ww)) * 4.0 * L(k);
                }
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 6; ++l)
                    for (int n = 0; n < 3; ++n) {
                        const double xx = x(a, b), yk = y(k, b), yl = y(l, b), ww = w(n, b);
                        // Here squark k comes before l, the reverse of the order used for f60 and
                        // f50 above.
                        V.f90[a][b][k][l][n] = f90(xx, yk, yl, ww);
                        V.f100[a][b][k][l][n] = f100(xx, yk, yl, ww);
                    }
    for (int a = 0; a < 2 && photon_sums; ++a)
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 6; ++l) V.q51[a][k][l] = q51(y(k, a), y(l, a));
    return V;
}

// S_A and S_H enter C9 alone.
SemileptonicNloSums semileptonic_nlo_sums(const ParamSrc& src, double mw, double mu, bool photon_sums) {
    // Couplings and masses are read in full before anything is computed. The matrix ids are not
    // those of PrimedSpectrum: the squark couplings come from id 3 rather than 4, and Gamma from
    // id 1 rather than 2.
    std::array<scalar_t, 2> chi, U, Vmix;
    std::array<scalar_t, 6> up;
    std::array<scalar_t, 3> snu;
    for (int a = 0; a < 2; ++a) chi[a] = si_bsm(src, {13, a});
    for (int k = 0; k < 6; ++k) up[k] = si_bsm(src, {14, k});
    for (int n = 0; n < 3; ++n) snu[n] = si_bsm(src, {16, n});
    std::array<std::array<std::array<scalar_t, 3>, 6>, 2> XL;  // [a][k][quark - 1]
    std::array<std::array<scalar_t, 3>, 2> XnL, XnR;
    std::array<std::array<scalar_t, 3>, 6> Gamma;
    std::array<std::array<scalar_t, 6>, 6> R;
    for (int a = 0; a < 2; ++a) {
        // Quark index q is stored in slot q - 1, so the [0] and [1] in the sums below mean q = 1
        // and q = 2.
        for (int k = 0; k < 6; ++k)
            for (int q = 1; q <= 2; ++q) XL[a][k][q - 1] = matrix_bsm(src, {3, a, k, q});
        for (int n = 0; n < 3; ++n) {
            XnL[a][n] = matrix_bsm(src, {5, a, n, 1});
            XnR[a][n] = matrix_bsm(src, {6, a, n, 1});
        }
    }
    for (int k = 0; k < 6; ++k) {
        for (int q = 0; q < 3; ++q) Gamma[k][q] = matrix_bsm(src, {1, k, q});
        for (int l = 0; l < 6; ++l) R[k][l] = matrix_bsm(src, {9, k, l});
    }
    for (int a = 0; a < 2; ++a) {
        U[a] = val(src, ParameterType::BSM, "UMIX", {a + 1, 1});
        Vmix[a] = val(src, ParameterType::BSM, "VMIX", {a + 1, 1});
    }
    // The mass ratios, each formed once.
    std::array<std::array<double, 2>, 2> x_ab, r_ab;
    std::array<std::array<double, 2>, 6> y_kb;
    std::array<std::array<double, 2>, 3> w_nb;
    std::array<double, 2> rho_b;
    for (int b = 0; b < 2; ++b) {
        for (int a = 0; a < 2; ++a) {
            // The convention of RatioForm with complex_ratio true: x is the real part of the
            // complex square, r the modulus of the unsquared ratio.
            x_ab[a][b] = real(pow(chi[a] / chi[b], 2.0));
            r_ab[a][b] = std::abs(chi[a] / chi[b]);
        }
        for (int k = 0; k < 6; ++k) y_kb[k][b] = real(pow(up[k] / chi[b], 2.0));
        for (int n = 0; n < 3; ++n) w_nb[n][b] = real(pow(snu[n] / chi[b], 2.0));
        rho_b[b] = real(pow(mw / chi[b], 2.0));
    }
    auto r = [&](int a, int b) { return r_ab[a][b]; };
    auto y = [&](int k, int b) { return y_kb[k][b]; };
    auto rho = [&](int b) { return rho_b[b]; };
    std::array<double, 6> L{};
    // The real part of the logarithm is ln |mu/m|^2, so the sign or phase of the squark mass has
    // no effect. With mu twice the mass it is ln 4, about 1.386; a mass of zero gives no finite
    // value.
    for (int k = 0; k < 6; ++k) L[k] = real(std::log(pow(mu / up[k], 2.0)));
    // The loop values, kept per thread and per body while the ratios and
    // logarithms are bit for bit the same.
    SemileptonicNloRatios ratios;
    // Fills the key in the layout that semileptonic_nlo_loop_values decodes.
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) ratios[2 * a + b] = x_ab[a][b];
    for (int k = 0; k < 6; ++k)
        for (int b = 0; b < 2; ++b) ratios[4 + 2 * k + b] = y_kb[k][b];
    for (int n = 0; n < 3; ++n)
        for (int b = 0; b < 2; ++b) ratios[16 + 2 * n + b] = w_nb[n][b];
    for (int k = 0; k < 6; ++k) ratios[22 + k] = L[k];
    // The key does not contain photon_sums, so a single store could hand C9 a set made for C10,
    // with h31 and q51 left at zero.
    thread_local LoopValueStore<SemileptonicNloLoopValues> kept[2]{
        LoopValueStore<SemileptonicNloLoopValues>("the semileptonic SUSY next-order loop values"),
        LoopValueStore<SemileptonicNloLoopValues>("the semileptonic SUSY next-order loop values with photon sums")};
    // A reference into the thread's store, not a copy. It is used up to the return of this
    // function, and no other lookup in that store happens in between.
    const SemileptonicNloLoopValues& V = kept[photon_sums ? 1 : 0].get(
        ratios, [&](std::span<const double>) { return semileptonic_nlo_loop_values(ratios, photon_sums); });
    // GG(k, l) = sum_q Gamma(k, q) Gamma(l, q); RR_b(k, l) = sum_m R(k, m) y_m(b) R(m, l) (1 + L_m).
    std::array<std::array<scalar_t, 6>, 6> GG;
    std::array<std::array<std::array<scalar_t, 6>, 6>, 2> RR;
    for (int k = 0; k < 6; ++k)
        for (int l = 0; l < 6; ++l) {
            GG[k][l] = scalar_t(0.0);
            for (int q = 0; q < 3; ++q) GG[k][l] = GG[k][l] + Gamma[k][q] * Gamma[l][q];
            for (int b = 0; b < 2; ++b) {
                RR[b][k][l] = scalar_t(0.0);
                // R acts on both sides of a diagonal weight y_m (1 + L_m); with y = 0.5 and L =
                // 1.386 that weight is 1.193. Because y is taken against chargino b, there is one
                // matrix per chargino.
                for (int m = 0; m < 6; ++m) RR[b][k][l] = RR[b][k][l] + R[k][m] * y(m, b) * R[m][l] * (1.0 + L[m]);
            }
        }

    SemileptonicNloSums S;
    for (int a = 0; a < 2 && photon_sums; ++a)
        for (int k = 0; k < 6; ++k) S.A = S.A + rho(a) * XL[a][k][0] * XL[a][k][1] * V.h31[a][k];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k) {
                const double t30 = V.t30[a][b][k], t40 = V.t40[a][b][k];
                // U goes with the f30 family and V with the f40 family, the reverse of
                // squark_chargino_sum.
                S.B = S.B + XL[a][k][0] * XL[b][k][1] *
                                (2.0 * r(a, b) * (V.f31[a][b][k] + t30) * U[a] * U[b] -
                                 (t40 + V.f41[a][b][k]) * Vmix[a] * Vmix[b]);
            }
    // Adds the squark-pair part to the same S.B: one chargino, with the two squarks linked by GG.
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 6; ++l) S.B = S.B + XL[a][k][0] * XL[a][l][1] * V.squark_bracket[a][k][l] * GG[k][l];
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 6; ++l)
                    S.C = S.C + RR[b][k][l] * XL[a][k][0] * XL[b][l][1] *
                                    (V.f60[a][b][k][l] * 2.0 * r(a, b) * U[a] * U[b] - V.f50[a][b][k][l] * Vmix[a] * Vmix[b]);
    for (int a = 0; a < 2; ++a)
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 6; ++l)
                for (int p = 0; p < 6; ++p) {
                    // A chain of three squarks: coupling p, then GG to k, then RR to l. The next
                    // line runs it the other way, with RR first and GG to p last, so the arguments
                    // of F50 are permuted to match.
                    S.C = S.C + RR[a][k][l] * XL[a][p][0] * XL[a][l][1] * V.F50[a][l][k][p] * GG[p][k];
                    S.C = S.C + RR[a][k][l] * XL[a][k][0] * XL[a][p][1] * V.F50[a][p][l][k] * GG[l][p];
                }
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            // Mass squared of the denominator chargino b, kept complex. It leaves S.D and S.E with
            // the dimension of 1/mass^2, which the callers cancel with mw * mw.
            const scalar_t chi2 = pow(chi[b], 2.0);
            for (int k = 0; k < 6; ++k)
                for (int n = 0; n < 3; ++n) {
                    const scalar_t XX = XL[a][k][0] * XL[b][k][1] / chi2;
                    S.D = S.D + XX * 0.5 * XnL[b][n] * XnL[a][n] * V.d_bracket[a][b][k][n];
                    S.E = S.E + XX * XnR[b][n] * XnR[a][n] * r(a, b) * V.e_bracket[a][b][k][n];
                }
        }
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            for (int k = 0; k < 6; ++k)
                for (int l = 0; l < 6; ++l) {
                    // Only the real part goes on into S.F and S.G, so the phase of this product is
                    // dropped before the sneutrino couplings multiply it. rho(b) already contains
                    // mw^2, which is why the callers apply no further mw^2 to these two sums.
                    const double bracket = real(rho(b) * RR[b][k][l] * XL[a][k][0] * XL[b][l][1]);
                    for (int n = 0; n < 3; ++n) {
                        S.F = S.F + V.f90[a][b][k][l][n] * 0.5 * bracket * XnL[b][n] * XnL[a][n];
                        S.G = S.G + V.f100[a][b][k][l][n] * r(a, b) * bracket * XnR[b][n] * XnR[a][n];
                    }
                }
    for (int a = 0; a < 2 && photon_sums; ++a)
        for (int k = 0; k < 6; ++k)
            for (int l = 0; l < 6; ++l) S.H = S.H + rho(a) * RR[a][k][l] * XL[a][k][0] * XL[a][l][1] * V.q51[a][k][l];
    return S;
}

// Inputs common to both next-order functions. The block that supplies g is chosen by the caller:
// c9_nlo asks for SM, c10_nlo for BSM.
struct SemileptonicNloInputs {
    double x_t, lambda, x_tH, mu, mw, s, g, K, L_H;
    static SemileptonicNloInputs read(const ParamSrc& src, ParameterType gauge_type) {
        SemileptonicNloInputs in{};
        in.x_t = double(match_sm(src, {2, 1}));
        in.lambda = double(si_bsm(src, {7}));
        in.x_tH = double(match_bsm(src, {1}));
        in.mu = mu_w(src);
        in.mw = m_w(src);
        const double mh = real_val(src, ParameterType::BSM, "MASS", {37});
        in.s = double(val(src, ParameterType::WILSON, "WPARAM_SI_SM", {4}));
        in.g = real_val(src, gauge_type, "GAUGE", {2});
        in.K = double(si_bsm(src, {19}));
        // ln(mu^2 / mh^2), which is 0 when the matching scale equals mh. The mass itself is not
        // kept, as nothing else needs it.
        in.L_H = std::log((in.mu / mh) * (in.mu / mh));
        return in;
    }
};

}  // namespace

// Weights the eight sums, then adds the Higgs functions to the real part.
scalar_t c9_nlo(const ParamSrc& src) {
    const auto in = SemileptonicNloInputs::read(src, ParameterType::SM);
    const double x_t = in.x_t, lambda = in.lambda, x_tH = in.x_tH, mw = in.mw, s = in.s, g = in.g, K = in.K;
    const double L_H = in.L_H;
    const auto S = semileptonic_nlo_sums(src, mw, in.mu, true);
    const double t = (1.0 - 4.0 * s) / s;
    // Applied once to the real and once to the imaginary parts. This is valid because the
    // prefactors are real and the sums enter linearly.
    auto combine = [&](auto part) {
        double v = part(S.C) * (K / 6.0) * t;
        // F and G enter as a difference, as do D and E below; c10_nlo takes the sums F + G and D +
        // E instead.
        v -= 2.0 * (part(S.F) - part(S.G)) / 3.0 * K / (g * g) / s;
        v -= part(S.H) * K;
        v += part(S.B) * (-0.125 * K) * t;
        v += (part(S.D) - part(S.E)) * K * mw * mw * 0.5 / (g * g) / s;
        v -= part(S.A) * K;
        return v;
    };
    const double re = combine([](const scalar_t& z) { return z.real(); }) + t * C9llH1(x_t, x_tH, lambda, L_H) -
                      D9H1(x_tH, lambda, L_H);
    const double im = combine([](const scalar_t& z) { return z.imag(); });
    return scalar_t(re, im);
}

scalar_t c10_nlo(const ParamSrc& src) {
    // The SU(2) coupling of the SUSY spectrum, not the Standard-Model one.
    const auto in = SemileptonicNloInputs::read(src, ParameterType::BSM);
    const double x_t = in.x_t, lambda = in.lambda, x_tH = in.x_tH, mw = in.mw, s = in.s, g = in.g, K = in.K;
    const double L_H = in.L_H;
    // Without the photon sums: S.A and S.H do not appear below, so their loop functions need not
    // be evaluated.
    const auto S = semileptonic_nlo_sums(src, mw, in.mu, false);
    auto sums = [&](auto part) {
        // The two minus signs make the B term +K B / 8, divided by s. At s = 0.2 it is 5 K B / 8,
        // while c9_nlo has -K B / 8.
        const double boxes = ((part(S.D) + part(S.E)) * K * mw * mw * 0.5 / (g * g) - (-0.125) * K * part(S.B)) / s;
        const double FG = -(part(S.F) + part(S.G));
        // FG + FG over 3 is -2 (F + G) / 3. The C term has the opposite sign to that in c9_nlo,
        // with 1/s in place of (1 - 4s)/s.
        return boxes + ((FG + FG) / 3.0 * K / (g * g) - part(S.C) * (K / 6.0)) / s;
    };
    const double re = (-C9llH1(x_t, x_tH, lambda, L_H)) / s + sums([](const scalar_t& z) { return z.real(); });
    return scalar_t(re, sums([](const scalar_t& z) { return z.imag(); }));
}

}  // namespace susy_matching
