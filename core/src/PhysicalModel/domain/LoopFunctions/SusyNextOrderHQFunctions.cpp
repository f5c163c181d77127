// The h and q families of the next-order SUSY loop functions; polynomials
// are listed from the highest power down.
#include <cmath>

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/LogDividedDifferences.h"
#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusySeries.h"

namespace susy_next_order_hq {

using loop_polynomial::descending;

// x with what every h function's closed form needs of it.
struct MassRatio {
    double x, v, l, D;
    explicit MassRatio(double x_) : x(x_), v(x_ - 1.0), l(std::log(x_)), D(Li2(1.0 - 1.0 / x_)) {}
};

// A(x) + y B(x) from the two parts' series.
double series(susy_series::Part a, susy_series::Part b, double x, double y) {
    return susy_series::sum(a, x) + y * susy_series::sum(b, x);
}

// [1, ..., 1, x, y] ln with 1 taken `ones` times, and [1, ..., 1, y] ln.
double at_x_y(int ones, double x, double y) {
    double points[6] = {1.0, 1.0, 1.0, 1.0, x, y};
    points[ones] = x, points[ones + 1] = y;
    return log_divided_difference::of(points, static_cast<std::size_t>(ones) + 2);
}
double at_y(int ones, double y) {
    double points[5] = {1.0, 1.0, 1.0, 1.0, y};
    points[ones] = y;
    return log_divided_difference::of(points, static_cast<std::size_t>(ones) + 1);
}

}  // namespace susy_next_order_hq

double h11(double x_in, double y) {
    using susy_next_order_hq::descending;
    if (susy_series::in_window(x_in))
        return susy_next_order_hq::series(susy_series::kH11_A, susy_series::kH11_B, x_in, y);
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x;
    return (descending(x, {-378, -1566, 850, 86}) / 9.0 * r.l / r.v + descending(x, {-48, -104, 64, 0}) * r.D +
            descending(x, {2060, 3798, -2664, -170}) / 27.0 +
            y * (descending(x, {-56, 258, 24, -82}) / 3.0 + descending(x, {12, -124, 64, 0}) * r.l / r.v)) /
           (9.0 * std::pow(r.v, 4));
}

double h21(double x_in, double y) {
    using susy_next_order_hq::descending;
    if (susy_series::in_window(x_in))
        return susy_next_order_hq::series(susy_series::kH21_A, susy_series::kH21_B, x_in, y);
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x;
    return (descending(x, {-24, 352, -128, -32}) * r.l / r.v + descending(x, {224, -96, 0}) * r.D +
            descending(x, {-340, 132, 40}) +
            y * (descending(x, {-24, 176, -80, 0}) * r.l / r.v + descending(x, {-28, -108, 64}))) /
           (9.0 * r.v * r.v * r.v);
}

double h31(double x_in, double y) {
    using susy_next_order_hq::descending;
    if (susy_series::in_window(x_in))
        return susy_next_order_hq::series(susy_series::kH31_A, susy_series::kH31_B, x_in, y);
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x, v4 = std::pow(r.v, 4), v5 = v4 * r.v;
    return descending(x, {-108, 1058, -898, -1098, 710}) / 81.0 * r.l / v5 +
           descending(x, {32, 120, -384, 128}) / 81.0 * r.D / v4 +
           descending(x, {-304, -13686, 29076, -12062}) / (729.0 * v4) +
           y * (descending(x, {540, -972, 232, 56}) / 81.0 * r.l / v5 +
                descending(x, {-664, 54, 1944, -902}) / (243.0 * v4));
}

double h41(double x_in, double y) {
    using susy_next_order_hq::descending;
    if (susy_series::in_window(x_in))
        return susy_next_order_hq::series(susy_series::kH41_A, susy_series::kH41_B, x_in, y);
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x, v4 = std::pow(r.v, 4), v5 = v4 * r.v;
    return descending(x, {-562, 1604, -799, 429}) / 54.0 * r.l / v5 +
           descending(x, {-562, 1101, -420, 101}) / 54.0 * r.D / v4 +
           descending(x, {17470, -47217, 31098, -13447}) / (972.0 * v4) +
           y * (descending(x, {38, -135, 54, -821}) / (162.0 * v4) + (89.0 * x + 55.0) * r.l / (27.0 * v5));
}

double h51(double x_in, double y) {
    using susy_next_order_hq::descending;
    if (susy_series::in_window(x_in))
        return susy_next_order_hq::series(susy_series::kH51_A, susy_series::kH51_B, x_in, y);
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x;
    return (descending(x, {81, 594, 1270, 71}) * r.l / (18.0 * r.v) + descending(x, {9, 46, 49, 0}) / 2.0 * r.D +
            descending(x, {-923, -3042, -6921, -1210}) / 108.0 +
            y * (descending(x, {-7, 30, -141, -26}) / 3.0 + descending(x, {10, 38, 0}) * r.l / r.v)) /
           (3.0 * std::pow(r.v, 4));
}

