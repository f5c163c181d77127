// O(alpha_s) interference functions of the rate and the asymmetry of
// B -> Xs l l, and its bremsstrahlung corrections.
#include "BusinessLogic/domain/Decays/BXsllDecay.h"

#include "Math/domain/functions/Polylog.h"
#include "Math/domain/linalg/Quadrature.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

namespace bxsll_rate_functions {

using complex = std::complex<double>;
constexpr double pi = 3.141592653589793;
constexpr double pi2 = 9.869604401089358;
constexpr double C_F = 4.0 / 3.0;

// The variables of the dipole bremsstrahlung functions: a = sqrt(s),
// b = sqrt(4 - s) and the two angles.
struct DipoleVariables {
    explicit DipoleVariables(double s)
        : a(std::sqrt(s)),
          b(std::sqrt(4.0 - s)),
          theta1(std::atan(std::sqrt((4.0 - s) / s))),
          theta2(std::atan(a * b / (2.0 - s))) {}
    // Members are initialised in the order declared here, and theta2 is computed from a and b, so
    // these two must stay ahead of it. At s = 1 both angles are pi/3, so terms with theta1 -
    // theta2 vanish at the end of the spectrum.
    double a, b, theta1, theta2;
};

double re_li2(complex u) { return CLi2(scalar_t(u)).real(); }

}  // namespace bxsll_rate_functions

// Near s = 1 the pieces diverge one by one but cancel: the log(s) term behaves like +6 / u inside
// the bracket and the last one like -6 / u. The same happens in tau_99, and in tau_79 with 4/9 in
// place of 6. Changing one coefficient alone would leave a pole at the end of the spectrum.
double BXsllDecay::tau_77(double s) {
    const double u = 1.0 - s;
    return -2.0 / (9.0 * (2.0 + s)) *
           (6.0 * s * (2.0 - 2.0 * s - s * s) / (u * u) * std::log(s) + 2.0 * u * u * std::log(u) +
            (11.0 - 7.0 * s - 10.0 * s * s) / u);
}

double BXsllDecay::tau_99(double s) {
    const double u = 1.0 - s;
    return -4.0 / (9.0 * (1.0 + 2.0 * s)) *
           (3.0 * s * (1.0 + s) * (1.0 - 2.0 * s) / (u * u) * std::log(s) + 2.0 * u * u * std::log(u) +
            3.0 * (1.0 - 3.0 * s * s) / u);
}

double BXsllDecay::tau_79(double s) {
    const double u = 1.0 - s;
    return -4.0 * u * u / (9.0 * s) * std::log(u) - 4.0 * s * (3.0 - 2.0 * s) / (9.0 * u * u) * std::log(s) -
           2.0 * (5.0 - 3.0 * s) / (9.0 * u);
}

// The leading term is 1/(3(1 - s)) as in tau_910: with 1/(3(1 - 3s)) the
// asymmetry would have a pole at s = 1/3, inside the physical range.
double BXsllDecay::tau_710(double s) {
    const double u = 1.0 - s;
    return 1.0 / (3.0 * u) - 2.5 - s * (6.0 - 7.0 * s) / (3.0 * u * u) * std::log(s) -
           (3.0 - 7.0 * s + 4.0 * s * s) / (9.0 * s) * std::log(u) + f_7(s) / 3.0;
}

double BXsllDecay::tau_910(double s) {
    const double u = 1.0 - s;
    // The factor before log(u) is (1 - s)(3 - 2s), and in tau_710 it is (1 - s)(3 - 4s), so the
    // logarithm is damped to zero at s = 1. Towards s = 0, log(u) / s tends to -1 and stays finite
    // despite the division.
    return 1.0 / (3.0 * u) - 2.5 - s * (6.0 - 7.0 * s) / (3.0 * u * u) * std::log(s) -
           2.0 * (3.0 - 5.0 * s + 2.0 * s * s) / (9.0 * s) * std::log(u) + f_9(s) / 3.0;
}

double BXsllDecay::tau_78(double s) {
    using namespace bxsll_rate_functions;
    const DipoleVariables v(s);
    const double a = v.a, b = v.b, theta1 = v.theta1, theta2 = v.theta2;
    const double at = pi / 2.0 - std::atan((2.0 - 4.0 * s + s * s) / (2.0 - s) * a * b);
    return 8.0 / (9.0 * s) *
           (25.0 - 2.0 * pi2 - 27.0 * s + 3.0 * s * s - s * s * s + 12.0 * (s + s * s) * std::log(s) + 6.0 * at * at -
            24.0 * re_li2(complex(s / 2.0, -a * b / 2.0)) - 12.0 * ((1.0 - s) * a * b - theta2) * (theta1 - theta2));
}

