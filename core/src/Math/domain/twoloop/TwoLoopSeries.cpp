/*
 * Evaluates the sums behind the expansions: a table-driven double series in s and z, and a
 * polynomial whose rounding errors are carried along and added back at the end.
 */
#include "Math/domain/twoloop/TwoLoopSeries.h"

namespace twoloop {

double sum_low_terms(std::span<const LowTerm> terms, double s, double z, double ln_s, double ln_z) {
    // Powers z^(k/2) for k = -6 ... 6, s^0 ... s^3, (ln z)^0 ... (ln z)^4.
    const double root_z = std::sqrt(z);
    // Index 6 + k holds z^(k/2), so negative powers need no branch: for z = 0.09, z_half[9] =
    // 0.027 and z_half[3] = 1/0.027. The table exponents index these arrays unchecked and must
    // keep to the ranges given at LowTerm.
    double z_half[13];
    z_half[6] = 1.0;
    for (int k = 1; k <= 6; ++k) z_half[6 + k] = z_half[5 + k] * root_z;
    for (int k = 1; k <= 6; ++k) z_half[6 - k] = 1.0 / z_half[6 + k];
    const double s_pow[4] = {1.0, s, s * s, s * s * s};
    const double ln_s_pow[2] = {1.0, ln_s};
    double ln_z_pow[5] = {1.0, ln_z, 0, 0, 0};
    for (int k = 2; k < 5; ++k) ln_z_pow[k] = ln_z_pow[k - 1] * ln_z;

    double sum = 0.0;
    for (const LowTerm& t : terms)
        sum += t.c * s_pow[t.s_pow] * ln_s_pow[t.ln_s_pow] * z_half[6 + t.z_half_pow] * ln_z_pow[t.ln_z_pow];
    return sum;
}

double polynomial_compensated(std::span<const double> c, double x) {
    // An empty span must leave here, as size() - 1 would wrap around.
    if (c.empty()) return 0.0;
    double r = c[c.size() - 1];
    double correction = 0.0;
    for (std::size_t i = c.size() - 1; i-- > 0;) {
        const double product = r * x;
        // fma rounds only once, so this is the exact error of the rounded product.
        const double product_error = std::fma(r, x, -product);
        const double sum = product + c[i];
        const double bv = sum - product;
        // Recovers what the addition lost: product = 1 and c[i] = 2^-60 give sum = 1, bv = 0 and
        // sum_error = 2^-60. Reassociating the expression would reduce it to zero.
        const double sum_error = (product - (sum - bv)) + (c[i] - bv);
        r = sum;
        // An error made at one step is multiplied by x at each later one, so the errors follow
        // their own Horner recurrence.
        correction = correction * x + (product_error + sum_error);
    }
    return r + correction;
}

}  // namespace twoloop
