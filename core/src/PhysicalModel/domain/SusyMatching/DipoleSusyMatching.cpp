/*
 * Computes the SUSY parts of C7, C8 and their primed partners from the parameters in a ParamSrc.
 * The photon and gluon coefficients share one routine per order, and a constant table of loop
 * functions and flags selects between them. At leading order the unprimed routine adds epsilon
 * corrections, neutral Higgs, charged Higgs and chargino-squark sums; the primed one keeps only
 * the last two. Next-to-leading order adds a triple squark sum, and the order after that holds
 * just a charged-Higgs formula. Nothing is kept between calls except the per-thread ViewEntries
 * used for reading.
 */
#include "PhysicalModel/domain/SusyMatching/DipoleSusyMatching.h"

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"
#include "PhysicalModel/domain/SusyMatching/ViewEntries.h"

#include <array>
#include <cmath>

namespace susy_matching {

using namespace susy_reads;

namespace {

constexpr double kHiggsMassFloor = 1e-14;

// What differs between C7 and C8 at leading order. F1 and F2 serve the charged-Higgs and epsilon
// terms, g1 and g2 the chargino sums. All four have the same type, so swapping two in the tables
// below still compiles and silently changes the result.
struct DipoleFunctions {
    double (*F1)(double);
    double (*F2)(double);
    double (*g1)(double);
    double (*g2)(double);
    // The gluon couples to the internal b without its charge -1/3, the photon
    // with it: the neutral-Higgs term of C8 is -3 times that of C7, in the
    // two-doublet and in the singlet-extended form alike.
    double higgs_factor;
    // Whether the {18} parameter enters the chargino products as a complex number or is reduced to
    // double first. The reduction matters because it is multiplied by complex couplings before the
    // product itself is converted.
    bool complex_p18;
};

constexpr DipoleFunctions kPhoton{F7_1, F7_2, h10, h20, 1.0, true};
constexpr DipoleFunctions kGluon{F8_1, F8_2, h50, h60, -3.0, false};

double bsm_mass(const ParamSrc& src, long id) { return real_val(src, ParameterType::BSM, "MASS", {id}); }

// Asks for the key before fetching it, so an absent entry gives 0, which massive() then treats as
// no state.
double optional_bsm_mass(const ParamSrc& src, long id) {
    const ParamId key(ParameterType::BSM, BlockName("MASS"), LhaID{id});
    return src.has(key) ? double(src.get_val(key)) : 0.0;
}

// The sign is ignored, so a negative mass counts as present; a NaN compares false and counts as
// absent.
bool massive(double m) { return std::fabs(m) > kHiggsMassFloor; }

// The chargino masses, the up-squark masses and three chargino couplings of
// the dipoles' chargino sums, in the order the sums read them: per chargino
// a its mass, then per squark b the squark's mass and the three couplings
// (3_a_b_1, 3_a_b_2, 4_a_b_2 for C7 and C8; 4_a_b_1, 4_a_b_2, 3_a_b_2 for the
// primed dipoles).
struct CharginoSquarkReads {
    enum Couplings { kUnprimed, kPrimed };
    std::array<double, 2> chargino;
    std::array<std::array<scalar_t, 6>, 2> up, first, second, third;

