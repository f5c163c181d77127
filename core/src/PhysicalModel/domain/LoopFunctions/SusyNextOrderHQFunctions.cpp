// The h and q families of the next-order SUSY loop functions; polynomials
// are listed from the highest power down.
#include <cmath>

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/DegenerateArguments.h"
#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"

namespace susy_next_order_hq {

using loop_polynomial::descending;

// x after the one-argument rule, with what every h function needs of it.
struct MassRatio {
    double x, v, l, D;
    explicit MassRatio(double x_) : x(x_) {
        degenerate_arguments::one(x, degenerate_arguments::kSetB);
        v = x - 1.0;
        l = std::log(x);
        D = Li2(1.0 - 1.0 / x);
    }
};

// polynomial / denominator + K (k(x) - k(y)) / (x - y), after the two-argument rule.
template <typename K>
double q_form(double x, double y, double (*polynomial)(double, double), double denominator_scale,
              int power, double K_factor, K k) {
    degenerate_arguments::two(x, y, degenerate_arguments::kSetB);
    const double denominator = denominator_scale * std::pow((x - 1.0) * (y - 1.0), power);
    return polynomial(x, y) / denominator + K_factor * (k(x) - k(y)) / (x - y);
}

}  // namespace susy_next_order_hq

double h11(double x_in, double y) {
    using susy_next_order_hq::descending;
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x;
    return (descending(x, {-378, -1566, 850, 86}) / 9.0 * r.l / r.v + descending(x, {-48, -104, 64, 0}) * r.D +
            descending(x, {2060, 3798, -2664, -170}) / 27.0 +
            y * (descending(x, {-56, 258, 24, -82}) / 3.0 + descending(x, {12, -124, 64, 0}) * r.l / r.v)) /
           (9.0 * std::pow(r.v, 4));
}

double h21(double x_in, double y) {
    using susy_next_order_hq::descending;
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x;
    return (descending(x, {-24, 352, -128, -32}) * r.l / r.v + descending(x, {224, -96, 0}) * r.D +
            descending(x, {-340, 132, 40}) +
            y * (descending(x, {-24, 176, -80, 0}) * r.l / r.v + descending(x, {-28, -108, 64}))) /
           (9.0 * r.v * r.v * r.v);
}

double h31(double x_in, double y) {
    using susy_next_order_hq::descending;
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
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x, v4 = std::pow(r.v, 4), v5 = v4 * r.v;
    return descending(x, {-562, 1604, -799, 429}) / 54.0 * r.l / v5 +
           descending(x, {-562, 1101, -420, 101}) / 54.0 * r.D / v4 +
           descending(x, {17470, -47217, 31098, -13447}) / (972.0 * v4) +
           y * (descending(x, {38, -135, 54, -821}) / (162.0 * v4) + (89.0 * x + 55.0) * r.l / (27.0 * v5));
}

double h51(double x_in, double y) {
    using susy_next_order_hq::descending;
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x;
    return (descending(x, {81, 594, 1270, 71}) * r.l / (18.0 * r.v) + descending(x, {9, 46, 49, 0}) / 2.0 * r.D +
            descending(x, {-923, -3042, -6921, -1210}) / 108.0 +
            y * (descending(x, {-7, 30, -141, -26}) / 3.0 + descending(x, {10, 38, 0}) * r.l / r.v)) /
           (3.0 * std::pow(r.v, 4));
}

double h61(double x_in, double y) {
    using susy_next_order_hq::descending;
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x;
    return (descending(x, {-52, -109, -7}) * r.l / r.v + descending(x, {-32, -24, 0}) * r.D +
            descending(x, {95, 180, 61}) / 2.0 +
            y * (descending(x, {-20, -52, 0}) * r.l / r.v + descending(x, {-2, 60, 14}))) /
           (3.0 * r.v * r.v * r.v);
}

double h71(double x_in, double y) {
    using susy_next_order_hq::descending;
    const susy_next_order_hq::MassRatio r(x_in);
    const double x = r.x, v3 = r.v * r.v * r.v, v4 = v3 * r.v;
    return descending(x, {-60, 240, 4}) / 81.0 * r.l / v4 + descending(x, {-20, 60, -60, -20}) / 27.0 * r.D / v4 +
           descending(x, {132, -382, 186}) / (81.0 * v3) +
           y * (descending(x, {-20, 70, -110}) / (81.0 * v3) + 20.0 * r.l / (27.0 * v4));
}

double q11(double x, double y) {
    return susy_next_order_hq::q_form(
        x, y,
        [](double a, double b) {
            return 4 * a * a * b * b + 10 * a * b * b - 2 * b * b + 10 * a * a * b - 44 * a * b + 10 * b - 2 * a * a +
                   10 * a + 4;
        },
        9.0, 3, 4.0 / 3.0, [](double u) { return u * u * std::log(u) / std::pow(u - 1.0, 4); });
}

double q21(double x, double y) {
    return susy_next_order_hq::q_form(
        x, y,
        [](double a, double b) {
            return -2 * a * a * b * b + 10 * a * b * b + 4 * b * b + 10 * a * a * b - 20 * a * b - 14 * b + 4 * a * a -
                   14 * a + 22;
        },
        9.0, 3, 4.0 / 3.0, [](double u) { return u * std::log(u) / std::pow(u - 1.0, 4); });
}

double q31(double x, double y) {
    return susy_next_order_hq::q_form(
        x, y, [](double a, double b) { return -12 * a * b + 4 * a + 4 * b + 4; }, 3.0, 2, 8.0 / 3.0,
        [](double u) { return -u * u * std::log(u) / std::pow(u - 1.0, 3); });
}

double q41(double x, double y) {
    return susy_next_order_hq::q_form(
        x, y, [](double a, double b) { return -4 * a * b - 4 * a - 4 * b + 12; }, 3.0, 2, 8.0 / 3.0,
        [](double u) { return -u * std::log(u) / std::pow(u - 1.0, 3); });
}

double q51(double x, double y) {
    return susy_next_order_hq::q_form(
        x, y,
        [](double a, double b) {
            return 104 * a * a * b * b - 202 * a * b * b + 86 * b * b - 202 * a * a * b + 380 * a * b - 154 * b +
                   86 * a * a - 154 * a + 56;
        },
        81.0, 3, 4.0 / 27.0,
        [](double u) { return (6 * u * u * u - 9 * u * u + 2) * std::log(u) / std::pow(u - 1.0, 4); });
}

double q61(double x, double y) {
    return susy_next_order_hq::q_form(
        x, y,
        [](double a, double b) {
            return 4 * a * a * b * b - 14 * a * b * b + 22 * b * b - 14 * a * a * b + 52 * a * b - 62 * b +
                   22 * a * a - 62 * a + 52;
        },
        27.0, 3, 4.0 / 9.0, [](double u) { return std::log(u) / std::pow(u - 1.0, 4); });
}
