/*
 * Runs the Minuit backend on a two-parameter Gaussian whose minimum, covariance and contour are
 * known in closed form, so results are checked against exact numbers. Most tests wrap that
 * function in an objective with error definition 0.5, pass it to a backend of their own with named
 * start values, and read the returned result. A contour takes one more step: it needs the result
 * of an earlier minimisation. The remaining cases cover held parameters, failing or stopped
 * objectives, refused definitions and the printed report.
 */
#include "FitTestSupport.h"

#include "Common/RunStop.h"
#include "Statistic/domain/FitBackend/LambdaObjectiveFunction.h"
#include "Statistic/infrastructure/MinuitCppBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace fit_backend_test {

using namespace fit_test;

// NLL = ½ (θ - μ)ᵀ C⁻¹ (θ - μ) with μ = (1, -2), C = [[4, 1.2], [1.2, 1]]:
// with error definition 0.5 the covariance at the minimum is C itself.
double gaussian_nll(const std::vector<double>& t) {
    // The determinant is 4 · 1 - 1.2² = 2.56, and 2.4 below is twice the off-diagonal 1.2. No
    // constant is added, so the minimum value is exactly 0. At (2.2, -1), dx = 1.2 and dy = 1 give
    // (1.44 - 2.88 + 4) / 2 / 2.56 = 0.5.
    const double dx = t[0] - 1.0, dy = t[1] + 2.0, det = 4.0 - 1.44;
    return 0.5 * (dx * dx - 2.4 * dx * dy + 4.0 * dy * dy) / det;
}

// Every minimisation here starts from these settings, so outcomes differ through the definitions,
// the objective and the Hesse switch. Tests that check covariance entries pass true.
fit_app::FitOptions migrad_options(bool hesse) {
    fit_app::FitOptions o;
    o.strategy = 2;
    o.max_fcn = 10000;
    o.tolerance = 0.1;
    o.run_hesse = hesse;
    return o;
}

// The first step is a twentieth of the parameter's width whatever its value:
// a step of 1 % of M_W = 80.369 ± 0.0133 GeV would be 60 widths.
TEST(MinuitBackend, InitialStepFromErrorAndValue) {
    struct Case {
        double value, error, step;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // A finite, positive width alone sets the step: 1 / 20 = 0.05, 0.5 / 20 = 0.025. With a zero
    // or infinite width the step is 1 % of the absolute value, so 5 and -5 both give 0.05. When
    // the value is zero as well, 0.001 keeps the step from vanishing.
    const std::vector<Case> cases{{2, 0.1, 0.005},         {2, 1, 0.05},     {0, 0, 0.001},
                                  {0, inf, 0.001},         {10, 0.5, 0.025}, {80.3692, 0.0133, 0.000665},
                                  {5, 0, 0.05},            {-5, inf, 0.05}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(fit_app::initial_step(def("a", c.value, c.error)), c.step) << c.value << " " << c.error;
    }
}

TEST(MinuitBackend, FindsTheMinimumAndExportsTheCovariance) {
    const auto backend = fit_app::make_minuit_backend();
    const fit_app::LambdaObjectiveFunction objective(gaussian_nll, 0.5);
    const auto r = backend->minimise(objective, {def("x", 5.0, 1.0), def("y", 3.0, 1.0)}, migrad_options(true));
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.has_valid_parameters);
    EXPECT_NEAR(r.values[0], 1.0, 1e-4);
    EXPECT_NEAR(r.values[1], -2.0, 1e-4);
    EXPECT_NEAR(r.covariance.at(0, 0), 4.0, 1e-4);
    EXPECT_NEAR(r.covariance.at(1, 1), 1.0, 1e-4);
    EXPECT_NEAR(r.covariance.at(0, 1), 1.2, 1e-4);
    // Exact equality on purpose: both triangles must hold the same number, not two close
    // estimates.
    EXPECT_EQ(r.covariance.at(0, 1), r.covariance.at(1, 0));
    EXPECT_NEAR(r.errors[0], 2.0, 1e-4);
    // Eigenvalues of C: 2.5 ± √(2.25 + 1.44).
    ASSERT_EQ(r.cov_eigenvalues.size(), 2u);
    const double lo = 2.5 - std::sqrt(3.69), hi = 2.5 + std::sqrt(3.69);
    // The smaller eigenvalue is picked by value, so the test does not depend on the order in which
    // they are stored.
    EXPECT_NEAR(std::min(r.cov_eigenvalues[0], r.cov_eigenvalues[1]), lo, 1e-4);
    // The condition number is the larger eigenvalue over the smaller: 4.421 / 0.579 is about 7.63.
    // Division magnifies errors in the small one, hence the looser tolerance.
    EXPECT_NEAR(r.cond, hi / lo, 1e-3);
    ASSERT_TRUE(r.state);
}

