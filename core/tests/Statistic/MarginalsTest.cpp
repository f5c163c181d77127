// One-dimensional marginals: their values against closed forms, their
// refusals, and the factory's gating by type.
#include "Statistic/domain/FlatMarginal.h"
#include "Statistic/domain/GaussianMarginal.h"
#include "Statistic/domain/LikelihoodMarginal.h"
#include "Statistic/domain/MCEngine/MCSummaries.h"
#include "Statistic/domain/MarginalFactory.h"
#include "Statistic/domain/SplitGaussianMarginal.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace marginals_test {

namespace {

// Serves both as a width or bound to be refused and, negated, as the log density expected outside
// a flat range.
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Split normal with mode 0, sigma_p 2, sigma_m 1: mean sqrt(2/pi)(2 - 1) =
// 0.7978846, std sqrt((1 - 2/pi) + 2) = 1.5373289, and the mass below the
// mode w = 1 / 3 (closed forms of the two-piece normal).
TEST(SplitGaussianMarginal, MomentsAndMassBelowTheModeFollowTheClosedForms) {
    // The arguments are mode, upper width, lower width and seed; the upper width comes first, and
    // swapping the two would mirror the distribution.
    SplitGaussianMarginal split(0.0, 2.0, 1.0, 7);
    EXPECT_NEAR(split.mean(), 0.7978846, 1e-7);
    EXPECT_NEAR(split.std(), 1.5373289, 1e-7);
    // The mass below the mode is sigma_m / (sigma_m + sigma_p) = 1 / (1 + 2).
    EXPECT_NEAR(split.cdf(0.0), 1.0 / 3.0, 1e-15);
    // The log density is relative to its peak, hence 0 at the mode. A normalised one would give
    // -log(3 * sqrt(pi / 2)), about -1.32.
    EXPECT_EQ(split.logpdf(0.0), 0.0);
    // The quantile inverts the distribution on both sides of the mode.
    for (double x : {-2.5, -0.3, 0.0, 0.4, 3.0}) {
        // The points lie on both sides and on the mode itself, where p = 1/3 is the seam between
        // the two branches of the quantile.
        EXPECT_NEAR(split.ppf(split.cdf(x)), x, 1e-9) << x;
    }
}

TEST(SplitGaussianMarginal, EqualWidthsGiveTheGaussian) {
    // With equal widths the seam lies at p = 0.5, and both halves must reproduce the plain
    // Gaussian.
    SplitGaussianMarginal split(1.5, 0.7, 0.7, 3);
    GaussianMarginal gauss(1.5, 0.7, 3);
    EXPECT_DOUBLE_EQ(split.mean(), gauss.mean());
    EXPECT_DOUBLE_EQ(split.std(), gauss.std());
    for (double x : {-1.0, 1.0, 1.5, 2.2, 4.0}) {
        EXPECT_NEAR(split.cdf(x), gauss.cdf(x), 1e-15) << x;
        // The density returned here is normalised even though logpdf is not, so exp(logpdf) cannot
        // stand in for it in the split case.
        EXPECT_NEAR(split.f_df_ddf(x)[0], gauss.f_df_ddf(x)[0], 1e-15) << x;
        // The split log density has no constant: it differs by log(sigma sqrt(2 pi)).
        EXPECT_NEAR(split.logpdf(x) - gauss.logpdf(x), std::log(0.7 * std::sqrt(2.0 * M_PI)), 1e-12) << x;
    }
    // The probabilities cover the lower branch, the seam at 0.5, where both quantiles are 1.5, and
    // the upper branch.
    for (double p : {0.01, 0.3, 0.5, 0.9}) {
        EXPECT_NEAR(split.ppf(p), gauss.ppf(p), 1e-12) << p;
    }
}

// The derivatives of the Gaussian density against central differences.
TEST(GaussianMarginal, DensityDerivativesMatchFiniteDifferences) {
    GaussianMarginal gauss(0.3, 1.7, 1);
    // A central difference has an error of order h squared, here about 1e-8 times a small
    // derivative factor, while rounding stays near 1e-12. A much larger or much smaller step would
    // break the tolerance below.
    const double h = 1e-4;
    for (double x : {-2.0, 0.3, 1.1, 4.0}) {
        const auto [f, df, ddf] = gauss.f_df_ddf(x);
        // Unlike the split version, the Gaussian log density includes its constant, so its
        // exponential equals the density.
        EXPECT_NEAR(f, std::exp(gauss.logpdf(x)), 1e-15);
        EXPECT_NEAR(df, (gauss.f_df_ddf(x + h)[0] - gauss.f_df_ddf(x - h)[0]) / (2 * h), 1e-8);
        // The second derivative is checked by differencing the first, already verified above.
        // Differencing the density twice would divide by h squared and magnify the rounding error.
        EXPECT_NEAR(ddf, (gauss.f_df_ddf(x + h)[1] - gauss.f_df_ddf(x - h)[1]) / (2 * h), 1e-8);
    }
}

TEST(FlatMarginal, LogDensityIncludesBothBoundsAndNothingBeyond) {
    FlatMarginal flat(-1.0, 3.0, 5);
    struct Case {
        double x;
        double expected;
    };
    // The width is 3 - (-1) = 4, so the density is 1/4 throughout the range.
    const double inside = -std::log(4.0);
    // std::nextafter gives the neighbouring double, so these rows pin the edges exactly: both
    // bounds belong to the range and the very next number outside does not. Not-a-number counts as
    // outside.
    for (const Case& c : std::vector<Case>{{-1.0, inside},
                                           {3.0, inside},
                                           {0.5, inside},
                                           {std::nextafter(-1.0, -2.0), -kInf},
                                           {std::nextafter(3.0, 4.0), -kInf},
                                           {kNaN, -kInf}}) {
        // Exact comparison is needed because equal infinities compare equal, while their
        // difference, as a tolerance check would form it, is not a number.
        EXPECT_EQ(flat.logpdf(c.x), c.expected) << c.x;
    }
    EXPECT_EQ(flat.mean(), 1.0);
    // The standard deviation of a flat density is its width over sqrt(12), here 1.1547005.
    EXPECT_NEAR(flat.std(), 4.0 / std::sqrt(12.0), 1e-15);
}

// Widths a density cannot be made of are refused, as flat bounds are.
TEST(Marginals, RefuseWidthsAndBoundsWithoutAFiniteDensity) {
    // For the split normal one width is bad at a time while the other stays 1.0, so each of the
    // two must be checked on its own.
    for (double sigma : {0.0, -1.0, kNaN, kInf}) {
        expect_error<std::invalid_argument>([&] { GaussianMarginal(0.0, sigma, 1); },
                                            "GaussianMarginal requires a finite sigma > 0");
        expect_error<std::invalid_argument>([&] { SplitGaussianMarginal(0.0, sigma, 1.0, 1); },
                                            "SplitGaussianMarginal requires finite sigma_p > 0 and sigma_m > 0");
        expect_error<std::invalid_argument>([&] { SplitGaussianMarginal(0.0, 1.0, sigma, 1); },
                                            "SplitGaussianMarginal requires finite sigma_p > 0 and sigma_m > 0");
    }
    // Equal, reversed, not-a-number and infinite bounds, the same kinds the configuration factory
    // refuses.
    for (auto [a, b] : std::vector<std::pair<double, double>>{{1, 1}, {2, 1}, {kNaN, 1}, {0, kInf}}) {
        expect_error<std::invalid_argument>([&] { FlatMarginal(a, b, 1); },
                                            "FlatMarginal requires finite bounds with a < b");
    }
}

TEST(LikelihoodMarginal, DrawsFollowTheWeightsAndStandardise) {
    // A support point with weight 0 must never be drawn, so all draws are the second value. The
    // last argument switches standardising off.
    LikelihoodMarginal second_only({3.0, 8.0}, {0.0, 1.0}, 11, false);
    for (double draw : second_only.rvs(200)) {
        EXPECT_EQ(draw, 8.0);
    }
    // Here the weighted mean is 8 and the spread is 0. Dividing by that spread would give 0/0, so
    // the expected 0.0 covers the degenerate case as well as the shift by the mean.
    LikelihoodMarginal standardised({3.0, 8.0}, {0.0, 1.0}, 11, true);
    for (double draw : standardised.rvs(50)) {
        EXPECT_EQ(draw, 0.0);
    }
    // The weight 2.0 shows that weights need not sum to 1; only their ratios count.
    LikelihoodMarginal single({4.2}, {2.0}, 1, false);
    EXPECT_EQ(single.rvs(3), std::vector<double>(3, 4.2));
    // Weights 1 : 3 over {0, 1}: a share 3/4 of ones, within 4 sigma of 10^4 draws.
    LikelihoodMarginal biased({0.0, 1.0}, {1.0, 3.0}, 5, false);
    // The support is {0, 1}, so the sum of the draws is the number of ones. Four sigma is about
    // 0.017, and the fixed seed makes the outcome repeatable.
    double ones = 0.0;
    for (double draw : biased.rvs(10000)) ones += draw;
    EXPECT_NEAR(ones / 10000.0, 0.75, 4.0 * std::sqrt(0.75 * 0.25 / 10000.0));
}

TEST(LikelihoodMarginal, RefusesBadTablesAndOffersOnlyDraws) {
    struct Case {
        std::vector<double> values;
        std::vector<double> weights;
        std::string message;
    };
    // The rows differ in the rule they break, and the exact message shows which check fired. Two
    // zero weights are each valid and fail only on their sum; a bad value is reported with its
    // index.
    for (const Case& c : std::vector<Case>{
             {{}, {}, "LikelihoodDiscrete: empty values."},
             {{1, 2}, {1}, "LikelihoodDiscrete: weights size mismatch."},
             {{1, 2}, {1, -1}, "LikelihoodDiscrete: invalid weight (must be finite >=0)."},
             {{1, 2}, {kNaN, 1}, "LikelihoodDiscrete: invalid weight (must be finite >=0)."},
             {{1, 2}, {0, 0}, "LikelihoodDiscrete: sum(weights) must be > 0."},
             // a support point that is no number would be drawn as NaN
             {{1, kNaN}, {1, 1}, "LikelihoodDiscrete: invalid value at 1 (must be finite)."},
             {{-kInf, 2}, {1, 1}, "LikelihoodDiscrete: invalid value at 0 (must be finite)."},
         }) {
        expect_error<std::invalid_argument>([&] { LikelihoodMarginal(c.values, c.weights, 1, true); }, c.message);
    }
    // The table itself is valid, so the errors below come from the methods: callers may draw from
    // this marginal but cannot ask for its density, quantiles or moments.
    LikelihoodMarginal table({1.0}, {1.0}, 1, false);
    expect_error<std::logic_error>([&] { table.logpdf(0); }, "LikelihoodMarginal::logpdf is not implemented");
    expect_error<std::logic_error>([&] { table.f_df_ddf(0); }, "LikelihoodMarginal::f_df_ddf is not implemented");
    expect_error<std::logic_error>([&] { table.cdf(0); }, "LikelihoodMarginal::cdf is not implemented");
    expect_error<std::logic_error>([&] { table.ppf(0); }, "LikelihoodMarginal::ppf is not implemented");
    expect_error<std::logic_error>([&] { table.mean(); }, "LikelihoodMarginal::mean is not implemented");
    expect_error<std::logic_error>([&] { table.std(); }, "LikelihoodMarginal::std is not implemented");
}

TEST(MarginalFactory, TheConfigurationDecidesTheClassAndTheTypeOnlyGates) {
    // Type and configuration disagree on purpose: the class follows the Gaussian configuration
    // although the type says FLAT.
    auto gauss = MarginalFactory::create(MarginalType::FLAT, GaussianMarginalCfg(2.0, 0.5), 1);
    EXPECT_NE(dynamic_cast<GaussianMarginal*>(gauss.get()), nullptr);
    auto table = MarginalFactory::create(MarginalType::GAUSSIAN, LikelihoodMarginalCfg({1.0, 5.0}, {0.0, 1.0}), 1);
    // The factory builds the table standardised: all weight lies on 5.0, yet the draw is 0.0.
    EXPECT_EQ(table->rvs(1), std::vector<double>{0.0});  // standardised
    // The LIKELIHOOD type is refused here even with a matching table, so a table passes this call
    // only under another type, as above.
    expect_error<std::invalid_argument>(
        [] { MarginalFactory::create(MarginalType::LIKELIHOOD, LikelihoodMarginalCfg({1.0}, {1.0}), 1); },
        "LIKELIHOOD needs data (values, weights). Use createLikelihood(...).");
    // The type is checked even though it does not choose the class: a valid flat configuration is
    // still refused for an unknown value.
    expect_error<std::invalid_argument>(
        [] { MarginalFactory::create(static_cast<MarginalType>(7), FlatMarginalCfg(0, 1), 1); },
        "Unknown distribution.");
}

TEST(Marginals, EqualSeedsGiveEqualSequencesAndNoDrawLeavesTheGeneratorAlone) {
    // One configuration of each kind; a failure prints the index of the variant alternative to
    // tell them apart.
    for (const MarginalConfig& config : std::vector<MarginalConfig>{
             GaussianMarginalCfg(0, 1), SplitGaussianMarginalCfg(0, 2, 1), FlatMarginalCfg(-1, 1),
             LikelihoodMarginalCfg({1, 2, 3}, {1, 1, 2})}) {
        auto a = make(42, config);
        auto b = make(42, config);
        // Only a makes the empty draw. If that advanced its generator, the next five numbers would
        // differ from those of b.
        EXPECT_TRUE(a->rvs(0).empty());
        EXPECT_EQ(a->rvs(5), b->rvs(5)) << config.index();
        EXPECT_NE(make(43, config)->rvs(5), b->rvs(5)) << config.index();
    }
}

// 10^4 split-normal draws: the summary's two-piece fit recovers the mode and
// both widths within 5 %.
TEST(SplitGaussianMarginal, SummaryOfItsDrawsRecoversModeAndWidths) {
    // The widths differ by a factor of two, so a fit that swapped the two sides would miss the 5 %
    // tolerance by far.
    SplitGaussianMarginal split(1.0, 0.6, 0.3, 2024);
    const BinnedObservableId id{SymbolId<ObservableTag>("x"), 0.0, 0.0};
    std::vector<std::map<BinnedObservableId, double>> samples;
    for (double draw : split.rvs(10000)) {
        // Each draw becomes a sample of its own with a single entry, because the summary runs over
        // the samples separately for each observable.
        samples.push_back({{id, draw}});
    }
    const ColumnStats stats = summarize_columns_obs(samples).at(id);
    // The tolerances scale with the true values: 0.05 for the mode, 0.03 for the upper width and
    // 0.015 for the lower one.
    EXPECT_NEAR(stats.mode, 1.0, 0.05 * 1.0);
    EXPECT_NEAR(stats.sigma_p, 0.6, 0.05 * 0.6);
    EXPECT_NEAR(stats.sigma_m, 0.3, 0.05 * 0.3);
}

}  // namespace

}  // namespace marginals_test
