#include <algorithm>
#include <cmath>

#include "Math/domain/twoloop/TwoLoopConstants.h"
#include "Math/domain/twoloop/TwoLoopFunctions.h"
#include "Math/domain/twoloop/TwoLoopSeries.h"

// Correction that carries F29 from the pole to the 1S scheme. Both parts share
// w = L + 2/3 - (ln z)/2. One switch at s = 0.4; above it a series in z/s of
// K = min(depth/2, 10) terms.
namespace f29_scheme_detail {

double scheme_factor(double L, double ln_z) { return L + 2.0 / 3.0 - 0.5 * ln_z; }

int included_terms(unsigned long depth) { return static_cast<int>(std::min<unsigned long>(depth / 2, 10)); }

}  // namespace f29_scheme_detail

double delta_f_29_re(double s, double L, double z, unsigned long depth) {
    const double ln_z = std::log(z);
    const double w = f29_scheme_detail::scheme_factor(L, ln_z);
    if (s < twoloop::kLowMax) {
        const double x = s / z;
        return 64.0 / 945.0 * w * (105.0 + 21.0 * x + 4.5 * x * x + x * x * x);
    }
    const int terms = f29_scheme_detail::included_terms(depth);
    if (terms < 1) return 0.0;  // an empty sum stays 0 even where w is not finite
    const double ln_s = std::log(s);
    double sum = 0.0, x_k = 1.0;
    for (int k = 1; k <= terms; ++k) {
        x_k *= z / s;
        sum += x_k * (twoloop::kDeltaF29A[k] + twoloop::kDeltaF29M[k] * (ln_z - ln_s));
    }
    return w * sum;
}

double delta_f_29_im(double s, double L, double z, unsigned long depth) {
    const double ln_z = std::log(z);
    if (s < twoloop::kLowMax) return 0.0;
    const int terms = f29_scheme_detail::included_terms(depth);
    if (terms < 2) return 0.0;  // no k = 1 term: an empty sum stays 0
    const double w = f29_scheme_detail::scheme_factor(L, ln_z);
    double sum = 0.0, x_k = 1.0;
    for (int k = 1; k <= terms; ++k) {
        x_k *= z / s;
        if (k >= 2) sum += twoloop::kDeltaF29M[k] * x_k;
    }
    return twoloop::kPi * w * sum;
}