double h61(double x_in, double y) {
    using susy_next_order_hq::descending;
    if (susy_series::in_window(x_in))
        return susy_next_order_hq::series(susy_series::kH61_A, susy_series::kH61_B, x_in, y);
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x;
    return (descending(x, {-52, -109, -7}) * r.l / r.v + descending(x, {-32, -24, 0}) * r.D +
            descending(x, {95, 180, 61}) / 2.0 +
            y * (descending(x, {-20, -52, 0}) * r.l / r.v + descending(x, {-2, 60, 14}))) /
           (3.0 * r.v * r.v * r.v);
}

double h71(double x_in, double y) {
    using susy_next_order_hq::descending;
    if (susy_series::in_window(x_in))
        return susy_next_order_hq::series(susy_series::kH71_A, susy_series::kH71_B, x_in, y);
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x, v3 = r.v * r.v * r.v, v4 = v3 * r.v;
    return descending(x, {-60, 240, 4}) / 81.0 * r.l / v4 + descending(x, {-20, 60, -60, -20}) / 27.0 * r.D / v4 +
           descending(x, {132, -382, 186}) / (81.0 * v3) +
           y * (descending(x, {-20, 70, -110}) / (81.0 * v3) + 20.0 * r.l / (27.0 * v4));
}

// The q family: K [x, y]k plus a polynomial part, with k(u) = f(u) ln u/(u - 1)^p
// (f a polynomial, p = 3 or 4). Away from x = 1, y = 1 and x = y (the
// window kQWindow) the closed form as it stands; within it, ln u/(u - 1)^p
// is written as L_p(u) = [1, ..., 1, u] ln (1 taken p times) plus the
// rational T_(p-1)(u)/(u - 1)^p, T_(p-1) the Taylor polynomial of ln about 1,
// and with the polynomial part the rational parts sum to the constants and
// polynomials below (exact rational arithmetic,
// tools/checks/susy_loop_functions.py); [x, y](f L_p) =
// f(x) [1, ..., 1, x, y] ln + [x, y]f L_p(y) by Leibniz's rule.
namespace susy_next_order_hq {

struct QFunction {
    double (*polynomial)(double, double);
    double scale;  // the polynomial part is polynomial/(scale ((x - 1)(y - 1))^power)
    int power;
    double K;
    double (*k)(double);
};

double closed_form(const QFunction& q, double x, double y) {
    const double denominator = q.scale * std::pow((x - 1.0) * (y - 1.0), q.power);
    return q.polynomial(x, y) / denominator + q.K * (q.k(x) - q.k(y)) / (x - y);
}

bool near_a_coincidence(double x, double y) {
    const double w = susy_next_order::kQWindow;
    return std::fabs(x - 1.0) < w || std::fabs(y - 1.0) < w || std::fabs(x - y) < w * std::fmax(x, y);
}

double q11_polynomial(double a, double b) {
    return 4 * a * a * b * b + 10 * a * b * b - 2 * b * b + 10 * a * a * b - 44 * a * b + 10 * b - 2 * a * a + 10 * a + 4;
}
double q21_polynomial(double a, double b) {
    return -2 * a * a * b * b + 10 * a * b * b + 4 * b * b + 10 * a * a * b - 20 * a * b - 14 * b + 4 * a * a - 14 * a +
           22;
}
double q31_polynomial(double a, double b) { return -12 * a * b + 4 * a + 4 * b + 4; }
double q41_polynomial(double a, double b) { return -4 * a * b - 4 * a - 4 * b + 12; }
double q51_polynomial(double a, double b) {
    return 104 * a * a * b * b - 202 * a * b * b + 86 * b * b - 202 * a * a * b + 380 * a * b - 154 * b + 86 * a * a -
           154 * a + 56;
}
double q61_polynomial(double a, double b) {
    return 4 * a * a * b * b - 14 * a * b * b + 22 * b * b - 14 * a * a * b + 52 * a * b - 62 * b + 22 * a * a - 62 * a +
           52;
}

constexpr QFunction kQ11{q11_polynomial, 9.0, 3, 4.0 / 3.0,
                         [](double u) { return u * u * std::log(u) / std::pow(u - 1.0, 4); }};
constexpr QFunction kQ21{q21_polynomial, 9.0, 3, 4.0 / 3.0,
                         [](double u) { return u * std::log(u) / std::pow(u - 1.0, 4); }};
constexpr QFunction kQ31{q31_polynomial, 3.0, 2, 8.0 / 3.0,
                         [](double u) { return -u * u * std::log(u) / std::pow(u - 1.0, 3); }};
constexpr QFunction kQ41{q41_polynomial, 3.0, 2, 8.0 / 3.0,
                         [](double u) { return -u * std::log(u) / std::pow(u - 1.0, 3); }};
constexpr QFunction kQ51{q51_polynomial, 81.0, 3, 4.0 / 27.0, [](double u) {
                             return (6 * u * u * u - 9 * u * u + 2) * std::log(u) / std::pow(u - 1.0, 4);
                         }};
constexpr QFunction kQ61{q61_polynomial, 27.0, 3, 4.0 / 9.0,
                         [](double u) { return std::log(u) / std::pow(u - 1.0, 4); }};

}  // namespace susy_next_order_hq

