// B -> Xs gamma: the dependence on the photon-energy cut, delta = 1 - 2 E0/m_b.
// The first-order functions phi_ij, the beta0 part of the second-order
// matrix and the phi77 remainder integrated over the two-loop spectrum.
#include "BusinessLogic/domain/Decays/BXsDecay.h"

#include "Math/domain/functions/Polylog.h"
#include "Math/domain/linalg/Quadrature.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace bxs_photon_spectrum {

using complex = std::complex<double>;
constexpr double pi = 3.141592653589793;
constexpr double pi2 = 9.869604401089358;
constexpr double zeta3 = 1.2020569031595942;

// The spectrum functions vanish at x = 0, where their terms are 0/0.
bool at_zero(double x) { return std::abs(x) <= 10.0 * std::numeric_limits<double>::denorm_min(); }

// c0 + c1 sqrt(z) + ... + c5 z^2.5 with c_k = p + q delta + r delta^2.
double fitted(const double (&pqr)[6][3], std::size_t terms, double z, double delta) {
    // The order of these powers fixes the meaning of the rows in the h22, h27 and h28 tables: row
    // k multiplies z^(k/2). z must not be negative.
    const double powers[6] = {1.0, std::sqrt(z), z, std::pow(z, 1.5), z * z, std::pow(z, 2.5)};
    double sum = 0.0;
    for (std::size_t k = 0; k < terms; ++k) {
        // For row 0 of h22 at delta = 0.3 this gives 0.0137 + 0.1007 - 0.0078 = 0.1066, which is
        // multiplied by 1.
        sum += (pqr[k][0] + pqr[k][1] * delta + pqr[k][2] * delta * delta) * powers[k];
    }
    return sum;
}

}  // namespace bxs_photon_spectrum

// Looks the integral up under its kind and two arguments and runs compute only on a miss. The key
// holds nothing else, so compute must not read members that can change; a value kept under old
// settings would be returned for new ones.
template <class Compute>
double BXsDecay::kept_integral(Integral kind, double first, double second, Compute compute) {
    KeptKey made;
    // The kind is needed in the key because h77 and phi_77_rem both pass (delta, 0.0) and would
    // otherwise share one entry.
    made.add_each(kind, first, second);
    const KeptKey::Bits& key = made.bits();
    if (const double* found = kept_integrals.find(key, "B -> Xs gamma photon-spectrum integral", compute)) {
        return *found;
    }
    const double value = compute();
    // The key is moved out of made here, so the reference key must not be read after this line.
    // The caller gets its own copy of the value, which later evictions cannot touch.
    kept_integrals.keep(std::move(made).take(), value);
    return value;
}

// Real below t = 4, complex from there on. t must not be negative, since the first square root
// would give NaN. Close to t = 0 the result is about -t/2, a fact the integrands below rely on.
BXsDecay::complex BXsDecay::G(double t) const {
    if (t < 4.0) {
        // theta grows to pi/2 as t nears 4, so the real part reaches -pi^2/2. At t = 4 the other
        // branch has a = 0 and starts from the same value, which keeps G continuous. For t = 2,
        // theta is pi/4 and G is -pi^2/8.
        const double theta = std::atan(std::sqrt(t / (4.0 - t)));
        return {-2.0 * theta * theta, 0.0};
    }
    const double a = std::log((std::sqrt(t) + std::sqrt(t - 4.0)) / 2.0);
    return {2.0 * a * a - 4.934802200544679, -2.0 * bxs_photon_spectrum::pi * a};
}

