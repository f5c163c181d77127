#include "PhysicalModel/domain/SusyMatching/FourQuarkSusyMatching.h"

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"
#include "PhysicalModel/domain/SusyMatching/SusyViewReads.h"

#include <array>
#include <cmath>

namespace susy_matching {

using namespace susy_reads;

namespace {

// The chargino / up-squark inputs shared by C3 to C6.
struct FourQuarkInputs {
    std::array<double, 2> r{};                    // (M_W / M_a)^2
    std::array<std::array<double, 6>, 2> y{};     // (m_b / M_a)^2
    std::array<std::array<double, 6>, 2> w{};     // X r X'
    std::array<double, 6> L{};                    // log((mu / m_b)^2)
    std::array<double, 6> m{};
    std::array<double, 2> M{};

    static FourQuarkInputs read(const ParamSrc& src) {
        FourQuarkInputs in;
        const double mw = m_w(src);
        const double mu = mu_w(src);
        for (int b = 0; b < 6; ++b) {
            in.m[b] = double(up_squark_mass(src, b));
            in.L[b] = std::log((mu / in.m[b]) * (mu / in.m[b]));
        }
        for (int a = 0; a < 2; ++a) {
            in.M[a] = chargino_mass(src, a);
            in.r[a] = (mw / in.M[a]) * (mw / in.M[a]);
            for (int b = 0; b < 6; ++b) {
                const double q = in.m[b] / in.M[a];
                in.y[a][b] = q * q;
                const double X = double(matrix_bsm(src, {3, a, b, 1}));
                const double Xp = double(matrix_bsm(src, {3, a, b, 2}));
                in.w[a][b] = X * in.r[a] * Xp;
            }
        }
        return in;
    }
};

// The up-squark scale log is read only where mu is a source; C4 at NLO has none.
struct ChargedHiggsInputs {
    double x;
    double p7;
    static ChargedHiggsInputs read(const ParamSrc& src) {
        return {double(match_bsm(src, {1})), double(si_bsm(src, {7}))};
    }
};

// ln(M_H+^2/mu^2): the logarithm Delta3H and Delta4H are the slopes in (the
// inverse of the NLO dipoles' one), so that the charged-Higgs C3 ... C6 move
// with mu as their mixing with the NLO C4 = EH demands
// (d C3/d ln mu = -(40/9) C4), as the chargino part (h71 in log(mu^2/m^2))
// does.
double log_mh_over_mu(const ParamSrc& src) {
    const double mu = mu_w(src);
    const double mh = real_val(src, ParameterType::BSM, "MASS", {37});
    return std::log((mh / mu) * (mh / mu));
}

double h3_part(const ParamSrc& src) {
    const auto h = ChargedHiggsInputs::read(src);
    return G3H(h.x, h.p7) + Delta3H(h.x, h.p7) * log_mh_over_mu(src);
}

double h4_part(const ParamSrc& src) {
    const auto h = ChargedHiggsInputs::read(src);
    return EH(h.x, h.p7);
}

double a7_sum(const FourQuarkInputs& in) {
    double s = 0.0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 6; ++b) s += in.w[a][b] * h71(in.y[a][b], in.L[b]);
    return s;
}

// Without the scale: C4 at NLO reads no mu, so y and w come from the masses alone.
double a3_sum(const ParamSrc& src) {
    const double mw = m_w(src);
    double s = 0.0;
    for (int a = 0; a < 2; ++a) {
        const double M = chargino_mass(src, a);
        const double r = (mw / M) * (mw / M);
        for (int b = 0; b < 6; ++b) {
            const double q = double(up_squark_mass(src, b)) / M;
            const double w = double(matrix_bsm(src, {3, a, b, 1})) * r * double(matrix_bsm(src, {3, a, b, 2}));
            s += w * h40(q * q);
        }
    }
    return s;
}

scalar_t four_quark_kappa(const ParamSrc& src) { return si_bsm(src, {19}); }

}  // namespace

namespace {
double c1_log_part(double A) { return 8.0 * (A - 1.0 / 3.0) * std::log(A) + 16.0 * A; }
double c1_clausen_part(double A) {
    return -2.0 * std::pow(4.0 * A - 1.0, 1.5) * Cl2(2.0 * std::asin(1.0 / (2.0 * std::sqrt(A))));
}

// For a heavy squark the two parts grow as 8 A log A and cancel to 52/9:
// the closed form loses a digit per decade of A (0.03 off at A = 1e12, a
// squark of 8e7 GeV; 12 for 5.78 at A = 1e14). Expanding it in u = 1/(4A), with
// Cl2(t) = t - t log t + sum_n |B_2n| t^(2n+1) / (2n (2n+1)!), gives
// T(A) = 52/9 - sum_n u^n (d_n log A + e_n), whose first six terms are exact
// to within 3e-16 from A = 20 on, where the closed form has already lost
// two digits.
constexpr double kC1SeriesFrom = 20.0;
double c1_heavy_squark_term(double A) {
    static constexpr std::array<double, 6> d = {2.0 / 5.0,       4.0 / 35.0,          16.0 / 315.0,
                                                32.0 / 1155.0,   256.0 / 15015.0,     512.0 / 45045.0};
    static constexpr std::array<double, 6> e = {92.0 / 75.0,           988.0 / 3675.0,
                                                10456.0 / 99225.0,     213232.0 / 4002075.0,
                                                21067328.0 / 676350675.0, 8119424.0 / 405810405.0};
    const double u = 1.0 / (4.0 * A), L = std::log(A);
    double tail = 0.0;
    for (int n = 5; n >= 0; --n) tail = (tail + d[n] * L + e[n]) * u;
    return 52.0 / 9.0 - tail;
}
}  // namespace