double q11(double x, double y) {
    using namespace susy_next_order_hq;
    if (!near_a_coincidence(x, y)) return closed_form(kQ11, x, y);
    return 4.0 / 3.0 * (x * x * at_x_y(4, x, y) + (x + y) * at_y(4, y)) + 4.0 / 9.0;
}

double q21(double x, double y) {
    using namespace susy_next_order_hq;
    if (!near_a_coincidence(x, y)) return closed_form(kQ21, x, y);
    return 4.0 / 3.0 * (x * at_x_y(4, x, y) + at_y(4, y));
}

double q31(double x, double y) {
    using namespace susy_next_order_hq;
    if (!near_a_coincidence(x, y)) return closed_form(kQ31, x, y);
    return -8.0 / 3.0 * (x * x * at_x_y(3, x, y) + (x + y) * at_y(3, y)) + 4.0 / 3.0;
}

double q41(double x, double y) {
    using namespace susy_next_order_hq;
    if (!near_a_coincidence(x, y)) return closed_form(kQ41, x, y);
    return -8.0 / 3.0 * (x * at_x_y(3, x, y) + at_y(3, y));
}

namespace susy_next_order_hq {

// q51 at two close ratios far above 1 (degenerate heavy squarks), in
// a = 1/x and b = 1/y: the form about 1 below carries rational parts of
// order x + y that cancel to a value of order ln(x)/x^2, and leaves 1e-8
// of it at x = 1000, its wrong sign at 1e6. Multiplying out
// ((x - 1)(y - 1))^3 and writing k(1/a) = -g(a) ln a with
// g(a) = (6a - 9a^2 + 2a^4)/(1 - a)^4, [x, y]k = a b [a, b](g ln) needs only
// Leibniz's rule, and every term stays of the size of the result.
constexpr double kQ51HeavyFrom = 10.0;
double q51_heavy(double x, double y) {
    const double a = 1.0 / x, b = 1.0 / y, ca = 1.0 - a, cb = 1.0 - b;
    const double poly = 104 - 202 * a + 86 * a * a - 202 * b + 380 * a * b - 154 * a * a * b + 86 * b * b -
                        154 * a * b * b + 56 * a * a * b * b;
    const double d = (a - b) / b;
    const double ln_ab = d == 0.0 ? 1.0 / b : std::log1p(d) / (a - b);  // [a, b] ln
    const double qa = std::pow(ca, 4), qb = std::pow(cb, 4);
    const double p_ab = 6 - 9 * (a + b) + 2 * (a * a * a + a * a * b + a * b * b + b * b * b);  // [a, b] of 6u - 9u^2 + 2u^4
    const double q_ab = -(ca * ca * ca + ca * ca * cb + ca * cb * cb + cb * cb * cb);          // [a, b] of (1 - u)^4
    const double g_a = a * (6 - 9 * a + 2 * a * a * a) / qa;
    const double p_b = b * (6 - 9 * b + 2 * b * b * b);
    const double g_ab = p_ab / qa - p_b * q_ab / (qa * qb);
    return a * b * (poly / (81.0 * std::pow(ca * cb, 3)) + 4.0 / 27.0 * (g_a * ln_ab + g_ab * std::log(b)));
}

}  // namespace susy_next_order_hq

double q51(double x, double y) {
    using namespace susy_next_order_hq;
    if (!near_a_coincidence(x, y)) return closed_form(kQ51, x, y);
    if (std::fmin(x, y) >= kQ51HeavyFrom) return q51_heavy(x, y);
    // f(u) = 6u^3 - 9u^2 + 2, [x, y]f = 6(x^2 + x y + y^2) - 9(x + y).
    const double f_x = descending(x, {6, -9, 0, 2});
    const double f_xy = 6.0 * (x * x + x * y + y * y) - 9.0 * (x + y);
    return 4.0 / 27.0 * (f_x * at_x_y(4, x, y) + f_xy * at_y(4, y)) + 8.0 / 27.0 * (x + y) - 16.0 / 27.0;
}

double q61(double x, double y) {
    using namespace susy_next_order_hq;
    if (!near_a_coincidence(x, y)) return closed_form(kQ61, x, y);
    return 4.0 / 9.0 * at_x_y(4, x, y);
}
