// Marginals tied by a copula, keyed draws, and the Monte Carlo propagation
// through a linear stand-in model checked against its exact moments.
#include "Statistic/domain/FlatMarginal.h"
#include "Statistic/domain/GaussianCopula.h"
#include "Statistic/domain/GaussianMarginal.h"
#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/MCEngine/MonteCarloEngine.h"
#include "Statistic/domain/RvgNuisanceSampler.h"
#include "Statistic/domain/StudentTCopula.h"

#include "Statistic/StatisticTestSupport.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace joint_distribution_test {

namespace {

using namespace statistic_test;

// Builds a joint distribution with one Gaussian marginal per (mu, sigma) pair, tied by a Gaussian
// copula of correlation matrix R. R needs as many rows as there are pairs, because the constructor
// refuses a mismatch. The copula and the marginals are seeded apart so that a test can vary one
// and hold the other.
std::unique_ptr<JointDistribution> gaussians(const std::vector<std::pair<double, double>>& mu_sigma, RealMatrix R,
                                             unsigned int seed = 1, unsigned int marginal_seed = 1) {
    // The marginals are held by unique_ptr and handed over with a move, so the joint becomes their
    // owner and this vector must not be used afterwards.
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    // The post-increment gives neighbouring marginals different seeds: starting from 100, two
    // marginals get 100 and 101.
    for (auto [mu, sigma] : mu_sigma) marginals.push_back(std::make_unique<GaussianMarginal>(mu, sigma, marginal_seed++));
    return std::make_unique<JointDistribution>(std::move(marginals), std::make_unique<GaussianCopula>(seed, R));
}

// Independent Gaussians: the curvature is diag(1 / sigma²) wherever it is
// taken and the log density is the sum of the normal log densities.
TEST(JointDistribution, IndependentGaussiansHaveDiagonalCurvatureAndSummedLogDensity) {
    const auto joint = gaussians({{1.0, 0.5}, {-2.0, 3.0}}, eye(2));
    // The first point is the mean, the others lie off it, for example (0.2 - 1) / 0.5 = -1.6 and
    // (4 + 2) / 3 = 2 standard deviations. A curvature that wrongly varied with the point would
    // fail at one of them.
    for (const std::vector<double>& x : std::vector<std::vector<double>>{{1.0, -2.0}, {0.2, 4.0}, {3.0, -9.0}}) {
        const RealMatrix W = joint->curvature(x);
        EXPECT_NEAR(W.at(0, 0), 1 / 0.25, 1e-6);
        EXPECT_NEAR(W.at(1, 1), 1 / 9.0, 1e-8);
        EXPECT_NEAR(W.at(0, 1), 0.0, 1e-12);
        // Each component contributes -z²/2 - ln(sigma sqrt(2 pi)). At the mean both z are 0 and
        // the normalisations alone remain, about -0.226 - 2.018 = -2.243.
        const double expected = -0.5 * std::pow((x[0] - 1.0) / 0.5, 2) - std::log(0.5 * std::sqrt(2 * M_PI)) -
                                0.5 * std::pow((x[1] + 2.0) / 3.0, 2) - std::log(3.0 * std::sqrt(2 * M_PI));
        EXPECT_NEAR(joint->logpdf(x), expected, 1e-12);
    }
    EXPECT_EQ(joint->get_stds(), (std::vector<double>{0.5, 3.0}));
}

// Correlated Gaussians: the curvature is the inverse covariance,
// Sigma^-1 = [[1, -rho], [-rho, 1]] / ((1 - rho²) s_i s_j).
TEST(JointDistribution, CorrelatedGaussiansHaveTheInverseCovarianceAsCurvature) {
    const double rho = 0.4;
    // With rho = 0.4, 1 - rho² is 0.84, so the diagonal should be 1 / (0.84 * 4) = 0.298 and 1 /
    // (0.84 * 0.25) = 4.76. The off-diagonal is -0.4 / 0.84 = -0.476, since 2.0 * 0.5 makes the
    // scale product 1.
    const auto joint = gaussians({{0.0, 2.0}, {1.0, 0.5}}, RealMatrix({{1, rho}, {rho, 1}}));
    const RealMatrix W = joint->curvature({0.7, 1.2});
    EXPECT_NEAR(W.at(0, 0), 1 / ((1 - rho * rho) * 4.0), 1e-6);
    EXPECT_NEAR(W.at(1, 1), 1 / ((1 - rho * rho) * 0.25), 1e-6);
    EXPECT_NEAR(W.at(0, 1), -rho / ((1 - rho * rho) * 1.0), 1e-6);
    // The symmetry is required exactly, not within a tolerance.
    EXPECT_EQ(W.at(0, 1), W.at(1, 0));
}

TEST(JointDistribution, PointsOutsideAFlatSupportHaveNoDensityButACurvature) {
    std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
    marginals.push_back(std::make_unique<FlatMarginal>(0.0, 1.0, 1));
    JointDistribution joint(std::move(marginals), std::make_unique<GaussianCopula>(1, eye(1)));
    // A point outside the support is no error: the log density is minus infinity, while the
    // curvature is an exact 0, the second derivative of a constant, and not NaN.
    EXPECT_EQ(joint.logpdf({2.0}), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(joint.curvature({2.0}).at(0, 0), 0.0);
}

TEST(JointDistribution, RefusesPointsOfTheWrongSizeAndMismatchedParts) {
    const auto joint = gaussians({{0, 1}, {0, 1}}, eye(2));
    // One point is too short and one too long, so a check for just one direction would be caught.
    // Both methods must refuse with the same message.
    for (const std::vector<double>& x : std::vector<std::vector<double>>{{1.0}, {1.0, 2.0, 3.0}}) {
        expect_error<std::invalid_argument>([&] { joint->logpdf(x); }, "Wrong size of random vector.");
        expect_error<std::invalid_argument>([&] { joint->curvature(x); }, "Wrong size of random vector.");
    }
    // One marginal under an empty copula would read past the copula's draws.
    expect_error<std::invalid_argument>(
        [] {
            // The parts are built inside the lambda because the constructor consumes them and has
            // to throw where expect_error can catch it.
            std::vector<std::unique_ptr<IMarginalDistribution>> one;
            one.push_back(std::make_unique<GaussianMarginal>(0, 1, 1));
            JointDistribution(std::move(one), std::make_unique<GaussianCopula>(1, RealMatrix(0, 0)));
        },
        "JointDistribution: copula dimension 0 does not match the number of marginals 1");
    // The null copula is reported as such even with no marginals, so that test has to come before
    // its dimension is asked for.
    expect_error<std::invalid_argument>([] { JointDistribution({}, nullptr); }, "JointDistribution: copula is null");
    // Dimension 0 is a valid distribution.
    JointDistribution empty({}, std::make_unique<GaussianCopula>(1, RealMatrix(0, 0)));
    // In dimension 0 the curvature is a 0 x 0 matrix, and asking for no draws gives an empty list.
    EXPECT_EQ(empty.curvature({}).rows(), 0u);
    EXPECT_TRUE(empty.sample(0).empty());
    // The Student-t copula offers no derivatives, so no curvature.
    std::vector<std::unique_ptr<IMarginalDistribution>> one;
    one.push_back(std::make_unique<GaussianMarginal>(0, 1, 1));
    // Construction succeeds with this copula. The missing derivatives show up when curvature is
    // called, as a logic_error and not as an invalid_argument, since the point itself has the
    // right size.
    JointDistribution student(std::move(one), std::make_unique<StudentTCopula>(1, eye(1), 4));
    expect_error<std::logic_error>([&] { student.curvature({0.0}); }, "StudentTCopula::log_c_dc_ddc is not implemented");
}

TEST(JointDistribution, DrawsDependOnTheCopulaSeedOnly) {
    // Both joints use copula seed 7, but the marginal seeds are 1 and 2 here and 100 and 101
    // below. Equal draws therefore show that the marginals' own seeds play no part in joint
    // sampling.
    const auto a = gaussians({{0, 1}, {5, 2}}, RealMatrix({{1, 0.3}, {0.3, 1}}), 7, 1);
    const auto b = gaussians({{0, 1}, {5, 2}}, RealMatrix({{1, 0.3}, {0.3, 1}}), 7, 100);
    // Each joint advances by one draw here, so the batches of three compared below start from the
    // same generator state. An extra draw on one side would break that comparison.
    EXPECT_EQ(a->sample(), b->sample());
    const auto rows = a->sample(3);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows, b->sample(3));
    for (const auto& row : rows) EXPECT_EQ(row.size(), 2u);
}

TEST(RvgNuisanceSampler, KeysDrawsByParameterInOrder) {
    // The identifiers are deliberately not in ascending order: x_id(2) belongs to the marginal at
    // +10. If components were matched to sorted identifiers, both values would change sign.
    RvgNuisanceSampler sampler({x_id(2), x_id(1)}, gaussians({{10, 1}, {-10, 1}}, eye(2), 5));
    const auto draw = sampler.sample();
    ASSERT_EQ(draw.size(), 2u);
    // The bands of six standard deviations are [4, 16] and [-16, -4]. They do not overlap, so a
    // swap of the two components cannot pass.
    EXPECT_NEAR(draw.at(x_id(2)), 10.0, 6.0);
    EXPECT_NEAR(draw.at(x_id(1)), -10.0, 6.0);
    // Asking for no draws must also leave the generator where it was: the second sampler below
    // makes one draw and no empty request, and is then expected to be in step with this one.
    EXPECT_TRUE(sampler.sample(0).empty());
    // The same seeds give the same keyed sequence.
    RvgNuisanceSampler again({x_id(2), x_id(1)}, gaussians({{10, 1}, {-10, 1}}, eye(2), 5));
    again.sample();
    EXPECT_EQ(sampler.sample(4), again.sample(4));
    // A repeated identifier keeps the first component.
    RvgNuisanceSampler repeated({x_id(1), x_id(1)}, gaussians({{10, 1}, {-10, 1}}, eye(2), 5));
    // The component at -10 has no key left and is dropped, so the map has one entry.
    const auto single = repeated.sample();
    ASSERT_EQ(single.size(), 1u);
    EXPECT_NEAR(single.at(x_id(1)), 10.0, 6.0);
}

TEST(RvgNuisanceSampler, RefusesAMissingDistributionAndMismatchedDraws) {
    expect_error<std::invalid_argument>([] { RvgNuisanceSampler({x_id(1)}, nullptr); },
                                        "RvgNuisanceSampler: joint distribution is null");
    // Three identifiers over a two-dimensional joint are accepted at construction. The mismatch
    // appears when a draw is paired with the identifiers, which is why a request for zero draws
    // still succeeds.
    RvgNuisanceSampler three({x_id(1), x_id(2), x_id(3)}, gaussians({{0, 1}, {0, 1}}, eye(2)));
    expect_error<std::invalid_argument>([&] { three.sample(); }, "Index and value vector sizes don't match.");
    expect_error<std::invalid_argument>([&] { three.sample(2); }, "Index and value vector sizes don't match.");
    EXPECT_TRUE(three.sample(0).empty());
}

// y = A x + b with x ~ N(mu, Sigma) tied by a Gaussian copula: over 10^5
// draws the sample mean is A mu + b within 4 sigma / sqrt(N), and the sample
// covariance A Sigma A^T within 4 sqrt((C_ii C_jj + C_ij²) / N).
TEST(MonteCarloEngine, LinearModelReproducesTheExactMeanAndCovariance) {
    const std::vector<double> mu{1.0, -2.0};
    const std::vector<double> s{0.5, 2.0};
    const double rho = -0.3;
    const std::vector<std::vector<double>> A{{1.0, 0.5}, {-2.0, 1.0}, {0.0, 3.0}};
    const std::vector<double> b{0.1, 0.2, -1.0};
    std::shared_ptr<IModel> model = std::make_shared<LinearModel>(A, b);
    // The fixed copula seed makes the draws repeatable, so the statistical bands below give the
    // same verdict on each run.
    RvgNuisanceSampler sampler({x_id(1), x_id(2)}, gaussians({{mu[0], s[0]}, {mu[1], s[1]}},
                                                             RealMatrix({{1, rho}, {rho, 1}}), 314));
    MCConfig config;
    config.draws = 100000;
    const MonteCarloEngine engine{model, sampler, config};
    const MCResult result = engine.summarize({});

    // Covariance of the inputs from their standard deviations: 0.25 and 4 on the diagonal, -0.3 *
    // 0.5 * 2 = -0.3 off it.
    const double sigma[2][2] = {{s[0] * s[0], rho * s[0] * s[1]}, {rho * s[0] * s[1], s[1] * s[1]}};
    // C = A Sigma A^T, summed element by element. For the first output this is 1 * 0.25 + 2 * 0.5
    // * (-0.3) + 0.25 * 4 = 0.95. Three outputs of two inputs make C singular, so the checks must
    // not invert it.
    double C[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k)
                for (int l = 0; l < 2; ++l) C[i][j] += A[i][k] * sigma[k][l] * A[j][l];
    // This must stay equal to config.draws, because the widths of the bands below are computed
    // from it.
    const double N = 100000.0;
    ASSERT_EQ(result.covariance.ids.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The exact means are 0.1, -3.8 and -7, for example 1 * 1 + 0.5 * (-2) + 0.1 = 0.1.
        const double mean = A[i][0] * mu[0] + A[i][1] * mu[1] + b[i];
        EXPECT_NEAR(result.summary[i].mu, mean, 4 * std::sqrt(C[i][i] / N)) << i;
        EXPECT_NEAR(result.covariance.mean[i], mean, 4 * std::sqrt(C[i][i] / N)) << i;
        // The sampling error of a standard deviation is sigma / sqrt(2 N), hence the factor 2 that
        // the bands on the mean do not have.
        EXPECT_NEAR(result.summary[i].sigma, std::sqrt(C[i][i]), 4 * std::sqrt(C[i][i] / (2 * N))) << i;
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(result.covariance.covariance.at(i, j), C[i][j],
                        4 * std::sqrt((C[i][i] * C[j][j] + C[i][j] * C[i][j]) / N))
                << i << j;
        }
    }
}

}  // namespace

}  // namespace joint_distribution_test
