// The f family of the next-order SUSY loop functions. D(u) = Li2(1 - 1/u).
#include <cmath>
#include <numbers>

#include "Math/domain/functions/Polylog.h"
#include "PhysicalModel/domain/LoopFunctions/DegenerateArguments.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"

namespace susy_next_order_f {

using degenerate_arguments::kSetB;

double D(double u) { return Li2(1.0 - 1.0 / u); }
double sq(double u) { return u * u; }

}  // namespace susy_next_order_f

double f151(double x) {
    degenerate_arguments::one(x, susy_next_order_f::kSetB);
    const double v = x - 1.0;
    return (1.0 - 3.0 * x) / v + 2.0 * x * std::log(x) / (v * v) + 2.0 * x / v * susy_next_order_f::D(x);
}

double f161(double x) {
    degenerate_arguments::one(x, susy_next_order_f::kSetB);
    const double v = x - 1.0;
    return 28.0 / (3.0 * v) - 4.0 * x * (13.0 - 6.0 * x) / 3.0 * std::log(x) / (v * v);
}

double f31(double x, double y) {
    using susy_next_order_f::D, susy_next_order_f::sq;
    degenerate_arguments::two(x, y, susy_next_order_f::kSetB);
    return 2.0 * x * (11.0 * x + 3.0 * y) / 3.0 * std::log(x) / ((x - 1.0) * sq(x - y)) +
           2.0 * y * (25.0 * x - 11.0 * x * y - 11.0 * y - 3.0 * y * y) / 3.0 * std::log(y) /
               (sq(y - 1.0) * sq(x - y)) -
           28.0 * y / (3.0 * (y - 1.0) * (x - y)) + 4.0 * (y + 1.0) / ((x - 1.0) * (y - 1.0)) * D(y) +
           4.0 * (x + y) / ((x - 1.0) * (x - y)) * Li2(1.0 - x / y);
}

double f41(double x, double y) {
    using susy_next_order_f::D, susy_next_order_f::sq;
    degenerate_arguments::two(x, y, susy_next_order_f::kSetB);
    return 4.0 * x * (7.0 * x * x - 3.0 * x * y + 3.0 * y * y) / 3.0 * std::log(x) / ((x - 1.0) * sq(x - y)) +
           (59.0 * x * (1.0 - y) - (59.0 - 3.0 * y) * y) / (6.0 * (y - 1.0) * (x - y)) + 2.0 * sq(std::log(y)) +
           4.0 * y * y * (18.0 * x - 11.0 * x * y - 11.0 * y + 4.0 * y * y) / 3.0 * std::log(y) /
               (sq(y - 1.0) * sq(x - y)) +
           4.0 * (y * y + 1.0) / ((x - 1.0) * (y - 1.0)) * D(y) +
           4.0 * (x * x + y * y) / ((x - 1.0) * (x - y)) * Li2(1.0 - x / y);
}

namespace susy_next_order_f {

double P(double a, double b) { return 6.0 * a * a * (b - 1.0) + 1.0 - 3.0 * a * a * a * (b - 1.0) + (3.0 * b - 4.0) * a; }

// (1 + x d/dx + y d/dy) f40 at (x, y) by central differences of relative step 1e-4.
double scaled_f40(double x, double y) {
    return f40(x, y) + (f40(1.0001 * x, y) - f40(0.9999 * x, y)) / 0.0002 +
           (f40(x, 1.0001 * y) - f40(x, 0.9999 * y)) / 0.0002;
}

}  // namespace susy_next_order_f

double f51(double x, double y) {
    using susy_next_order_f::D, susy_next_order_f::P, susy_next_order_f::sq;
    degenerate_arguments::two(x, y, susy_next_order_f::kSetB);
    const double lx = std::log(x), ly = std::log(y);
    const double xm = x - 1.0, ym = y - 1.0;
    return (27.0 * y - 83.0 - 27.0 * x * ym) / (6.0 * xm * ym) -
           4.0 * x * ((12.0 + y) * x + 1.0 - y - 6.0 * x * x) / (3.0 * sq(xm) * (x - y)) * lx +
           2.0 * P(x, y) / (3.0 * sq(xm) * ym * (x - y)) * lx * lx -
           4.0 * y * ((y - 2.0) * y * y + 3.0 * x * x * ym + (3.0 - 2.0 * y) * x * y) / (3.0 * xm * ym * sq(x - y)) *
               Li2(1.0 - x / y) -
           4.0 * (1.0 - 3.0 * x - (3.0 - 6.0 * y) * x * x - x * x * x) / (3.0 * xm * ym * (x - y)) * D(x) -
           4.0 * y * ((12.0 + x) * y + 1.0 - x - 6.0 * y * y) / (3.0 * sq(ym) * (y - x)) * ly +
           2.0 * P(y, x) / (3.0 * sq(ym) * xm * (y - x)) * ly * ly -
           4.0 * x * ((x - 2.0) * x * x + 3.0 * y * y * xm + (3.0 - 2.0 * x) * x * y) / (3.0 * xm * ym * sq(x - y)) *
               Li2(1.0 - y / x) -
           4.0 * (1.0 - 3.0 * y - (3.0 - 6.0 * x) * y * y - y * y * y) / (3.0 * xm * ym * (y - x)) * D(y) +
           4.0 * lx * susy_next_order_f::scaled_f40(x, y);
}

