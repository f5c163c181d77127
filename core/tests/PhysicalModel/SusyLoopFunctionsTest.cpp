#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"

namespace susy_loop_functions_test {

namespace {

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)); }

}  // namespace

TEST(SusyLoopFunctions, OneArgumentFunctionsNearOne) {
    EXPECT_EQ(h10(1.0), h10(0.9999));
    EXPECT_EQ(h10(1.0 + 5e-6), h10(0.9999));
    EXPECT_NEAR(h10(1.0), -5.0 / 36.0, 1e-3);
    EXPECT_NE(h10(1.0 + 2e-5), h10(0.9999)) << "2e-5 from 1 is evaluated as passed";
    for (auto g : {h20, h30, h40, h50, h60, f20}) EXPECT_EQ(g(1.0), g(0.9999));
    EXPECT_EQ(f80(1.0), 1.0);
    EXPECT_EQ(f80(1.0 + 9e-6), 1.0);
    EXPECT_EQ(f80(2.0), 2.0 * std::log(2.0));
    EXPECT_TRUE(std::isnan(h10(0.0)));
    EXPECT_TRUE(std::isnan(f30(0.0, 2.0)));
}

// Limits at coinciding arguments: divided differences of g1(u) = u ln u/(u - 1)
// = 1 + t/2 - t^2/6 + t^3/12 - ... (t = u - 1) and of g2 = u g1.
TEST(SusyLoopFunctions, DividedDifferencesTendToDerivativesAtOne) {
    struct Case {
        std::string name;
        double value, limit;
    };
    const std::vector<Case> cases = {
        {"f30(1, 1) = g1'(1)", f30(1, 1), 0.5},
        {"f40(1, 1) = g2'(1)", f40(1, 1), 1.5},
        {"f60(1, 1, 1) = g1''(1)/2", f60(1, 1, 1), -1.0 / 6.0},
        {"f50(1, 1, 1) = g2''(1)/2", f50(1, 1, 1), 1.0 / 3.0},
        {"f100(1, 1, 1, 1) = g1'''(1)/6", f100(1, 1, 1, 1), 1.0 / 12.0},
        {"f90(1, 1, 1, 1) = g2'''(1)/6", f90(1, 1, 1, 1), -1.0 / 12.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.limit, 1e-3) << c.name;
}

TEST(SusyLoopFunctions, LowestOrderDegenerateArgumentsAreMovedAsTheRulesSay) {
    const double r = 0.9998;
    EXPECT_EQ(f30(2, 2), f30(r * 2, 2));
    EXPECT_EQ(f30(1, 1), f30(0.9998, 1.0002));
    EXPECT_EQ(f30(1, 3), f30(0.9999, 3));
    EXPECT_EQ(f40(3, 1), f40(3, 0.9999));
    EXPECT_EQ(f50(1, 1, 1), f50(0.9996, 0.9998, 1.0002));
    EXPECT_EQ(f50(2, 2, 2), f50(r * (r * 2), r * 2, 2));
    EXPECT_EQ(f60(2, 5, 2), f60(2, 5, r * 2));
    EXPECT_EQ(f90(1, 1, 1, 1), f90(0.9996, 0.9998, 1.0002, 1.0004));
    EXPECT_EQ(f100(5, 2, 7, 2), f100(5, 2, 7, r * 2));
    EXPECT_EQ(f70(2, 2), f70(r * 2, 2));
    EXPECT_EQ(f110(1, 1), f110(0.9998, 1.0002));
}

TEST(SusyLoopFunctions, DividedDifferencesAreSymmetric) {
    const std::array<double, 4> p = {0.37, 2.3, 5.1, 1.7};
    auto perm = p;
    std::sort(perm.begin(), perm.end());
    do {
        const auto [a, b, c, d] = perm;
        EXPECT_NEAR(f90(a, b, c, d), f90(p[0], p[1], p[2], p[3]), 1e-12 * std::fabs(f90(p[0], p[1], p[2], p[3])));
        EXPECT_NEAR(f100(a, b, c, d), f100(p[0], p[1], p[2], p[3]),
                    1e-12 * std::fabs(f100(p[0], p[1], p[2], p[3])));
    } while (std::next_permutation(perm.begin(), perm.end()));
    std::array<double, 3> q = {0.37, 2.3, 5.1};
    std::sort(q.begin(), q.end());
    const double f50_ref = f50(0.37, 2.3, 5.1), f60_ref = f60(0.37, 2.3, 5.1);
    do {
        EXPECT_LT(relative(f50(q[0], q[1], q[2]), f50_ref), 1e-12);
        EXPECT_LT(relative(f60(q[0], q[1], q[2]), f60_ref), 1e-12);
    } while (std::next_permutation(q.begin(), q.end()));
    EXPECT_LT(relative(f30(0.37, 2.3), f30(2.3, 0.37)), 1e-14);
    EXPECT_LT(relative(f40(0.37, 2.3), f40(2.3, 0.37)), 1e-14);
}

// The two-argument rule used to treat the logarithm y of the h functions as a
// mass ratio; only x is moved now, so they stay linear in y.
TEST(SusyLoopFunctions, HFunctionsAreLinearInTheirLogarithmForEveryY) {
    const std::vector<std::pair<std::string, double (*)(double, double)>> h = {
        {"h11", h11}, {"h21", h21}, {"h31", h31}, {"h41", h41}, {"h51", h51}, {"h61", h61}, {"h71", h71}};
    for (const auto& [name, g] : h) {
        for (double x : {0.3, 0.5, 2.5}) {
            const double slope = (g(x, 2.0) - g(x, 0.0)) / 2.0;
            for (double y : {1.0, 1.0005, 0.99, x, 1.003 * x, -0.7}) {
                const double expected = g(x, 0.0) + slope * y;
                EXPECT_NEAR(g(x, y), expected, 1e-12 * (std::fabs(g(x, 0.0)) + std::fabs(slope)))
                    << name << "(" << x << ", " << y << ")";
            }
        }
        EXPECT_EQ(g(1.0, 0.4), g(0.99, 0.4)) << name << ": x at 1 still moves";
        EXPECT_EQ(g(1.0005, 1.0), g(0.99, 1.0)) << name;
    }
}

TEST(SusyLoopFunctions, NextOrderDegenerateArgumentsAreMovedAsTheRulesSay) {
    EXPECT_EQ(q11(2, 2), q11(0.98 * 2, 2));
    EXPECT_EQ(q11(1, 1), q11(0.98, 1.02));
    EXPECT_EQ(f151(1), f151(0.99));
    EXPECT_EQ(f151(1 + 5e-4), f151(0.99));
    EXPECT_EQ(f161(1), f161(0.99));
    EXPECT_EQ(f81(1, 1, 1), f81(0.96, 0.98, 1.02));
    EXPECT_EQ(f91(1, 1, 1), f91(0.96, 0.98, 1.02));
    EXPECT_EQ(f31(2, 2), f31(0.98 * 2, 2));
    EXPECT_EQ(f51(1, 1), f51(0.98, 1.02));
}

TEST(SusyLoopFunctions, QFunctionsAreSymmetric) {
    const std::vector<std::pair<std::string, double (*)(double, double)>> q = {
        {"q11", q11}, {"q21", q21}, {"q31", q31}, {"q41", q41}, {"q51", q51}, {"q61", q61}};
    for (const auto& [name, g] : q)
        for (auto [x, y] : {std::pair{0.37, 2.3}, std::pair{4.1, 0.6}, std::pair{1.8, 2.9}})
            EXPECT_LT(relative(g(x, y), g(y, x)), 1e-12) << name << "(" << x << ", " << y << ")";
}

// Each three-argument function is the divided difference, in its first
// argument, of a two-argument one.
TEST(SusyLoopFunctions, ThreeArgumentFunctionsAreDividedDifferences) {
    struct Case {
        std::string name;
        double (*three)(double, double, double);
        double (*two)(double, double);
    };
    const std::vector<Case> cases = {
        {"f81 of f41", f81, f41}, {"f91 of f31", f91, f31}, {"f121 of f191", f121, f191}, {"f131 of f181", f131, f181}};
    const std::vector<std::array<double, 3>> points = {{0.37, 2.3, 5.1}, {4.1, 0.6, 1.7}, {0.2, 3.3, 0.45}};
    for (const Case& c : cases)
        for (const auto& [x, y, z] : points) {
            const double dd = (c.two(x, y) - c.two(z, y)) / (x - z);
            EXPECT_LT(relative(c.three(x, y, z), dd), 1e-10) << c.name << " at " << x << ", " << y << ", " << z;
            EXPECT_LT(relative(c.three(x, y, z), c.three(z, y, x)), 1e-12) << c.name << " symmetric in x, z";
        }
}

}  // namespace susy_loop_functions_test
