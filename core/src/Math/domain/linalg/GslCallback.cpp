/*
 * Adapts a std::function to GSL's C callback: the first exception is kept in the callback, and
 * later calls return NaN without evaluating.
 */
#include "Math/domain/linalg/GslCallback.h"

#include <limits>

double unwrap_lambda_unidim(double x, void* params) {
    auto* callback = static_cast<UnidimCallback*>(params);
    if (callback->failed()) return std::numeric_limits<double>::quiet_NaN();
    try {
        return (*callback->function)(x);
    } catch (...) {
        callback->error = std::current_exception();
        return std::numeric_limits<double>::quiet_NaN();
    }
}
