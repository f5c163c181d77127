#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PhysicalModel/LoopFunctionRows.h"
#include "PhysicalModel/domain/LoopFunctions/LogDividedDifferences.h"
#include "PhysicalModel/domain/LoopFunctions/SusyLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusyNextOrderLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/SusySeries.h"

namespace susy_loop_functions_test {

namespace {

double relative(double a, double b) { return std::fabs(a - b) / std::max(std::fabs(a), std::fabs(b)); }

using Call = loop_function_rows::Call;
using Args = loop_function_rows::Args;

}  // namespace

// Every function where its mass ratios coincide or equal 1 (exactly, and
// 1e-7 to 1e-2 away) against its closed form at 520 digits
// (tools/checks/susy_loop_functions.py). Moving arguments off a coincidence
// put these 1e-4 to 2e-2 off (h10(1) at 0.9999, the next-order functions 1 %
// to 2 % away), and just outside the moved windows the closed forms kept one
// digit (h10(1 + 1.1e-5) = -0.0625 against -5/36).
TEST(SusyLoopFunctions, AgreeWithMpmathNearCoincidences) {
    const std::vector<loop_function_rows::Row> rows =
        loop_function_rows::read("susy_loop_functions_near_coincidences.csv");
    ASSERT_GT(rows.size(), 1000u);
    std::set<std::string> seen;
    for (const auto& row : rows) {
        const auto it = loop_function_rows::functions().find(row.function);
        ASSERT_NE(it, loop_function_rows::functions().end()) << "line " << row.line << ": no function " << row.function;
        seen.insert(row.function);
        const double got = it->second(row.args);
        EXPECT_NEAR(got, row.value, row.tolerance * std::fabs(row.value))
            << "line " << row.line << ": " << loop_function_rows::call_text(row) << " relative deviation "
            << std::fabs(got / row.value - 1.0);
    }
    EXPECT_EQ(seen.size(), 43u) << "every SUSY loop function has its rows";
}

// One mass ratio far from the others (a squark 1e10 times heavier than the
// charginos, or far lighter) against the closed forms at 520 digits
// (tools/checks/susy_loop_functions.py), to 1e-10 of the value or of 1. The
// closed forms of f31, f41 and f51 kept four digits at 1e12 and none at
// 1e16, f81 gave 12 for 7e-15 there: through them a 1e12 GeV stop gave
// BR(Bs -> mu mu) = 1e23.
TEST(SusyLoopFunctions, AgreeWithMpmathAtFarMassRatios) {
    const std::vector<loop_function_rows::Row> rows = loop_function_rows::read("susy_loop_functions_far_ratios.csv");
    ASSERT_GT(rows.size(), 500u);
    for (const auto& row : rows) {
        const auto it = loop_function_rows::functions().find(row.function);
        ASSERT_NE(it, loop_function_rows::functions().end()) << "line " << row.line << ": no function " << row.function;
        const double got = it->second(row.args);
        EXPECT_NEAR(got, row.value, row.tolerance * std::max(std::fabs(row.value), 1.0))
            << "line " << row.line << ": " << loop_function_rows::call_text(row);
    }
}

// At exact coincidences the values are the limits of the closed forms:
// h10, h50 at 1; the divided differences of g1(u) = u ln u/(u - 1) =
// 1 + t/2 - t^2/6 + t^3/12 - ... (t = u - 1) and of g2 = u g1 are its
// Taylor coefficients.
TEST(SusyLoopFunctions, CoincidingArgumentsGiveTheLimits) {
    struct Case {
        std::string name;
        double value, limit;
    };
    const std::vector<Case> cases = {
        {"h10(1)", h10(1.0), -5.0 / 36.0},
        {"h50(1)", h50(1.0), -1.0 / 12.0},
        {"f80(1)", f80(1.0), 1.0},
        {"f30(1, 1) = g1'(1)", f30(1, 1), 0.5},
        {"f40(1, 1) = g2'(1)", f40(1, 1), 1.5},
        {"f60(1, 1, 1) = g1''(1)/2", f60(1, 1, 1), -1.0 / 6.0},
        {"f50(1, 1, 1) = g2''(1)/2", f50(1, 1, 1), 1.0 / 3.0},
        {"f100(1, 1, 1, 1) = g1'''(1)/6", f100(1, 1, 1, 1), 1.0 / 12.0},
        {"f90(1, 1, 1, 1) = g2'''(1)/6", f90(1, 1, 1, 1), -1.0 / 12.0},
        {"f110(2, 2) = 2 ln'(2)", f110(2, 2), 1.0},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.limit, 1e-15 * std::fabs(c.limit)) << c.name;
}

TEST(SusyLoopFunctions, NonPositiveArgumentsGiveNaN) {
    EXPECT_TRUE(std::isnan(h10(0.0)));
    EXPECT_TRUE(std::isnan(f30(0.0, 2.0)));
    EXPECT_TRUE(std::isnan(f50(2.0, -1.0, 3.0)));
    EXPECT_TRUE(std::isnan(q11(0.0, 2.0)));
    EXPECT_TRUE(std::isnan(f81(1.0, std::nan(""), 2.0)));
    EXPECT_TRUE(std::isnan(f31(-1.0, 1.0)));
    EXPECT_EQ(f80(2.0), 2.0 * std::log(2.0));
}

// Each function keeps to 1e-8 relative where its evaluation changes hands:
// at the edge of the Taylor series about 1, at the edges of the windows
// where the closed form gives way to its circle mean, and where the divided
// differences of the logarithm take their series (the points {1, 1, x} for
// x = 9/7, a spread of a quarter of their centre). Each is evaluated 1e-11
// of the window inside and outside the edge.
TEST(SusyLoopFunctions, ContinuousAcrossTheEdgesOfTheirWindows) {
    struct Edge {
        std::string name;
        std::function<double(double)> at;  // the function along a line that crosses the edge at 1
    };
    const auto& all = loop_function_rows::functions();
    const auto along = [&](const std::string& name, const std::string& where, std::function<Args(double)> args) {
        const Call f = all.at(name);
        return Edge{name + " " + where, [f, args](double s) { return f(args(s)); }};
    };
    std::vector<Edge> edges;
    const double r = susy_series::kSeriesRadius;
    for (const char* name : {"h10", "h20", "h30", "h40", "h50", "h60", "f20", "f151", "f161"}) {
        edges.push_back(along(name, "at 1 - r", [r](double s) { return Args{1.0 - r * s}; }));
        edges.push_back(along(name, "at 1 + r", [r](double s) { return Args{1.0 + r * s}; }));
    }
    for (const char* name : {"h11", "h21", "h31", "h41", "h51", "h61", "h71"})
        edges.push_back(along(name, "at 1 + r", [r](double s) { return Args{1.0 + r * s, 0.7}; }));
    const double w2 = susy_next_order::kTwoArgumentWindow, w3 = susy_next_order::kThreeArgumentWindow;
    for (const char* name : {"f31", "f41", "f51", "f111", "f141", "f171", "f181", "f191"}) {
        const std::string n(name);
        edges.push_back(along(n, "x at 1", [w2](double s) { return Args{1.0 + w2 * s, 2.3}; }));
        edges.push_back(along(n, "y at 1", [w2](double s) { return Args{0.4, 1.0 - w2 * s}; }));
        edges.push_back(along(n, "x at y", [w2](double s) { return Args{2.3 * (1.0 - w2 * s), 2.3}; }));
    }
    for (const char* name : {"f81", "f91", "f121", "f131"}) {
        const std::string n(name);
        edges.push_back(along(n, "x at 1", [w3](double s) { return Args{1.0 + w3 * s, 2.3, 0.6}; }));
        edges.push_back(along(n, "y at 1", [w3](double s) { return Args{4.1, 1.0 - w3 * s, 0.6}; }));
        edges.push_back(along(n, "x at z", [w3](double s) { return Args{0.6 * (1.0 - w3 * s), 2.3, 0.6}; }));
        edges.push_back(along(n, "y at z", [w3](double s) { return Args{4.1, 0.6 * (1.0 - w3 * s), 0.6}; }));
        // Within the window of x = 1: x and z growing apart, with y far
        // from both and with y at x.
        edges.push_back(along(n, "x at 1, z at x", [w3](double s) { return Args{1.0, 2.3, 1.0 / (1.0 - w3 * s)}; }));
        edges.push_back(along(n, "x at 1, y at x, z at x",
                              [w3](double s) { return Args{1.0, 1.02, 1.0 / (1.0 - w3 * s)}; }));
    }
    const double wl = susy_lowest_order::kWindow;
    for (const char* name : {"f30", "f40", "f70", "f110"}) {
        const std::string n(name);
        edges.push_back(along(n, "window of x at 1", [wl](double s) { return Args{1.0 + wl * s, 2.3}; }));
        edges.push_back(along(n, "window of x at y", [wl](double s) { return Args{2.3 * (1.0 - wl * s), 2.3}; }));
    }
    for (const char* name : {"f50", "f60"})
        edges.push_back(along(name, "window of x at 1", [wl](double s) { return Args{1.0 + wl * s, 2.3, 4.1}; }));
    for (const char* name : {"f90", "f100"})
        edges.push_back(along(name, "window of z at w", [wl](double s) { return Args{0.3, 2.3, 4.1 * (1.0 - wl * s), 4.1}; }));
    edges.push_back(along("f80", "window of x at 1", [wl](double s) { return Args{1.0 - wl * s}; }));
    const double wq = susy_next_order::kQWindow;
    for (const char* name : {"q11", "q21", "q31", "q41", "q51", "q61"}) {
        const std::string n(name);
        edges.push_back(along(n, "x at 1", [wq](double s) { return Args{1.0 + wq * s, 2.3}; }));
        edges.push_back(along(n, "x at y", [wq](double s) { return Args{2.3 * (1.0 - wq * s), 2.3}; }));
    }
    const double cluster = (1.0 + log_divided_difference::kClusterSpread / 2) / (1.0 - log_divided_difference::kClusterSpread / 2);
    for (const char* name : {"f30", "f40", "f70", "f110", "q11", "q21", "q31", "q41", "q51", "q61"})
        edges.push_back(along(name, "at the series' edge", [cluster](double s) { return Args{1.0 + (cluster - 1.0) * s, 1.0}; }));
    for (const char* name : {"f50", "f60"})
        edges.push_back(along(name, "at the series' edge", [cluster](double s) { return Args{1.0 + (cluster - 1.0) * s, 1.0, 3.0}; }));
    for (const char* name : {"f90", "f100"})
        edges.push_back(along(name, "at the series' edge", [cluster](double s) { return Args{1.0 + (cluster - 1.0) * s, 1.0, 3.0, 0.3}; }));
    edges.push_back(along("f80", "at the series' edge", [cluster](double s) { return Args{1.0 + (cluster - 1.0) * s}; }));

    for (const Edge& e : edges) {
        const double inside = e.at(1.0 - 1e-11), outside = e.at(1.0 + 1e-11);
        EXPECT_TRUE(std::isfinite(inside) && std::isfinite(outside)) << e.name;
        EXPECT_LT(relative(inside, outside), 1e-8) << e.name << ": " << inside << " against " << outside;
    }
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

// The scale logarithm y of the h functions is no mass ratio: they are
// linear in it for every y, its value 1 and values equal to x included.
TEST(SusyLoopFunctions, HFunctionsAreLinearInTheirLogarithmForEveryY) {
    const std::vector<std::pair<std::string, double (*)(double, double)>> h = {
        {"h11", h11}, {"h21", h21}, {"h31", h31}, {"h41", h41}, {"h51", h51}, {"h61", h61}, {"h71", h71}};
    for (const auto& [name, g] : h) {
        for (double x : {0.3, 0.5, 1.0, 1.0005, 2.5}) {
            const double slope = (g(x, 2.0) - g(x, 0.0)) / 2.0;
            for (double y : {1.0, 1.0005, 0.99, x, 1.003 * x, -0.7}) {
                const double expected = g(x, 0.0) + slope * y;
                EXPECT_NEAR(g(x, y), expected, 1e-12 * (std::fabs(g(x, 0.0)) + std::fabs(slope)))
                    << name << "(" << x << ", " << y << ")";
            }
        }
    }
}

TEST(SusyLoopFunctions, QFunctionsAreSymmetric) {
    const std::vector<std::pair<std::string, double (*)(double, double)>> q = {
        {"q11", q11}, {"q21", q21}, {"q31", q31}, {"q41", q41}, {"q51", q51}, {"q61", q61}};
    for (const auto& [name, g] : q)
        for (auto [x, y] : {std::pair{0.37, 2.3}, std::pair{4.1, 0.6}, std::pair{1.8, 2.9}, std::pair{1.0, 1.3}})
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

// q51 at two close ratios far above 1, as degenerate heavy squarks give
// them, against its closed form at 80 digits (mpmath 1.3; the derivative of
// k at x = y). Near the coincidence it used to keep eight digits at 1e3, gave
// the wrong sign at 1e6 and 0.005 for -2.8e-26 at 3e13; weighted by a squared
// squark mass in C9 at NLO that made C9 1e11 with every up squark at 1e9 GeV.
TEST(SusyLoopFunctions, Q51AtCloseHeavyRatios) {
    struct Case {
        double x, y, want;
    };
    const std::vector<Case> cases = {
        {9.99, 9.99, -0.0061687670796586086},   {10.0, 10.0, -0.0061610248913659233},
        {30.0, 30.0, -0.0013599633394361443},   {1e3, 1e3, -3.9932166689512853e-6},
        {1e3, 1.05e3, -3.8230597219890632e-6},  {1e6, 1e6, -1.0107670787266237e-11},
        {3e13, 3e13, -2.8234838571013576e-26},  {3e13, 3.01e13, -2.8142672105671305e-26},
        {1e20, 1e20, -3.8762006591499084e-39}};
    for (const Case& c : cases) {
        EXPECT_LT(relative(q51(c.x, c.y), c.want), 1e-13) << "q51(" << c.x << ", " << c.y << ")";
        EXPECT_LT(relative(q51(c.y, c.x), c.want), 1e-13) << "q51(" << c.y << ", " << c.x << ")";
    }
}

}  // namespace susy_loop_functions_test
