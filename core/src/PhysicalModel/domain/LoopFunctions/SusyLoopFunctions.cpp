/*
 * Evaluates each function by one of two routes, chosen from its arguments. Functions of one
 * argument test for the series window first and otherwise use a closed form in v = x - 1; f80 and
 * the functions of several arguments ask near, then take either the written-out quotients or the
 * divided difference of a logarithm. Both routes stand for the same function, so a change to one
 * must be matched in the other. Nothing is stored between calls.
 */
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"

#include <cmath>
#include <initializer_list>

#include "PhysicalModel/domain/LoopFunctions/LogDividedDifferences.h"
#include "PhysicalModel/domain/LoopFunctions/SusySeries.h"

// g1(u) = u ln u/(u - 1) = [1, u] h1 and g2(u) = u^2 ln u/(u - 1) = [1, u] h2
// with h_k(u) = u^k ln u (h_k(1) = 0), so that their divided differences
// over s_0 ... s_n are [1, s_0, ..., s_n] h_k.
namespace susy_lowest_order {

using log_divided_difference::of;

double g1(double u) { return u * std::log(u) / (u - 1.0); }
double g2(double u) { return u * u * std::log(u) / (u - 1.0); }

// The closed forms: the divided differences written out.
template <typename G>
double divided_difference(G g, double x, double y) {
    // For g1 at 2 and 3 this is 1.6479 - 1.3863 = 0.2616. Swapping x and y only swaps the two
    // terms.
    return g(x) / (x - y) + g(y) / (y - x);
}
template <typename G>
double divided_difference(G g, double x, double y, double z) {
    // Each value is divided by its distances to all other arguments, so any two equal arguments
    // divide by zero; callers ask near first.
    return g(x) / ((x - y) * (x - z)) + g(y) / ((y - x) * (y - z)) + g(z) / ((z - x) * (z - y));
}
template <typename G>
double divided_difference(G g, double x, double y, double z, double w) {
    return g(x) / ((x - y) * (x - z) * (x - w)) + g(y) / ((y - x) * (y - z) * (y - w)) +
           g(z) / ((z - x) * (z - y) * (z - w)) + g(w) / ((w - x) * (w - y) * (w - z));
}

// Whether an argument lies within kWindow of 1 or two within a relative
// kWindow of each other; a NaN or non-positive argument counts as near, so
// that the divided differences give NaN.
bool near(std::initializer_list<double> u) {
    for (auto i = u.begin(); i != u.end(); ++i) {
        // Written as a negated comparison because NaN fails u > 0 as well, which a test for u <= 0
        // would miss.
        if (!(*i > 0.0) || std::fabs(*i - 1.0) < kWindow) return true;
        // Starting at i + 1 compares each pair once and never an argument with itself. The pair 2
        // and 2.15 is near, since 0.15 < 0.215; 2 and 2.3 is not, since 0.3 > 0.23.
        for (auto j = i + 1; j != u.end(); ++j)
            if (std::fabs(*i - *j) < kWindow * std::fmax(*i, *j)) return true;
    }
    return false;
}

}  // namespace susy_lowest_order

// The window test must come first: at x = 1 the closed form is 0/0, and close to it the parts
// 1/(3v^3) and -1/(3v^3) cancel.
double h10(double x) {
    if (susy_series::in_window(x)) return susy_series::sum(susy_series::kH10, x);
    const double v = x - 1.0;
    return (3.0 * x * x - 2.0 * x) / 3.0 * std::log(x) / std::pow(v, 4) -
           (8.0 * x * x + 5.0 * x - 7.0) / (18.0 * v * v * v);
}

double h20(double x) {
    if (susy_series::in_window(x)) return susy_series::sum(susy_series::kH20, x);
    const double v = x - 1.0;
    return (4.0 * x - 6.0 * x * x) / 3.0 * std::log(x) / (v * v * v) + (7.0 * x - 5.0) / (3.0 * v * v);
}

