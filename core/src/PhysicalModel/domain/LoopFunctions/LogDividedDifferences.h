#pragma once

#include <cstddef>
#include <initializer_list>

// Divided differences of f(u) = u^k ln u, k = 0, 1 or 2,
//   [p_0] f = f(p_0),   [p_0, ..., p_n] f = ([p_1, ..., p_n] f - [p_0, ..., p_(n-1)] f)/(p_n - p_0),
// over positive points that may coincide: a point repeated j times stands for
// the derivatives of f up to order j - 1 there, so that [1, 1, x] ln is the
// limit of [1, 1 + e, x] ln as e -> 0. The loop functions whose closed forms
// divide by differences of their mass ratios are such divided differences
// (and polynomials); written so they are finite and exact where mass ratios
// coincide, and keep their digits next to that.
//
// A group of points within a relative spread of kClusterSpread is summed from
// the Taylor series of f about its centre c, f(c (1 + d)) = c^k sum_m b_m d^m,
//   [p_0, ..., p_n] f = c^(k-n) sum_(m >= n) b_m h_(m-n)(d_0, ..., d_n),
// d_i = (p_i - c)/c and h_m the complete homogeneous symmetric polynomial of
// degree m, which cancels nothing; wider groups take the recursion above,
// whose divisors are then never small. Pure; no state, no errors, no logs.
namespace log_divided_difference {

inline constexpr std::size_t kMaxPoints = 8;
// (max - min)/centre of a group summed from the series.
inline constexpr double kClusterSpread = 0.25;

// [points] of u^power ln u; NaN when a point is not a positive finite
// number, for no point or more than kMaxPoints, or a power other than 0, 1, 2.
double of(const double* points, std::size_t count, int power = 0);
inline double of(std::initializer_list<double> points, int power = 0) {
    return of(points.begin(), points.size(), power);
}

}  // namespace log_divided_difference