double f111(double x, double y) {
    using susy_next_order_f::D, susy_next_order_f::sq;
    degenerate_arguments::two(x, y, susy_next_order_f::kSetB);
    constexpr double pi2 = std::numbers::pi * std::numbers::pi;
    return 4.0 * x * ((x - 1.0) * (x - y) * pi2 + 8.0 * y) / (3.0 * y * (x - 1.0) * (x - y)) -
           8.0 * x * (x * x - 7.0 * y + 3.0 * x * (y + 1.0)) / 3.0 * std::log(x) / (sq(x - 1.0) * sq(x - y)) -
           8.0 * x * (3.0 * x - 7.0 * y) / 3.0 * std::log(y) / ((y - 1.0) * sq(x - y)) - 8.0 * x / (y - 1.0) * D(x) +
           8.0 * x / (y * (y - 1.0)) * Li2(1.0 - y / x);
}

double f141(double x, double y) {
    using susy_next_order_f::D, susy_next_order_f::sq;
    degenerate_arguments::two(x, y, susy_next_order_f::kSetB);
    return 32.0 * x * x / (3.0 * (x - 1.0) * (x - y)) -
           8.0 * x * x * (7.0 * x * (y + 1.0) - 11.0 * y - 3.0 * x * x) / 3.0 * std::log(x) /
               (sq(x - 1.0) * sq(x - y)) -
           8.0 * x * y * (3.0 * x - 7.0 * y) / 3.0 * std::log(y) / ((y - 1.0) * sq(x - y)) -
           8.0 * x / (y - 1.0) * D(x) + 8.0 * x / (y - 1.0) * Li2(1.0 - y / x);
}

double f171(double x, double y) {
    using susy_next_order_f::sq;
    degenerate_arguments::two(x, y, susy_next_order_f::kSetB);
    const double ly = std::log(y);
    return (4.0 * (13.0 * x - 6.0 * x * x - 3.0 * y - 7.0 * x * y + 3.0 * x * x * y) /
                (3.0 * sq(x - 1.0) * (x - y) * (y - 1.0)) +
            4.0 * y * ly / ((x - y) * sq(y - 1.0))) *
               std::log(x) +
           4.0 * y * (10.0 - 3.0 * y) / 3.0 * ly / ((x - y) * sq(y - 1.0)) - 28.0 / (3.0 * (x - 1.0) * (y - 1.0)) -
           4.0 * y * ly * ly / ((x - y) * sq(y - 1.0));
}

double f181(double x, double y) {
    using susy_next_order_f::sq;
    degenerate_arguments::two(x, y, susy_next_order_f::kSetB);
    return 4.0 * x * (6.0 * x + y) / 3.0 * std::log(x) / ((x - 1.0) * sq(x - y)) -
           28.0 * y / (3.0 * (x - y) * (y - 1.0)) -
           4.0 * y * ((y + 6.0) * y - (13.0 - 6.0 * y) * x) / 3.0 * std::log(y) / (sq(x - y) * sq(y - 1.0));
}

double f191(double x, double y) {
    using susy_next_order_f::sq;
    degenerate_arguments::two(x, y, susy_next_order_f::kSetB);
    return 4.0 * x * x * (6.0 * x + y) / 3.0 * std::log(x) / ((x - 1.0) * sq(x - y)) -
           28.0 * ((y - 1.0) * x + y) / (3.0 * (x - y) * (y - 1.0)) +
           4.0 * y * y * ((20.0 - 13.0 * y) * x - (13.0 - 6.0 * y) * y) / 3.0 * std::log(y) /
               (sq(x - y) * sq(y - 1.0));
}