double BXsllDecay::tau_88(double s) {
    using namespace bxsll_rate_functions;
    const DipoleVariables v(s);
    const double a = v.a, b = v.b, theta1 = v.theta1, theta2 = v.theta2;
    return 4.0 / (27.0 * s) *
           ((77.0 - s - 4.0 * s * s) * (1.0 - s) - 8.0 * pi2 - 24.0 * Li2(1.0 - s) +
            3.0 * (10.0 - 4.0 * s - 9.0 * s * s + 8.0 * std::log(a / (1.0 - s))) * std::log(s) +
            48.0 * re_li2(complex((3.0 - s) / 2.0, (1.0 - s) * b / (2.0 * a))) -
            6.0 * ((20.0 * s + 10.0 * s * s - 3.0 * s * s * s) / (a * b) - 8.0 * pi + 8.0 * theta1) *
                (theta1 - theta2));
}

double BXsllDecay::tau_89(double s) {
    using namespace bxsll_rate_functions;
    const DipoleVariables v(s);
    const double a = v.a, b = v.b, theta1 = v.theta1, theta2 = v.theta2;
    return 2.0 / 3.0 *
           (s * (4.0 - s) - 3.0 - 4.0 * (1.0 - s - s * s) * std::log(s) -
            8.0 * (re_li2(complex(s / 2.0, a * b / 2.0)) -
                   re_li2(complex((s * (4.0 - s) - 2.0) / 2.0, (2.0 - s) * a * b / 2.0))) +
            4.0 * (s * s * std::sqrt((4.0 - s) / s) + 2.0 * theta2) * (theta1 - theta2));
}

double BXsllDecay::tau_810(double s) {
    using bxsll_rate_functions::pi;
    using bxsll_rate_functions::pi2;
    const double a = std::sqrt(s);
    const double b = std::sqrt(4.0 - s);
    const double theta1 = std::atan(std::sqrt((4.0 - s) / s));
    const double theta3 = std::atan(std::sqrt(s * (4.0 - s)) / (2.0 - s));
    const double l2a = std::log(2.0 - a);
    const double T = 2.0 * pi * l2a + 2.0 * s * (s - 3.0) * std::atan((2.0 + a) / b) -
                     theta1 * (4.0 * l2a + s * (s - 3.0)) - theta3 * (s * (s - 3.0) - std::log(s));
    // The divisor -a + i b has modulus 2 for every s between 0 and 4, since a² + b² = 4, so this
    // division cannot fail there.
    const scalar_t u1 = scalar_t(a * (a - 2.0), a * b) / scalar_t(-a, b);
    const scalar_t u2((3.0 - s) * s / 2.0, (1.0 - s) * a * b / 2.0);
    const double W = 6.0 * std::sqrt(s / (4.0 - s)) * (T - 4.0 * CLi2(u1).imag() + 2.0 * CLi2(u2).imag());
    const scalar_t X =
        6.0 * s * (3.0 - s) * l2a - 3.0 * pi2 * (1.0 + 2.0 * s) - 36.0 * (1.0 + 2.0 * s) * CLi2(scalar_t(-a, 0.0)) - W;
    const double Y =
        3.0 * (2.0 * s * (1.0 + s - std::log(s)) * std::log(s) + 4.0 * (1.0 - s) * (7.0 + s) * std::log(1.0 + a) +
               (23.0 - 6.0 * a - s) * (1.0 - a) * (1.0 - a));
    // The 1 / (1 - s)² is cancelled by the factor u * u in delta_A_brem.
    return static_cast<double>((Y + 2.0 * X) / (6.0 * (1.0 - s) * (1.0 - s)));
}

// The prefactor (w - s)(1 - w)² vanishes at both ends of the w range, which runs from s to 1. D
// and E are the values of Delta_i_23 and Delta_i_27 at the same s, z and w; passing them in lets
// the kernels share one evaluation.
double BXsllDecay::tau_22(double s, double w, complex D, complex E) {
    const double u = 1.0 - w;
    return 8.0 / 27.0 * (w - s) * u * u / (s * w * w * w) *
           ((3.0 * w * w + 2.0 * s * s * (2.0 + w) - s * w * (5.0 - 2.0 * w)) * std::norm(D) +
            (2.0 * s * s * (2.0 + w) + s * w * (1.0 + 2.0 * w)) * std::norm(E) +
            4.0 * s * (w * (1.0 - w) - s * (2.0 + w)) * (D * std::conj(E)).real());
}

