/*
 * Traces likelihood contours for pairs of parameters and checks them at three depths: through a
 * fitted MLFitter, through a ContourEngine fed hand-written fit results, and through the
 * extractors alone on plain functions. The fitter tests share one correlated Gaussian whose
 * contours are known ellipses, so points and areas can be compared with closed formulas. A fit has
 * to come before its contour, because the engine takes the best-fit values, errors and
 * correlations from it. Paths arrive in a std::set, which is why they are reached through begin()
 * and not by index. googletest allows one stdout capture at a time, so each capture is ended
 * before the next begins.
 */
#include "FitTestSupport.h"

#include "Statistic/domain/Contour/AMSContourExtractor.h"
#include "Statistic/domain/Contour/ContourEngine.h"
#include "Statistic/domain/Contour/MarchingSquaresExtractor.h"
#include "Statistic/domain/Contour/MnContourExtractor.h"
#include "Statistic/domain/Contour/WithFallback.h"
#include "Statistic/domain/Fit/MLFitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace contour_test {

using namespace fit_test;

constexpr double kPi = 3.141592653589793;

// The ellipse of the tests: μ = (1, -0.5), σ = (0.5, 0.8), ρ = 0.4.
constexpr double kMx = 1.0, kMy = -0.5, kSx = 0.5, kSy = 0.8, kRho = 0.4;

// Squared Mahalanobis distance from the mean, which is 0 at (1, -0.5) and grows in all directions.
// One σ along x alone, the point (1.5, -0.5), has u = 1 and v = 0 and gives 1 / 0.84 = 1.190, not
// 1, because of the correlation.
double chi2_2d(double x, double y) {
    const double u = (x - kMx) / kSx, v = (y - kMy) / kSy;
    return (u * u - 2 * kRho * u * v + v * v) / (1 - kRho * kRho);
}

// Sums the cross products of neighbouring points and halves the absolute value, so the direction
// in which the path was walked does not matter. The path must hold at least one point, since
// front() and back() are read unconditionally.
double shoelace_area(const ContourPath& path) {
    double twice = 0.0;
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        twice += path[i].first * path[i + 1].second - path[i + 1].first * path[i].second;
    }
    // Joins the last point to the first for a path that is left open. When the path already
    // repeats its start, both products are equal and the term is 0, so the two forms give the same
    // area.
    twice += path.back().first * path.front().second - path.front().first * path.back().second;
    return 0.5 * std::fabs(twice);
}

MLFitter fitted_gaussian() {
    // The fit starts off the optimum, at (1.2, -0.6), so the minimiser has to move before it can
    // report convergence. The expectation on converged does not stop the helper: a fitter is
    // returned either way, and the calling test is then marked as failed.
    MLFitter fitter(gaussian_2d(kMx, kMy, kSx, kSy, kRho), MLFitOptions{});
    testing::internal::CaptureStdout();
    const FitResult r = fitter.maximum_likelihood_fit({kMx + 0.2, kMy - 0.1});
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(r.converged);
    return fitter;
}

// −ln(1 − erf(n/√2)): erf(1/√2) = 0.682689492, erf(√2) = 0.954499736.
TEST(ContourEngine, LevelOfNSigma) {
    EXPECT_NEAR(contour_level(1.0), -std::log(1.0 - 0.682689492137086), 1e-9);
    EXPECT_NEAR(contour_level(1.0), 1.147874, 1e-6);
    // Levels are differences of −ln L, half of the matching Δχ²: 2 × 1.147874 = 2.2957 and 2 ×
    // 3.090037 = 6.1801, the figures used for the ellipses below.
    EXPECT_NEAR(contour_level(2.0), 3.090037, 1e-6);
    EXPECT_EQ(contour_level(0.0), 0.0);
}