// A parameter can be held by the flag in its definition or by the index and value lists of the
// call. Both routes must reach the same conditional minimum.
TEST(MinuitBackend, HeldParametersSuppressTheCovarianceExport) {
    const auto backend = fit_app::make_minuit_backend();
    const fit_app::LambdaObjectiveFunction objective(gaussian_nll, 0.5);
    auto fixed_y = def("y", -1.0, 1.0);
    fixed_y.fixed = true;
    const auto r = backend->minimise(objective, {def("x", 5.0, 1.0), fixed_y}, migrad_options(true));
    EXPECT_EQ(r.values[1], -1.0);
    EXPECT_EQ(r.errors[1], 0.0);
    // x at fixed y = -1: minimises dx² - 2.4 dx, dx = 1.2.
    EXPECT_NEAR(r.values[0], 2.2, 1e-4);
    // Even with Hesse requested, one held parameter leaves the covariance at zero, the eigenvalues
    // empty and the condition number infinite. Callers must not read that zero as a perfectly
    // known parameter.
    EXPECT_EQ(r.covariance.at(0, 0), 0.0);
    EXPECT_TRUE(r.cov_eigenvalues.empty());
    EXPECT_TRUE(std::isinf(r.cond));

    // Here y is defined as free with start value 3, and the lists hold index 1 at -1 instead. The
    // listed value wins over the one in the definition.
    const auto held = backend->minimise(objective, {def("x", 5.0, 1.0), def("y", 3.0, 1.0)}, migrad_options(false),
                                        {1}, {-1.0});
    EXPECT_NEAR(held.values[0], 2.2, 1e-4);
    EXPECT_EQ(held.values[1], -1.0);
    EXPECT_TRUE(held.cov_eigenvalues.empty());
}

TEST(MinuitBackend, ObjectiveFailuresCountAsAHugeValue) {
    const auto backend = fit_app::make_minuit_backend();
    // NaN and exceptions beyond x = 3: the minimum at 1 is still found.
    const fit_app::LambdaObjectiveFunction objective(
        [](const std::vector<double>& t) {
            // Both failing regions lie outside [-3, 3], around the start at 0 and the minimum at
            // 1. A NaN compares false with every number, so the search could not rank such a
            // point, and an escaping exception would end the fit.
            if (t[0] > 3.0) throw std::runtime_error("outside");
            if (t[0] < -3.0) return std::numeric_limits<double>::quiet_NaN();
            return gaussian_nll(t);
        },
        0.5);
    const auto r = backend->minimise(objective, {def("x", 0.0, 1.0), def("y", 0.0, 1.0)}, migrad_options(false));
    EXPECT_TRUE(r.has_valid_parameters);
    EXPECT_NEAR(r.values[0], 1.0, 1e-3);
}

// A stop request (Ctrl-C, a script's exit) is no failure of one evaluation:
// it leaves the minimisation at once instead of counting as a huge value.
TEST(MinuitBackend, AStopRequestEndsTheMinimisation) {
    const auto backend = fit_app::make_minuit_backend();
    int calls = 0;
    const fit_app::LambdaObjectiveFunction objective(
        [&calls](const std::vector<double>& t) {
            // Only the fifth call throws. Were the exception swallowed, the sixth call would
            // succeed and the fit would carry on, leaving the message empty and the count above 5.
            if (++calls == 5) throw RunStopped("stop requested");
            return gaussian_nll(t);
        },
        0.5);
    std::string stopped;
    try {
        backend->minimise(objective, {def("x", 0.0, 1.0), def("y", 0.0, 1.0)}, migrad_options(true));
    } catch (const RunStopped& e) {
        stopped = e.what();
    }
    EXPECT_EQ(stopped, "stop requested");
    EXPECT_EQ(calls, 5);
}