BXsllDecay::complex BXsllDecay::tau_27(double s, double w, complex D, complex E) {
    const double lw = std::log(w);
    return 8.0 / (3.0 * s * w) *
           (((1.0 - w) * (4.0 * s * s - s * w + w * w) + s * w * (4.0 + s - w) * lw) * D -
            (4.0 * s * s * (1.0 - w) + s * w * (4.0 + s - w) * lw) * E);
}

BXsllDecay::complex BXsllDecay::tau_28(double s, double w, complex D, complex E) {
    // At w = s the argument is s / (s² + s (1 - s)) = 1, so l is 0 there. This cancels the 1 / (w
    // - s) of the prefactor; the second term carries (w - s)² for the same purpose.
    const double l = std::log(s / ((w * w + s * (1.0 - w)) * (1.0 + s - w)));
    return 8.0 / (9.0 * s * w * (w - s)) *
           (s * w * l * ((1.0 + 2.0 * s - 2.0 * w) * D - 2.0 * (1.0 + s - w) * E) +
            (w - s) * (w - s) * (1.0 - w) * ((2.0 * s - w) * D - 2.0 * s * E));
}

BXsllDecay::complex BXsllDecay::tau_29(double s, double w, complex D, complex E) {
    const double lw = std::log(w);
    return 4.0 / (3.0 * w) *
           ((2.0 * s * (1.0 - w) * (s + w) + 4.0 * s * w * lw) * D -
            (2.0 * s * (1.0 - w) * (s + w) + w * (3.0 * s + w) * lw) * E);
}

BXsllDecay::complex BXsllDecay::tau_210(double s, double z) {
    const auto integrand = [&s, &z](double w) -> scalar_t {
        const complex D = Delta_i_23(s, z, w);
        const complex E = Delta_i_27(s, z, w);
        // The absolute value makes the integrand change form at w = sqrt(s), which lies inside the
        // range from s to 1.
        const double e = std::abs(s - w * w);
        const double g = std::log((w * w + s + e) / (2.0 * w));
        // Not negative for w >= s: at the lower limit it equals (1 + s)² - 4s = (1 - s)², and it
        // grows with w. For s = w = 0.2 it is 1.44 - 0.8 = 0.64, so v = 0.8. A lower limit below s
        // could make the root imaginary.
        const double m = (1.0 + w) * (1.0 + w) - 4.0 * s;
        const double v = std::sqrt(m);
        const double l1 = std::log(1.0 + w - (3.0 - w) * s + (1.0 - s) * v);
        const double l2 = std::log((1.0 - 3.0 * w) * s + w * w * (1.0 + w) + e * v);
        const double A = 2.0 * (1.0 - s) * (1.0 + 2.0 * w) - 2.0 * e * ((2.0 + w) * w - (1.0 - w) * s) / (w * w) +
                         2.0 * ((1.0 + 2.0 * w) * s + (2.0 + w) * w) * g + 4.0 * (1.0 - w) * (s - w) / v * (l1 - l2);
        const double B = 4.0 * (1.0 - s) * (1.0 + w) - 2.0 * e * ((3.0 + w) * w - (1.0 - w) * s) / (w * w) +
                         (2.0 + 5.0 * w + 2.0 * w * w + (3.0 + 4.0 * w) * s) * g -
                         (s - w) * ((2.0 - w) * w - (6.0 - 5.0 * w) * s) / (s * v) * (l1 - l2);
        // The pole 1 / (s - w) at the lower limit is cancelled because E and B both go to zero
        // there: in B the logarithm g is 0 and the first two terms, 4 (1 - s²) each, subtract. The
        // terms of B must therefore be changed together.
        return scalar_t(-s / ((s - w) * (1.0 - s) * (1.0 - s)) * (D * B - E * A));
    };
    return c_integrate(integrand, s, 1.0, 0.01);
}

