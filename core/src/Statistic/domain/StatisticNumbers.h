#pragma once

#include <cmath>
#include <limits>

// Constants and the finiteness test shared by the distributions.
inline constexpr double kSqrtTwoPi = 2.5066282746310002;
inline constexpr double kTwoPi = 6.283185307179586;

// |v| at most the largest finite double: NaN and the infinities fail.
inline bool is_finite_value(double v) { return std::fabs(v) <= std::numeric_limits<double>::max(); }
