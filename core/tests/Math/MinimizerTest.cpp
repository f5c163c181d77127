/*
 * Runs the minimizers on objectives whose minima are known in closed form: a one-dimensional
 * search in a bracket, the simplex method (NM), BFGS, and the two chained. The multidimensional
 * tests start from one shared set of limits and tolerances and lower a single iteration limit to
 * force an early stop. Those minimizers report on standard output, so the tests capture the text
 * and check it together with the returned status. Exceptions thrown by an objective must come out
 * of every minimizer with their own type.
 */
#include "Math/domain/linalg/Minimizer.h"

#include <gtest/gtest.h>

#include <gsl/gsl_errno.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace minimizer_test {

namespace {

using Objective = std::function<double(std::vector<double>)>;

// Returned by value, so a test can change one limit in its own copy and leave the other tests'
// settings alone.
MinimizationContext settings() {
    MinimizationContext c{};
    c.nm_max_iter = 1000;
    c.bfgs_max_iter = 1000;
    c.nm_size_tol = 1e-8;
    c.bfgs_grad_tol = 1e-6;
    c.nm_step = 1.0;
    c.bfgs_line_tol = 0.1;
    c.bfgs_step = 0.01;
    return c;
}

// Minimum at (0, 1, 2) with value 0.
const Objective bowl = [](std::vector<double> x) {
    return x[0] * x[0] + (x[1] - 1) * (x[1] - 1) + (x[2] - 2) * (x[2] - 2);
};

// Rosenbrock's valley, minimum at (1, 1).
const Objective rosenbrock = [](std::vector<double> x) {
    // At the start (-1.2, 1) used below this is 100 * 0.44^2 + 2.2^2 = 19.36 + 4.84 = 24.2.
    return 100 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1 - x[0]) * (1 - x[0]);
};

// A type of its own separates the objective's exception from a plain std::runtime_error, which the
// minimizer throws for its own failures.
struct ObjectiveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// GSL's bracket stops shrinking near sqrt(machine epsilon) relative width
// (about 2e-6 here), so the tolerances below are what it can reach.
TEST(MinimizeScalar, ConvergesInsideTheBracket) {
    // The start is valid because the estimate lies below both ends: f(0.5) = 0.25 against f(-2) =
    // 9 and f(3) = 4.
    const auto r = minimize_scalar([](double x) { return (x - 1) * (x - 1); }, {-2, 3, 0.5, 1e-5, 100});
    EXPECT_EQ(r.status, GSL_SUCCESS);
    EXPECT_NEAR(r.x_minimum, 1.0, 1e-5);
    EXPECT_LE(r.x_lower, r.x_minimum);
    // cos has its minimum at π in [2, 4].
    const auto c = minimize_scalar([](double x) { return std::cos(x); }, {2, 4, 3, 1e-5, 100});
    EXPECT_EQ(c.status, GSL_SUCCESS);
    EXPECT_NEAR(c.x_minimum, M_PI, 1e-5);
}

TEST(MinimizeScalar, RefusedStartAndIterationLimit) {
    try {
        // Here f(-1.5) = 6.25 is below f(-2) = 9 but above f(3) = 4, so the three points do not
        // enclose a minimum.
        minimize_scalar([](double x) { return (x - 1) * (x - 1); }, {-2, 3, -1.5, 1e-8, 100});
        FAIL() << "an estimate above an end of the bracket must be refused";
    } catch (const std::runtime_error& e) {
        // rfind with position 0 can match only at the start of the string, which makes this a
        // prefix test.
        EXPECT_EQ(std::string(e.what()).rfind("gsl_min_fminimizer_set: ", 0), 0u) << e.what();
    }
    const auto r = minimize_scalar([](double x) { return (x - 1) * (x - 1); }, {-2, 3, 0.5, 1e-14, 0});
    EXPECT_EQ(r.status, GSL_CONTINUE) << "one step is made even with max_iter 0, without convergence";
}

TEST(MinimizeScalar, ObjectiveExceptionReachesTheCaller) {
    // The first four calls succeed, so the exception comes from a search already under way and not
    // from the first evaluation.
    int calls = 0;
    EXPECT_THROW(minimize_scalar(
                     [&](double x) {
                         if (++calls > 4) throw ObjectiveError("objective failed");
                         return (x - 1) * (x - 1);
                     },
                     {-2, 3, 0.5, 1e-8, 100}),
                 ObjectiveError);
}

TEST(MinimizeNM, FindsTheMinimumAndReportsConvergence) {
    testing::internal::CaptureStdout();
    const auto r = minimize_NM(bowl, {0, 0, 0}, {1, 1, 1}, settings());
    // The capture ends before the first check, because gtest prints failures to standard output
    // too and an open capture would swallow them.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.status, GSL_SUCCESS);
    // An ASSERT, since the lines below index three elements and must not run on a shorter vector.
    ASSERT_EQ(r.x.size(), 3u);
    EXPECT_NEAR(r.x[0], 0, 1e-6);
    EXPECT_NEAR(r.x[1], 1, 1e-6);
    EXPECT_NEAR(r.x[2], 2, 1e-6);
    // Errors in x enter squared: 1e-6 in each coordinate adds only 3e-12 to the value.
    EXPECT_NEAR(r.f_min, 0, 1e-11);
    EXPECT_EQ(out.rfind("NM minimization converged in ", 0), 0u) << out;
    // The suffix is 13 characters long, counting the leading space and the newline; the iteration
    // count before it is left open.
    EXPECT_EQ(out.substr(out.size() - 13), " iterations.\n") << out;
}

