// Column statistics, the sample covariance with its ridge inverse, and the
// samples file.
#include "Statistic/domain/MCEngine/MCSummaries.h"
#include "Statistic/domain/MCEngine/MonteCarloEngine.h"
#include "Statistic/infrastructure/McSamplesCsv.h"

#include "Statistic/StatisticTestSupport.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

namespace summaries_test {

namespace {

using namespace statistic_test;

// Checks the summary chain from its parts up to the engine: column statistics, the covariance and
// its ridge inverse, the samples file, and then MonteCarloEngine on a LinearModel fed by a
// CountingSampler. Samples travel as a list with one map per draw, from observable id to value;
// this helper builds such a list for a single observable. Expected numbers are small enough to
// follow by hand, and refusals are checked by exception type and message. A CountingSampler keeps
// its count from one draw to the next, so the values a run sees depend on what was drawn from it
// before.
ObservableSamples column(const std::vector<double>& values, const BinnedObservableId& id = y_id(0)) {
    ObservableSamples samples;
    for (double v : values) samples.push_back({{id, v}});
    return samples;
}

// Values worked out by hand: {0, 0, 0, 10} has mean 2.5, standard deviation
// sqrt(75 / 3) = 5, skewness (375 / 4) / (75 / 4)^1.5 = 2 / sqrt(3) = 1.1547; the
// split-normal costs tie at cbrt(100) for the three zeros, so the mode is 0,
// s = sqrt(cbrt(100) / 4) and the upper width cbrt(100) s = 5.0.
TEST(SummarizeColumns, CasesWorkedOutByHand) {
    // The expected numbers fill ColumnStats by position: mean, std, skew, sigma_p, sigma_m, mode.
    // Reordering its fields would silently change what these rows mean.
    struct Case {
        std::vector<double> values;
        ColumnStats expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // One value leaves N - 1 = 0 as divisor, so its standard deviation is NaN, while skewness and
    // widths are 0 and the mode is the value itself. Three equal values have a standard deviation
    // of 0, and their skewness must be 0 and not the NaN of 0 / 0.
    for (const Case& c : std::vector<Case>{
             {{0, 0, 0, 10}, {2.5, 5.0, 2.0 / std::sqrt(3.0), std::cbrt(100.0) * std::sqrt(std::cbrt(100.0) / 4), 0.0, 0.0}},
             {{3.5}, {3.5, nan, 0.0, 0.0, 0.0, 3.5}},
             {{2, 2, 2}, {2.0, 0.0, 0.0, 0.0, 0.0, 2.0}},
         }) {
        const ColumnStats s = summarize_columns_obs(column(c.values)).at(y_id(0));
        EXPECT_NEAR(s.mean, c.expected.mean, 1e-12);
        // NaN is not near anything, itself included, so EXPECT_NEAR would fail on the row that
        // expects it.
        if (std::isnan(c.expected.std)) {
            EXPECT_TRUE(std::isnan(s.std));
        } else {
            EXPECT_NEAR(s.std, c.expected.std, 1e-12);
        }
        EXPECT_NEAR(s.skew, c.expected.skew, 1e-12);
        EXPECT_NEAR(s.sigma_p, c.expected.sigma_p, 1e-12);
        EXPECT_NEAR(s.sigma_m, c.expected.sigma_m, 1e-12);
        // Exact, since the mode in these rows is one of the sample values and not the result of a
        // calculation.
        EXPECT_EQ(s.mode, c.expected.mode);
    }
    // Ties the formula in the table to a plain number: cbrt(100)^1.5 is 10, and the square root of
    // the 4 halves it to 5.
    EXPECT_NEAR(summarize_columns_obs(column({0, 0, 0, 10})).at(y_id(0)).sigma_p, 5.0, 1e-12);
}

// The order of the samples changes no bit of a column's statistics.
TEST(SummarizeColumns, DependOnlyOnTheSortedValues) {
    std::vector<double> values;
    // The values lie between 2.5e-9 and 4.5e-9 in no sorted order, so sums taken in sample order
    // would round differently forwards and backwards.
    for (int i = 0; i < 2001; ++i) values.push_back(std::sin(0.37 * i) * 1e-9 + 3.5e-9);
    ObservableSamples forward = column(values);
    std::reverse(values.begin(), values.end());
    ObservableSamples backward = column(values);
    const ColumnStats a = summarize_columns_obs(forward).at(y_id(0));
    const ColumnStats b = summarize_columns_obs(backward).at(y_id(0));
    // Vector equality compares the doubles exactly, with no tolerance. It holds if the values are
    // sorted before they are summed.
    EXPECT_EQ((std::vector<double>{a.mean, a.std, a.skew, a.sigma_p, a.sigma_m, a.mode}),
              (std::vector<double>{b.mean, b.std, b.skew, b.sigma_p, b.sigma_m, b.mode}));
}

TEST(SummarizeColumns, RefusesNoSamplesJaggedOnesAndMissingKeys) {
    expect_error<std::invalid_argument>([] { summarize_columns_obs({}); }, "No samples");
    // The second draw has no entries where the first has one.
    expect_error<std::invalid_argument>([] { summarize_columns_obs({{{y_id(0), 1.0}}, {}}); }, "Jagged samples");
    // Both draws have one entry, so a comparison of sizes lets them pass; the lookup of a key that
    // one of them lacks is what throws.
    expect_error<std::out_of_range>([] { summarize_columns_obs({{{y_id(0), 1.0}}, {{y_id(1), 1.0}}}); }, "map::at");
}

TEST(CovarianceFromSamples, RefusesWhatItCannotEstimate) {
    // Two draws are the fewest that give a divisor N - 1 of at least 1, so the refusals that use
    // them come from the ids alone.
    const ObservableSamples two = {{{y_id(0), 1.0}}, {{y_id(0), 2.0}}};
    expect_error<std::invalid_argument>([] { covariance_from_obs_samples({}, {y_id(0)}, 1e-8, 1e-12); },
                                        "covariance_from_obs_samples: no samples");
    expect_error<std::invalid_argument>([&] { covariance_from_obs_samples(two, {}, 1e-8, 1e-12); },
                                        "covariance_from_obs_samples: no observable ids");
    expect_error<std::invalid_argument>(
        [] { covariance_from_obs_samples({{{y_id(0), 1.0}}}, {y_id(0)}, 1e-8, 1e-12); },
        "covariance_from_obs_samples: need at least two samples");
    expect_error<std::out_of_range>([&] { covariance_from_obs_samples(two, {y_id(0), y_id(1)}, 1e-8, 1e-12); },
                                    "map::at");
    // Three equal values have variance 0. Neither ridge rescues this: scaling to the correlation
    // matrix divides by the standard deviations, so the variances must be positive before a ridge
    // is added.
    expect_error<std::runtime_error>(
        [] { covariance_from_obs_samples(column({4, 4, 4}), {y_id(0)}, 1e-8, 1e-12); },
        "inverse_covariance_with_ridge: non-positive variance at i=0, variance=0 (observable y0 [0, 0], which no "
        "draw moves)");
    expect_error<std::invalid_argument>([] { covariance_ids_from_first_sample({}); },
                                        "covariance_ids_from_first_sample: no samples");
}

// diag(4, 9): the correlation matrix is I, the ridge 1e-8 (the larger value,
// whichever argument holds it) enlarges each variance by (1 + 1e-8).
TEST(RidgeInverse, ActsOnTheCorrelationMatrix) {
    // With D = diag(2, 3), the matrix inverted is D (1 + 1e-8) I D, whose first inverse entry is 1
    // / (4 (1 + 1e-8)), about 0.2499999975. A ridge added to C itself would give 1 / (4 + 1e-8),
    // which differs by about 1.9e-9.
    const RealMatrix C({{4.0, 0.0}, {0.0, 9.0}});
    for (auto [rel, abs] : std::vector<std::pair<double, double>>{{1e-8, 1e-12}, {1e-12, 1e-8}}) {
        const RealMatrix inv = inverse_covariance_with_ridge2(C, rel, abs);
        // The tolerance is smaller than the gap between neighbouring doubles at 0.25 and at 0.11,
        // so these two checks in effect ask for equality.
        EXPECT_NEAR(inv.at(0, 0), 1.0 / (4.0 * (1.0 + 1e-8)), 1e-17);
        EXPECT_NEAR(inv.at(1, 1), 1.0 / (9.0 * (1.0 + 1e-8)), 1e-17);
        EXPECT_EQ(inv.at(0, 1), 0.0);
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // There is a NaN off the diagonal in the first row and another on the diagonal in the last.
    // The message about an entry shows that the rows are checked from the top, not the whole
    // diagonal first.
    expect_error<std::runtime_error>(
        [&] { symmetrize_covariance_matrix2(RealMatrix({{1.0, nan, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, nan}})); },
        "symmetrize_covariance_matrix: non-finite covariance entry");
    expect_error<std::runtime_error>([&] { symmetrize_covariance_matrix2(RealMatrix({{nan, 0.0}, {0.0, 1.0}})); },
                                     "symmetrize_covariance_matrix: non-finite covariance diagonal");
    expect_error<std::runtime_error>([] { symmetrize_covariance_matrix2(RealMatrix(2, 3)); },
                                     "symmetrize_covariance_matrix: covariance must be square");
    // Sample covariance of two columns against the hand formula.
    const ObservableSamples samples = {{{y_id(0), 1.0}, {y_id(1), 2.0}},
                                       {{y_id(0), 3.0}, {y_id(1), 1.0}},
                                       {{y_id(0), 5.0}, {y_id(1), 6.0}}};
    // The ids are asked for in the reverse of their map order, so index 0 is y1 and index 1 is y0.
    // The matrix has to follow the list given.
    const MCObservableCovariance cov = covariance_from_obs_samples(samples, {y_id(1), y_id(0)}, 1e-8, 1e-12);
    // Both means are 3, (2 + 1 + 6) / 3 and (1 + 3 + 5) / 3, so they cannot tell the order of the
    // ids; the variances 7 and 4 do.
    EXPECT_EQ(cov.mean, (std::vector<double>{3.0, 3.0}));
    // The stored covariance is free of the ridge: 7 (1 + 1e-8) would fail this comparison, which
    // allows only a few units in the last place.
    EXPECT_DOUBLE_EQ(cov.covariance.at(0, 0), 7.0);  // ((-1)² + (-2)² + 3²) / 2
    EXPECT_DOUBLE_EQ(cov.covariance.at(1, 1), 4.0);
    EXPECT_DOUBLE_EQ(cov.covariance.at(0, 1), 4.0);  // ((-1)(-2) + (-2)(0) + (3)(2)) / 2
}

TEST(SamplesCsv, QuotesLabelsAndWritesSeventeenDigits) {
    // The label tests both reasons for quoting: a quote inside the name, which is doubled in the
    // file, and the comma between the bin bounds, which would otherwise split the column.
    const BinnedObservableId quoted{SymbolId<ObservableTag>("a\"b"), 1.1, 6.0};
    const ObservableSamples samples = {{{quoted, 0.1}, {y_id(1), 1.0 / 3.0}}, {{quoted, 2.0}, {y_id(1), -1e-9}}};
    const std::string path = (std::filesystem::current_path() / "samples.csv").string();
    write_mc_samples_csv(samples, path);
    // Read straight after the call, so the writer must have flushed its stream by the time it
    // returns.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Seventeen significant digits are enough to read any double back unchanged, which is why 0.1
    // shows its rounding tail; 2 gets no padding.
    EXPECT_EQ(text.str(),
              "\"a\"\"b [1.1, 6]\",\"y1 [0, 0]\"\n"
              "0.10000000000000001,0.33333333333333331\n"
              "2,-1.0000000000000001e-09\n");
    // The writer does not create a missing directory; it throws and names the path.
    expect_error<std::runtime_error>([&] { write_mc_samples_csv(samples, "/nonexistent-dir/x.csv"); },
                                     "Cannot open Monte-Carlo samples CSV: /nonexistent-dir/x.csv");
}

TEST(Summarize, WritesTheSamplesFileOnlyWhenThereAreSamples) {
    // The row {1, 0} makes y0 equal to X 1 and cancels the square in X 2, so three draws give 1,
    // 2, 3 with mean 2 and skewness 0.
    std::shared_ptr<IModel> model =
        std::make_shared<LinearModel>(std::vector<std::vector<double>>{{1.0, 0.0}}, std::vector<double>{0.0});
    CountingSampler sampler;
    MCConfig config;
    config.draws = 3;
    config.write_samples_csv = true;
    config.samples_csv_path = (std::filesystem::current_path() / "run.csv").string();
    const MCResult result = MonteCarloEngine{model, sampler, config}.summarize({});
    ASSERT_EQ(result.summary.size(), 1u);
    EXPECT_EQ(result.summary[0].mu, 2.0);
    EXPECT_TRUE(result.summary[0].symmetric);
    std::ifstream in(config.samples_csv_path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "\"y0 [0, 0]\"\n1\n2\n3\n");

    config.draws = 0;
    config.samples_csv_path = (std::filesystem::current_path() / "none.csv").string();
    expect_error<std::invalid_argument>([&] { MonteCarloEngine{model, sampler, config}.summarize({}); }, "No samples");
    EXPECT_FALSE(std::filesystem::exists(config.samples_csv_path));
    // A skewness exactly at the threshold is not symmetric.
    config.draws = 3;
    // Three consecutive counts have deviations -1, 0, 1 and hence a skewness of exactly 0,
    // wherever the sampler has got to. The test 0 < 0 is false, so the comparison with the
    // threshold is strict.
    config.skew_abs_threshold = 0.0;
    EXPECT_FALSE((MonteCarloEngine{model, sampler, config}.summarize({}).summary[0].symmetric));
}

// A model without observables, and a constant observable, fail with the
// covariance's messages; the constant one is named, since its place in the
// matrix means nothing to the caller. The summaries alone need no inverse:
// the constant observable then has width 0 and the other its own.
TEST(Summarize, ModelsWithoutAVarianceFailClearly) {
    CountingSampler sampler;
    MCConfig config;
    config.draws = 4;
    // With no rows, each draw still yields a sample, but an empty one. That is why the refusal
    // concerns the ids and not missing samples.
    std::shared_ptr<IModel> none = std::make_shared<LinearModel>(std::vector<std::vector<double>>{}, std::vector<double>{});
    expect_error<std::invalid_argument>([&] { MonteCarloEngine{none, sampler, config}.summarize({}); },
                                        "covariance_from_obs_samples: no observable ids");
    // y0 = x1 moves (draws 1, 2, 3, 4), y1 = 7 does not.
    std::shared_ptr<IModel> partly =
        std::make_shared<LinearModel>(std::vector<std::vector<double>>{{1.0, 0.0}, {0.0, 0.0}}, std::vector<double>{0.0, 7.0});
    expect_error<std::runtime_error>([&] { MonteCarloEngine{partly, sampler, config}.summarize({}); },
                                     "inverse_covariance_with_ridge: non-positive variance at i=1, variance=0 "
                                     "(observable y1 [0, 0], which no draw moves)");
    // A new sampler starts again at 1, which gives y0 the values 1, 2, 3, 4 and the mean 2.5
    // checked below.
    CountingSampler fresh;
    // The same model that summarize refuses passes here, because a variance of 0 only matters once
    // a matrix has to be inverted.
    const MCResult summaries = MonteCarloEngine{partly, fresh, config}.summarize_without_covariance({});
    ASSERT_EQ(summaries.summary.size(), 2u);
    EXPECT_EQ(summaries.summary[0].mu, 2.5);
    EXPECT_DOUBLE_EQ(summaries.summary[0].sigma, std::sqrt(5.0 / 3.0));  // {1, 2, 3, 4}: S2 = 5, N - 1 = 3
    EXPECT_EQ(summaries.summary[1].mu, 7.0);
    EXPECT_EQ(summaries.summary[1].sigma, 0.0);
    // The covariance part of the result stays empty on this path, so callers must not read a
    // matrix from it.
    EXPECT_EQ(summaries.covariance.ids.size(), 0u);
}

}  // namespace

}  // namespace summaries_test