    static CharginoSquarkReads read(const ParamSrc& src, Couplings couplings) {
        CharginoSquarkReads in;
        // One holder per coupling set and thread, because at the same position in the sequence the
        // two sets ask for different keys: the first coupling read is {3, 0, 0, 1} unprimed but
        // {4, 0, 0, 1} primed.
        thread_local ViewEntries entries[2];
        const bool primed = couplings == kPrimed;
        entries[primed ? 1 : 0].read_each(src, [&](auto&& read) {
            for (long a = 0; a < 2; ++a) {
                in.chargino[a] = double(read(ParameterType::WILSON, "WPARAM_SI_BSM", {13, a}));
                for (long b = 0; b < 6; ++b) {
                    in.up[a][b] = read(ParameterType::WILSON, "WPARAM_SI_BSM", {14, b});
                    in.first[a][b] = read(ParameterType::WILSON, "MATRIX_BSM", {primed ? 4L : 3L, a, b, 1});
                    in.second[a][b] = read(ParameterType::WILSON, "MATRIX_BSM", {primed ? 4L : 3L, a, b, 2});
                    in.third[a][b] = read(ParameterType::WILSON, "MATRIX_BSM", {primed ? 3L : 4L, a, b, 2});
                }
            }
        });
        return in;
    }
};

// Leading-order C7 or C8. With every epsilon at 0, D is 1 and K1, K2, K3, Phi and B vanish, so the
// neutral Higgs bosons drop out and only CH and the chargino sum A remain.
scalar_t dipole_lo(const ParamSrc& src, const DipoleFunctions& f) {
    double tb, mw, p7, p8, x, u21, u51, e01, e02, e1, e2, e3, e4;
    scalar_t p18_read;
    // C7 and C8 can share this holder, since both read the same keys in the same order; {18} is
    // therefore read in full here and reduced afterwards.
    thread_local ViewEntries prologue;
    prologue.read_each(src, [&](auto&& read) {
        using enum ParameterType;
        tb = double(read(BSM, "MINPAR", {3}));
        mw = double(read(SM, "MASS", {24}));
        p7 = double(read(WILSON, "WPARAM_SI_BSM", {7}));
        p8 = double(read(WILSON, "WPARAM_SI_BSM", {8}));
        p18_read = read(WILSON, "WPARAM_SI_BSM", {18});
        x = double(read(WILSON, "WPARAM_MATCH_BSM", {1}));
        u21 = double(read(WILSON, "WPARAM_MATCH_SM", {2, 1}));
        u51 = double(read(WILSON, "WPARAM_MATCH_SM", {5, 1}));
        e01 = double(read(WILSON, "EPSILON_SUSY", {0, 1}));
        e02 = double(read(WILSON, "EPSILON_SUSY", {0, 2}));
        e1 = double(read(WILSON, "EPSILON_SUSY", {1}));
        e2 = double(read(WILSON, "EPSILON_SUSY", {2}));
        e3 = double(read(WILSON, "EPSILON_SUSY", {3}));
        e4 = double(read(WILSON, "EPSILON_SUSY", {4}));
    });
    const scalar_t p18 = f.complex_p18 ? p18_read : scalar_t(double(p18_read));

    // D divides K1, K2, K3, Phi and B, so neither it nor 1 + e01 * tb may be 0. For tb = 50 and e3
    // = 0.01, D is 1.5; a negative e3 of -0.02 would make it 0.
    const double D = 1.0 + tb * e3;
    const double K1 = tb * (e3 - e4) / D * f.F2(u21);
    const double K2 = tb * (-e02 - e3) / D * f.F2(x);
    const double K3 = -e2 * e1 * tb * tb / (D * (1.0 + e01 * tb));
    const double Phi = e2 * (1.0 + tb * tb) / (D * D * (1.0 + e01 * tb) * 72.0);
    const double CH = (p7 * p7 / 3.0) * f.F1(x) - p7 * p8 * f.F2(x);

    scalar_t N;
    if (!has_singlet_higgs_states(src)) {
        const double alpha = real_val(src, ParameterType::BSM, "ALPHA", {});
        const double mh1 = bsm_mass(src, 25), mh2 = bsm_mass(src, 35), ma1 = bsm_mass(src, 36);
        const double sa = std::sin(alpha), ca = std::cos(alpha);
        const double beta = std::atan(tb);
        const double sb = std::sin(beta), cb = std::cos(beta);
        // The same product as in the other branch, (R1 + tb * R2) * (-R2 + e3 * R1), with (R1, R2)
        // = (ca, sa), (sa, -ca) and (-cb, -sb) for masses 25, 35 and 36. A change to one form must
        // be made in both. Unlike there, a mass of 0 is not skipped here and would divide by zero.
        const double T = (tb * sa + ca) * (e3 * ca - sa) * (u51 / mh1) * (u51 / mh1) +
                         (e3 * sa + ca) * (sa - tb * ca) * (u51 / mh2) * (u51 / mh2) +
                         (-cb - tb * sb) * (sb - e3 * cb) * (u51 / ma1) * (u51 / ma1);
        N = scalar_t(T * f.higgs_factor * Phi + K3 * f.F2(x), 0.0);
    } else {
        struct State {
            const char* block;
            long row;
            double mass;
        };
        const std::array<State, 5> states{{{"NMHMIX", 1, bsm_mass(src, 25)},
                                           {"NMHMIX", 2, bsm_mass(src, 35)},
                                           {"NMHMIX", 3, optional_bsm_mass(src, 45)},
                                           {"NMAMIX", 1, bsm_mass(src, 36)},
                                           {"NMAMIX", 2, optional_bsm_mass(src, 46)}}};
        scalar_t G(0.0, 0.0);
        for (const State& k : states) {
            // Both mixing entries are read before the mass is tested, so the keys asked for do not
            // depend on which states are present.
            const scalar_t R1 = val(src, ParameterType::BSM, k.block, {k.row, 1});
            const scalar_t R2 = val(src, ParameterType::BSM, k.block, {k.row, 2});
            // A state the spectrum leaves at mass 0 is not there.
            if (!massive(k.mass)) continue;
            G = G + (R1 + tb * R2) * (-R2 + e3 * R1) * ((u51 / k.mass) * (u51 / k.mass));
        }
        N = G * (f.higgs_factor * Phi);
        // K3 * F2(x) is real and does not carry higgs_factor, so it is added to the real part
        // after the scaling; the imaginary part comes from the mixing entries alone.
        N = scalar_t(N.real() + K3 * f.F2(x), N.imag());
    }

    const CharginoSquarkReads cs = CharginoSquarkReads::read(src, CharginoSquarkReads::kUnprimed);
    double A = 0.0, B = 0.0;
    for (int a = 0; a < 2; ++a) {
        const double M = cs.chargino[a];
        const double r = (mw / M) * (mw / M);
        const double rho = M / u51;
        for (int b = 0; b < 6; ++b) {
            // Squares the complex ratio and then takes the real part, whereas the primed sum
            // converts the mass to double first. The two agree for real masses.
            const double y = real(pow(cs.up[a][b] / M, 2.0));
            const scalar_t X = cs.first[a][b];
            const scalar_t Xp = cs.second[a][b];
            const scalar_t Yp = cs.third[a][b];
            const scalar_t chiral = r * X * Yp * f.g2(y) * p18;
            A += double(r * X * Xp * f.g1(y) * p18) + rho * double(chiral);
            // The epsilon correction to the g2 term already in A. Together they leave that term
            // divided by D, as 1 - e3 * tb / D = 1 / D: for tb = 50 and e3 = 0.01 that is 1 - 0.5
            // / 1.5 = 2/3.
            B += rho * double(chiral * (-e3 * tb / D));
        }
    }
    // Only the neutral-Higgs part N can be complex here; A, B and the other terms were reduced to
    // double before being added.
    return scalar_t((((K1 + K2) + N.real()) + A + B) + CH, N.imag());
}

// The bare double sum over 2 charginos and 6 up squarks. It lacks the kappa weight, which
// with_charginos applies, and takes only g1 and g2 from the table.
double primed_dipole_chargino_sum(const ParamSrc& src, const DipoleFunctions& f) {
    double mw, u51;
    thread_local ViewEntries prologue;
    prologue.read_each(src, [&](auto&& read) {
        mw = double(read(ParameterType::SM, "MASS", {24}));
        u51 = double(read(ParameterType::WILSON, "WPARAM_MATCH_SM", {5, 1}));
    });
    const CharginoSquarkReads cs = CharginoSquarkReads::read(src, CharginoSquarkReads::kPrimed);
    double sum = 0.0;
    for (int a = 0; a < 2; ++a) {
        const double M = cs.chargino[a];
        const double r = (mw / M) * (mw / M);
        const double rho = M / u51;
        for (int b = 0; b < 6; ++b) {
            const double q = double(cs.up[a][b]) / M;
            const double y = q * q;
            const scalar_t Y = cs.first[a][b];
            const scalar_t Yp = cs.second[a][b];
            const scalar_t Xp = cs.third[a][b];
            sum += double(r * (Y * Yp * f.g1(y) + rho * Y * Xp * f.g2(y)));
        }
    }
    return sum;
}

}  // namespace

// One massive state of the two is enough to select the five-state sum; the other is then skipped
// there if its mass is 0.
bool has_singlet_higgs_states(const ParamSrc& src) {
    return massive(optional_bsm_mass(src, 45)) || massive(optional_bsm_mass(src, 46));
}

scalar_t c7_lo(const ParamSrc& src) { return dipole_lo(src, kPhoton); }
scalar_t c8_lo(const ParamSrc& src) { return dipole_lo(src, kGluon); }

namespace {
// The charged-Higgs term (m_s m_b / m_t^2)(tan^2 beta / 3) F1(x_tH) of the
// primed dipoles, and their chargino sum weighted by -kappa/2.
struct PrimedDipoleInputs {
    double u51, u6, p8, x, kappa;
    static PrimedDipoleInputs read(const ParamSrc& src) {
        // The values fill the members by position, so this list and the declaration above must
        // keep the same order; as all are double, a swap would compile.
        return {double(match_sm(src, {5, 1})), double(match_sm(src, {6})), double(si_bsm(src, {8})),
                double(match_bsm(src, {1})), double(si_bsm(src, {19}))};
    }
    double with_charginos(const ParamSrc& src, const DipoleFunctions& f, double charged_higgs) const {
        return (kappa * (-0.5)) * primed_dipole_chargino_sum(src, f) + charged_higgs;
    }
};
}  // namespace

scalar_t cp7_lo(const ParamSrc& src) {
    const scalar_t ms = val(src, ParameterType::SM, "MASS_EW_SCALE", {3});
    const auto in = PrimedDipoleInputs::read(src);
    // For ms = 0.06, u51 = 3, u6 = 170 and p8 = 10 the factor before F7_1 is 0.18 / 28900 * 100 /
    // 3, about 2.1e-4. The strange mass stays a scalar_t until the whole product is converted,
    // while cp8_lo reads it as a real number at once.
    const double CHp = double(ms * in.u51 / scalar_t(in.u6 * in.u6) * (1.0 / 3.0) * in.p8 * in.p8 * F7_1(in.x));
    return scalar_t(in.with_charginos(src, kPhoton, CHp), 0.0);
}

scalar_t cp8_lo(const ParamSrc& src) {
    const double ms = real_val(src, ParameterType::SM, "MASS_EW_SCALE", {3});
    const auto in = PrimedDipoleInputs::read(src);
    const double CHp = ms * in.u51 / (in.u6 * in.u6) * (1.0 / 3.0) * in.p8 * in.p8 * F8_1(in.x);
    return scalar_t(in.with_charginos(src, kGluon, CHp), 0.0);
}

namespace {

// What differs between C7 and C8 at next-to-leading order: G and Delta form the charged-Higgs
// part, f1 and f2 the single squark sum, k1 and k2 the triple one. Members of equal signature can
// be swapped without a compile error.
struct DipoleNloFunctions {
    double (*G)(double, double, double);
    double (*Delta)(double, double, double);
    double (*f1)(double, double);
    double (*f2)(double, double);
    double (*k1)(double, double);
    double (*k2)(double, double);
    bool photon;  // the log of P belongs to c for the photon, to b for the gluon
};

double c7_k1(double y, double yp) { return (2.0 / 3.0) * q21(y, yp) - q11(y, yp); }
double c7_k2(double y, double yp) { return (2.0 / 3.0) * q41(y, yp) - q31(y, yp); }

constexpr DipoleNloFunctions kPhotonNlo{G7H, Delta7H, h11, h21, c7_k1, c7_k2, true};
constexpr DipoleNloFunctions kGluonNlo{G8H, Delta8H, h51, h61, q21, q41, false};

// Next-to-leading C7 or C8: a charged-Higgs part H, plus the chargino sums S1 (one squark index)
// and S2 (three squark indices joined by two Z factors), both weighted by -kappa/2.
scalar_t dipole_nlo(const ParamSrc& src, const DipoleNloFunctions& f) {
    const double mu = mu_w(src);
    const double mw = m_w(src);
    const double mh = real_val(src, ParameterType::BSM, "MASS", {37});
    const double p7 = double(si_bsm(src, {7})), p8 = double(si_bsm(src, {8}));
    const scalar_t kappa = si_bsm(src, {19});
    const double x = double(match_bsm(src, {1}));
    const double u51 = double(match_sm(src, {5, 1}));
    std::array<double, 6> m{}, L{};
    std::array<scalar_t, 6> m_complex{};
    for (int b = 0; b < 6; ++b) {
        m_complex[b] = up_squark_mass(src, b);
        m[b] = double(m_complex[b]);
        // The squared ratio makes the log independent of the sign of the mass, which must not be
        // 0. For mu = 160 and m = 800 it is log(0.04), about -3.22.
        L[b] = std::log((mu / m[b]) * (mu / m[b]));
    }
    std::array<std::array<double, 6>, 6> Z{};
    for (int b = 0; b < 6; ++b)
        for (int c = 0; c < 6; ++c) Z[b][c] = double(matrix_bsm(src, {9, b, c}));
    double S1 = 0.0, S2 = 0.0;
    for (int a = 0; a < 2; ++a) {
        const double M = chargino_mass(src, a);
        const double r = (mw / M) * (mw / M);
        const double rho = M / u51;
        std::array<double, 6> X{}, Xp{}, Yp{}, y{}, y_inner{};
        for (int b = 0; b < 6; ++b) {
            X[b] = double(matrix_bsm(src, {3, a, b, 1}));
            Xp[b] = double(matrix_bsm(src, {3, a, b, 2}));
            Yp[b] = double(matrix_bsm(src, {4, a, b, 2}));
            y[b] = (m[b] / M) * (m[b] / M);
            // The gluon's innermost squark ratio comes from the complex mass.
            y_inner[b] = f.photon ? y[b] : real(pow(m_complex[b] / M, 2.0));
        }
        // k1 and k2 do not carry the middle squark index c: one value per (b, d).
        std::array<std::array<double, 6>, 6> k1{}, k2{};
        for (int b = 0; b < 6; ++b)
            for (int d = 0; d < 6; ++d) {
                // Filling these tables first costs 36 calls of each function per chargino instead
                // of the 216 the loop over b, c and d would make.
                k1[b][d] = f.k1(y[b], y_inner[d]);
                k2[b][d] = f.k2(y[b], y_inner[d]);
            }
        for (int b = 0; b < 6; ++b) {
            S1 += r * (X[b] * Xp[b] * f.f1(y[b], L[b]) + rho * X[b] * Yp[b] * f.f2(y[b], L[b]));
            for (int c = 0; c < 6; ++c) {
                const double Lambda = f.photon ? L[c] : L[b];
                for (int d = 0; d < 6; ++d) {
                    // Squark b goes over to d through c: Z[b][c] and Z[c][d] are the two steps and
                    // m[c] / M belongs to the squark between them. The ratio is not squared, so
                    // the signs of the masses count here.
                    const double P = r * Z[b][c] * (m[c] / M) * Z[c][d] * (1.0 + Lambda);
                    S2 += P * (X[b] * Xp[d] * k1[b][d] + rho * X[b] * Yp[d] * k2[b][d]);
                }
            }
        }
    }
    // The plain charged-Higgs coefficient: the B group's running forms
    // C7eff = C7 - 4 C4/9 - ... (C8eff = C8 - C4/6 + ...) from the matched
    // C4, which holds EH, so the -(4/9) EH, -(1/6) EH of the published
    // effective matching are added there and must not be here too.
    const double H = f.G(x, p7, p8) + f.Delta(x, p7, p8) * std::log((mu / mh) * (mu / mh));
    const scalar_t half = -0.5 * kappa;
    const scalar_t Q1 = S1 * half, Q2 = S2 * half;
    return scalar_t(H + (Q1.real() + Q2.real()), Q1.imag() + Q2.imag());
}

// Log of the matching scale against u6, not against the charged-Higgs mass used at next-to-leading
// order; it is 0 when mu equals u6.
double dipole_nnlo_log(const ParamSrc& src) {
    const double mu = mu_w(src);
    const double u6 = double(match_sm(src, {6}));
    return std::log((mu / u6) * (mu / u6));
}

}  // namespace

scalar_t c7_nlo(const ParamSrc& src) { return dipole_nlo(src, kPhotonNlo); }
scalar_t c8_nlo(const ParamSrc& src) { return dipole_nlo(src, kGluonNlo); }

// Only charged-Higgs inputs and the scale log enter at this order; no chargino or squark entry is
// read, and the result is real.
scalar_t c7_nnlo(const ParamSrc& src) {
    const double x = double(match_bsm(src, {1}));
    const double p7 = double(si_bsm(src, {7})), p8 = double(si_bsm(src, {8}));
    return scalar_t(C7H2(x, p7, p8, dipole_nnlo_log(src)), 0.0);
}

scalar_t c8_nnlo(const ParamSrc& src) {
    const double x = double(match_bsm(src, {1}));
    const double p7 = double(si_bsm(src, {7})), p8 = double(si_bsm(src, {8}));
    return scalar_t(C8H2(x, p7, p8, dipole_nnlo_log(src)), 0.0);
}

}  // namespace susy_matching
