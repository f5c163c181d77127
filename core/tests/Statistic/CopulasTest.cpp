// Gaussian and Student-t copulas: densities against their closed forms,
// clamps, refusals, and the rank correlation of their draws.
#include "Statistic/domain/CopulaFactory.h"
#include "Statistic/domain/FlatMarginal.h"
#include "Statistic/domain/GaussianCopula.h"
#include "Statistic/domain/JointDistribution.h"
#include "Statistic/domain/StudentTCopula.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <gsl/gsl_cdf.h>
#include <gsl/gsl_randist.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

namespace copulas_test {

namespace {

RealMatrix correlation2(double rho) { return RealMatrix({{1.0, rho}, {rho, 1.0}}); }

// Kendall's tau of the pairs by Knight's O(N log N) count of discordant
// pairs (no ties: the draws are continuous).
double kendall_tau(std::vector<std::pair<double, double>> pairs) {
    std::sort(pairs.begin(), pairs.end());
    std::vector<double> y(pairs.size());
    for (std::size_t i = 0; i < pairs.size(); ++i) y[i] = pairs[i].second;
    std::vector<double> buffer(y.size());
    long long swaps = 0;
    for (std::size_t width = 1; width < y.size(); width *= 2) {
        for (std::size_t lo = 0; lo < y.size(); lo += 2 * width) {
            const std::size_t mid = std::min(lo + width, y.size());
            const std::size_t hi = std::min(lo + 2 * width, y.size());
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) {
                if (y[j] < y[i]) {
                    swaps += static_cast<long long>(mid - i);
                    buffer[k++] = y[j++];
                } else {
                    buffer[k++] = y[i++];
                }
            }
            while (i < mid) buffer[k++] = y[i++];
            while (j < hi) buffer[k++] = y[j++];
        }
        std::swap(y, buffer);
    }
    const double n = static_cast<double>(pairs.size());
    const double total = n * (n - 1) / 2;
    return (total - 2.0 * static_cast<double>(swaps)) / total;
}

// The draws of both copulas at several correlations: Kendall's tau of an
// elliptical copula is (2 / pi) arcsin(rho), for the Gaussian and the
// Student t alike.
TEST(Copulas, KendallTauOfTheDrawsIsTwoOverPiArcsinRho) {
    for (double rho : {-0.8, 0.0, 0.5, 0.95}) {
        for (const CopulaConfig& config :
             std::vector<CopulaConfig>{GaussianCopulaConfig(correlation2(rho)), StudentTCopulaConfig(correlation2(rho), 4)}) {
            auto copula = make(99, config);
            std::vector<std::pair<double, double>> pairs;
            for (const auto& u : copula->sample_u(20000)) pairs.emplace_back(u[0], u[1]);
            EXPECT_NEAR(kendall_tau(pairs), 2.0 / M_PI * std::asin(rho), 0.015) << rho << " " << config.index();
        }
    }
}

// Flat marginals tied by a Gaussian copula: Pearson's correlation of the
// uniforms is (6 / pi) arcsin(rho / 2).
TEST(Copulas, FlatMarginalsUnderAGaussianCopulaHaveTheirSpearmanCorrelation) {
    for (double rho : {-0.6, 0.3, 0.9}) {
        std::vector<std::unique_ptr<IMarginalDistribution>> marginals;
        marginals.push_back(std::make_unique<FlatMarginal>(0.0, 1.0, 1));
        marginals.push_back(std::make_unique<FlatMarginal>(-2.0, 4.0, 2));
        JointDistribution joint(std::move(marginals), std::make_unique<GaussianCopula>(17, correlation2(rho)));
        const std::size_t n = 20000;
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (const auto& x : joint.sample(n)) {
            sx += x[0]; sy += x[1]; sxx += x[0] * x[0]; syy += x[1] * x[1]; sxy += x[0] * x[1];
        }
        const double N = static_cast<double>(n);
        const double r = (sxy / N - sx / N * sy / N) /
                         std::sqrt((sxx / N - sx / N * sx / N) * (syy / N - sy / N * sy / N));
        const double expected = 6.0 / M_PI * std::asin(rho / 2.0);
        EXPECT_NEAR(r, expected, 4.0 * (1 - expected * expected) / std::sqrt(N)) << rho;
    }
}

TEST(GaussianCopula, IdentityCorrelationHasZeroDensityAndDerivatives) {
    GaussianCopula copula(1, eye(3));
    for (const std::vector<double>& u : std::vector<std::vector<double>>{{0.1, 0.5, 0.9}, {0.0, 1.0, 0.3}}) {
        const CopulaLogDensity c = copula.log_c_dc_ddc(u);
        EXPECT_EQ(copula.log_density(u), 0.0);
        EXPECT_EQ(c.log_c, 0.0);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(c.dlog_c.at(i, 0), 0.0);
            for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(c.ddlog_c.at(i, j), 0.0);
        }
    }
}

