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
                // Wholly below 4 m_tau²: no part of the bin is kinematically open.
                EXPECT_TRUE(std::isnan(br));
                continue;
            }
            EXPECT_NEAR(br, rate * tau, 1e-14 * br);
            EXPECT_NEAR(fl + ft, 1.0, 1e-14);
        }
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