// A 2-D Gaussian χ²: Δχ² = 2 level on every point (2.2958 at 1σ, 6.1801 at
// 2σ), and the region's area π √det Σ Δχ². Minuit's contour search refines
// its points with a crossing tolerance of its own (0.1 Up, fixed inside
// Minuit2): most points agree to 1e-5, the worst within about 1.2 %.
TEST(ContourEngine, GaussianContoursLieOnTheLevelAndEncloseTheEllipseArea) {
    const MLFitter fitter = fitted_gaussian();
    struct Case {
        ContourAlgorithm algorithm;
        // The tolerance is relative to Δχ²: 0.02 at 1σ allows 0.02 × 2.2958 = 0.046 on each point.
        double n_sigma, delta_chi2, tolerance;
    };
    const std::vector<Case> cases{{ContourAlgorithm::AMS, 1.0, 2.2958, 0.01},
                                  {ContourAlgorithm::AMS, 2.0, 6.1801, 0.01},
                                  {ContourAlgorithm::MINUIT, 1.0, 2.2958, 0.02},
                                  {ContourAlgorithm::MINUIT, 2.0, 6.1801, 0.02}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.algorithm == ContourAlgorithm::AMS ? "AMS " : "MINUIT ") +
                                 std::to_string(c.n_sigma);
        ContourOptions options;
        options.primary_contour_method = c.algorithm;
        options.profile_backend = ProfileBackend::MINUIT;
        testing::internal::CaptureStdout();
        // The box runs six σ to each side of the mean, x from -2 to 4 and y from -5.3 to 4.3. Even
        // the 2σ ellipse reaches only √6.1801 = 2.49 σ along an axis, so it never touches the
        // border and has to come back as one closed loop.
        const Contour contour = fitter.contour(0, 1, c.n_sigma, {kMx - 6 * kSx, kMx + 6 * kSx, kMy - 6 * kSy,
                                                                 kMy + 6 * kSy}, options);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(contour.success) << name;
        ASSERT_EQ(contour.paths.size(), 1u) << name;
        const ContourPath& path = *contour.paths.begin();
        for (const auto& [x, y] : path) {
            EXPECT_NEAR(chi2_2d(x, y), c.delta_chi2, c.tolerance * c.delta_chi2) << name << " at " << x << "," << y;
        }
        // At 1σ this is π × 0.5 × 0.8 × 0.9165 × 2.2958 = 2.644. The area catches what the point
        // check cannot: points may all lie on the level and still cover only part of the ellipse.
        const double area = kPi * kSx * kSy * std::sqrt(1 - kRho * kRho) * c.delta_chi2;
        EXPECT_NEAR(shoelace_area(path), area, 0.01 * area) << name;
        // Both extractors close a loop by repeating its start; Minuit's is
        // the 4 × 40 points it was asked for and that start.
        EXPECT_EQ(path.front(), path.back()) << name << ": a closed loop repeats its start";
        if (c.algorithm == ContourAlgorithm::MINUIT) {
            EXPECT_EQ(path.size(), 161u) << name << ": 4 × resolution 40, closed";
        }
    }
}

// An ellipse cut by the box must stay open at the cut. Closing it along the border would add a
// stretch that is not on the level.
TEST(ContourEngine, ABoxThatCutsTheEllipseGivesBorderToBorderPaths) {
    const MLFitter fitter = fitted_gaussian();
    ContourOptions options;
    options.primary_contour_method = ContourAlgorithm::AMS;
    options.profile_backend = ProfileBackend::MINUIT;
    // The 1σ ellipse spans 1 ± 0.758 in x and -0.5 ± 1.212 in y. Of the four sides only x = 1.25
    // crosses it, so both ends of a path must lie on that side.
    const std::array<double, 4> box{-0.5, 1.25, -3.0, 2.0};
    testing::internal::CaptureStdout();
    const Contour contour = fitter.contour(0, 1, 1.0, box, options);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(contour.success);
    // Without this stop an empty result would pass, as the loop below would have nothing to check.
    ASSERT_FALSE(contour.paths.empty());
    for (const ContourPath& path : contour.paths) {
        EXPECT_NE(path.front(), path.back());
        EXPECT_NEAR(path.front().first, box[1], 1e-8);
        EXPECT_NEAR(path.back().first, box[1], 1e-8);
    }
}