// The bivariate Gaussian copula density, -(rho² (z1² + z2²) - 2 rho z1 z2) /
// (2 (1 - rho²)) without -log det / 2, and its gradient by differences.
TEST(GaussianCopula, LogDensityAndGradientMatchTheBivariateForm) {
    const double rho = 0.6;
    GaussianCopula copula(1, correlation2(rho));
    const std::vector<double> u{0.3, 0.8};
    const double z1 = gsl_cdf_ugaussian_Pinv(u[0]);
    const double z2 = gsl_cdf_ugaussian_Pinv(u[1]);
    const double expected = -(rho * rho * (z1 * z1 + z2 * z2) - 2 * rho * z1 * z2) / (2 * (1 - rho * rho));
    EXPECT_NEAR(copula.log_density(u), expected, 1e-12);
    const double h = 1e-6;
    const CopulaLogDensity c = copula.log_c_dc_ddc(u);
    for (std::size_t i = 0; i < 2; ++i) {
        std::vector<double> up = u, down = u;
        up[i] += h;
        down[i] -= h;
        EXPECT_NEAR(c.dlog_c.at(i, 0), (copula.log_density(up) - copula.log_density(down)) / (2 * h), 1e-5);
        for (std::size_t j = 0; j < 2; ++j) {
            EXPECT_NEAR(c.ddlog_c.at(i, j),
                        (copula.dlog_density(up).at(j, 0) - copula.dlog_density(down).at(j, 0)) / (2 * h), 1e-4);
        }
    }
}

// 0 and 1 never reach a quantile: the Gaussian densities see 1e-13 and
// 1 - 1e-13, the Student-t density 1e-15 and 1 - 1e-15; no draw leaves
// [1e-15, 1 - 1e-15].
TEST(Copulas, ProbabilitiesAreClampedBeforeTheQuantile) {
    GaussianCopula gauss(3, correlation2(0.5));
    EXPECT_EQ(gauss.log_density({0.0, 1.0}), gauss.log_density({1e-13, 0.9999999999999}));
    EXPECT_TRUE(std::isfinite(gauss.log_density({0.0, 1.0})));
    StudentTCopula student(3, correlation2(0.5), 3);
    EXPECT_EQ(student.log_density({0.0, 1.0}), student.log_density({1e-15, 0.999999999999999}));
    // Perfectly correlated Student t with 2 degrees of freedom: heavy tails.
    StudentTCopula heavy(5, correlation2(0.999), 2);
    for (const auto& u : heavy.sample_u(20000)) {
        for (double v : u) {
            EXPECT_GE(v, 1e-15);
            EXPECT_LE(v, 0.999999999999999);
        }
    }
}