// Integrates u(t) with weight delta (1 - z t) below b and (1 - z t)^2 above it. Both weights equal
// delta^2 at t = b, so the split is only a change of formula, not a jump. For z = 0.05 and delta =
// 0.3 the ranges are 0 to 14 and 14 to 20. z must be positive.
double BXsDecay::phi_22(double z, double delta) {
    return kept_integral(Integral::PHI_22, z, delta, [&] {
        const double b = (1.0 - delta) / z;
        // G(t)/t tends to -1/2 for small t, so adding 0.5 makes the integrand go to zero there
        // instead of to a constant.
        const auto u = [this](double t) { return std::norm(G(t) / t + 0.5); };
        const double I1 = integrate([&](double t) { return u(t) * (1.0 - z * t); }, 0.0, b, 1e-4);
        const double I2 = integrate(
            [&](double t) {
                const double w = 1.0 - z * t;
                return u(t) * w * w;
            },
            b, 1.0 / z, 1e-4);
        return (delta * I1 + I2) * 16.0 * z / 27.0;
    });
}

// Same split as phi_22, with weights delta and 1 - z t that meet at t = b. Only the real part of G
// enters, and v is t times the real part of the combination used in phi_22.
double BXsDecay::phi_27(double z, double delta) {
    return kept_integral(Integral::PHI_27, z, delta, [&] {
        const double b = (1.0 - delta) / z;
        const auto v = [this](double t) { return G(t).real() + t / 2.0; };
        const double I1 = integrate(v, 0.0, b, 1e-4);
        const double I2 = integrate([&](double t) { return v(t) * (1.0 - z * t); }, b, 1.0 / z, 1e-4);
        return (delta * I1 + I2) * (-8.0 * z * z / 9.0);
    });
}

// Needs 0 < delta < 1: log d fails at 0 and the division by 1 - d at 1. As delta goes to 0, a
// becomes 1/3 and theta pi/6, and the constant 0.1195 cancels the two theta terms, so the result
// goes to zero.
double BXsDecay::phi_47(double delta) const {
    const double d = delta;
    const double a = (1.0 - d) / (3.0 + d);
    const double theta = std::atan(std::sqrt(a));
    return (469.0 * d * d * d - 246.0 * d * d - 450.0 * d) / 2916.0 +
           (34.0 * d * d + 59.0 * d - 18.0) * d * d * std::log(d) / (486.0 * (1.0 - d)) + 0.11952944216701117 +
           (2.0 / 9.0) * (d * d + 2.0 * d + 3.0) * theta * theta -
           (1.0 / 3.0) * (d * d + 4.0 * d + 3.0) * std::sqrt(a) * theta;
}

// Grows like log^2 as delta goes to 0, so delta must be positive. At delta = 1 the logs vanish and
// the rest is (-31 + 30 + 3 - 2)/9 = 0.
double BXsDecay::phi_77(double delta) const {
    const double d = delta;
    const double L = std::log(d);
    return -(2.0 / 3.0) * L * L - (7.0 / 3.0) * L - 31.0 / 9.0 + (10.0 / 3.0) * d + d * d / 3.0 -
           (2.0 / 9.0) * d * d * d + (1.0 / 3.0) * d * (d - 4.0) * L;
}

// Li2(1) is pi^2/6, so the first two terms cancel as delta goes to 0 and the result vanishes
// there.
double BXsDecay::phi_78(double delta) const {
    using bxs_photon_spectrum::pi2;
    const double d = delta;
    return (8.0 / 9.0) *
           (Li2(1.0 - d) - pi2 / 6.0 - d * std::log(d) + (9.0 / 4.0) * d - d * d / 4.0 + d * d * d / 12.0);
}

// m_s keeps the collinear log finite and must be positive. Delta must stay below 1 because of
// log(1 - d). Near delta = 0 the Li2 and pi^2 terms cancel and the result goes to zero.
double BXsDecay::phi_88(double delta) const {
    using bxs_photon_spectrum::pi2;
    const double d = delta;
    const double L_bs = std::log(m_b / m_s);
    const double l1 = std::log(1.0 - d);
    return (1.0 / 27.0) * (-2.0 * L_bs * (d * d + 2.0 * d + 4.0 * l1) + 4.0 * Li2(1.0 - d) - 2.0 * pi2 / 3.0 -
                           d * (2.0 + d) * std::log(d) + 8.0 * l1 - (2.0 / 3.0) * d * d * d + 3.0 * d * d + 7.0 * d);
}