double c1_squark_term(double A) {
    return A < kC1SeriesFrom ? c1_log_part(A) + c1_clausen_part(A) : c1_heavy_squark_term(A);
}

scalar_t c1_nnlo(const ParamSrc& src) {
    const double mw = m_w(src);
    for (long id : {1000002L, 1000004L, 1000006L, 2000002L, 2000004L, 2000006L}) {
        const double q = real_val(src, ParameterType::BSM, "MASS", {id});
        if (!(std::fabs(q) > mw / 2.0)) return scalar_t(0.0, 0.0);
    }
    // Every squark that enters a term is held to the same threshold: below
    // M_W/2 (A < 1/4) the arcsine leaves its domain, and the sum is 0 as
    // the guard above intends.
    std::array<double, 12> A{};
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < 2; ++k) {
            const scalar_t v = si_bsm(src, {14 + k, i}) / mw;
            A[2 * i + k] = real(pow(v, 2.0));
            if (!(A[2 * i + k] >= 0.25)) return scalar_t(0.0, 0.0);
        }
    }
    double S = -208.0 / 3.0;
    for (double a : A) S = a < kC1SeriesFrom ? c1_log_part(a) + (S + c1_clausen_part(a)) : S + c1_heavy_squark_term(a);
    return scalar_t(S, 0.0);
}

scalar_t c3_nnlo(const ParamSrc& src) {
    const double H3 = h3_part(src);
    const double A7 = a7_sum(FourQuarkInputs::read(src));
    return H3 + A7 * four_quark_kappa(src);
}

scalar_t c4_nlo(const ParamSrc& src) { return h4_part(src) + a3_sum(src) * four_quark_kappa(src); }

scalar_t c4_nnlo(const ParamSrc& src) {
    const auto in = FourQuarkInputs::read(src);
    double S1 = 0.0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 6; ++b) S1 += in.w[a][b] * h41(in.y[a][b], in.L[b]);
    std::array<std::array<double, 6>, 6> Z{};
    for (int b = 0; b < 6; ++b)
        for (int c = 0; c < 6; ++c) Z[b][c] = double(matrix_bsm(src, {9, b, c}));
    std::array<std::array<double, 6>, 2> X{}, Xp{};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 6; ++b) {
            X[a][b] = double(matrix_bsm(src, {3, a, b, 1}));
            Xp[a][b] = double(matrix_bsm(src, {3, a, b, 2}));
        }
    // q61 does not carry the middle squark index c: one value per (a, b, d).
    std::array<std::array<std::array<double, 6>, 6>, 2> q{};
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 6; ++b)
            for (int d = 0; d < 6; ++d) q[a][b][d] = q61(in.y[a][b], in.y[a][d]);
    double S2 = 0.0;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 6; ++b)
            for (int c = 0; c < 6; ++c)
                for (int d = 0; d < 6; ++d)
                    S2 += in.r[a] * Z[b][c] * (in.m[c] / in.M[a]) * Z[c][d] * (1.0 + in.L[b]) * X[a][b] * Xp[a][d] *
                          q[a][b][d];
    const auto h = ChargedHiggsInputs::read(src);
    const double charged = G4H(h.x, h.p7) + Delta4H(h.x, h.p7) * log_mh_over_mu(src);
    const scalar_t k = four_quark_kappa(src);
    return (charged + S1 * k) + S2 * k;
}

scalar_t c5_nnlo(const ParamSrc& src) {
    const double A7 = a7_sum(FourQuarkInputs::read(src));
    const double A3 = a3_sum(src);
    const double H3 = h3_part(src), H4 = h4_part(src);
    const double k = double(four_quark_kappa(src));
    return scalar_t(-H3 / 10.0 + (2.0 / 15.0) * H4 + (-k * A7 / 10.0 + (2.0 / 15.0) * k * A3), 0.0);
}

scalar_t c6_nnlo(const ParamSrc& src) {
    const double A7 = a7_sum(FourQuarkInputs::read(src));
    const double A3 = a3_sum(src);
    const double H3 = h3_part(src), H4 = h4_part(src);
    const double k = double(four_quark_kappa(src));
    return scalar_t(-(3.0 / 16.0) * H3 + (1.0 / 4.0) * H4 + (-(3.0 / 16.0) * A7 * k + (1.0 / 4.0) * k * A3), 0.0);
}

}  // namespace susy_matching
