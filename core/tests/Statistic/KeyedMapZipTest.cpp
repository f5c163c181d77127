// Maps to parallel vectors and back, tolerant equality, and the cache dump.
#include "Statistic/domain/KeyedMapZip.h"
#include "Statistic/domain/StatisticCachePrinter.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace keyed_map_zip_test {

namespace {

TEST(KeyedMapZip, ZipAndUnzipAreInverseAndTheFirstKeyWins) {
    // The keys are listed out of order on purpose: unzip has to return them in the map's ascending
    // order, with the values moved along.
    const std::map<std::string, double> m{{"b", 2.0}, {"a", 1.0}, {"c", 3.0}};
    const auto flat = unzip(m);
    EXPECT_EQ(flat.keys, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(flat.values, (std::vector<double>{1.0, 2.0, 3.0}));
    EXPECT_EQ(zip(flat.keys, flat.values), m);
    // The third pair repeats "A", so its value 3 is dropped and "A" keeps 1.
    EXPECT_EQ(zip(std::vector<std::string>{"A", "B", "A"}, std::vector<double>{1, 2, 3}),
              (std::map<std::string, double>{{"A", 1}, {"B", 2}}));
    EXPECT_TRUE(unzip(std::map<int, double>{}).keys.empty());
    EXPECT_TRUE(zip(std::vector<int>{}, std::vector<double>{}).empty());
    expect_error<std::invalid_argument>([] { zip(std::vector<int>{1, 2}, std::vector<double>{1}); },
                                        "Index and value vector sizes don't match.");
}

TEST(KeyedMapZip, MatricesZipIntoMapsOfRows) {
    const RealMatrix M({{1, 2}, {3, 4}});
    const auto rows = zip(std::vector<std::string>{"x", "y"}, M);
    // The outer key selects the row and the inner key the column: ("x", "y") is element (0, 1) =
    // 2, and the transposed access gives 3.
    EXPECT_EQ(rows.at("x").at("y"), 2.0);
    EXPECT_EQ(rows.at("y").at("x"), 3.0);
    const auto back = unzip(rows);
    EXPECT_EQ(back.values, (std::vector<std::vector<double>>{{1, 2}, {3, 4}}));
    EXPECT_TRUE(zip(std::vector<std::string>{}, RealMatrix(0, 0)).empty());
    // One list labels both rows and columns, so two keys that fit the two rows are still refused
    // when there are three columns.
    expect_error<std::invalid_argument>([] { zip(std::vector<int>{1, 2}, RealMatrix(2, 3)); },
                                        "Index and value sizes don't match or value matrix is not square.");
}

TEST(KeyedMapZip, FpeqCountsUnitsInTheLastPlaceOfTheSmallerMagnitude) {
    // The spacing of doubles just above 1 is 2^-52, so this pair is one unit apart and the next
    // pair two, with one unit allowed.
    EXPECT_TRUE(fpeq(1.0, 1.0 + std::ldexp(1.0, -52), 1));
    EXPECT_FALSE(fpeq(1.0, 1.0 + std::ldexp(1.0, -51), 1));
    EXPECT_TRUE(fpeq(1e-323, 0.0, 10));  // 10 * 2^-1074 is about 4.9e-323
    // Zero is the smaller magnitude, so the allowance stays at ten of the tiniest steps and even
    // 1e-300 is far outside it.
    EXPECT_FALSE(fpeq(1e-300, 0.0, 10));
    // NaN equals nothing, itself included, however many units are allowed.
    EXPECT_FALSE(fpeq(std::nan(""), std::nan(""), 1000));
    EXPECT_FALSE(fpeq(1.0, std::nan(""), 1000));
}

const ParamId kEta(ParameterType::SM, BlockName("MASS"), LhaID{4});
const ParamId kEta2(ParameterType::SM, BlockName("VCKMIN"), LhaID{1});

TEST(StatisticCachePrinter, EmptyCacheGivesThreeEmptyLinesAndThreeSizes) {
    std::ostringstream out;
    StatisticCachePrinter::print(StatCache{}, out);
    // The two matrix size lines are absent for an empty cache, whereas the sizes of the plain maps
    // are printed as 0.
    EXPECT_EQ(out.str(), "\n\n\neta size : 0\np_specs size : 0\nexp_obs : 0\n");
}

TEST(StatisticCachePrinter, DumpsEveryMapInTheStreamsOwnFormat) {
    StatCache cache;
    cache.eta_specs_real = {{kEta, 1.27}, {kEta2, 0.2253}};
    // The second row is empty: it prints no entry, yet it counts as a row in "etasigma size : 2 |
    // 2".
    cache.SigmaEta = {{kEta, {{kEta, 1.0}, {kEta2, 0.5}}}, {kEta2, {}}};
    const ExperimentObs lhcb("LHCb", BinnedObservableId{SymbolId<ObservableTag>("X"), 1.1, 6.0});
    cache.exp_obs = {{lhcb, 0.75}};
    cache.SigmaObs = {{lhcb, {{lhcb, 1.0}}}};
    cache.p_specs = {{kEta2, 1e-5}};
    std::ostringstream out;
    // The printer must keep the caller's format: 1.27 becomes 1.3 and 1e-5 becomes 0.0. The bin
    // edges inside the observable's name still read 1.1 and 6, so they do not follow the stream's
    // setting.
    out << std::fixed << std::setprecision(1);
    StatisticCachePrinter::print(cache, out);
    EXPECT_EQ(out.str(),
              " eta_specs_real : MASS:4 = 1.3 eta_specs_real : VCKMIN:1 = 0.2\n"
              " SigmaEta : MASS:4 | MASS:4 = 1.0 SigmaEta : MASS:4 | VCKMIN:1 = 0.5\n"
              "\n"
              " exp_obs : LHCb :: X [1.1, 6] = 0.8\n"
              " SigmaObs : LHCb :: X [1.1, 6] | LHCb :: X [1.1, 6] = 1.0\n"
              " p_specs : VCKMIN:1 = 0.0\n"
              "eta size : 2\n"
              "etasigma size : 2 | 2\n"
              "p_specs size : 1\n"
              "exp_obs : 1\n"
              "SigmaObs size : 1 | 1\n");
}

}  // namespace

}  // namespace keyed_map_zip_test