// Takes delta first, while phi_22 and phi_27 take z first; both are doubles, so a swap would
// compile. The upper triangle is filled, and cells without an assignment, including the lower
// triangle, stay zero through the value initialisation.
BXsDecay::Matrix BXsDecay::phi_1(double delta, double z) {
    const double p22 = phi_22(z, delta);
    const double p27 = phi_27(z, delta);
    const double p47 = phi_47(delta);
    const double p77 = phi_77(delta);
    const double p78 = phi_78(delta);
    const double p88 = phi_88(delta);
    Matrix phi{};
    // Row 0 follows from row 1: a factor -1/6 for each O1 in place of O2, and twice that for the
    // mixed cell [0][1]. With p22 = 0.36 the cells are 0.01, -0.12 and 0.36.
    phi[0][0] = p22 / 36.0;
    phi[0][1] = -p22 / 3.0;
    phi[0][6] = -p27 / 6.0;
    phi[0][7] = p27 / 18.0;
    phi[1][1] = p22;
    phi[1][6] = p27;
    phi[1][7] = -p27 / 3.0;
    phi[3][6] = p47;
    phi[3][7] = -p47 / 3.0;
    phi[6][6] = p77;
    phi[6][7] = p78;
    phi[7][7] = p88;
    return phi;
}

// Valid for 0 <= x < 1. The terms in 1/y grow without bound towards x = 1, so the integrals over
// this function stop at 1 - delta.
double BXsDecay::F2nf(double x) const {
    using namespace bxs_photon_spectrum;
    if (at_zero(x)) {
        return 0.0;
    }
    const double y = 1.0 - x;
    const double l = std::log(1.0 - x);
    const double lx = std::log(x);
    return (x * x - 3.0) / (6.0 * (x - 1.0)) * (l * lx + Li2(1.0 - x)) - l * l / (2.0 * y) - (13.0 / 36.0) * l / y +
           0.6322441999394801 / y - (1.0 + x) * l * l / 4.0 - (6.0 * x * x - 25.0 * x - 1.0) * l / 36.0 +
           l / (2.0 * x) - (1.0 + x) * pi2 / 36.0 + (38.0 * x * x - 55.0 * x - 49.0) / 72.0;
}

namespace bxs_photon_spectrum {

// The polynomials and the trilogarithm combination shared by F2a and F2na.
struct SpectrumTerms {
    // Requires 0 < x < 1, as log x, log(1 - x) and divisions by xm1_3 follow. F2a and F2na reject
    // x = 0 before they build it.
    explicit SpectrumTerms(double x) {
        x2 = x * x;
        x3 = x2 * x;
        x4 = x3 * x;
        x5 = x4 * x;
        const double x6 = x5 * x;
        const double x7 = x6 * x;
        const double x8 = x7 * x;
        A = x3 - 4.0 * x2 + 4.0 * x + 1.0;
        E = x3 - 2.0 * x2 + 2.0 * x;
        Q = x8 - 6.0 * x7 + 9.0 * x6 + 27.0 * x5 - 140.0 * x4 + 219.0 * x3 - 124.0 * x2 + 28.0 * x - 6.0;
        R = 8.0 * x6 - 46.0 * x5 + 64.0 * x4 - 3.0 * x3 - 27.0 * x2 + 21.0 * x - 9.0;
        S = 2.0 * x4 - 29.0 * x3 + 73.0 * x2 - 57.0 * x + 15.0;
        // The constant is zeta3/4, which makes T zero at x = 1. The terms T * A / (x - 1) in F2a
        // and F2na therefore stay finite there.
        T = Li3(x / (2.0 - x)) - Li3(-x / (2.0 - x)) - 2.0 * Li3(1.0 / (2.0 - x)) + 0.30051422578989856;
        l = std::log(1.0 - x);
        lx = std::log(x);
        l2 = std::log(2.0 - x);
        xm1 = x - 1.0;
        xm1_3 = xm1 * xm1 * xm1;
    }
    double x2, x3, x4, x5, A, E, Q, R, S, T, l, lx, l2, xm1, xm1_3;
};

}  // namespace bxs_photon_spectrum