TEST(MinimizeNM, IterationLimitIsNotReportedAsConvergence) {
    MinimizationContext c = settings();
    c.nm_max_iter = 1;
    testing::internal::CaptureStdout();
    const auto r = minimize_NM(bowl, {0, 0, 0}, {1, 1, 1}, c);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.status, GSL_CONTINUE);
    // GSL_CONTINUE is -2, and the text in brackets is GSL's own description of that code.
    EXPECT_EQ(out, "NM minimization stopped after 1 iterations with status -2 (the iteration has not converged yet).\n");
}

TEST(MinimizeNM, WorksInScaledCoordinates) {
    // Scales of 1000 and 0.001 around (5, -3): the result is returned in the
    // caller's coordinates.
    const Objective shifted = [](std::vector<double> x) {
        // The divisors are the squares of the scales, so one step in either coordinate weighs the
        // same. In steps, the minimum lies 1.995 away in the first coordinate and 3004 in the
        // second.
        return (x[0] - 2000) * (x[0] - 2000) / 1e6 + (x[1] - 0.004) * (x[1] - 0.004) / 1e-6;
    };
    testing::internal::CaptureStdout();
    const auto r = minimize_NM(shifted, {5, -3}, {1000, 0.001}, settings());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.status, GSL_SUCCESS);
    // Both tolerances are one millionth of their coordinate's scale.
    EXPECT_NEAR(r.x[0], 2000, 1e-3);
    EXPECT_NEAR(r.x[1], 0.004, 1e-9);
}

TEST(MinimizeBFGS, FindsTheMinimumOfRosenbrock) {
    testing::internal::CaptureStdout();
    const auto r = minimize_BFGS(rosenbrock, {-1.2, 1}, {1, 1}, settings());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.status, GSL_SUCCESS) << out;
    EXPECT_NEAR(r.x[0], 1, 1e-4);
    EXPECT_NEAR(r.x[1], 1, 1e-4);
    EXPECT_EQ(out.rfind("BFGS minimization converged in ", 0), 0u) << out;
}

TEST(MinimizeBFGS, IterationLimitIsAFailureStatus) {
    MinimizationContext c = settings();
    c.bfgs_max_iter = 2;
    testing::internal::CaptureStdout();
    const auto r = minimize_BFGS(rosenbrock, {-1.2, 1}, {1, 1}, c);
    const std::string out = testing::internal::GetCapturedStdout();
    // The exact code is left open, here and in the text below; only success is ruled out.
    EXPECT_NE(r.status, GSL_SUCCESS);
    EXPECT_EQ(out.rfind("BFGS minimization stopped after 2 iterations with status ", 0), 0u) << out;
}

TEST(MinimizeCombined, PolishesTheSimplexPointWithBFGS) {
    testing::internal::CaptureStdout();
    const auto r = minimize_combined(bowl, {0, 0, 0}, {1, 1, 1}, settings());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("NM minimization converged in ", 0), 0u) << out;
    // The leading newline requires the BFGS report to begin a line of its own after the NM report.
    EXPECT_NE(out.find("\nBFGS minimization "), std::string::npos) << out;
    EXPECT_NEAR(r.x[1], 1, 1e-5);
    EXPECT_NEAR(r.x[2], 2, 1e-5);

    MinimizationContext c = settings();
    c.nm_max_iter = 1;
    testing::internal::CaptureStdout();
    // A simplex run that stops at its limit must end the whole call: its status is returned and
    // BFGS does not start.
    const auto stopped = minimize_combined(bowl, {10, 10, 10}, {2, 2, 2}, c);
    const std::string only_nm = testing::internal::GetCapturedStdout();
    EXPECT_EQ(stopped.status, GSL_CONTINUE);
    EXPECT_EQ(only_nm.find("BFGS"), std::string::npos) << only_nm;
    // After one step the simplex point, in the caller's coordinates, lies on
    // the initial simplex around (10, 10, 10) with steps of 2.
    for (double x : stopped.x) EXPECT_TRUE(x == 10 || x == 12) << x;
}

TEST(Minimizers, ObjectiveExceptionReachesTheCaller) {
    // Call 1 is the very first evaluation. A simplex in three dimensions has four vertices, so
    // call 5 comes after its starting values, and call 40 falls well into a search.
    for (int throw_at : {1, 5, 40}) {
        int calls = 0;
        const Objective failing = [&](std::vector<double> x) {
            // Equality makes the objective throw once only: if a minimizer swallowed the exception
            // and carried on, later calls would succeed and the missing exception would fail the
            // test.
            if (++calls == throw_at) throw ObjectiveError("objective failed");
            return bowl(x);
        };
        testing::internal::CaptureStdout();
        // The lambda counts through a reference, so the counter must restart before each
        // minimizer; left above throw_at, it would never match again.
        calls = 0;
        EXPECT_THROW(minimize_NM(failing, {0, 0, 0}, {1, 1, 1}, settings()), ObjectiveError) << throw_at;
        calls = 0;
        EXPECT_THROW(minimize_BFGS(failing, {0, 0, 0}, {1, 1, 1}, settings()), ObjectiveError) << throw_at;
        calls = 0;
        EXPECT_THROW(minimize_combined(failing, {0, 0, 0}, {1, 1, 1}, settings()), ObjectiveError) << throw_at;
        testing::internal::GetCapturedStdout();
    }
}

TEST(Minimizers, RejectAnEmptyPoint) {
    // Point and steps are both empty, so their sizes agree and the refusal must come from the
    // emptiness itself.
    EXPECT_THROW(minimize_NM(bowl, {}, {}, settings()), std::invalid_argument);
    EXPECT_THROW(minimize_BFGS(bowl, {}, {}, settings()), std::invalid_argument);
}

}  // namespace

}  // namespace minimizer_test
