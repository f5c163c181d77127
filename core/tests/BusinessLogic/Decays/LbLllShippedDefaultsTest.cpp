// Lambda_b -> Lambda l l through the observable facade on the shipped
// Standard-Model defaults: identities between the binned observables, and
// Monte Carlo-style workers, each in its own parameter context with its own
// bin threads.
#include "BusinessLogic/Decays/RareDecayOnShippedDefaults.h"
#include "BusinessLogic/domain/Decays/LbLllConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lblll_shipped_defaults_test {

namespace {

using namespace observable_test;

class LbLllOnShippedDefaults : public RareDecayOnShippedDefaults {};

const std::vector<std::pair<double, double>> kBins{{1.1, 6.0}, {15.0, 20.0}};

double compute(ObservableInterface& facade, const std::string& name, std::pair<double, double> bin) {
    const BinnedObservableId id{SymbolId<ObservableTag>(name), bin.first, bin.second};
    facade.add_observable(id, QCDOrder::NNLO, false);
    return facade.compute_observable(id).value;
}

TEST_F(LbLllOnShippedDefaults, RatesAndFractionsObeyTheirIdentities) {
    ObservableInterface facade;
    const double tau = value(ParameterType::FLAVOR, "FLIFE", {5122}).real() / 6.58211889e-25;
    for (const char* lepton : {"e_e", "mu_mu", "tau_tau"}) {
        const std::string suffix = std::string("_Lambda_b__Lambda_") + lepton;
        for (const auto& bin : kBins) {
            SCOPED_TRACE(suffix + " " + std::to_string(bin.first));
            const double rate = compute(facade, "dGamma_dq2" + suffix, bin);
            const double br = compute(facade, "dG_dq2_CPA" + suffix, bin);
            const double fl = compute(facade, "F_L" + suffix, bin);
            const double ft = compute(facade, "F_T" + suffix, bin);
            if (std::string(lepton) == "tau_tau" && bin.first < 12.0) {
                // Wholly below 4 m_tau²: no part of the bin is kinematically
                // open, so its rate is 0 and its fractions NaN.
                EXPECT_EQ(br, 0.0);
                EXPECT_EQ(rate, 0.0);
                EXPECT_TRUE(std::isnan(fl));
                continue;
            }
            EXPECT_NEAR(br, rate * tau, 1e-14 * br);
            EXPECT_NEAR(fl + ft, 1.0, 1e-14);
        }
    }
}

// A bin's average is its integral over the listed bin divided by its width,
// the rate being zero beyond the end point (m_Lb - m_L)²: adjacent bins
// weighted by their widths add up to the whole, whether the whole ends
// inside the range or past it, and [15, 21] weighted by 6 is the bin ending
// at the end point weighted by its width. For each lepton.
TEST_F(LbLllOnShippedDefaults, BinAveragesAddUpOverTheirListedWidths) {
    const double end = end_point(5122, 3122);
    ASSERT_GT(end, 20.0);
    ASSERT_LT(end, 21.0);
    for (const char* lepton : {"e_e", "mu_mu", "tau_tau"}) {
        SCOPED_TRACE(lepton);
        ObservableInterface facade;
        const std::string name = std::string("dG_dq2_CPA_Lambda_b__Lambda_") + lepton;
        const auto average = [&](double lo, double hi) { return compute(facade, name, {lo, hi}); };
        // (parts, whole): the parts' averages weighted by their widths sum to
        // the whole's weighted by its own.
        const std::vector<std::pair<std::vector<std::pair<double, double>>, std::pair<double, double>>> rules{
            {{{15.0, 19.0}, {19.0, 21.0}}, {15.0, 21.0}},
            {{{15.0, 19.0}, {19.0, 20.0}}, {15.0, 20.0}},
            {{{15.0, 18.0}, {18.0, 19.0}}, {15.0, 19.0}},
        };
        for (const auto& [parts, whole] : rules) {
            SCOPED_TRACE(whole.second);
            double sum = 0.0;
            for (const auto& [lo, hi] : parts) sum += average(lo, hi) * (hi - lo);
            const double expected = average(whole.first, whole.second) * (whole.second - whole.first);
            // The fixed 24-point rule integrates the rate's square-root fall
            // to the end point to some 1e-5.
            EXPECT_NEAR(sum, expected, 1e-4 * expected);
        }
        EXPECT_NEAR(average(15.0, 21.0) * 6.0, average(15.0, end) * (end - 15.0), 1e-12 * average(15.0, 21.0));
        // Wholly past the end point: nothing to average.
        EXPECT_EQ(average(21.0, 22.0), 0.0);
    }
}

// Eight workers clone one facade, each in its own parameter context with its
// own a0 of f_perp and four bin threads: each sees its own value, ordered as
// the shifts are, and the facade keeps its own.
TEST_F(LbLllOnShippedDefaults, WorkersWithTheirOwnContextsSeeTheirOwnValues) {
    LbLllConfig config;
    config.n_threads = 4;
    expect_workers_see_their_own_values(
        BinnedObservableId{SymbolId<ObservableTag>("dG_dq2_CPA_Lambda_b__Lambda_mu_mu"), 15.0, 20.0},
        Decays::Lambda_b__Lambda_l_l, config, "Lb_L", LhaID{1, 1, 0});
}

}  // namespace

}  // namespace lblll_shipped_defaults_test