// Adds the spectrum up in groups, starting with the terms in 1/(1 - x). Those with xm1_3 in the
// divisor are large one by one near x = 1 and rely on cancelling each other, so they have to be
// changed together.
double BXsDecay::F2a(double x) const {
    using namespace bxs_photon_spectrum;
    if (at_zero(x)) {
        return 0.0;
    }
    const SpectrumTerms s(x);
    const double x2 = s.x2, x3 = s.x3, x4 = s.x4, x5 = s.x5;
    const double y = 1.0 - x;
    const double l = s.l;
    const double l_2 = l * l;
    const double l_3 = l_2 * l;
    const double m = s.xm1;
    double sum = (21.0 / 8.0) * l_2 / y + l_3 / (2.0 * y) + 4.000899266485106 * l / y + 2.1811208149053094 / y;
    sum += s.T * s.A / (2.0 * m);
    // Q and R both equal 8 at x = 1, while Li2(x - 1) and Li2(1 - x) have opposite leading signs.
    // Their 1/(x - 1)^2 parts cancel between this line and the Li2(1 - x) line; the log(2 - x) and
    // log x lines pair up in the same way.
    sum += Li2(x - 1.0) * ((s.E - 3.0) * l / (2.0 * m) - s.Q / (12.0 * x * s.xm1_3));
    sum += -2.0 * m * m * Li3(x - 1.0);
    sum += Li2(1.0 - x) * ((2.0 * x3 - 9.0 * x2 - 2.0 * x + 11.0) * l / (4.0 * m) - s.R / (12.0 * x * s.xm1_3));
    sum += s.A * s.l2 * s.l2 * s.l2 / (6.0 * m) - (4.0 * x3 - 17.0 * x2 + 4.0 * x + 11.0) * Li3(1.0 - x) / (4.0 * m) -
           (2.0 * x3 - 9.0 * x2 + 13.0) * Li3(x) / (4.0 * m);
    sum += s.l2 * (-s.A * l_2 / (2.0 * m) - s.Q * l / (12.0 * x * s.xm1_3) - s.A * pi2 / (12.0 * m));
    sum += s.lx * (-(x2 + 8.0 * x - 11.0) * l_2 / (8.0 * m) - s.R * l / (12.0 * x * s.xm1_3));
    sum += (x5 - 3.0 * x4 + 5.0 * x3 + 7.0 * x2 + 5.0 * x - 9.0) * l_2 / (24.0 * x) + (1.0 + s.E) * l_3 / (4.0 * x);
    sum += l * ((x - x2 - 3.0) * pi2 / 12.0 -
                (4.0 * x5 + 2.0 * x4 - 41.0 * x3 - 48.0 * x2 + 151.0 * x - 36.0) * m / (48.0 * x));
    sum += -(x4 - x3 - 11.0 * x2 + 13.0 * x + 3.0) * (x - 2.0) * pi2 / (72.0 * x) +
           (x3 - 11.0 * x2 - 2.0 * x + 18.0) * zeta3 / (4.0 * m);
    sum += -(8.0 * x4 - 244.0 * x3 + 175.0 * x2 + 598.0 * x - 569.0) / (96.0 * m);
    return sum;
}

