/*
 * Evaluates kernels in closed form from complex square roots, logarithms and dilogarithms. Small
 * imaginary parts are put in by hand before each root or logarithm, so that the branch is fixed by
 * the code and not by rounding. I_1 is the layered one: it forms a pair x_plus, x_minus, sends it
 * through L_1_pair, and subtracts a part independent of u that a caller can compute once with
 * I_1_threshold and pass in.
 */
#include "Math/domain/twoloop/QcdfKernels.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "Math/domain/functions/ComplexLog.h"
#include "Math/domain/functions/Polylog.h"
#include "Math/domain/twoloop/EqualWithinUlps.h"
#include "Math/domain/twoloop/StrictFloatingPoint.h"

namespace BV {

namespace qcdf_kernel_constants {
using C = std::complex<double>;
constexpr double pi2_over_6 = 1.6449340668482264;
}  // namespace qcdf_kernel_constants

std::complex<double> B_0(double s, double m) {
    using qcdf_kernel_constants::C;
    // Four times m^2 - 1e-10 i gives the -4e-10. For s above 4 m^2 the real part is negative, and
    // this small negative part selects the root near the negative imaginary axis.
    const C w = std::sqrt(C((4.0 * m * m) / s - 1.0, -4e-10 / s));
    const C inverse_w = C(1.0, 0.0) / w;
    return -2.0 * w * std::atan(inverse_w);
}

namespace {

using qcdf_kernel_constants::C;

// L_1(x) from its dilogarithm and b = ln((x - 1)/x). Inlined: a call per
// L_1 costs as much as the arithmetic.
[[gnu::always_inline]] inline C L_1_from(C x, const scalar_t& li2, C b) {
    // 1 - x with the imaginary part negated, so that a signed zero flips side.
    const C a = principal_log(C(1.0 - x.real(), -x.imag()));
    const C ba = b * a;
    return {ba.real() - qcdf_kernel_constants::pi2_over_6 + li2.real(), ba.imag() + li2.imag()};
}

// principal_log(q), its angle read from `known` when that was taken at q's
// own bits.
C log_with_angle(C q, const ComputedAngle& known) {
    // Bits are compared because == treats -0.0 and 0.0 as equal, and on the negative real axis
    // that sign decides between the angles pi and -pi. If any bit differs, the full logarithm is
    // taken.
    if (known.known && std::bit_cast<std::uint64_t>(known.y) == std::bit_cast<std::uint64_t>(q.imag()) &&
        std::bit_cast<std::uint64_t>(known.x) == std::bit_cast<std::uint64_t>(q.real())) {
        return {principal_log_modulus(q), known.angle};
    }
    return principal_log(q);
}

}  // namespace

std::complex<double> L_1(std::complex<double> x) {
    const C x_minus_1(x.real() - 1.0, x.imag());
    const scalar_t li2 = CLi2(scalar_t(x / x_minus_1));
    return L_1_from(x, li2, principal_log(x_minus_1 / x));
}

std::array<std::complex<double>, 2> L_1_pair(std::complex<double> x_plus, std::complex<double> x_minus) {
    const C plus_minus_1(x_plus.real() - 1.0, x_plus.imag());
    const C minus_minus_1(x_minus.real() - 1.0, x_minus.imag());
    ComputedAngle arg_plus;
    ComputedAngle arg_minus;
    const scalar_t li2_plus = CLi2(scalar_t(x_plus / plus_minus_1), arg_plus);
    const scalar_t li2_minus = CLi2(scalar_t(x_minus / minus_minus_1), arg_minus);
    // The angles are crossed over: for x_plus = 0.75 and x_minus = 0.25, (x_plus - 1)/x_plus and
    // x_minus/(x_minus - 1) are both -1/3. Both CLi2 calls have to come first, as they fill the
    // two records read here.
    return {L_1_from(x_plus, li2_plus, log_with_angle(plus_minus_1 / x_plus, arg_minus)),
            L_1_from(x_minus, li2_minus, log_with_angle(minus_minus_1 / x_minus, arg_plus))};
}

I1Threshold I_1_threshold(double s, double m) {
    using qcdf_kernel_constants::C;
    const double m2 = m * m;
    const C Y = std::sqrt(C(0.25 - m2 / s, 1e-10 / s));
    const C y_plus(0.5 + Y.real(), Y.imag());
    const C y_minus(0.5 - Y.real(), -Y.imag());
    return {L_1(y_plus), L_1(y_minus)};
}

std::complex<double> I_1(double u, double s, double m, const I1Threshold& y) {
    using qcdf_kernel_constants::C;
    if (equal_within_ulps(m, 0.0, 10)) return {1.0, 0.0};
    const double m2 = m * m;
    // Falls linearly from 1 at u = 0 to s at u = 1. There x_plus and x_minus meet the threshold
    // points, so the difference of L_1 values below shrinks as k grows.
    const double d = u * s + (1.0 - u);
    const C X = std::sqrt(C(0.25 - m2 / d, 1e-10 / d));
    const C x_plus(0.5 + X.real(), X.imag());
    const C x_minus(0.5 - X.real(), -X.imag());
    const double k = 2.0 * m2 / (1.0 - u);
    const std::array<C, 2> L = L_1_pair(x_plus, x_minus);
    // At s = 0 the threshold part drops out and y is not read, which is why the overload without y
    // can pass an empty one.
    if (equal_within_ulps(s, 0.0, 10)) return 1.0 + k * (L[1] + L[0]);
    return 1.0 + (k / (1.0 - s)) * (L[0] + L[1] - y.L_plus - y.L_minus);
}

std::complex<double> I_1(double u, double s, double m) {
    // Neither a massless quark nor s = 0 reads the threshold part.
    if (equal_within_ulps(m, 0.0, 10) || equal_within_ulps(s, 0.0, 10)) return I_1(u, s, m, I1Threshold{});
    return I_1(u, s, m, I_1_threshold(s, m));
}

std::complex<double> G(double s, double z) {
    using qcdf_kernel_constants::C;
    const C log_z = principal_log(C(z, -1e-5));
    // Taken before the general form, which divides by s^1.5 and by 3s.
    if (s < 1e-5) return -(2.0 / 3.0) * log_z;
    const double p = std::pow(s, 1.5);
    // The small constants follow from z - 1e-5 i: -4z brings +4e-5, 2z brings -2e-5 and 8z brings
    // -8e-5. They have to change together.
    const C r = std::sqrt(C(s - 4.0 * z, 4e-5));
    const C A = C(s + 2.0 * z, -2e-5) * r;
    const C E(A.real() / p, A.imag() / p);
    const C N(-((1.0 - E.real()) * s + 2.0 * z), E.imag() * s + 2e-5);
    const C D((E.real() + 1.0) * s + 2.0 * z, E.imag() * s - 2e-5);
    const C W = 2.0 * E * principal_log(N / D);
    // A quotient by a real d + 0i is the two parts divided by d.
    const double three_s = 3.0 * s;
    return 10.0 / 9.0 - (2.0 / 3.0) * log_z + C(8.0 * z / three_s, -8e-5 / three_s)
           + C(W.real() / 3.0, W.imag() / 3.0);
}

std::complex<double> hard_kernel(double u, double z) {
    using qcdf_kernel_constants::C;
    // For u = 0.5 and z = 0.1 the real part is 0.2. Below u = 4z it turns negative, and the
    // positive imaginary part puts the root near the positive imaginary axis.
    const C beta = std::sqrt(C((u - 4.0 * z) / u, 1e-5 / u));
    const C two(2.0, 0.0);
    const scalar_t li2_minus = CLi2(scalar_t(two / C(1.0 - beta.real(), -beta.imag())));
    const scalar_t li2_plus = CLi2(scalar_t(two / C(1.0 + beta.real(), beta.imag())));
    const scalar_t S = li2_minus + li2_plus;
    const C four_z_S = (4.0 * z) * S;
    const C first(four_z_S.real() / u, four_z_S.imag() / u);
    return {(first.real() - 2.0) / u, first.imag() / u};
}

std::complex<double> G2(double s, double L) {
    // Needs s > 0: at s = 0 the logarithm is infinite and its products with s turn into NaN.
    const double l = std::log(s);
    const double l2 = l * l;
    const double l3 = l2 * l;
    const double s2 = s * s;
    const double s3 = s2 * s;
    // Each composite constant is one double: 8 pi^2, 36 - 9 pi^2, 48 - 5 pi^2 - 36 zeta(3),
    // 12 - 6 pi^2, 18 + 2 pi^2, 9 + 14 pi^2, 833/162, 6 pi, 30 pi - 2 pi^3, 2 pi^3,
    // 20 pi/27, 112 pi and 48 pi.
    const double re = (8.0 / 3.0) * L + (78.95683520871486 / 9.0) * std::pow(s, 1.5) - 5.1419753086419755
                      + (2.0 / 9.0)
                            * ((-52.826439609804225 * l - 44.622070519192185 + 3.0 * l2 + l3) * s
                               + (-47.21762640653615 * l + 37.739208802178716 + l3) * s2)
                      + s3 * (182.0 * l - 147.174461615251 - 126.0 * l2) / 27.0;
    const double im = -2.3271056693257726
                      + (2.0 / 9.0)
                            * ((18.84955592153876 * l2 + 18.84955592153876 * l + 32.235226247094154) * s
                               + (18.84955592153876 * l2 - 62.01255336059963) * s2)
                      + s3 * (351.85837720205683 - 150.79644737231007 * l) / 27.0;
    return {re, im};
}

std::complex<double> G8(double L) { return {-104.0 * L / 27.0 + 1.4734212442023646, 2.0943951023931953}; }

}  // namespace BV