double f81(double x, double y, double z) {
    using susy_next_order_f::D, susy_next_order_f::sq;
    degenerate_arguments::three(x, y, z, susy_next_order_f::kSetB);
    return 4.0 * x * (7.0 * x * x - 3.0 * x * y + 3.0 * y * y) / 3.0 * std::log(x) /
               ((x - 1.0) * sq(x - y) * (x - z)) -
           28.0 * y * y / (3.0 * (y - 1.0) * (x - y) * (y - z)) +
           4.0 * z * (7.0 * z * z - 3.0 * y * z + 3.0 * y * y) / 3.0 * std::log(z) /
               ((z - 1.0) * sq(z - y) * (z - x)) -
           4.0 * y * y *
               ((18.0 * z + 4.0 * y * y - 11.0 * y * (z + 1.0)) * x + (3.0 * y * y - 11.0 * z + 4.0 * y * (z + 1.0)) * y) /
               3.0 * std::log(y) / (sq(y - 1.0) * sq(x - y) * sq(y - z)) -
           4.0 * (y * y + 1.0) / ((x - 1.0) * (y - 1.0) * (z - 1.0)) * D(y) +
           4.0 * (x * x + y * y) / ((x - 1.0) * (x - y) * (x - z)) * Li2(1.0 - x / y) +
           4.0 * (y * y + z * z) / ((z - 1.0) * (z - y) * (z - x)) * Li2(1.0 - z / y);
}

double f91(double x, double y, double z) {
    using susy_next_order_f::D, susy_next_order_f::sq;
    degenerate_arguments::three(x, y, z, susy_next_order_f::kSetB);
    return 2.0 * x * (11.0 * x + 3.0 * y) / 3.0 * std::log(x) / ((x - 1.0) * sq(x - y) * (x - z)) -
           28.0 * y / (3.0 * (y - 1.0) * (x - y) * (y - z)) +
           2.0 * z * (11.0 * z + 3.0 * y) / 3.0 * std::log(z) / ((z - 1.0) * sq(z - y) * (z - x)) +
           2.0 * y *
               ((11.0 * y * (z + 1.0) + 3.0 * y * y - 25.0 * z) * x + (3.0 * y * (z + 1.0) + 11.0 * z - 17.0 * y * y) * y) /
               3.0 * std::log(y) / (sq(y - 1.0) * sq(x - y) * sq(y - z)) -
           4.0 * (y + 1.0) / ((x - 1.0) * (y - 1.0) * (z - 1.0)) * D(y) +
           4.0 * (x + y) / ((x - 1.0) * (x - y) * (x - z)) * Li2(1.0 - x / y) +
           4.0 * (y + z) / ((z - 1.0) * (z - y) * (z - x)) * Li2(1.0 - z / y);
}

double f121(double x, double y, double z) {
    using susy_next_order_f::sq;
    degenerate_arguments::three(x, y, z, susy_next_order_f::kSetB);
    return 4.0 * x * x * (6.0 * x + y) / 3.0 * std::log(x) / ((x - 1.0) * sq(x - y) * (x - z)) -
           28.0 * y * y / (3.0 * (x - y) * (y - 1.0) * (y - z)) +
           4.0 * z * z * (6.0 * z + y) / 3.0 * std::log(z) / ((z - 1.0) * sq(z - y) * (z - x)) -
           4.0 * y * y *
               ((y * y - 13.0 * z + 6.0 * y * (z + 1.0)) * y + (6.0 * y * y + 20.0 * z - 13.0 * y * (z + 1.0)) * x) /
               3.0 * std::log(y) / (sq(x - y) * sq(y - 1.0) * sq(y - z));
}

double f131(double x, double y, double z) {
    using susy_next_order_f::sq;
    degenerate_arguments::three(x, y, z, susy_next_order_f::kSetB);
    return 4.0 * x * (6.0 * x + y) / 3.0 * std::log(x) / ((x - 1.0) * sq(x - y) * (x - z)) -
           28.0 * y / (3.0 * (x - y) * (y - 1.0) * (y - z)) +
           4.0 * z * (6.0 * z + y) / 3.0 * std::log(z) / ((z - 1.0) * sq(z - y) * (z - x)) +
           4.0 * y * ((6.0 * y * (z + 1.0) + y * y - 13.0 * z) * x + (y * z + y - 8.0 * y * y + 6.0 * z) * y) / 3.0 *
               std::log(y) / (sq(x - y) * sq(y - 1.0) * sq(y - z));
}
