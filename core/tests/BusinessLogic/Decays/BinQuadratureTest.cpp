// The 24-point Gauss-Legendre integrals of the rare decays' bins: exact for
// polynomials up to degree 47 over any range (to the rounding of the 16
// digits its nodes and weights are published with), 0 over a range without
// span, and the same bits whatever order the nodes are computed in.
#include "BusinessLogic/domain/Decays/BinQuadrature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace bin_quadrature_test {

namespace {

using Quadrature = BinQuadrature<4>;

// 1, x^5, x^23 and x^47 at q² = x.
Quadrature::Values powers(double x) { return {1.0, std::pow(x, 5), std::pow(x, 23), std::pow(x, 47)}; }

// ∫ x^n over [lo, hi] in closed form.
double integral_of_power(int n, double lo, double hi) {
    return (std::pow(hi, n + 1) - std::pow(lo, n + 1)) / (n + 1);
}

TEST(BinQuadrature, IntegratesPolynomialsUpToDegreeFortySevenExactly) {
    const std::vector<std::pair<double, double>> ranges{{0.0, 1.0}, {1.1, 1.9}, {-1.0, 0.5}, {0.98, 1.02}};
    Quadrature quadrature(ranges);
    for (std::size_t item = 0; item < quadrature.items(); ++item) quadrature.compute(item, powers);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Quadrature::Values integrals = quadrature.integrals(i);
        const auto [lo, hi] = ranges[i];
        const int degrees[] = {0, 5, 23, 47};
        for (std::size_t j = 0; j < 4; ++j) {
            const double exact = integral_of_power(degrees[j], lo, hi);
            EXPECT_NEAR(integrals[j], exact, 1e-13 * std::abs(exact)) << i << " " << degrees[j];
        }
    }
}

// A range whose end is not above its start has no node to compute: its
// integrals are 0 and the integrand is never called there.
TEST(BinQuadrature, ARangeWithoutSpanHasNoNodesAndNoIntegral) {
    const std::vector<std::pair<double, double>> ranges{{2.0, 2.0}, {3.0, 1.0}, {0.0, 0.0}, {1.0, 2.0}};
    Quadrature quadrature(ranges);
    std::size_t calls = 0;
    for (std::size_t item = 0; item < quadrature.items(); ++item) {
        quadrature.compute(item, [&](double x) {
            ++calls;
            return powers(x);
        });
    }
    EXPECT_EQ(calls, Quadrature::nodes_per_range);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(quadrature.integrals(i), Quadrature::Values{}) << i;
    EXPECT_NEAR(quadrature.integrals(3)[0], 1.0, 1e-14);
}

// Workers take the nodes in any order: the sums are taken in the order of
// the nodes all the same, so the integrals agree to the bit.
TEST(BinQuadrature, TheOrderTheNodesAreComputedInLeavesEveryBit) {
    const std::vector<std::pair<double, double>> ranges{{0.1, 0.98}, {1.1, 6.0}, {15.0, 19.0}};
    const auto integrand = [](double x) {
        return Quadrature::Values{std::exp(-x) * std::sin(3.0 * x), std::sqrt(x), 1.0 / (1.0 + x * x), std::log(x)};
    };
    Quadrature forward(ranges), backward(ranges), strided(ranges);
    const std::size_t n = forward.items();
    for (std::size_t item = 0; item < n; ++item) forward.compute(item, integrand);
    for (std::size_t item = n; item-- > 0;) backward.compute(item, integrand);
    for (std::size_t start = 0; start < 7; ++start) {
        for (std::size_t item = start; item < n; item += 7) strided.compute(item, integrand);
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_EQ(backward.integrals(i), forward.integrals(i)) << i;
        EXPECT_EQ(strided.integrals(i), forward.integrals(i)) << i;
    }
}

}  // namespace

}  // namespace bin_quadrature_test
