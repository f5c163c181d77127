// The f family of the next-order SUSY loop functions. D(u) = Li2(1 - 1/u).
// Each closed form is written once for real and complex arguments: away
// from coinciding arguments it is evaluated as it stands, near them as its
// mean over a circle in the complex plane (CircleMean.h).
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/CircleMean.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusySeries.h"

namespace susy_next_order_f {

using circle_mean::complex;

double lg(double u) { return std::log(u); }
complex lg(const complex& u) { return std::log(u); }
double li2(double u) { return Li2(u); }
complex li2(const complex& u) { return CLi2(scalar_t(u)); }
template <class T>
T D(const T& u) {
    return li2(1.0 - 1.0 / u);
}
template <class T>
T sq(const T& u) {
    return u * u;
}

// ln(1 - a), to rounding also where a lies far below 1 (Kahan's form of log1p).
template <class T>
T log_one_minus(const T& a) {
    const T u = 1.0 - a;
    if (u == T(1.0)) return -a;
    return lg(u) * (-a) / (u - 1.0);
}

// Li2(1 - a) = pi^2/6 - reflected(a): the part that vanishes with a, to
// rounding where a is small.
template <class T>
T reflected(const T& a) {
    return lg(a) * log_one_minus(a) + li2(a);
}

constexpr double kPiSquaredOverSix = std::numbers::pi * std::numbers::pi / 6.0;

// Where one mass ratio lies this far above the other and above 1, D(u) and
// Li2(1 - v/u) of the closed forms tend to pi^2/6 with coefficients that grow
// like u and cancel: at u = 1e12 the closed forms of f31, f41 and f51 kept
// four digits, at 1e16 none. There the sums of those coefficients are taken
// whole, and each Li2 as pi^2/6 - reflected.
inline constexpr double kFarAbove = 16.0;
template <class T>
bool far_above(const T& u, const T& v) {
    return std::abs(u) > kFarAbove * std::fmax(1.0, std::abs(v));
}

template <class T>
T f31(const T& x, const T& y) {
    const T rest = 2.0 * x * (11.0 * x + 3.0 * y) / 3.0 * lg(x) / ((x - 1.0) * sq(x - y)) +
                   2.0 * y * (25.0 * x - 11.0 * x * y - 11.0 * y - 3.0 * y * y) / 3.0 * lg(y) /
                       (sq(y - 1.0) * sq(x - y)) -
                   28.0 * y / (3.0 * (y - 1.0) * (x - y));
    const T cD = 4.0 * (y + 1.0) / ((x - 1.0) * (y - 1.0)), cL = 4.0 * (x + y) / ((x - 1.0) * (x - y));
    if (!far_above(y, x)) return rest + cD * D(y) + cL * li2(1.0 - x / y);
    // cD + cL = 8 y/((y - 1)(x - y)).
    return rest + kPiSquaredOverSix * 8.0 * y / ((y - 1.0) * (x - y)) - cD * reflected(1.0 / y) - cL * reflected(x / y);
}

template <class T>
T f41(const T& x, const T& y) {
    const T rest = 4.0 * x * (7.0 * x * x - 3.0 * x * y + 3.0 * y * y) / 3.0 * lg(x) / ((x - 1.0) * sq(x - y)) +
                   (59.0 * x * (1.0 - y) - (59.0 - 3.0 * y) * y) / (6.0 * (y - 1.0) * (x - y)) + 2.0 * sq(lg(y)) +
                   4.0 * y * y * (18.0 * x - 11.0 * x * y - 11.0 * y + 4.0 * y * y) / 3.0 * lg(y) /
                       (sq(y - 1.0) * sq(x - y));
    const T cD = 4.0 * (y * y + 1.0) / ((x - 1.0) * (y - 1.0)), cL = 4.0 * (x * x + y * y) / ((x - 1.0) * (x - y));
    if (!far_above(y, x)) return rest + cD * D(y) + cL * li2(1.0 - x / y);
    // cD + cL = 4 (y^2 + x y + y - x)/((y - 1)(x - y)).
    return rest + kPiSquaredOverSix * 4.0 * (y * y + x * y + y - x) / ((y - 1.0) * (x - y)) - cD * reflected(1.0 / y) -
           cL * reflected(x / y);
}

double P(double a, double b) { return 6.0 * a * a * (b - 1.0) + 1.0 - 3.0 * a * a * a * (b - 1.0) + (3.0 * b - 4.0) * a; }
complex P(const complex& a, const complex& b) {
    return 6.0 * a * a * (b - 1.0) + 1.0 - 3.0 * a * a * a * (b - 1.0) + (3.0 * b - 4.0) * a;
}

// f40 = [x, y] g2, g2(u) = u^2 ln u/(u - 1): the real one exact everywhere,
// the complex closed form only where it is evaluated, away from x = y.
double f40_at(double x, double y) { return f40(x, y); }
complex f40_at(const complex& x, const complex& y) {
    const auto g2 = [](const complex& u) { return u * u * std::log(u) / (u - 1.0); };
    return g2(x) / (x - y) + g2(y) / (y - x);
}

// (1 + x d/dx + y d/dy) f40 at (x, y) by central differences of relative step 1e-4.
template <class T>
T scaled_f40(const T& x, const T& y) {
    return f40_at(x, y) + (f40_at(1.0001 * x, y) - f40_at(0.9999 * x, y)) / 0.0002 +
           (f40_at(x, 1.0001 * y) - f40_at(x, 0.9999 * y)) / 0.0002;
}

// The coefficient with which pi^2/6 enters f51 through D(u) and Li2(1 - v/u)
// where u is the far larger argument: -4 N/(3 (u - 1)(v - 1)(u - v)^2) with
// N = 5 (v - 1) u^3 - 3 (v - 1)^2 u^2 + (1 + 3 v - 3 v^2) u - v.
template <class T>
T f51_far_coefficient(const T& u, const T& v) {
    const T N = 5.0 * (v - 1.0) * u * u * u - 3.0 * sq(v - 1.0) * u * u + (1.0 + 3.0 * v - 3.0 * v * v) * u - v;
    return -4.0 * N / (3.0 * (u - 1.0) * (v - 1.0) * sq(u - v));
}

template <class T>
T f51(const T& x, const T& y) {
    const T lx = lg(x), ly = lg(y);
    const T xm = x - 1.0, ym = y - 1.0;
    // The terms of Li2(1 - x/y), D(x), Li2(1 - y/x) and D(y) are subtracted.
    const T cLx = 4.0 * y * ((y - 2.0) * y * y + 3.0 * x * x * ym + (3.0 - 2.0 * y) * x * y) / (3.0 * xm * ym * sq(x - y));
    const T cDx = 4.0 * (1.0 - 3.0 * x - (3.0 - 6.0 * y) * x * x - x * x * x) / (3.0 * xm * ym * (x - y));
    const T cLy = 4.0 * x * ((x - 2.0) * x * x + 3.0 * y * y * xm + (3.0 - 2.0 * x) * x * y) / (3.0 * xm * ym * sq(x - y));
    const T cDy = 4.0 * (1.0 - 3.0 * y - (3.0 - 6.0 * x) * y * y - y * y * y) / (3.0 * xm * ym * (y - x));
    const T logs = (27.0 * y - 83.0 - 27.0 * x * ym) / (6.0 * xm * ym) -
                   4.0 * x * ((12.0 + y) * x + 1.0 - y - 6.0 * x * x) / (3.0 * sq(xm) * (x - y)) * lx +
                   2.0 * P(x, y) / (3.0 * sq(xm) * ym * (x - y)) * lx * lx;
    const T mirrored_logs = -4.0 * y * ((12.0 + x) * y + 1.0 - x - 6.0 * y * y) / (3.0 * sq(ym) * (y - x)) * ly +
                            2.0 * P(y, x) / (3.0 * sq(ym) * xm * (y - x)) * ly * ly;
    const T scaled = 4.0 * lx * scaled_f40(x, y);
    if (far_above(y, x))
        return logs + mirrored_logs + scaled + kPiSquaredOverSix * f51_far_coefficient(y, x) + cLx * reflected(x / y) +
               cDy * reflected(1.0 / y) - cLy * li2(1.0 - y / x) - cDx * D(x);
    if (far_above(x, y))
        return logs + mirrored_logs + scaled + kPiSquaredOverSix * f51_far_coefficient(x, y) + cLy * reflected(y / x) +
               cDx * reflected(1.0 / x) - cLx * li2(1.0 - x / y) - cDy * D(y);
    return logs - cLx * li2(1.0 - x / y) - cDx * D(x) + mirrored_logs - cLy * li2(1.0 - y / x) - cDy * D(y) + scaled;
}

template <class T>
T f111(const T& x, const T& y) {
    constexpr double pi2 = std::numbers::pi * std::numbers::pi;
    return 4.0 * x * ((x - 1.0) * (x - y) * pi2 + 8.0 * y) / (3.0 * y * (x - 1.0) * (x - y)) -
           8.0 * x * (x * x - 7.0 * y + 3.0 * x * (y + 1.0)) / 3.0 * lg(x) / (sq(x - 1.0) * sq(x - y)) -
           8.0 * x * (3.0 * x - 7.0 * y) / 3.0 * lg(y) / ((y - 1.0) * sq(x - y)) - 8.0 * x / (y - 1.0) * D(x) +
           8.0 * x / (y * (y - 1.0)) * li2(1.0 - y / x);
}

template <class T>
T f141(const T& x, const T& y) {
    return 32.0 * x * x / (3.0 * (x - 1.0) * (x - y)) -
           8.0 * x * x * (7.0 * x * (y + 1.0) - 11.0 * y - 3.0 * x * x) / 3.0 * lg(x) / (sq(x - 1.0) * sq(x - y)) -
           8.0 * x * y * (3.0 * x - 7.0 * y) / 3.0 * lg(y) / ((y - 1.0) * sq(x - y)) - 8.0 * x / (y - 1.0) * D(x) +
           8.0 * x / (y - 1.0) * li2(1.0 - y / x);
}

template <class T>
T f171(const T& x, const T& y) {
    const T ly = lg(y);
    return (4.0 * (13.0 * x - 6.0 * x * x - 3.0 * y - 7.0 * x * y + 3.0 * x * x * y) /
                (3.0 * sq(x - 1.0) * (x - y) * (y - 1.0)) +
            4.0 * y * ly / ((x - y) * sq(y - 1.0))) *
               lg(x) +
           4.0 * y * (10.0 - 3.0 * y) / 3.0 * ly / ((x - y) * sq(y - 1.0)) - 28.0 / (3.0 * (x - 1.0) * (y - 1.0)) -
           4.0 * y * ly * ly / ((x - y) * sq(y - 1.0));
}

template <class T>
T f181(const T& x, const T& y) {
    return 4.0 * x * (6.0 * x + y) / 3.0 * lg(x) / ((x - 1.0) * sq(x - y)) - 28.0 * y / (3.0 * (x - y) * (y - 1.0)) -
           4.0 * y * ((y + 6.0) * y - (13.0 - 6.0 * y) * x) / 3.0 * lg(y) / (sq(x - y) * sq(y - 1.0));
}

template <class T>
T f191(const T& x, const T& y) {
    return 4.0 * x * x * (6.0 * x + y) / 3.0 * lg(x) / ((x - 1.0) * sq(x - y)) -
           28.0 * ((y - 1.0) * x + y) / (3.0 * (x - y) * (y - 1.0)) +
           4.0 * y * y * ((20.0 - 13.0 * y) * x - (13.0 - 6.0 * y) * y) / 3.0 * lg(y) / (sq(x - y) * sq(y - 1.0));
}

template <class T>
T f81(const T& x, const T& y, const T& z) {
    return 4.0 * x * (7.0 * x * x - 3.0 * x * y + 3.0 * y * y) / 3.0 * lg(x) / ((x - 1.0) * sq(x - y) * (x - z)) -
           28.0 * y * y / (3.0 * (y - 1.0) * (x - y) * (y - z)) +
           4.0 * z * (7.0 * z * z - 3.0 * y * z + 3.0 * y * y) / 3.0 * lg(z) / ((z - 1.0) * sq(z - y) * (z - x)) -
           4.0 * y * y *
               ((18.0 * z + 4.0 * y * y - 11.0 * y * (z + 1.0)) * x + (3.0 * y * y - 11.0 * z + 4.0 * y * (z + 1.0)) * y) /
               3.0 * lg(y) / (sq(y - 1.0) * sq(x - y) * sq(y - z)) -
           4.0 * (y * y + 1.0) / ((x - 1.0) * (y - 1.0) * (z - 1.0)) * D(y) +
           4.0 * (x * x + y * y) / ((x - 1.0) * (x - y) * (x - z)) * li2(1.0 - x / y) +
           4.0 * (y * y + z * z) / ((z - 1.0) * (z - y) * (z - x)) * li2(1.0 - z / y);
}

template <class T>
T f91(const T& x, const T& y, const T& z) {
    return 2.0 * x * (11.0 * x + 3.0 * y) / 3.0 * lg(x) / ((x - 1.0) * sq(x - y) * (x - z)) -
           28.0 * y / (3.0 * (y - 1.0) * (x - y) * (y - z)) +
           2.0 * z * (11.0 * z + 3.0 * y) / 3.0 * lg(z) / ((z - 1.0) * sq(z - y) * (z - x)) +
           2.0 * y *
               ((11.0 * y * (z + 1.0) + 3.0 * y * y - 25.0 * z) * x + (3.0 * y * (z + 1.0) + 11.0 * z - 17.0 * y * y) * y) /
               3.0 * lg(y) / (sq(y - 1.0) * sq(x - y) * sq(y - z)) -
           4.0 * (y + 1.0) / ((x - 1.0) * (y - 1.0) * (z - 1.0)) * D(y) +
           4.0 * (x + y) / ((x - 1.0) * (x - y) * (x - z)) * li2(1.0 - x / y) +
           4.0 * (y + z) / ((z - 1.0) * (z - y) * (z - x)) * li2(1.0 - z / y);
}

template <class T>
T f121(const T& x, const T& y, const T& z) {
    return 4.0 * x * x * (6.0 * x + y) / 3.0 * lg(x) / ((x - 1.0) * sq(x - y) * (x - z)) -
           28.0 * y * y / (3.0 * (x - y) * (y - 1.0) * (y - z)) +
           4.0 * z * z * (6.0 * z + y) / 3.0 * lg(z) / ((z - 1.0) * sq(z - y) * (z - x)) -
           4.0 * y * y *
               ((y * y - 13.0 * z + 6.0 * y * (z + 1.0)) * y + (6.0 * y * y + 20.0 * z - 13.0 * y * (z + 1.0)) * x) /
               3.0 * lg(y) / (sq(x - y) * sq(y - 1.0) * sq(y - z));
}

template <class T>
T f131(const T& x, const T& y, const T& z) {
    return 4.0 * x * (6.0 * x + y) / 3.0 * lg(x) / ((x - 1.0) * sq(x - y) * (x - z)) -
           28.0 * y / (3.0 * (x - y) * (y - 1.0) * (y - z)) +
           4.0 * z * (6.0 * z + y) / 3.0 * lg(z) / ((z - 1.0) * sq(z - y) * (z - x)) +
           4.0 * y * ((6.0 * y * (z + 1.0) + y * y - 13.0 * z) * x + (y * z + y - 8.0 * y * y + 6.0 * z) * y) / 3.0 *
               lg(y) / (sq(x - y) * sq(y - 1.0) * sq(y - z));
}

// Two arguments: opposite real directions; three: the cube roots of unity,
// which keep every pair of arguments apart by sqrt(3) times the radius.
constexpr circle_mean::Line<2> kTwoArguments{{complex(1.0), complex(-1.0)}, true, 24, {0.21, 0.18, 0.15, 0.13}};
const circle_mean::Line<3> kThreeArguments{
    {std::polar(1.0, 2.0 * std::numbers::pi / 3.0), complex(1.0), std::polar(1.0, -2.0 * std::numbers::pi / 3.0)},
    false,
    32,
    {0.30, 0.26, 0.23, 0.20}};

bool positive_finite(double u) { return u > 0.0 && std::isfinite(u); }

// The closed form as it stands, or its circle mean within the window.
template <class ClosedForm>
double two(double x, double y, ClosedForm&& f) {
    if (positive_finite(x) && positive_finite(y) &&
        circle_mean::near_a_coincidence<2>({x, y}, susy_next_order::kTwoArgumentWindow))
        return circle_mean::mean<2>({x, y}, kTwoArguments, [&](const std::array<complex, 2>& u) { return f(u[0], u[1]); });
    return f(x, y);
}

// [x, z] g(., y) = (g(x, y) - g(z, y))/(x - z) for x close to z, as Cauchy's
// integral (1/2 pi i) of g(u, y)/((u - x)(u - z)) over the circle
// |u - c| = rho, c = (x + z)/2, by the trapezoidal rule on 32 nodes (the
// upper half, g taking conjugate values at conjugate points): exact but for
// (|x - z|/2 rho)^32 and (rho/c)^32, rho no more than 0.3 c. The radius is
// the candidate whose nodes lie farthest from u = 1 and u = y, where g's
// closed form cancels; NaN when they come within a tenth of the radius of
// either, for the caller to take another way.
template <class ClosedForm>
double first_argument_divided_difference(double x, double y, double z, ClosedForm&& g) {
    using std::numbers::pi;
    constexpr int kNodes = 32;
    const double c = 0.5 * (x + z);
    std::array<complex, kNodes / 2> unit;
    for (int k = 0; k < kNodes / 2; ++k) unit[k] = std::polar(1.0, pi * (2 * k + 1) / kNodes);
    double radius = 0.0, farthest = -1.0;
    for (double share : {0.30, 0.26, 0.23, 0.20}) {
        const double rho = share * c;
        double nearest = std::numeric_limits<double>::infinity();
        // Squared distances over the squared radius.
        for (int k = 0; k < kNodes / 2; ++k) {
            const complex u = c + rho * unit[k];
            nearest = std::fmin(nearest, std::fmin(std::norm(u - 1.0), std::norm(u - y) / (y * y)) / (rho * rho));
        }
        if (nearest > farthest) farthest = nearest, radius = rho;
    }
    if (farthest < 0.01) return std::numeric_limits<double>::quiet_NaN();
    complex sum(0.0, 0.0);
    for (int k = 0; k < kNodes / 2; ++k) {
        const complex u = c + radius * unit[k];
        sum += g(u, complex(y)) * (u - c) / ((u - x) * (u - z));
    }
    return sum.real() / (kNodes / 2);
}

// Near a coincidence, the function as the divided difference [x, z] g(., y)
// of its two-argument function g: with x and z the window apart, as the
// quotient (g(x, y) - g(z, y))/(x - z) of g computed where it keeps its
// digits (the quotient loses less than one digit); with x and z close, as
// the contour integral above while y keeps away from 1 and from x and z, and
// otherwise as the circle mean of the three-argument closed form.
template <class ClosedForm, class TwoArgumentClosedForm, class TwoArguments>
double three(double x, double y, double z, ClosedForm&& f, TwoArgumentClosedForm&& g_closed, TwoArguments&& g) {
    constexpr double window = susy_next_order::kThreeArgumentWindow;
    const bool positive = positive_finite(x) && positive_finite(y) && positive_finite(z);
    // With y far above x and z the three-argument closed form cancels as the
    // two-argument one does, whose far form the divided difference then takes.
    if (positive && far_above(y, std::fmax(x, z))) {
        if (std::fabs(x - z) >= window * std::fmax(x, z)) return (g(x, y) - g(z, y)) / (x - z);
        const double value = first_argument_divided_difference(x, y, z, g_closed);
        if (!std::isnan(value)) return value;
    }
    if (positive && circle_mean::near_a_coincidence<3>({x, y, z}, window)) {
        if (std::fabs(x - z) >= window * std::fmax(x, z)) return (g(x, y) - g(z, y)) / (x - z);
        const bool y_apart = std::fabs(y - 1.0) >= window && std::fabs(y - x) >= window * std::fmax(x, y) &&
                             std::fabs(y - z) >= window * std::fmax(z, y);
        if (y_apart) {
            const double value = first_argument_divided_difference(x, y, z, g_closed);
            if (!std::isnan(value)) return value;
        }
        return circle_mean::mean<3>({x, y, z}, kThreeArguments,
                                    [&](const std::array<complex, 3>& u) { return f(u[0], u[1], u[2]); });
    }
    return f(x, y, z);
}

}  // namespace susy_next_order_f