// The terms with T, Q, Li3(x - 1) and log(2 - x) are -1/2 times their counterparts in F2a, so a
// change to one of them belongs in both functions.
double BXsDecay::F2na(double x) const {
    using namespace bxs_photon_spectrum;
    if (at_zero(x)) {
        return 0.0;
    }
    const SpectrumTerms s(x);
    const double x2 = s.x2, x3 = s.x3, x4 = s.x4, x5 = s.x5;
    const double y = 1.0 - x;
    const double l = s.l;
    const double l_2 = l * l;
    const double m = s.xm1;
    double sum = (11.0 / 8.0) * l_2 / y + 1.4821892556463354 * l / y - 0.511523623952892 / y;
    sum += -s.T * s.A / (4.0 * m) + m * m * Li3(x - 1.0);
    sum += Li2(x - 1.0) * (s.Q / (24.0 * x * s.xm1_3) - (s.E - 3.0) * l / (4.0 * m));
    sum += s.l2 * (s.A * l_2 / (4.0 * m) + s.Q * l / (24.0 * x * s.xm1_3) + s.A * pi2 / (24.0 * m)) -
           s.A * s.l2 * s.l2 * s.l2 / (12.0 * m);
    // S (1 + x) equals 8 at x = 1, as Q does, so this line cancels the 1/(x - 1)^2 part of the
    // Li2(x - 1) line.
    sum += Li2(1.0 - x) * (s.S * (1.0 + x) / (24.0 * s.xm1_3) + (3.0 - x) * x * l / 4.0);
    sum += s.A * Li3(x) / (4.0 * m) + (x - 3.0) * x * Li3(1.0 - x) / 2.0;
    sum += s.S * (1.0 + x) * l * s.lx / (24.0 * s.xm1_3) - m * m * l_2 * l / 8.0 -
           (x3 - 5.0 * x2 + 9.0 * x - 35.0) * (2.0 + x) * l_2 / 48.0;
    sum += l * ((6.0 * x5 + 51.0 * x4 - 392.0 * x3 + 219.0 * x2 + 92.0 * x + 72.0) / (144.0 * x * m) +
                (x2 - x + 3.0) * pi2 / 24.0);
    sum += (x5 - 3.0 * x4 - 3.0 * x3 + 34.0 * x2 - 24.0 * x + 3.0) * pi2 / (144.0 * x) -
           (x3 - 10.0 * x2 + 6.0 * x + 7.0) * zeta3 / (8.0 * m);
    sum += (12.0 * x4 - 754.0 * x3 + 1191.0 * x2 + 264.0 * x - 761.0) / (288.0 * m);
    return sum;
}

// Delta must be positive to keep the upper limit below the singular point x = 1. The second key
// slot is unused and fixed at 0.
double BXsDecay::h77(double delta) {
    return kept_integral(Integral::H77, delta, 0.0,
                         [&] { return 4.0 * integrate([this](double x) { return F2nf(x); }, 0.0, 1.0 - delta, 1e-3); });
}

double BXsDecay::phi_77_rem(double delta) {
    // Just the integral is kept, since it depends on delta alone. The part with alpha_s_mb is
    // worked out afresh on each call, so a new coupling takes effect without clearing the store.
    const double I = kept_integral(Integral::PHI_77_REM, delta, 0.0, [&] {
        return integrate([this](double x) { return (16.0 * F2a(x) + 36.0 * F2na(x) + 87.0 * F2nf(x)) / 9.0; }, 0.0,
                         1.0 - delta, 1e-3);
    });
    const double d = delta;
    const double L = std::log(d);
    // W is zero at delta = 1, where 7 - 8/3 - 7 + 4 - 4/3 = 0. Towards delta = 0 the division by d
    // below makes this part grow without bound.
    const double W = (d * d * d - 2.0 * d * d + 7.0 * d + 4.0) * L + 2.0 * d * L * L + 7.0 - (8.0 / 3.0) * d -
                     7.0 * d * d + 4.0 * d * d * d - (4.0 / 3.0) * d * d * d * d;
    return -4.0 * I - W * 25.132741228718345 * alpha_s_mb / (27.0 * d);
}