TEST(MinuitBackend, RefusesDefinitionsMinuitWouldMisread) {
    const auto backend = fit_app::make_minuit_backend();
    std::size_t calls = 0;
    const fit_app::LambdaObjectiveFunction objective(
        [&calls](const std::vector<double>& t) {
            ++calls;
            return gaussian_nll(t);
        },
        0.5);
    // A NaN limit has its own case because a test such as lo >= hi is false for NaN and would let
    // it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto limited = [](const std::string& name, double lo, double hi) {
        auto d = def(name, 0.5, 1.0);
        d.limits = std::make_pair(lo, hi);
        return d;
    };
    struct Case {
        const char* name;
        std::vector<fit_app::ParameterDefinition> defs;
        std::vector<std::size_t> fixed_indices;
        std::vector<double> fixed_values;
        const char* message;
    };
    const std::vector<Case> cases{
        {"fixed lists of lengths 2 and 1", {def("a", 0, 1), def("b", 0, 1)}, {0, 1}, {1.0},
         "fixed_indices/fixed_values size mismatch"},
        {"repeated name", {def("MASS:25", 0, 1), def("MASS:25", 0, 1)}, {}, {},
         "Fit parameter 'MASS:25' is defined more than once"},
        {"NaN limit", {def("a", 0, 1), limited("b", nan, 1.0)}, {}, {}, "Fit parameter 'b' has a NaN limit"},
        {"equal limits", {def("a", 0, 1), limited("b", 1.0, 1.0)}, {}, {},
         "Fit parameter 'b' has limits that are equal or reversed"},
        {"reversed limits", {def("a", 0, 1), limited("b", 2.0, 1.0)}, {}, {},
         "Fit parameter 'b' has limits that are equal or reversed"},
    };
    for (const Case& c : cases) {
        try {
            backend->minimise(objective, c.defs, migrad_options(false), c.fixed_indices, c.fixed_values);
            // Reached only when the call returns normally. An exception of another type is not
            // caught here and fails the test too.
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    EXPECT_EQ(calls, 0u) << "the objective ran before the definitions were checked";
}

TEST(MinuitBackend, AnInfiniteSideIsNoLimit) {
    const auto backend = fit_app::make_minuit_backend();
    const fit_app::LambdaObjectiveFunction objective(gaussian_nll, 0.5);
    const double inf = std::numeric_limits<double>::infinity();
    auto x = def("x", 5.0, 1.0);
    // The start value 5 lies above this upper limit, and the fit must still arrive at 1.
    x.limits = std::make_pair(-inf, 2.0);  // binds: the minimum at 1 lies below 2
    auto y = def("y", 0.0, 1.0);
    y.limits = std::make_pair(-inf, inf);
    const auto r = backend->minimise(objective, {x, y}, migrad_options(false));
    EXPECT_TRUE(r.has_valid_parameters);
    EXPECT_NEAR(r.values[0], 1.0, 1e-3);
    EXPECT_NEAR(r.values[1], -2.0, 1e-3);
}

TEST(MinuitBackend, ContourNeedsItsOwnMinimumAndMoreThanThreePoints) {
    const auto backend = fit_app::make_minuit_backend();
    const fit_app::LambdaObjectiveFunction objective(gaussian_nll, 0.5);
    fit_app::ContourSettings settings;
    settings.npoints = 20;
    // A default-constructed result comes from no minimisation, so the contour must report failure
    // with no points rather than throw.
    const auto none = backend->contour(objective, fit_app::BackendFitResult{}, 0, 1, settings);
    EXPECT_FALSE(none.success);
    EXPECT_TRUE(none.points.empty());

    const auto r = backend->minimise(objective, {def("x", 5.0, 1.0), def("y", 3.0, 1.0)}, migrad_options(true));
    struct Case {
        const char* name;
        unsigned ix, iy, npoints;
        bool success;
    };
    const std::vector<Case> cases{
        {"4 points", 0, 1, 4, true}, {"3 points", 0, 1, 3, false}, {"same parameter", 0, 0, 20, false},
        {"index beyond", 0, 2, 20, false}, {"20 points", 0, 1, 20, true}};
    for (const Case& c : cases) {
        // The settings object is shared by all cases, so the point count has to be set again
        // before each call.
        settings.npoints = c.npoints;
        const auto contour = backend->contour(objective, r, c.ix, c.iy, settings);
        EXPECT_EQ(contour.success, c.success) << c.name;
        if (c.success) {
            EXPECT_EQ(contour.points.size(), c.npoints) << c.name;
            // Every point lies where NLL - NLL_min = Up = 0.5.
            for (const auto& [px, py] : contour.points) {
                // For this Gaussian the curve is the ellipse that reaches one standard deviation
                // on each axis: x runs from -1 to 3 and y from -3 to -1.
                EXPECT_NEAR(gaussian_nll({px, py}) - r.fmin, 0.5, 1e-3) << c.name;
            }
        }
    }
}

TEST(MinuitBackend, VerboseReportFollowsHesse) {
    const auto backend = fit_app::make_minuit_backend();
    const fit_app::LambdaObjectiveFunction objective(gaussian_nll, 0.5);
    auto options = migrad_options(true);
    options.verbose = true;
    testing::internal::CaptureStdout();
    backend->minimise(objective, {def("x", 5.0, 1.0), def("y", 3.0, 1.0)}, options);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::vector<std::string> labels{"IsValid            = ", "HasValidParameters = ", "HasValidCovariance = ",
                                          "HasAccurateCovar   = ", "HasPosDefCovar     = ", "HasMadePosDefCovar = ",
                                          "HesseFailed        = ", "Fval               = ", "EDM                = ",
                                          "NFcn               = ", "Up                 = "};
    std::size_t at = out.find("\n=== [MINUIT] FunctionMinimum ===\n");
    ASSERT_NE(at, std::string::npos);
    // Each search starts where the previous label was found, so the labels must appear in this
    // order and not merely somewhere in the output.
    for (const std::string& label : labels) {
        const std::size_t next = out.find(label, at);
        ASSERT_NE(next, std::string::npos) << label;
        at = next;
    }
    EXPECT_NE(out.find("Up                 = 0.5\n"), std::string::npos);
}

}  // namespace fit_backend_test