double f151(double x) {
    if (susy_series::in_window(x)) return susy_series::sum(susy_series::kF151, x);
    const double v = x - 1.0;
    return (1.0 - 3.0 * x) / v + 2.0 * x * std::log(x) / (v * v) + 2.0 * x / v * susy_next_order_f::D(x);
}

double f161(double x) {
    if (susy_series::in_window(x)) return susy_series::sum(susy_series::kF161, x);
    const double v = x - 1.0;
    return 28.0 / (3.0 * v) - 4.0 * x * (13.0 - 6.0 * x) / 3.0 * std::log(x) / (v * v);
}

double f31(double x, double y) {
    return susy_next_order_f::two(x, y, [](const auto& a, const auto& b) { return susy_next_order_f::f31(a, b); });
}

double f41(double x, double y) {
    return susy_next_order_f::two(x, y, [](const auto& a, const auto& b) { return susy_next_order_f::f41(a, b); });
}

double f51(double x, double y) {
    return susy_next_order_f::two(x, y, [](const auto& a, const auto& b) { return susy_next_order_f::f51(a, b); });
}

double f111(double x, double y) {
    return susy_next_order_f::two(x, y, [](const auto& a, const auto& b) { return susy_next_order_f::f111(a, b); });
}

double f141(double x, double y) {
    return susy_next_order_f::two(x, y, [](const auto& a, const auto& b) { return susy_next_order_f::f141(a, b); });
}

