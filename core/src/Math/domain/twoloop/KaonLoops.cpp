/*
 * Evaluates F and G through two shared helpers, the arcsine alpha and the quotient 4/x, and
 * combines them in H at the arguments 1/b^2 and a/b^2. Complex arithmetic lets one formula cover
 * negative x, where alpha is imaginary, and x above 4.
 */
#include "Math/domain/twoloop/KaonLoops.h"

#include "Math/domain/twoloop/EqualWithinUlps.h"
#include "Math/domain/twoloop/StrictFloatingPoint.h"

namespace KP {

namespace kaon_loop_detail {
using C = std::complex<double>;

// asin(sqrt(x + 0i)/2), both parts of the root halved.
C half_root_arcsine(double x) {
    const C root = std::sqrt(C(x, 0.0));
    return std::asin(C(0.5 * root.real(), 0.5 * root.imag()));
}

// (4 + 0i)/(x + 0i): its imaginary part is +0 for positive x, -0 for negative x.
C four_over(double x) { return C(4.0, 0.0) / C(x, 0.0); }
}  // namespace kaon_loop_detail

std::complex<double> F(double x) {
    using kaon_loop_detail::C;
    // For small x, alpha^2 tends to x/4 and the product to 1, so the limit is 0; returning early
    // avoids 4/0.
    if (equal_within_ulps(x, 0.0, 10)) return {0.0, 0.0};
    const C alpha = kaon_loop_detail::half_root_arcsine(x);
    const C q = kaon_loop_detail::four_over(x);
    const C product = (alpha * alpha) * q;
    return {1.0 - product.real(), -product.imag()};
}

std::complex<double> G(double x) {
    using kaon_loop_detail::C;
    if (equal_within_ulps(x, 0.0, 10)) return {1.0, 0.0};
    const C alpha = kaon_loop_detail::half_root_arcsine(x);
    const C q = kaon_loop_detail::four_over(x);
    // Only the real part is shifted, so the signed zero from four_over() survives: x = 8 gives
    // -0.5 + 0i and the root +0.707i.
    const C g = std::sqrt(C(q.real() - 1.0, q.imag()));
    return g * alpha;
}

std::complex<double> H(double a, double b) {
    using kaon_loop_detail::C;
    const double y = 1.0 / (b * b);
    const C G_y = G(y);
    const C G_ay = G(a * y);
    const C F_y = F(y);
    const C F_ay = F(a * y);
    const C numerator = a * F_ay - F_y - (2.0 * a) * (G_ay - G_y);
    const double scale = 1.0 / (2.0 * (1.0 - a) * (1.0 - a));
    return {numerator.real() * scale, numerator.imag() * scale};
}

}  // namespace KP
