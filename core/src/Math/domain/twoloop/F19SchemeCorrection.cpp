#include <cmath>

#include "Math/domain/twoloop/TwoLoopConstants.h"
#include "Math/domain/twoloop/TwoLoopFunctions.h"
#include "Math/domain/twoloop/TwoLoopSeries.h"

// Correction that carries F19 from the pole to the 1S scheme. Both parts share
// the scheme factor F = L + 2/3 - (ln z)/2. One switch at s = 0.4; above it a
// series in x = z/s whose term x^k enters from depth 2k on.
namespace f19_scheme_detail {

double scheme_factor(double L, double ln_z) { return (L + 0.6666666666666666) - 0.5 * ln_z; }

int included_terms(unsigned long depth) { return depth >= 20 ? 10 : static_cast<int>(depth / 2); }

}  // namespace f19_scheme_detail

double delta_f_19_re(double s, double L, double z, unsigned long depth) {
    const double ln_z = std::log(z);
    const double ln_s = std::log(s);
    const double factor = f19_scheme_detail::scheme_factor(L, ln_z);
    if (s < twoloop::kLowMax)
        return (4.5 * s * s / (z * z) + (105.0 + s * s * s / (z * z * z)) + 21.0 * s / z) *
               (factor * 0.09029982363315697);
    const int terms = f19_scheme_detail::included_terms(depth);
    if (terms < 1) return 0.0;  // an empty sum, whatever F is
    const double x = z / s;
    const double ln_x = ln_z - ln_s;
    double sum = 0.0, x_k = 1.0;
    for (int k = 1; k <= terms; ++k) {
        x_k *= x;
        sum += x_k * (twoloop::kDeltaF19Alpha[k] + twoloop::kDeltaF19Beta[k] * ln_x);
    }
    return factor * sum;
}

double delta_f_19_im(double s, double L, double z, unsigned long depth) {
    const double ln_z = std::log(z);
    if (s < twoloop::kLowMax) return 0.0;
    const int terms = f19_scheme_detail::included_terms(depth);
    if (terms < 2) return 0.0;  // gamma_1 = 0: an empty sum, whatever F is
    const double x = z / s;
    double sum = 0.0, x_k = 1.0;
    for (int k = 1; k <= terms; ++k) {
        x_k *= x;
        sum += twoloop::kDeltaF19Gamma[k] * x_k;
    }
    return f19_scheme_detail::scheme_factor(L, ln_z) * sum;
}