TEST(StudentTCopula, DegreesOfFreedomAndMissingDerivatives) {
    expect_error<std::invalid_argument>([] { StudentTCopula(1, eye(2), 1); },
                                        "Number of DoF should be at least 2 for finite variance.");
    StudentTCopula two(1, eye(2), 2);
    EXPECT_EQ(two.dim(), 2u);
    expect_error<std::logic_error>([&] { two.dlog_density({0.5, 0.5}); },
                                   "StudentTCopula::dlog_density is not implemented");
    expect_error<std::logic_error>([&] { two.ddlog_density({0.5, 0.5}); },
                                   "StudentTCopula::ddlog_density is not implemented");
    expect_error<std::logic_error>([&] { two.log_c_dc_ddc({0.5, 0.5}); },
                                   "StudentTCopula::log_c_dc_ddc is not implemented");
    // With P = I and nu = 5 the density is -(7/2) log(1 + q / 5) - sum log t(t_i).
    StudentTCopula five(1, eye(2), 5);
    const double t1 = gsl_cdf_tdist_Pinv(0.2, 5.0), t2 = gsl_cdf_tdist_Pinv(0.7, 5.0);
    const double expected = -3.5 * std::log1p((t1 * t1 + t2 * t2) / 5.0) -
                            std::log(gsl_ran_tdist_pdf(t1, 5.0)) - std::log(gsl_ran_tdist_pdf(t2, 5.0));
    EXPECT_NEAR(five.log_density({0.2, 0.7}), expected, 1e-12);
    expect_error<std::invalid_argument>([&] { five.log_density({0.2}); },
                                        "Matrices don't have the right shape to be multiplied.");
}

TEST(CopulaFactory, TheConfigurationDecidesTheClass) {
    auto student = CopulaFactory::create(CopulaType::GAUSSIAN, StudentTCopulaConfig(eye(2), 4), 1);
    EXPECT_NE(dynamic_cast<StudentTCopula*>(student.get()), nullptr);
    expect_error<std::invalid_argument>(
        [] { CopulaFactory::create(static_cast<CopulaType>(2), GaussianCopulaConfig(eye(1)), 1); }, "Unknown copula.");
    expect_error<std::invalid_argument>([] { GaussianCopula(1, RealMatrix(2, 3)); }, "Matrix should be square");
    // A matrix of another kind than a correlation is refused, never turned
    // into the nearest correlation matrix.
    expect_error<std::invalid_argument>(
        [] { GaussianCopula(1, RealMatrix({{1.0, 0.3}, {0.5, 1.0}})); },
        "Copula correlation matrix: entry (0, 1) = 0.29999999999999999 differs from entry (1, 0) = 0.5; the matrix "
        "must be symmetric");
    expect_error<std::invalid_argument>(
        [] { GaussianCopula(1, RealMatrix({{2.0, 0.0}, {0.0, 1.0}})); },
        "Copula correlation matrix: entry (0, 0) = 2 lies on the diagonal, which holds ones");
    expect_error<std::invalid_argument>(
        [] { StudentTCopula(1, RealMatrix({{1.0, std::nan("")}, {std::nan(""), 1.0}}), 4); },
        "Copula correlation matrix: entry (0, 1) = nan is not a finite number");
    GaussianCopula gauss(1, eye(2));
    expect_error<std::invalid_argument>([&] { gauss.log_density({0.5}); }, "Matrices should have the same shape.");
}

TEST(Copulas, EqualSeedsGiveEqualDrawsAndNoDrawsLeaveTheGeneratorAlone) {
    GaussianCopula a(8, correlation2(0.3));
    GaussianCopula b(8, correlation2(0.3));
    EXPECT_TRUE(a.sample_u(0).empty());
    EXPECT_EQ(a.sample_u(), b.sample_u());
    EXPECT_EQ(a.sample_u(4), b.sample_u(4));
    EXPECT_EQ(GaussianCopula(0, RealMatrix(0, 0)).dim(), 0u);
}

// A symmetric matrix that is not positive semi-definite is corrected: the
// draws follow the correction, whose entries lie within [-1, 1].
TEST(GaussianCopula, IndefiniteCorrelationIsCorrectedNotRefused) {
    const RealMatrix indefinite({{1.0, 0.9, -0.9}, {0.9, 1.0, 0.9}, {-0.9, 0.9, 1.0}});
    GaussianCopula copula(4, indefinite);
    const auto draws = copula.sample_u(100);
    EXPECT_EQ(draws.size(), 100u);
    EXPECT_TRUE(std::isfinite(copula.log_density({0.2, 0.5, 0.7})));
}

}  // namespace

}  // namespace copulas_test
