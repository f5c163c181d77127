#include "FitTestSupport.h"

#include "Statistic/domain/Fit/MLFitter.h"

#include <gtest/gtest.h>

#include <thread>

namespace fit_threads_test {

using namespace fit_test;

// Fits and contours run on the caller's thread and the backend keeps no
// state: two threads, each with its own likelihood, share nothing (run under
// the thread sanitizer, see the README).
TEST(FitThreads, TwoFitsAndTwoContoursOnTwoThreads) {
    struct Outcome {
        FitResult fit;
        Contour contour;
    };
    Outcome outcomes[2];
    const auto work = [](Outcome& out, double mx, ContourAlgorithm algorithm) {
        MLFitter fitter(gaussian_2d(mx, -0.5, 0.5, 0.8, 0.3), MLFitOptions{});
        out.fit = fitter.maximum_likelihood_fit({mx + 0.1, -0.4});
        ContourOptions options;
        options.primary_contour_method = algorithm;
        options.resolution = 8;
        out.contour = fitter.contour(0, 1, 1.0, {mx - 3, mx + 3, -4.0, 3.0}, options);
    };
    testing::internal::CaptureStdout();
    std::thread first(work, std::ref(outcomes[0]), 1.0, ContourAlgorithm::AMS);
    std::thread second(work, std::ref(outcomes[1]), -2.0, ContourAlgorithm::MINUIT);
    first.join();
    second.join();
    testing::internal::GetCapturedStdout();
    EXPECT_NEAR(outcomes[0].fit.p_hat[0], 1.0, 1e-3);
    EXPECT_NEAR(outcomes[1].fit.p_hat[0], -2.0, 1e-3);
    EXPECT_TRUE(outcomes[0].contour.success);
    EXPECT_TRUE(outcomes[1].contour.success);
}

}  // namespace fit_threads_test