double h30(double x) {
    if (susy_series::in_window(x)) return susy_series::sum(susy_series::kH30, x);
    const double v = x - 1.0;
    return (-6.0 * x * x * x + 9.0 * x * x - 2.0) / 9.0 * std::log(x) / std::pow(v, 4) +
           (52.0 * x * x - 101.0 * x + 43.0) / (54.0 * v * v * v);
}

double h40(double x) {
    if (susy_series::in_window(x)) return susy_series::sum(susy_series::kH40, x);
    const double v = x - 1.0;
    return -std::log(x) / (3.0 * std::pow(v, 4)) + (2.0 * x * x - 7.0 * x + 11.0) / (18.0 * v * v * v);
}

double h50(double x) {
    if (susy_series::in_window(x)) return susy_series::sum(susy_series::kH50, x);
    const double v = x - 1.0;
    return (2.0 + 5.0 * x - x * x) / (6.0 * v * v * v) - x * std::log(x) / std::pow(v, 4);
}

double h60(double x) {
    if (susy_series::in_window(x)) return susy_series::sum(susy_series::kH60, x);
    const double v = x - 1.0;
    return 2.0 * x * std::log(x) / (v * v * v) - (x + 1.0) / (v * v);
}

// The bracket vanishes like v/2 at x = 1, so the function tends to -1/2 there.
double f20(double x) {
    if (susy_series::in_window(x)) return susy_series::sum(susy_series::kF20, x);
    const double v = x - 1.0;
    return -x / v * (1.0 - std::log(x) / v);
}

double f80(double x) {
    if (!susy_lowest_order::near({x})) return susy_lowest_order::g1(x);
    // The added node 1 stands for the division by u - 1 in g1; it contributes no value because
    // h_1(1) = 0.
    return susy_lowest_order::of({1.0, x}, 1);
}

double f30(double x, double y) {
    using namespace susy_lowest_order;
    if (!near({x, y})) return divided_difference(g1, x, y);
    return of({1.0, x, y}, 1);
}

double f40(double x, double y) {
    using namespace susy_lowest_order;
    if (!near({x, y})) return divided_difference(g2, x, y);
    // The second argument is the power k of h_k: 2 goes with g2 and 1 with g1. It must change
    // together with the g in the line above.
    return of({1.0, x, y}, 2);
}

double f50(double x, double y, double z) {
    using namespace susy_lowest_order;
    if (!near({x, y, z})) return divided_difference(g2, x, y, z);
    return of({1.0, x, y, z}, 2);
}

double f60(double x, double y, double z) {
    using namespace susy_lowest_order;
    if (!near({x, y, z})) return divided_difference(g1, x, y, z);
    return of({1.0, x, y, z}, 1);
}

// Four arguments make five nodes with the 1, one more than the closed form has terms.
double f90(double x, double y, double z, double w) {
    using namespace susy_lowest_order;
    if (!near({x, y, z, w})) return divided_difference(g2, x, y, z, w);
    return of({1.0, x, y, z, w}, 2);
}

double f100(double x, double y, double z, double w) {
    using namespace susy_lowest_order;
    if (!near({x, y, z, w})) return divided_difference(g1, x, y, z, w);
    return of({1.0, x, y, z, w}, 1);
}

// Not symmetric: f70(2, 3) is -0.2877 and f70(3, 2) is -0.4315, the same divided difference times
// 2 and times 3.
double f70(double x, double y) {
    using namespace susy_lowest_order;
    if (!near({x, y})) return x * (std::log(x) / ((x - 1.0) * (x - y)) + std::log(y) / ((y - 1.0) * (y - x)));
    // No power is passed, as the plain logarithm is differenced here; the node 1 adds nothing
    // because ln 1 = 0.
    return x * of({1.0, x, y});
}

double f110(double x, double y) {
    using namespace susy_lowest_order;
    if (!near({x, y})) return x * std::log(x) / (x - y) + x * std::log(y) / (y - x);
    // The node 1 is absent because the closed form has no x - 1 or y - 1 below the line. An
    // argument near 1 still comes this way, with the same value; at x = y the result is x * 1/x =
    // 1.
    return x * of({x, y});
}
