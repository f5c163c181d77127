// Minuit2 is built from source by the project's own scripts; this proves the
// static library links and that MIGRAD + HESSE recover a known Gaussian.
#include <gtest/gtest.h>

#include <Minuit2/FCNBase.h>
#include <Minuit2/FunctionMinimum.h>
#include <Minuit2/MnHesse.h>
#include <Minuit2/MnMigrad.h>
#include <Minuit2/MnUserParameters.h>

#include <vector>

namespace minuit2_link_test {

namespace {

// chi2 of a 2-D Gaussian with mean (1, -2) and covariance C = [[4, 1.2], [1.2, 1]]:
// with ErrorDef 1 the parabolic covariance at the minimum must be C itself.
class Chi2 final : public ROOT::Minuit2::FCNBase {
public:
    double operator()(const std::vector<double>& p) const override {
        const double dx = p[0] - 1.0, dy = p[1] + 2.0;
        const double det = 4.0 * 1.0 - 1.2 * 1.2;
        // C^{-1} = (1/det) [[1, -1.2], [-1.2, 4]]
        return (dx * dx * 1.0 - 2.0 * 1.2 * dx * dy + 4.0 * dy * dy) / det;
    }
    double Up() const override { return 1.0; }
};

}  // namespace

TEST(Minuit2Link, MigradFindsMinimumAndCovarianceOfQuadratic) {
    Chi2 fcn;
    ROOT::Minuit2::MnUserParameters start;
    start.Add("x", 5.0, 0.5);
    start.Add("y", 3.0, 0.5);
    ROOT::Minuit2::MnMigrad migrad(fcn, start);
    ROOT::Minuit2::FunctionMinimum min = migrad();
    ROOT::Minuit2::MnHesse hesse;
    hesse(fcn, min);

    ASSERT_TRUE(min.IsValid());
    const auto& state = min.UserState();
    EXPECT_NEAR(state.Value(0), 1.0, 1e-5);
    EXPECT_NEAR(state.Value(1), -2.0, 1e-5);
    EXPECT_NEAR(min.Fval(), 0.0, 1e-9);
    const auto& cov = state.Covariance();
    EXPECT_NEAR(cov(0, 0), 4.0, 1e-6);
    EXPECT_NEAR(cov(1, 1), 1.0, 1e-6);
    EXPECT_NEAR(cov(0, 1), 1.2, 1e-6);
}

}  // namespace minuit2_link_test