// Uses leading-order coefficients throughout, C9_eff included; dB_ds supplies the factor
// alpha_s_4pi. The sum is a square multiplied out: cross products count twice, and the 0.5 on P88
// undoes the common factor 2 for |C8|².
double BXsllDecay::delta_bremA(double s) {
    using bxsll_rate_functions::C_F;
    const complex C7 = coefficient_or_zero(wilson_lo, WCoef::C7), C8 = coefficient_or_zero(wilson_lo, WCoef::C8);
    const complex C7p = coefficient_or_zero(wilson_lo, WCoef::CP7), C8p = coefficient_or_zero(wilson_lo, WCoef::CP8);
    const complex C9e = C9_eff(s, QCDOrder::LO, false);
    const complex C9ep = C9_eff(s, QCDOrder::LO, true);
    const double P78 = C_F * ((C7 * std::conj(C8)).real() + (C7p * std::conj(C8p)).real());
    const double P88 = C_F * (std::norm(C8) + std::norm(C8p));
    const double P89 = C_F * ((C8 * std::conj(C9e)).real() + (C8p * std::conj(C9ep)).real());
    const PointValues& p = rate_values(s);
    return 2.0 * (P78 * p.tau_78 + P89 * p.tau_89 + 0.5 * P88 * p.tau_88);
}

// Depends on s, z and w alone, with no Wilson coefficient involved. fill_bremsstrahlung_table
// relies on that to reuse kernels after the coefficients change, so a new dependence here would
// also have to enter its record key.
BXsllDecay::BremsstrahlungKernels BXsllDecay::bremsstrahlung_kernels(double s, double z, double w) {
    const complex D = Delta_i_23(s, z, w);
    const complex E = Delta_i_27(s, z, w);
    return {tau_22(s, w, D, E), tau_27(s, w, D, E), tau_28(s, w, D, E), tau_29(s, w, D, E)};
}

namespace bxsll_rate_functions {

// The integrand of delta_bremB_base as GSL calls it: the four weights, and
// where the kernels come from. Nothing thrown passes through GSL: the first
// exception is kept, rethrown by integrate once GSL has returned.
template <class Kernels>
struct BremsstrahlungIntegrand {
    double s, z, W22;
    complex W27, W28, W29;
    const Kernels* kernels;
    // bremsstrahlung_integral hands this very member to integrate, so what at() stores here is
    // seen there once GSL has returned.
    std::exception_ptr error;

    // Static, so that its address fits a plain C callback; the object comes back through params.
    static double at(double w, void* params) {
        auto& f = *static_cast<BremsstrahlungIntegrand*>(params);
        // After a failure the remaining points return NaN at once, so no further kernels are
        // computed and the first exception is not overwritten.
        if (f.error) return std::numeric_limits<double>::quiet_NaN();
        try {
            // The reference binds to both sorts of source: a kernel set returned by value, whose
            // lifetime it extends, and a kept one returned by reference. It is not used beyond
            // this call.
            const auto& k = (*f.kernels)(f.s, f.z, w);
            // W22 is a real weight of a square and enters once; the other three are interference
            // terms and enter as twice the real part of a complex product.
            return k.t22 * f.W22 + 2.0 * (k.t27 * f.W27 + k.t28 * f.W28 + k.t29 * f.W29).real();
        } catch (...) {
            f.error = std::current_exception();
            return std::numeric_limits<double>::quiet_NaN();
        }
    }
};

}  // namespace bxsll_rate_functions

// The table calls the kernels through this pointer, whereas delta_bremB_base calls
// bremsstrahlung_kernels directly. A replacement thus affects the points newly recorded, not the
// direct path.
BXsllDecay::BremsstrahlungKernels (*BXsllDecay::record_kernels)(double s, double z, double w) = bremsstrahlung_kernels;

