/*
 * Computes ln|w| by factoring out the larger component, so that no square can overflow.
 */
#include "Math/domain/functions/ComplexLog.h"

#include <cfloat>
#include <cmath>
#include <limits>

double principal_log_modulus_scaled(double a, double b) {
    const double larger = std::fmax(std::fabs(a), std::fabs(b));
    const double smaller = std::fmin(std::fabs(a), std::fabs(b));
    // Tested before NaN: fmax skips a NaN, so an infinite part beside a NaN still gives +infinity.
    if (std::isinf(larger)) return std::numeric_limits<double>::infinity();
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    if (larger == 0.0) return -std::numeric_limits<double>::infinity();
    const double ratio = smaller / larger;
    return std::log(larger) + 0.5 * std::log1p(ratio * ratio);
}