// In this box the bottom of the ellipse dips into a coarse cell whose probes
// miss it, and the leaf found at the break is already the finest: the paths
// still dangle after the topology correction. That is no success, so a
// fallback takes over.
TEST(AMSContourExtractor, DanglingPathsAreNoSuccess) {
    // Half the χ² is −ln L measured from its minimum, the unit in which contour_level gives its
    // value. No fitter or engine is involved, so the extractors see this function directly.
    const auto f = [](double x, double y) { return 0.5 * chi2_2d(x, y); };
    ContourRequest request;
    request.level = contour_level(1.0);
    request.bounds = {-0.5, 1.25, -2.9, 1.9};
    request.x_param = def("x", kMx, kSx);
    request.y_param = def("y", kMy, kSy);
    // The box is given twice, as bounds and as limits of the two parameters, and both have to
    // describe the same rectangle.
    request.x_param.limits = std::make_pair(-0.5, 1.25);
    request.y_param.limits = std::make_pair(-2.9, 1.9);
    testing::internal::CaptureStdout();
    const Contour ams = AMSContourExtractor(nullptr).extract(f, request);
    // The first argument is tried first and the second is the substitute. Both extractions run
    // under the one capture, so the warning of the fallback is found in the same text.
    WithFallback with_fallback(std::make_shared<AMSContourExtractor>(nullptr), std::make_shared<MnContourExtractor>());
    const Contour fallen_back = with_fallback.extract(f, request);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ams.success);
    EXPECT_EQ(ams.paths.size(), 2u) << "the paths are kept";
    EXPECT_NE(out.find("Primary contour extraction method failed or returned no contour, falling back."),
              std::string::npos);
    // One path of 161 points is the shape of a Minuit loop, 4 × 40 points and the repeated start.
    // The adaptive extractor left two paths, so this contour can only be the fallback's.
    EXPECT_EQ(fallen_back.paths.size(), 1u);
    EXPECT_EQ(fallen_back.paths.begin()->size(), 161u);
}

TEST(ContourEngine, EventsAroundTheExtraction) {
    const MLFitter fitter = fitted_gaussian();
    std::vector<ContourEvent> events;
    ContourOptions options;
    options.primary_contour_method = ContourAlgorithm::AMS;
    options.event_callback = [&events](const ContourEvent& e) { events.push_back(e); };
    testing::internal::CaptureStdout();
    const Contour contour = fitter.contour(0, 1, 1.0, {-2, 4, -5, 4}, options);
    testing::internal::GetCapturedStdout();
    // Guards the front(), back() and indexed reads that follow, which need a started event, a
    // finished event and something between them.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, ContourEventKind::STARTED);
    EXPECT_EQ(events.front().message, "Contour computation started");
    EXPECT_EQ(events.back().kind, ContourEventKind::FINISHED);
    EXPECT_EQ(events.back().message, "Contour computation finished");
    EXPECT_EQ(events.back().path_count, 1u);
    const std::size_t points = contour.paths.begin()->size();
    EXPECT_EQ(events.back().point_count, points);
    // The sequence is one STARTED, one POINT for each point of the single path, one PATH and one
    // FINISHED: a path of n points gives n + 3 events, with PATH next to last. The repeated start
    // of a closed loop counts as a point of its own.
    EXPECT_EQ(events.size(), 2 + points + 1);
    EXPECT_EQ(events[events.size() - 2].kind, ContourEventKind::PATH);
    EXPECT_EQ(events[events.size() - 2].point_count, points);
    EXPECT_EQ(events[1].kind, ContourEventKind::POINT);
    EXPECT_EQ(events[1].x, contour.paths.begin()->front().first);
}

// An exception thrown by the callback on FINISHED reaches the caller of contour(), but a FAILED
// event is sent first. A listener may therefore see FINISHED followed by FAILED and must take the
// last event as the outcome.
TEST(ContourEngine, AFailureWhileReportingTheEndIsReportedAsFailed) {
    const MLFitter fitter = fitted_gaussian();
    std::vector<ContourEventKind> kinds;
    ContourOptions options;
    options.primary_contour_method = ContourAlgorithm::MINUIT;
    options.event_callback = [&kinds](const ContourEvent& e) {
        // The kind is stored before the throw, so the failing FINISHED event is in the list too.
        // The callback accepts FAILED quietly, which lets the original exception come through.
        kinds.push_back(e.kind);
        if (e.kind == ContourEventKind::FINISHED) throw std::runtime_error("sink closed");
    };
    testing::internal::CaptureStdout();
    EXPECT_THROW(fitter.contour(0, 1, 1.0, {-2, 4, -5, 4}, options), std::runtime_error);
    testing::internal::GetCapturedStdout();
    // The whole list is compared, which also fixes that the Minuit route reports no POINT or PATH
    // events, unlike the adaptive one.
    EXPECT_EQ(kinds, (std::vector<ContourEventKind>{ContourEventKind::STARTED, ContourEventKind::FINISHED,
                                                    ContourEventKind::FAILED}));
}

