#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"

#include <cmath>

#include "PhysicalModel/domain/LoopFunctions/DegenerateArguments.h"

namespace susy_lowest_order {

using degenerate_arguments::kSetA;

double g1(double u) { return u * std::log(u) / (u - 1.0); }
double g2(double u) { return u * u * std::log(u) / (u - 1.0); }

template <typename G>
double divided_difference(G g, double x, double y) {
    return g(x) / (x - y) + g(y) / (y - x);
}

template <typename G>
double divided_difference(G g, double x, double y, double z) {
    return g(x) / ((x - y) * (x - z)) + g(y) / ((y - x) * (y - z)) + g(z) / ((z - x) * (z - y));
}

template <typename G>
double divided_difference(G g, double x, double y, double z, double w) {
    return g(x) / ((x - y) * (x - z) * (x - w)) + g(y) / ((y - x) * (y - z) * (y - w)) +
           g(z) / ((z - x) * (z - y) * (z - w)) + g(w) / ((w - x) * (w - y) * (w - z));
}

}  // namespace susy_lowest_order

double h10(double x) {
    degenerate_arguments::one(x, susy_lowest_order::kSetA);
    const double v = x - 1.0;
    return (3.0 * x * x - 2.0 * x) / 3.0 * std::log(x) / std::pow(v, 4) -
           (8.0 * x * x + 5.0 * x - 7.0) / (18.0 * v * v * v);
}

double h20(double x) {
    degenerate_arguments::one(x, susy_lowest_order::kSetA);
    const double v = x - 1.0;
    return (4.0 * x - 6.0 * x * x) / 3.0 * std::log(x) / (v * v * v) + (7.0 * x - 5.0) / (3.0 * v * v);
}

double h30(double x) {
    degenerate_arguments::one(x, susy_lowest_order::kSetA);
    const double v = x - 1.0;
    return (-6.0 * x * x * x + 9.0 * x * x - 2.0) / 9.0 * std::log(x) / std::pow(v, 4) +
           (52.0 * x * x - 101.0 * x + 43.0) / (54.0 * v * v * v);
}

double h40(double x) {
    degenerate_arguments::one(x, susy_lowest_order::kSetA);
    const double v = x - 1.0;
    return -std::log(x) / (3.0 * std::pow(v, 4)) + (2.0 * x * x - 7.0 * x + 11.0) / (18.0 * v * v * v);
}

double h50(double x) {
    degenerate_arguments::one(x, susy_lowest_order::kSetA);
    const double v = x - 1.0;
    return (2.0 + 5.0 * x - x * x) / (6.0 * v * v * v) - x * std::log(x) / std::pow(v, 4);
}

double h60(double x) {
    degenerate_arguments::one(x, susy_lowest_order::kSetA);
    const double v = x - 1.0;
    return 2.0 * x * std::log(x) / (v * v * v) - (x + 1.0) / (v * v);
}

double f20(double x) {
    degenerate_arguments::one(x, susy_lowest_order::kSetA);
    const double v = x - 1.0;
    return -x / v * (1.0 - std::log(x) / v);
}

double f80(double x) {
    if (std::fabs(x - 1.0) < 1e-5) return 1.0;
    return susy_lowest_order::g1(x);
}

double f30(double x, double y) {
    degenerate_arguments::two(x, y, susy_lowest_order::kSetA);
    return susy_lowest_order::divided_difference(susy_lowest_order::g1, x, y);
}

double f40(double x, double y) {
    degenerate_arguments::two(x, y, susy_lowest_order::kSetA);
    return susy_lowest_order::divided_difference(susy_lowest_order::g2, x, y);
}

double f50(double x, double y, double z) {
    degenerate_arguments::three(x, y, z, susy_lowest_order::kSetA);
    return susy_lowest_order::divided_difference(susy_lowest_order::g2, x, y, z);
}

double f60(double x, double y, double z) {
    degenerate_arguments::three(x, y, z, susy_lowest_order::kSetA);
    return susy_lowest_order::divided_difference(susy_lowest_order::g1, x, y, z);
}

double f90(double x, double y, double z, double w) {
    degenerate_arguments::four(x, y, z, w);
    return susy_lowest_order::divided_difference(susy_lowest_order::g2, x, y, z, w);
}

double f100(double x, double y, double z, double w) {
    degenerate_arguments::four(x, y, z, w);
    return susy_lowest_order::divided_difference(susy_lowest_order::g1, x, y, z, w);
}

double f70(double x, double y) {
    degenerate_arguments::two(x, y, susy_lowest_order::kSetA);
    return x * (std::log(x) / ((x - 1.0) * (x - y)) + std::log(y) / ((y - 1.0) * (y - x)));
}

double f110(double x, double y) {
    degenerate_arguments::two(x, y, susy_lowest_order::kSetA);
    return x * std::log(x) / (x - y) + x * std::log(y) / (y - x);
}
