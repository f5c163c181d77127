#include "Math/domain/functions/LoopFunctions.h"

#include <cmath>

namespace {

constexpr double kSpecialPointTolerance = 1e-5;

}  // namespace

double Bplus(double a, double b) {
    return b / (a - b) * (std::log(b) / (b - 1.0) - std::log(a) / (a - 1.0));
}

double D3(double x) {
    if (std::fabs(x) < kSpecialPointTolerance) return 0.0;
    if (std::fabs(x - 1.0) < kSpecialPointTolerance) return -1.0;
    return std::log(x) * x / (1.0 - x);
}

double D2(double x, double y) {
    if (std::fabs(x - y) < kSpecialPointTolerance) {
        if (std::fabs(x - 1.0) < kSpecialPointTolerance) return -0.5;
        return (std::log(x) + (1.0 - x)) / ((1.0 - x) * (1.0 - x));
    }
    return (D3(x) - D3(y)) / (x - y);
}
