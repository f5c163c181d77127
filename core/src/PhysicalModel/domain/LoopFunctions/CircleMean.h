#pragma once

#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>

// The value of a loop function at real mass ratios u where its closed form
// cancels poles (an argument near 1, two arguments near each other), as the
// mean of the closed form over a circle in the complex plane around u.
//
// Every such function is analytic in its arguments wherever they are
// positive: the closed form's poles at u_i = 1 and u_i = u_j cancel. Along
// the complex line t -> u(t), u_i(t) = u_i (1 + d_i t), the function is then
// analytic in t for |t| < 1/max|d_i| (the logarithms' branch points at
// u_i = 0), and its value at t = 0 is its mean over the circle |t| = T:
// Cauchy's integral formula for the constant term of its Taylor expansion
// about u, summed by the trapezoidal rule on N nodes, which is exact but for
// the terms of order N and above, (T max|d|)^N of the function. With the
// directions d_i distinct and non-zero every removable singular set of the
// closed form meets the line at one point t*; the radius is taken from a few
// candidates as the one whose nodes lie farthest from every such point, so
// that the closed form is evaluated only where it keeps its digits.
//
// Pure: no state, no errors, no logs.
namespace circle_mean {

using complex = std::complex<double>;

// The most nodes a circle has.
inline constexpr int kMaxNodes = 64;

template <std::size_t N>
struct Line {
    // u_i(t) = u_i (1 + direction_i t).
    std::array<complex, N> direction;
    // Real directions: the closed form takes conjugate values at conjugate
    // points, and the upper half of the circle gives the mean.
    bool real;
    // Nodes on the whole circle (even, at most kMaxNodes).
    int nodes;
    // Candidates for T, each below 1/max|direction|.
    std::array<double, 4> radii;
};

// Whether an argument lies within `window` of 1 or two within a relative
// `window` of each other.
template <std::size_t N>
bool near_a_coincidence(const std::array<double, N>& u, double window) {
    for (std::size_t i = 0; i < N; ++i) {
        if (std::fabs(u[i] - 1.0) < window) return true;
        for (std::size_t j = i + 1; j < N; ++j)
            if (std::fabs(u[i] - u[j]) < window * std::fmax(u[i], u[j])) return true;
    }
    return false;
}

// The mean of closed_form (a callable from std::array<complex, N> to
// complex) over the circle of `line` around the positive finite point u.
template <std::size_t N, class ClosedForm>
double mean(const std::array<double, N>& u, const Line<N>& line, ClosedForm&& closed_form) {
    using std::numbers::pi;
    // Each removable singular set as a + b t = 0 with its scale.
    struct Form {
        complex a, b;
        double scale;
    };
    std::array<Form, N + N * (N - 1) / 2> forms{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < N; ++i) {
        forms[count++] = {complex(u[i] - 1.0), u[i] * line.direction[i], 1.0};
        for (std::size_t j = i + 1; j < N; ++j)
            forms[count++] = {complex(u[i] - u[j]), u[i] * line.direction[i] - u[j] * line.direction[j],
                              std::fmax(u[i], u[j])};
    }
    const int evaluated = line.real ? line.nodes / 2 : line.nodes;
    // The nodes on the unit circle, once.
    std::array<complex, kMaxNodes> unit;
    for (int k = 0; k < evaluated; ++k)
        unit[k] = std::polar(1.0, line.real ? pi * (2 * k + 1) / line.nodes : 2.0 * pi * k / line.nodes);
    const auto node = [&](double radius, int k) { return radius * unit[k]; };
    double radius = line.radii[0], farthest = -1.0;
    for (double candidate : line.radii) {
        // Squared distances, compared as they are.
        double nearest = std::numeric_limits<double>::infinity();
        for (int k = 0; k < evaluated; ++k) {
            const complex t = node(candidate, k);
            for (const Form& f : forms) nearest = std::fmin(nearest, std::norm(f.a + f.b * t) / (f.scale * f.scale));
        }
        if (nearest > farthest) {
            farthest = nearest;
            radius = candidate;
        }
    }
    complex sum(0.0, 0.0);
    for (int k = 0; k < evaluated; ++k) {
        const complex t = node(radius, k);
        std::array<complex, N> at;
        for (std::size_t i = 0; i < N; ++i) at[i] = u[i] * (1.0 + line.direction[i] * t);
        sum += closed_form(at);
    }
    return sum.real() / evaluated;
}

}  // namespace circle_mean
