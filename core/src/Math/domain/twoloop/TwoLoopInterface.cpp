/*
 * Joins the separately computed real and imaginary parts into complex values. The pole-scheme
 * functions pass the parts on as they are, and the 1S ones add the matching correction to each
 * part with the same arguments. Only f_27 has a branch of its own, a polynomial in z and ln z for
 * s = 0.
 */
#include "Math/domain/twoloop/TwoLoopInterface.h"

#include <cfloat>
#include <cmath>

#include "Math/domain/twoloop/EqualWithinUlps.h"
#include "Math/domain/twoloop/TwoLoopFunctions.h"
#include "Math/domain/twoloop/TwoLoopSeries.h"

namespace two_loop_interface_detail {

// F_2^(7) at s = 0: its low-range series at s^0, decimals as published.
std::complex<double> f_27_at_zero(double L, double z) {
    const double l = std::log(z);
    const double z32 = std::pow(z, 1.5), z2 = z * z, z3 = std::pow(z, 3);
    // L enters through the real part alone, as a linear term. ln z makes z = 0 unusable here,
    // although the powers of z would suppress the logarithms in the limit.
    const double re = L * 416.0 / 81.0 + 6.85597 + z * (13.2214 + 15.6523 * l - 0.88889 * l * l - 0.29629625 * l * l * l) -
                      11.6973 * z32 + z2 * (13.9904 * l - 11.182 - 0.29629625 * l * l * l) +
                      z3 * (7.26787 - 8.98765 * l + 6.222225 * l * l);
    const double im = 3.10281 + z * (-9.55118 - 5.58505 * l - 5.58505 * l * l) + z2 * (18.3741 - 5.58505 * l * l) +
                      z3 * (7.44675 * l - 17.3757);
    return {re, im};
}

}  // namespace two_loop_interface_detail

namespace BV {

std::complex<double> f_17(double s, double L, double z, unsigned long depth) {
    const double re = f_17_re(s, L, z, depth);
    // The imaginary part takes no L, so a change of scale moves only the real part.
    return {re, f_17_im(s, z, depth)};
}

std::complex<double> f_27(double s, double L, double z, unsigned long depth) {
    // The low-range series contains ln s and gives no finite value at s = 0, so this test must
    // come before the part functions. depth plays no role in this branch.
    if (equal_within_ulps(s, 0.0, 10)) return two_loop_interface_detail::f_27_at_zero(L, z);
    const double re = f_27_re(s, L, z, depth);
    return {re, f_27_im(s, z, depth)};
}

std::complex<double> f_19_PS(double s, double L, double z, unsigned long depth) {
    const double re = f_19_re(s, L, z, depth);
    return {re, f_19_im(s, L, z, depth)};
}

std::complex<double> f_19_1S(double s, double L, double z, unsigned long depth) {
    // The correction is added to the pole value, not put in its place; both parts need it for a
    // consistent scheme.
    const double re = f_19_re(s, L, z, depth) + delta_f_19_re(s, L, z, depth);
    return {re, f_19_im(s, L, z, depth) + delta_f_19_im(s, L, z, depth)};
}

std::complex<double> f_29_PS(double s, double L, double z, unsigned long depth) {
    const double re = f_29_re(s, L, z, depth);
    return {re, f_29_im(s, L, z, depth)};
}

std::complex<double> f_29_1S(double s, double L, double z, unsigned long depth) {
    const double re = f_29_re(s, L, z, depth) + delta_f_29_re(s, L, z, depth);
    return {re, f_29_im(s, L, z, depth) + delta_f_29_im(s, L, z, depth)};
}

}  // namespace BV
