/*
 * Evaluates ratios of logarithms whose denominators vanish at isolated points; D3 and D2 replace
 * the quotient by its limit within kTolerance of them.
 */
#include "Math/domain/functions/LoopFunctions.h"

#include <cmath>

namespace loop_functions_detail {

constexpr double kTolerance = 1e-5;

}  // namespace loop_functions_detail

double Bplus(double a, double b) {
    return b / (a - b) * (std::log(b) / (b - 1.0) - std::log(a) / (a - 1.0));
}

double D3(double x) {
    if (std::fabs(x) < loop_functions_detail::kTolerance) return 0.0;
    if (std::fabs(x - 1.0) < loop_functions_detail::kTolerance) return -1.0;
    return std::log(x) * x / (1.0 - x);
}

double D2(double x, double y) {
    if (std::fabs(x - y) < loop_functions_detail::kTolerance) {
        // Near 1, ln x + 1 - x behaves like -(1 - x)^2/2, which gives -0.5.
        if (std::fabs(x - 1.0) < loop_functions_detail::kTolerance) return -0.5;
        return (std::log(x) + (1.0 - x)) / ((1.0 - x) * (1.0 - x));
    }
    return (D3(x) - D3(y)) / (x - y);
}
