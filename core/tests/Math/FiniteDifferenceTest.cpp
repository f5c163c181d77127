/*
 * Compares gradient, hessian and inverse_hessian with functions whose derivatives are known in
 * closed form. Each call takes the function, the point and one scale per coordinate. Results must
 * come out in the caller's coordinates, so a scale may affect the accuracy but not the value.
 */
#include "Math/domain/linalg/FiniteDifference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace finite_difference_test {

namespace {

using Objective = std::function<double(std::vector<double>)>;

TEST(FiniteDifference, GradientInCallerCoordinates) {
    // ∇(3a + 5b²) = (3, 10b)
    const Objective f = [](std::vector<double> x) { return 3 * x[0] + 5 * x[1] * x[1]; };
    // The scales differ, so one left in the result would show: the second entry must be 10 * 2 =
    // 20, not 200 or 2.
    const auto g = gradient(f, {1, 2}, {1, 10});
    ASSERT_EQ(g.size(), 2u);
    EXPECT_NEAR(g[0], 3, 1e-8);
    EXPECT_NEAR(g[1], 20, 1e-8);
    // ∇(sin a · e^b) = (cos a e^b, sin a e^b)
    const Objective h = [](std::vector<double> x) { return std::sin(x[0]) * std::exp(x[1]); };
    const auto gh = gradient(h, {0.3, -0.2}, {1, 1});
    EXPECT_NEAR(gh[0], std::cos(0.3) * std::exp(-0.2), 1e-9);
    EXPECT_NEAR(gh[1], std::sin(0.3) * std::exp(-0.2), 1e-9);
}

TEST(FiniteDifference, HessianOfKnownFunctions) {
    const RealMatrix ab = hessian([](std::vector<double> x) { return x[0] * x[1]; }, {0.7, -1.3}, {1, 1});
    EXPECT_NEAR(ab.at(0, 0), 0, 1e-7);
    EXPECT_NEAR(ab.at(1, 1), 0, 1e-7);
    EXPECT_NEAR(ab.at(0, 1), 1, 1e-7);
    // Symmetry is checked exactly, without a tolerance.
    EXPECT_EQ(ab.at(0, 1), ab.at(1, 0));
    // a³ + a b² at (1, 2) with scales (2, 0.5): ((6a, 2b), (2b, 2a)) = ((6, 4), (4, 2)).
    const RealMatrix cubic =
        hessian([](std::vector<double> x) { return x[0] * x[0] * x[0] + x[0] * x[1] * x[1]; }, {1, 2}, {2, 0.5});
    EXPECT_NEAR(cubic.at(0, 0), 6, 1e-5);
    EXPECT_NEAR(cubic.at(0, 1), 4, 1e-5);
    EXPECT_NEAR(cubic.at(1, 1), 2, 1e-5);
}

TEST(FiniteDifference, InverseHessian) {
    // (a² + 4b²): Hessian diag(2, 8), inverse diag(0.5, 0.125), at any point.
    const RealMatrix k = inverse_hessian([](std::vector<double> x) { return x[0] * x[0] + 4 * x[1] * x[1]; },
                                         {3, -1}, {1, 1});
    EXPECT_NEAR(k.at(0, 0), 0.5, 1e-7);
    EXPECT_NEAR(k.at(1, 1), 0.125, 1e-7);
    EXPECT_NEAR(k.at(0, 1), 0, 1e-7);
    // The same with scales (4, 0.1): the scaling must cancel.
    const RealMatrix scaled = inverse_hessian(
        [](std::vector<double> x) { return x[0] * x[0] + 4 * x[1] * x[1]; }, {3, -1}, {4, 0.1});
    // Second derivatives go with the square of a scale, so a leftover 4 would change 0.5 by a
    // factor of 16, to 8 or 0.03125.
    EXPECT_NEAR(scaled.at(0, 0), 0.5, 1e-6);
    EXPECT_NEAR(scaled.at(1, 1), 0.125, 1e-6);
}

TEST(FiniteDifference, Failures) {
    try {
        // A NaN from the function must end in an exception, not in a matrix of NaN.
        hessian([](std::vector<double>) { return std::numeric_limits<double>::quiet_NaN(); }, {0, 0}, {1, 1});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid value found in hessian");
    }
    try {
        // The Hessian of (a + b)² is ((2, 2), (2, 2)), with determinant 4 - 4 = 0, so it has no
        // inverse.
        inverse_hessian([](std::vector<double> x) { return (x[0] + x[1]) * (x[0] + x[1]); }, {0, 0}, {1, 1});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Matrix is singular");
    }
    // Two coordinates with only one scale are refused.
    EXPECT_THROW(gradient([](std::vector<double> x) { return x[0]; }, {0, 0}, {1}), std::invalid_argument);
}

}  // namespace

}  // namespace finite_difference_test