double f171(double x, double y) {
    return susy_next_order_f::two(x, y, [](const auto& a, const auto& b) { return susy_next_order_f::f171(a, b); });
}

double f181(double x, double y) {
    return susy_next_order_f::two(x, y, [](const auto& a, const auto& b) { return susy_next_order_f::f181(a, b); });
}

double f191(double x, double y) {
    return susy_next_order_f::two(x, y, [](const auto& a, const auto& b) { return susy_next_order_f::f191(a, b); });
}

double f81(double x, double y, double z) {
    return susy_next_order_f::three(
        x, y, z, [](const auto& a, const auto& b, const auto& c) { return susy_next_order_f::f81(a, b, c); },
        [](const auto& a, const auto& b) { return susy_next_order_f::f41(a, b); },
        [](double a, double b) { return ::f41(a, b); });
}

double f91(double x, double y, double z) {
    return susy_next_order_f::three(
        x, y, z, [](const auto& a, const auto& b, const auto& c) { return susy_next_order_f::f91(a, b, c); },
        [](const auto& a, const auto& b) { return susy_next_order_f::f31(a, b); },
        [](double a, double b) { return ::f31(a, b); });
}

double f121(double x, double y, double z) {
    return susy_next_order_f::three(
        x, y, z, [](const auto& a, const auto& b, const auto& c) { return susy_next_order_f::f121(a, b, c); },
        [](const auto& a, const auto& b) { return susy_next_order_f::f191(a, b); },
        [](double a, double b) { return ::f191(a, b); });
}

double f131(double x, double y, double z) {
    return susy_next_order_f::three(
        x, y, z, [](const auto& a, const auto& b, const auto& c) { return susy_next_order_f::f131(a, b, c); },
        [](const auto& a, const auto& b) { return susy_next_order_f::f181(a, b); },
        [](double a, double b) { return ::f181(a, b); });
}