TEST(ContourEngine, RefusesBoxesAndSignificancesThatCannotBeGridded) {
    const MLFitter fitter = fitted_gaussian();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::size_t i, j;
        double n_sigma;
        std::array<double, 4> bounds;
        const char* mentions;
    };
    // The text in the last column must appear in the message, so a refusal for another reason does
    // not count. With all-zero bounds both axes are empty and the x axis is the one reported. A
    // significance of 0 is refused here although contour_level(0) itself returns 0.
    const std::vector<Case> cases{
        {"NaN bound", 0, 1, 1.0, {nan, 1, 0, 1}, "x_min"},
        {"infinite bound", 0, 1, 1.0, {0, 1, 0, inf}, "y_max"},
        {"x_min = x_max", 0, 1, 1.0, {1, 1, 0, 1}, "x_min = 1 is not below x_max = 1"},
        {"y_min > y_max", 0, 1, 1.0, {0, 1, 2, 1}, "y_min = 2 is not below y_max = 1"},
        {"all-zero bounds", 0, 1, 1.0, {0, 0, 0, 0}, "x_min = 0 is not below x_max = 0"},
        {"NaN n_sigma", 0, 1, nan, {0, 1, 0, 1}, "n_sigma must be finite and > 0, got nan"},
        {"zero n_sigma", 0, 1, 0.0, {0, 1, 0, 1}, "n_sigma must be finite and > 0, got 0"},
        {"negative n_sigma", 0, 1, -1.0, {0, 1, 0, 1}, "got -1"},
        {"one parameter twice", 1, 1, 1.0, {0, 1, 0, 1}, "both 1"},
    };
    for (const Case& c : cases) {
        // Only std::invalid_argument is caught. An exception of another type leaves the loop and
        // fails the test, so the type is part of what is checked.
        try {
            fitter.contour(c.i, c.j, c.n_sigma, c.bounds, ContourOptions{});
            ADD_FAILURE() << c.name << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(ContourEngine, NaNErrorsSkipMinuitForTheFallback) {
    // A fit whose errors are NaN: no covariance and no fallback allowed.
    MLFitOptions fit_options;
    fit_options.allow_profile_hessian_fallback = false;
    // The lambda alters the backend's result by withdrawing its covariance. With the Hessian
    // fallback switched off as well, nothing is left to supply the errors. The fitter used below
    // is a reference into this object, which has to live until the end of the test.
    AlteredFitter altered(gaussian_2d(kMx, kMy, kSx, kSy, kRho),
                          [](fit_app::BackendFitResult& r) { r.has_valid_covar = false; }, fit_options);
    MLFitter& fitter = altered.fitter;
    const Diagnostics diagnostics;
    testing::internal::CaptureStdout();
    fitter.maximum_likelihood_fit({kMx, kMy});
    ContourOptions options;
    options.primary_contour_method = ContourAlgorithm::MINUIT;
    options.fallback_contour_method = ContourAlgorithm::AMS;
    std::size_t point_events = 0;
    // The comparison adds 0 or 1. Point events come from the adaptive extractor and not from
    // Minuit, so a count above 0 tells which of them ran.
    options.event_callback = [&point_events](const ContourEvent& e) { point_events += e.kind == ContourEventKind::POINT; };
    const Contour contour = fitter.contour(0, 1, 1.0, {-2, 4, -5, 4}, options);
    // Console output and collected diagnostics are joined, so the searches below work whichever of
    // the two a message went to.
    const std::string out = testing::internal::GetCapturedStdout() + diagnostics.text();
    EXPECT_NE(out.find("[FIT] Minuit contour disabled because local covariance is unavailable; using fallback method "
                       "directly.\n"),
              std::string::npos);
    EXPECT_TRUE(contour.success);
    EXPECT_GT(point_events, 0u) << "the adaptive extractor did not run";
    // The warnings of WithFallback for a failed primary begin with these words. Their absence
    // shows that Minuit was passed over beforehand, not tried and then replaced.
    EXPECT_EQ(out.find("Primary contour extraction"), std::string::npos);
}

// A likelihood of two parameters whose value is a programmable g(x, y),
// counting its evaluations.
class Programmable : public ILikelihood {
public:
    // Has to be set before the first evaluation: calling an empty std::function throws
    // std::bad_function_call.
    std::function<double(double, double)> g;
    // Mutable because nll() is const yet has to count. The tests keep a shared_ptr to the object,
    // so they can read the count after the engine has used it.
    mutable std::size_t calls = 0;
    double nll(const std::vector<double>& t) const override {
        ++calls;
        return g(t[0], t[1]);
    }
    std::vector<fit_app::ParameterDefinition> get_param_defs() const override {
        return {def("x", 0, 1), def("y", 0, 1)};
    }
    std::size_t dim() const override { return 2; }
};

// The evaluation function returns the profiled −ln L less the given reference, here 2. Both
// parameters are scanned and none is left to minimise over, so a new point costs exactly one nll()
// call.
TEST(ContourEngine, EachPointIsProfiledOnceAndDifferencesAreClamped) {
    auto L = std::make_shared<Programmable>();
    L->g = [](double x, double y) {
        // Exact comparison of doubles works here because the test passes these very literals as
        // coordinates.
        if (x == 1.0) return 1e60;
        if (x == 2.0) return -1e60;
        if (x == 3.0) return std::numeric_limits<double>::infinity();
        if (x == 4.0) return std::numeric_limits<double>::quiet_NaN();
        return x + 10 * y;
    };
    ContourConfig config;
    config.fit.p_hat = {0.0, 0.0};
    config.fit.p_hat_std = {0.5, 0.5};
    config.fit.p_hat_correlations = eye(2);
    ContourEngine engine(L, config);
    const auto f = engine.make_evaluation_function(2.0);
    testing::internal::CaptureStdout();
    // The coordinates are binary fractions, so 0.5 + 2.5 - 2 = 1 is exact and can be compared
    // without a tolerance.
    EXPECT_EQ(f(0.5, 0.25), 0.5 + 2.5 - 2.0);
    EXPECT_EQ(f(0.5, 0.25), 1.0);
    EXPECT_EQ(L->calls, 1u) << "a cached point was profiled again";
    // The same two numbers in swapped order are another point, 3.25 instead of 1. A cache key that
    // ignored the order would return the earlier value and leave the count at 1.
    EXPECT_EQ(f(0.25, 0.5), 0.25 + 5.0 - 2.0);
    EXPECT_EQ(L->calls, 2u);
    // Differences are held within ±1e50. Infinity and NaN both become +1e50, a point far above any
    // level, so the extractors get finite numbers to compare and interpolate.
    EXPECT_EQ(f(1.0, 0.0), 1e50);
    EXPECT_EQ(f(2.0, 0.0), -1e50);
    EXPECT_EQ(f(3.0, 0.0), 1e50);
    EXPECT_EQ(f(4.0, 0.0), 1e50);
    testing::internal::GetCapturedStdout();
}

TEST(ContourEngine, RequestCarriesTheBoxAndTheScannedErrors) {
    auto L = std::make_shared<Programmable>();
    L->g = [](double x, double y) { return x + y; };
    ContourConfig config;
    config.fit.p_hat = {0.25, -1.5};
    config.fit.p_hat_std = {0.0002, 0.5};
    config.fit.p_hat_correlations = eye(2);
    const ContourEngine engine(L, config);
    // The box is ordered x_min, x_max, y_min, y_max and is split into one pair of limits per
    // parameter. The values come from the best fit, and 2σ becomes the level 3.090037.
    const ContourRequest request = engine.make_request(2.0, {-1, 1, -3, 0}, 17);
    EXPECT_NEAR(request.level, 3.090037, 1e-6);
    EXPECT_EQ(request.x_param.name, "x");
    EXPECT_EQ(request.x_param.value, 0.25);
    EXPECT_EQ(request.x_param.error, 0.001);  // 0.0002 is raised to the floor
    EXPECT_EQ(request.y_param.error, 0.5);
    EXPECT_EQ(request.x_param.limits, std::make_pair(-1.0, 1.0));
    EXPECT_EQ(request.y_param.limits, std::make_pair(-3.0, 0.0));
    EXPECT_EQ(request.resolution, 17u);
    config.fit.p_hat_std[0] = std::numeric_limits<double>::quiet_NaN();
    // A NaN error must get past the floor unchanged. Raised to 0.001 it would look like a usable
    // error and hide that the fit has none.
    EXPECT_TRUE(std::isnan(ContourEngine(L, config).make_request(1.0, {-1, 1, -3, 0}, 40).x_param.error));
}

// The prior covers the parameters that are not scanned. With none of those the two projection
// methods must agree, and with one its standard error becomes the prior's width.
TEST(ContourEngine, PriorConstrainedProjection) {
    // Only the two scanned parameters: no prior, the same contour as without.
    const MLFitter fitter = fitted_gaussian();
    std::vector<std::set<ContourPath>> paths;
    for (ProfilingMethod method : {ProfilingMethod::FREE_PROJECTION, ProfilingMethod::PRIOR_CONSTRAINED_PROJECTION}) {
        ContourOptions options;
        options.profiling_method = method;
        options.primary_contour_method = ContourAlgorithm::AMS;
        testing::internal::CaptureStdout();
        paths.push_back(fitter.contour(0, 1, 1.0, {-2, 4, -5, 4}, options).paths);
        testing::internal::GetCapturedStdout();
    }
    ASSERT_EQ(paths[0].size(), paths[1].size());
    // The same loop; where it starts and its last bits follow the cells'
    // addresses, so the loops are compared by size and area.
    ASSERT_EQ(paths[0].begin()->size(), paths[1].begin()->size());
    EXPECT_NEAR(shoelace_area(*paths[0].begin()), shoelace_area(*paths[1].begin()), 1e-12);
    // A third parameter whose error is NaN is no prior width.
    auto L = std::make_shared<Programmable>();
    L->g = [](double x, double y) { return x * x + y * y; };
    ContourConfig config;
    config.profiling_method = ProfilingMethod::PRIOR_CONSTRAINED_PROJECTION;
    // Scanning the parameters 2 and 0 leaves index 1 as the only one to constrain. Programmable
    // names it "y", which is the name the message has to give.
    config.x_index = 2;
    config.y_index = 0;
    config.fit.p_hat = {0.0, 0.0, 0.0};
    config.fit.p_hat_std = {0.5, std::numeric_limits<double>::quiet_NaN(), 0.5};
    config.fit.p_hat_correlations = eye(3);
    try {
        ContourEngine engine(L, config);
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("fit parameter 'y' has standard error nan"), std::string::npos)
            << e.what();
    }
    // With a finite width the same configuration is accepted, and the prior has one dimension, for
    // the parameter at index 1, with 0.3 as its standard deviation.
    config.fit.p_hat_std[1] = 0.3;
    const ContourEngine engine(L, config);
    const auto prior = engine.build_constraints_distribution();
    ASSERT_TRUE(prior);
    EXPECT_EQ(prior->dim(), 1u);
    EXPECT_NEAR(prior->get_stds()[0], 0.3, 1e-12);
}

TEST(WithFallback, OnlyTheSuccessFlagDecides) {
    // An extractor that does as its mode says and counts its calls. It ignores the function and
    // the request, so the outcome depends on WithFallback alone.
    struct Scripted : IContourExtractor {
        int mode = 0;  // 0 success, 1 failure, 2 throws std, 3 throws other
        int calls = 0;
        Contour extract(const std::function<double(double, double)>&, const ContourRequest&) override {
            ++calls;
            if (mode == 2) throw std::runtime_error("boom");
            // An int is not derived from std::exception, so this reaches a handler for
            // std::exception in no way and needs a catch-all.
            if (mode == 3) throw 1;
            Contour c;
            c.success = mode == 0;
            // The mode is carried out in the level, which lets a test tell whose contour it
            // received.
            c.level = mode;
            return c;
        }
    };
    struct Case {
        const char* name;
        int primary_mode;
        int warnings;
        int fallback_calls;
        const char* first_warning;
    };
    // An empty contour flagged as successful is accepted as it is: finding no crossing is a valid
    // answer. An unsuccessful primary gives one warning, a throwing one gives two.
    const std::vector<Case> cases{
        {"successful empty contour", 0, 0, 0, ""},
        {"unsuccessful", 1, 1, 1, "Primary contour extraction method failed or returned no contour, falling back."},
        {"throws", 2, 2, 1, "Primary contour extraction threw, falling back:  boom"},
        {"throws something else", 3, 2, 1, "Primary contour extraction threw unknown exception, falling back."},
    };
    for (const Case& c : cases) {
        auto primary = std::make_shared<Scripted>();
        auto fallback = std::make_shared<Scripted>();
        primary->mode = c.primary_mode;
        // The fallback is itself unsuccessful, and its contour is still returned: there is no
        // third choice. Its level of 1 differs from that of a primary that threw, which returns no
        // contour.
        fallback->mode = 1;
        WithFallback extractor(primary, fallback);
        testing::internal::CaptureStdout();
        const Contour contour = extractor.extract([](double, double) { return 0.0; }, ContourRequest{});
        const std::string out = testing::internal::GetCapturedStdout();
        int warnings = 0;
        // Each hit is stepped over by one character before the next search; otherwise the same tag
        // would be found forever.
        for (std::size_t at = 0; (at = out.find("[WARN]", at)) != std::string::npos; ++at) ++warnings;
        EXPECT_EQ(warnings, c.warnings) << c.name << "\n" << out;
        EXPECT_EQ(fallback->calls, c.fallback_calls) << c.name;
        EXPECT_NE(out.find(c.first_warning), std::string::npos) << c.name << "\n" << out;
        if (c.fallback_calls == 1) { EXPECT_EQ(contour.level, 1.0) << c.name << ": the fallback's contour"; }
    }
    auto failing = std::make_shared<Scripted>();
    failing->mode = 1;
    auto throwing = std::make_shared<Scripted>();
    throwing->mode = 2;
    WithFallback extractor(failing, throwing);
    testing::internal::CaptureStdout();
    // Exceptions are absorbed for the primary only. One from the fallback reaches the caller, as
    // nothing remains to be tried.
    EXPECT_THROW(extractor.extract([](double, double) { return 0.0; }, ContourRequest{}), std::runtime_error);
    testing::internal::GetCapturedStdout();
}

TEST(AMSContourExtractor, DepthFromResolution) {
    struct Case {
        std::size_t resolution, level;
    };
    // The depth is the smallest one, at least 1, whose 2^depth cells per side reach the
    // resolution: 40 needs 2^6 = 64, 128 is met exactly by 2^7, and 129 needs 2^8 = 256.
    for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {2, 1}, {40, 6}, {100, 7}, {128, 7}, {129, 8}, {200, 8}}) {
        EXPECT_EQ(ams_max_level(c.resolution), c.level) << c.resolution;
    }
}

