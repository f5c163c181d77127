#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "PhysicalModel/domain/LoopFunctions/DegenerateArguments.h"

namespace degenerate_arguments_test {

namespace {

using degenerate_arguments::kSetA;
using degenerate_arguments::kSetB;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// Expected values are the rules' own moved values written out by hand.
TEST(DegenerateArguments, TwoArgumentRule) {
    struct Case {
        const degenerate_arguments::Constants* set;
        double x, y, expect_x, expect_y;
    };
    const std::vector<Case> cases = {
        {&kSetA, 1.0, 1.0, 0.9998, 1.0002},              // both at 1: pair values, no closeness test
        {&kSetA, 1.0, 3.0, 0.9999, 3.0},                 // x at 1
        {&kSetA, 3.0, 1.000005, 3.0, 0.9999},            // y at 1
        {&kSetA, 3.0, 3.0, 0.9998 * 3.0, 3.0},           // x close to y moves x
        {&kSetA, 1.0, 0.9999, 0.9998 * 0.9999, 0.9999},  // x to 0.9999, then close to y
        {&kSetA, 1.00002, 3.0, 1.00002, 3.0},            // 2e-5 from 1 is not near it
        {&kSetB, 1.0, 1.0005, 0.98, 1.02},
        {&kSetB, 2.0, 2.009, 0.98 * 2.009, 2.009},
        {&kSetB, 2.0, 2.011, 2.0, 2.011},  // 0.55 % apart: not close with set B
    };
    for (const Case& c : cases) {
        double x = c.x, y = c.y;
        degenerate_arguments::two(x, y, *c.set);
        EXPECT_EQ(x, c.expect_x) << c.x << ", " << c.y;
        EXPECT_EQ(y, c.expect_y) << c.x << ", " << c.y;
    }
}

TEST(DegenerateArguments, ThreeArgumentRule) {
    struct Case {
        const degenerate_arguments::Constants* set;
        std::array<double, 3> in, out;
    };
    const double r = 0.9998;
    const std::vector<Case> cases = {
        {&kSetA, {1, 1, 1}, {0.9996, 0.9998, 1.0002}},
        {&kSetA, {1, 1, 5}, {0.9998, 1.0002, 5}},
        {&kSetA, {1, 5, 1}, {0.9998, 5, 1.0002}},
        {&kSetA, {1, 5, 7}, {0.9999, 5, 7}},
        {&kSetA, {5, 1, 1}, {5, 0.9998, 1.0002}},
        {&kSetA, {5, 1, 7}, {5, 0.9999, 7}},
        {&kSetA, {5, 7, 1}, {5, 7, 0.9999}},
        {&kSetA, {2, 2, 2}, {r * (r * 2), r * 2, 2}},  // A, then B, then A again
        {&kSetA, {2, 5, 2}, {2, 5, r * 2}},            // test C moves z
        {&kSetA, {5, 2, 2}, {5, r * 2, 2}},            // test B moves y
        {&kSetB, {1, 1, 1}, {0.96, 0.98, 1.02}},
        {&kSetB, {1.0009, 3, 0.9995}, {0.98, 3, 1.02}},
    };
    for (const Case& c : cases) {
        std::array<double, 3> v = c.in;
        degenerate_arguments::three(v[0], v[1], v[2], *c.set);
        EXPECT_EQ(v, c.out) << c.in[0] << ", " << c.in[1] << ", " << c.in[2];
    }
}

TEST(DegenerateArguments, FourArgumentRuleActsOnEveryPatternOfArgumentsAtOne) {
    const double r = 0.9998;
    struct Case {
        std::array<double, 4> in, out;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1, 1}, {0.9996, 0.9998, 1.0002, 1.0004}},
        {{1, 1, 1, 5}, {0.9996, 0.9998, 1.0002, 5}},
        {{1, 1, 5, 1}, {0.9996, 0.9998, 5, 1.0002}},
        {{1, 1, 5, 7}, {0.9998, 1.0002, 5, 7}},
        {{1, 5, 1, 1}, {0.9996, 5, 0.9998, 1.0002}},
        {{1, 5, 1, 7}, {0.9998, 5, 1.0002, 7}},
        {{1, 5, 7, 1}, {0.9998, 5, 7, 1.0002}},
        {{1, 5, 7, 9}, {0.9999, 5, 7, 9}},
        {{5, 1, 1, 1}, {5, 0.9996, 0.9998, 1.0002}},
        {{5, 1, 1, 7}, {5, 0.9998, 1.0002, 7}},
        {{5, 1, 7, 1}, {5, 0.9998, 7, 1.0002}},
        {{5, 1, 7, 9}, {5, 0.9999, 7, 9}},
        {{5, 7, 1, 1}, {5, 7, 0.9998, 1.0002}},
        {{5, 7, 1, 9}, {5, 7, 0.9999, 9}},
        {{5, 7, 9, 1}, {5, 7, 9, 0.9999}},
        // the six pair tests, each alone
        {{2, 2, 5, 7}, {r * 2, 2, 5, 7}},
        {{2, 5, 2, 7}, {r * 2, 5, 2, 7}},
        {{2, 5, 7, 2}, {r * 2, 5, 7, 2}},
        {{5, 2, 2, 7}, {5, r * 2, 2, 7}},
        {{5, 7, 2, 2}, {5, 7, r * 2, 2}},
        {{5, 2, 7, 2}, {5, 2, 7, r * 2}},  // y close to w moves w
    };
    for (const Case& c : cases) {
        std::array<double, 4> v = c.in;
        degenerate_arguments::four(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(v, c.out) << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ", " << c.in[3];
    }
}

TEST(DegenerateArguments, FourPointRuleReplacesArgumentsAtOneInOrder) {
    const double r = 0.9998;
    struct Case {
        std::array<double, 4> in, out;
    };
    const std::vector<Case> cases = {
        {{1, 1, 1, 1}, {0.9996, 0.9998, 1.0002, 1.0004}},
        {{5, 1, 7, 1}, {5, 0.9998, 7, 1.0002}},
        {{1, 5, 1, 1}, {0.9996, 5, 0.9998, 1.0002}},
        {{5, 7, 1, 9}, {5, 7, 0.9999, 9}},
        {{2, 2, 3, 5}, {r * 2, 2, 3, 5}},
        {{2, 5, 2, 7}, {r * 2, 5, 2, 7}},
        {{2, 5, 7, 2}, {r * 2, 5, 7, 2}},
        {{5, 3, 3, 7}, {5, r * 3, 3, 7}},
        {{5, 7, 3, 3}, {5, 7, r * 3, 3}},
        {{5, 3, 7, 3}, {5, 3, 7, r * 3}},  // the last pair moves x4
    };
    for (const Case& c : cases) {
        std::array<double, 4> v = c.in;
        degenerate_arguments::four_point(v[0], v[1], v[2], v[3]);
        EXPECT_EQ(v, c.out) << c.in[0] << ", " << c.in[1] << ", " << c.in[2] << ", " << c.in[3];
    }
}

TEST(DegenerateArguments, NonFiniteArgumentsPassUnchanged) {
    double x = kNaN, y = 1.0;
    degenerate_arguments::two(x, y, kSetA);
    EXPECT_TRUE(std::isnan(x));
    EXPECT_EQ(y, 0.9999);
    double a = INFINITY, b = INFINITY, c = kNaN;
    degenerate_arguments::three(a, b, c, kSetB);
    EXPECT_EQ(a, INFINITY);
    EXPECT_EQ(b, INFINITY);
    EXPECT_TRUE(std::isnan(c));
}

// Clusters of arguments around 1 and around each other: every rule ends and
// leaves no argument at 1 and no tested pair close.
TEST(DegenerateArguments, RulesEndOnClusteredArguments) {
    std::mt19937_64 rng(20240917);
    const std::array<double, 5> centres = {1.0, 0.9998, 1.0002, 2.0, 0.5};
    std::uniform_int_distribution<std::size_t> pick(0, centres.size() - 1);
    std::uniform_real_distribution<double> spread(-3e-5, 3e-5);
    auto draw = [&] { return centres[pick(rng)] * (1.0 + spread(rng)); };
    for (int trial = 0; trial < 20000; ++trial) {
        for (const auto* set : {&kSetA, &kSetB}) {
            double x = draw(), y = draw(), z = draw();
            degenerate_arguments::three(x, y, z, *set);
            for (double u : {x, y, z}) EXPECT_FALSE(degenerate_arguments::near_one(u, *set));
            EXPECT_FALSE(degenerate_arguments::close(x, y, *set) || degenerate_arguments::close(y, z, *set) ||
                         degenerate_arguments::close(x, z, *set));
        }
        std::array<double, 4> v = {draw(), draw(), draw(), draw()};
        std::array<double, 4> w = v;
        degenerate_arguments::four(v[0], v[1], v[2], v[3]);
        degenerate_arguments::four_point(w[0], w[1], w[2], w[3]);
        for (const auto& u : {v, w})
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_FALSE(degenerate_arguments::near_one(u[i], kSetA));
                for (std::size_t j = i + 1; j < 4; ++j) EXPECT_FALSE(degenerate_arguments::close(u[i], u[j], kSetA));
            }
    }
}

}  // namespace degenerate_arguments_test