double BXsDecay::h22(double z, double delta) const {
    static const double pqr[6][3] = {{0.0137, 0.3357, -0.08668},
                                     {0.3575, 1.825, -0.3743},
                                     {-2.306, -5.8, -6.226},
                                     {3.449, -0.548, 17.27},
                                     {0.0, 0.0, 0.0},
                                     {0.0, 0.0, 0.0}};
    // Only four rows are summed; the last two are zero padding to fit the table type.
    return bxs_photon_spectrum::fitted(pqr, 4, z, delta);
}

double BXsDecay::h27(double z, double delta) const {
    static const double pqr[6][3] = {{-0.1755, -1.455, 1.119},   {0.726, -7.23, 5.977},
                                     {13.79, 113.7, -100.4},     {-145.1, -307.1, 388.5},
                                     {475.2, 313.0, -775.8},     {-509.7, -126.1, 646.2}};
    return bxs_photon_spectrum::fitted(pqr, 6, z, delta);
}

double BXsDecay::h28(double z, double delta) const {
    static const double pqr[6][3] = {{0.02605, 0.1679, -0.197},   {-0.03801, 0.6017, -0.7558},
                                     {2.755, -10.03, 11.27},      {-27.05, 68.47, -72.51},
                                     {85.87, -289.3, 297.7},      {-91.53, 399.8, -399.9}};
    return bxs_photon_spectrum::fitted(pqr, 6, z, delta);
}

// Needs 0 < delta < 1 and a positive m_s. The differences with pi^2/3 and pi^2/6 cancel against
// Li2(1) as delta goes to 0, so the result vanishes there as phi_88 does.
double BXsDecay::h88(double delta) const {
    using bxs_photon_spectrum::pi2;
    const double d = delta;
    const double L_bs = std::log(m_b / m_s);
    const double ld = std::log(d);
    const double l1 = std::log(1.0 - d);
    const double li2 = Li2(1.0 - d);
    return (4.0 / 27.0) *
           (L_bs * (d * (1.0 + d / 2.0) * ld - 6.0 * l1 - 2.0 * li2 + pi2 / 3.0 - (16.0 / 3.0) * d -
                    (5.0 / 3.0) * d * d + d * d * d / 9.0) -
            2.0 * Li3(d) + (5.0 - 2.0 * ld) * (li2 - pi2 / 6.0) - (pi2 / 12.0) * d * (2.0 + d) +
            (d * d / 4.0 + d / 2.0 - l1) * ld * ld + 5.099020755192436 * l1 +
            (-53.0 / 12.0 - (19.0 / 12.0) * d + (2.0 / 9.0) * d * d) * d * ld + (787.0 / 72.0) * d +
            (227.0 / 72.0) * d * d - (41.0 / 72.0) * d * d * d);
}

// Each directly computed cell is beta0 times an h function plus the phi_1 cell times log_mub, so
// with log_mub = 0 the h functions alone remain. The integrals behind phi_1 and h77 come from the
// store when their arguments repeat.
BXsDecay::Matrix BXsDecay::phi_2_b0(double delta, double z) {
    const Matrix first = phi_1(delta, z);
    const double l = log_mub;
    Matrix phi{};
    phi[1][1] = beta0 * (first[1][1] * l + h22(z, delta));
    phi[1][6] = beta0 * (h27(z, delta) + first[1][6] * l);
    phi[1][7] = beta0 * (first[1][7] * l + h28(z, delta));
    phi[6][6] = beta0 * (h77(delta) + first[6][6] * l);
    phi[7][7] = beta0 * (h88(delta) + first[7][7] * l);
    // These cells copy finished row 1 cells, which already hold beta0 and the log term, so they
    // must come after them.
    phi[0][7] = -phi[1][7] / 6.0;
    phi[0][0] = phi[1][1] / 36.0;
    phi[0][1] = -phi[1][1] / 3.0;
    return phi;
}