// The adaptive extractor turns an exception of the function into a contour without success. The
// level is still filled in and the reason goes to the diagnostics.
TEST(AMSContourExtractor, FailingFunctionGivesAnUnsuccessfulContour) {
    AMSContourExtractor extractor(nullptr);
    ContourRequest request;
    request.level = 1.5;
    request.bounds = {0, 1, 0, 1};
    const Diagnostics diagnostics;
    const Contour contour =
        extractor.extract([](double, double) -> double { throw std::runtime_error("no model"); }, request);
    const std::string out = diagnostics.text();
    EXPECT_FALSE(contour.success);
    EXPECT_TRUE(contour.paths.empty());
    EXPECT_EQ(contour.level, 1.5);
    EXPECT_NE(out.find("[AMS] extraction failed: no model\n"), std::string::npos);
}

// f = x² meets the level 0 exactly on a column of grid vertices: the cells
// on both sides give the same segments, so every key of the column has four
// neighbours. The walk must end, with the line x = 0 from border to border.
TEST(AMSContourExtractor, DegenerateLevelEndsTheWalk) {
    AMSContourExtractor extractor(nullptr);
    ContourRequest request;
    request.level = 0.0;
    request.bounds = {-1, 1, -1, 1};
    // A resolution of 16 means depth 4 and cells of width 2 / 16 = 0.125, so x = 0 is exactly the
    // ninth column of vertices. With a spacing that missed 0, x² would stay above the level
    // everywhere.
    request.resolution = 16;
    testing::internal::CaptureStdout();
    const Contour contour = extractor.extract([](double x, double) { return x * x; }, request);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(contour.paths.size(), 1u);
    const ContourPath& line = *contour.paths.begin();
    EXPECT_EQ(line.size(), 17u);  // the 17 vertices of the column, each once
    for (const auto& [x, y] : line) EXPECT_EQ(x, 0.0);
    // The absolute value leaves open at which border the walk began. Both ends lie on the box, so
    // the open path counts as complete and the contour as a success.
    EXPECT_EQ(std::fabs(line.front().second), 1.0);
    EXPECT_EQ(std::fabs(line.back().second), 1.0);
    EXPECT_TRUE(contour.success);
}