template <class Kernels>
double BXsllDecay::bremsstrahlung_integral(double s, const Kernels& kernels) {
    using bxsll_rate_functions::C_F;
    // Nodes can lie at the very ends of the range: s = 0 becomes 1e-6, which avoids the divisions
    // by s, and s = 1 becomes 0.999999, which leaves an empty w range.
    const double sp = std::min(0.999999, std::max(1e-6, s));
    const auto c = [&](WCoef key) { return coefficient_or_zero(wilson_lo, key); };
    const complex C1 = c(WCoef::C1), C2 = c(WCoef::C2), C7 = c(WCoef::C7), C8 = c(WCoef::C8);
    const complex C1p = c(WCoef::CP1), C2p = c(WCoef::CP2), C7p = c(WCoef::CP7), C8p = c(WCoef::CP8),
                  C9p = c(WCoef::CP9);
    const complex C9e = C9_eff(sp, QCDOrder::LO, false);
    // The same combination of C1 and C2 appears in delta_A_brem. With C1 = -0.6 and C2 = 1 it
    // gives 1.1.
    const complex K = C2 - C1 / 6.0;
    const complex Kp = C2p - C1p / 6.0;
    // Filled by position in the order s, z, W22, W27, W28, W29, kernels, error. The address of
    // kernels is stored, not a copy, so the caller's object has to live until integrate returns,
    // which it does as an argument of this call.
    bxsll_rate_functions::BremsstrahlungIntegrand<Kernels> f{
        sp,
        z,
        C_F * (std::norm(K) + std::norm(Kp)),
        C_F * (K * std::conj(C7) + Kp * std::conj(C7p)),
        C_F * (K * std::conj(C8) + Kp * std::conj(C8p)),
        C_F * (K * std::conj(C9e) + Kp * std::conj(C9p)),
        &kernels,
        {}};
    return integrate(&bxsll_rate_functions::BremsstrahlungIntegrand<Kernels>::at, &f, f.error, sp, 0.999999, 0.01);
}

double BXsllDecay::delta_bremB_base(double s) {
    return bremsstrahlung_integral(
        s, [](double sp, double zz, double w) { return bremsstrahlung_kernels(sp, zz, w); });
}

// The integrand is linear in the four coefficient weights: the kernels
// (functions of s, z and w alone) are kept at the points where the
// integration of each node evaluated them, in the order it did. A later
// integration with other weights that asks for the same points in the same
// order gets the kept kernels; from the first point that differs on, it
// computes them (and keeps those instead). The adaptive rule sees the same
// integrand values as when it computes every kernel, so each node gets the
// same value to the bit.
void BXsllDecay::fill_bremsstrahlung_table() {
    // Records are kept per z, compared by its bits, because the kernels change with z. A z seen
    // before can find its earlier record again; a new one starts with an empty record, and its
    // kernels are computed during the first fill.
    KeptKey z_key;
    z_key.add(z);
    KernelRecord* record = kernel_record.find(z_key.bits());
    if (record == nullptr) {
        record = &kernel_record.keep(std::move(z_key).take(), KernelRecord{});
    }
    // fill_cache asks for the nodes in order, 0 to 99.
    std::size_t node_index = 0;
    fill_cache(
        [this, record, &node_index](double s) {
            // The index advances once per node, so the correspondence between node and record
            // rests on the order in which fill_cache calls this lambda.
            std::vector<KernelPoint>& points = (*record)[node_index++];
            std::size_t next = 0;
            return bremsstrahlung_integral(s, [this, &points, &next](double sp, double zz,
                                                                     double w) -> const BremsstrahlungKernels& {
                const std::uint64_t w_bits = bits_of(w);
                if (next < points.size() && points[next].w_bits == w_bits) return points[next++].kernels;
                // From here on the integration has left the recorded path, so the rest is dropped.
                // If w1, w2, w3, w4 are kept and the new run asks for w1, w2, w5, the first two
                // are reused, w3 and w4 are discarded and w5 is stored as the third point. If a
                // run stops early on the same path, the tail is kept for a later one.
                points.resize(next);
                points.push_back({w_bits, record_kernels(sp, zz, w)});
                // The reference points into the vector and may be invalidated by the next
                // push_back. That is enough, because the integrand finishes with one kernel set
                // before it asks for another.
                return points[next++].kernels;
            });
        },
        0.0, 1.0, bremB_cache);
}

double BXsllDecay::delta_A_brem(double s) {
    const auto c = [&](WCoef key) { return coefficient_or_zero(wilson_lo, key); };
    // C10 comes from the full set of coefficients, the others from the leading-order one.
    const complex C10 = coefficient_or_zero(wilson_full, WCoef::C10),
                  C10p = coefficient_or_zero(wilson_full, WCoef::CP10);
    const complex S = C10 * (c(WCoef::C2) - c(WCoef::C1) / 6.0) + C10p * (c(WCoef::CP2) - c(WCoef::CP1) / 6.0);
    const double u = 1.0 - s;
    const PointValues& p = asymmetry_values(s);
    // The (1 - s)² cancels the same power in the denominators of tau_210 and tau_810. tau_210 is
    // complex, so its product with S is formed before the real part is taken; tau_810 is real and
    // can stand outside.
    return u * u * ((S * p.tau_210).real() + p.tau_810 * (C10 * c(WCoef::C8) + C10p * c(WCoef::CP8)).real());
}