TEST(MarchingSquares, CaseTableAndEmptyTree) {
    MarchingSquaresExtractor ms([](double x, double y) { return x + y; }, {0, 1, 0, 1}, 4);
    const Diagnostics diagnostics;
    // On the unit box x + y is at most 2, so no cell has corners on both sides of the level 10.
    ms.set_iso_value(10.0);  // above nothing: every value is below
    const std::string out = diagnostics.text();
    EXPECT_NE(out.find("Active cells: 0\n"), std::string::npos);
    EXPECT_TRUE(ms.compute_segments().empty());

    MarchingSquaresExtractor::Cell cell;
    cell.vertices = ms.cell_vertices({0, 0}, 4);
    struct Case {
        // The values are relative to the level, so their sign decides. Corner i sets bit i when it
        // is above 0: {0, 1, 1, 1} gives 2 + 4 + 8 = 14 and {-1, -1, 1, 1} gives 4 + 8 = 12. Edges
        // 3 and 0 meet at corner 0, which is why cutting off that corner gives the pair {3, 0}.
        std::array<double, 4> values;
        MarchingSquaresExtractor::EdgePairs pairs;
    };
    const std::vector<Case> cases{
        {{0, 1, 1, 1}, {{3, 0}}},  // case 14: a value on the level counts as below
        {{1, -1, -1, -1}, {{3, 0}}},
        {{-1, -1, -1, 1}, {{2, 3}}},
        {{-1, -1, 1, 1}, {{1, 3}}},
        {{1, 1, 1, 1}, {}},
        // A saddle of the finest level decides by c0's cached value squared:
        // case 5's pairs, also for a case-10 cell (c0 = f(0, 0) - 10 = -10).
        {{-10, 1, -1, 1}, {{0, 1}, {3, 2}}},
    };
    for (const Case& c : cases) {
        cell.values = c.values;
        EXPECT_EQ(ms.get_crossed_edges(cell), c.pairs) << c.values[0] << c.values[1] << c.values[2] << c.values[3];
    }
    // The case-14 segment starts and ends on c0.
    cell.values = {0, 1, 1, 1};
    // A value of 0 at corner 0 puts the crossing of both adjoining edges on the vertex itself, so
    // the points can be compared exactly.
    EXPECT_EQ(ms.edge_point(cell, 3), ms.idx_to_point(cell.vertices[0]));
    EXPECT_EQ(ms.edge_point(cell, 0), ms.idx_to_point(cell.vertices[0]));
}

// Points are turned into integer keys, and converting a double that does not fit the integer type,
// or a NaN, is undefined in C++. The range therefore has to be checked before the conversion.
TEST(MarchingSquares, KeysOutsideThe32BitRangeAreRefused) {
    MarchingSquaresExtractor ms([](double, double) { return 0.0; }, {0, 1, 0, 1}, 2);
    // Five box widths out is already too far, so a key counts steps much finer than the cells of
    // the grid.
    EXPECT_THROW(ms.key_of({5.0, 0.0}), std::out_of_range);
    EXPECT_THROW(ms.key_of({std::numeric_limits<double>::quiet_NaN(), 0.0}), std::out_of_range);
    EXPECT_THROW(ms.point_to_idx({1e300, 0.0}), std::out_of_range);
    // A box without width or height has no grid step to divide by, so the constructor refuses it.
    EXPECT_THROW(MarchingSquaresExtractor([](double, double) { return 0.0; }, {0, 0, 0, 0}, 2), std::invalid_argument);
}

}  // namespace contour_test
