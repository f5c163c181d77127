// B -> K* l l through the observable facade on the shipped Standard-Model
// defaults: identities between the binned observables that hold for any
// amplitudes (or for massless leptons), and Monte Carlo-style workers, each
// in its own parameter context with its own threads.
#include "BusinessLogic/Decays/KeptWatch.h"
#include "BusinessLogic/Decays/RareDecayOnShippedDefaults.h"
#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/domain/Decays/BKllDecay.h"
#include "BusinessLogic/domain/Decays/BKstarllConfig.h"
#include "BusinessLogic/domain/Decays/BKstarllDecay.h"
#include "BusinessLogic/domain/Decays/BsPhiDecay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bkstarll_shipped_defaults_test {

namespace {

using namespace observable_test;
using O = Observables;

class BKstarllOnShippedDefaults : public RareDecayOnShippedDefaults {
protected:
    // Every observable named in the bins [1.1, 6] and [15, 19].
    static std::map<std::string, std::vector<double>> compute(ObservableInterface& facade,
                                                              const std::vector<std::string>& names) {
        return binned_values(facade, names, {{1.1, 6.0}, {15.0, 19.0}});
    }
};

TEST_F(BKstarllOnShippedDefaults, BinnedObservablesObeyTheirIdentities) {
    ObservableInterface facade;
    const std::string mu = "_B0__K*0_mu_mu";
    std::vector<std::string> names;
    for (const char* kind : {"dGamma_dq2", "dBR_dq2", "P_1", "A_T_2", "P_4", "H_T_1", "P_5", "H_T_2", "F_T", "S_3",
                             "P_3", "S_9"}) {
        names.push_back(kind + mu);
    }
    const auto v = compute(facade, names);
    const auto both = [&](const char* name) { return v.at(name + mu); };
    const double tau_B0 = 1.517e-12 / 6.58211889e-25;  // FLIFE 511 of the defaults, in GeV^-1
    for (int b = 0; b < 2; ++b) {
        const auto pick = [&](const char* name) { return both(name)[static_cast<std::size_t>(b)]; };
        EXPECT_NEAR(pick("dBR_dq2") / pick("dGamma_dq2"), tau_B0, 1e-12 * tau_B0) << b;
        EXPECT_EQ(pick("P_1"), pick("A_T_2")) << b;
        EXPECT_EQ(pick("P_4"), pick("H_T_1")) << b;
        EXPECT_EQ(pick("P_5"), pick("H_T_2")) << b;
        EXPECT_NEAR(pick("P_1") * pick("F_T"), 2.0 * pick("S_3"), 1e-12) << b;
        EXPECT_NEAR(pick("P_3") * pick("F_T"), -pick("S_9"), 1e-12) << b;
    }
}

// Electrons: the mass terms are below 1e-5 in these bins, so the massless
// identities hold to that level.
TEST_F(BKstarllOnShippedDefaults, ElectronsObeyTheMasslessIdentities) {
    ObservableInterface facade;
    const std::string e = "_B__K*_e_e";
    std::vector<std::string> names;
    for (const char* kind : {"F_L", "F_T", "P_2", "A_FB", "A_FB_CPV", "P'_5", "S_5"}) names.push_back(kind + e);
    const auto v = compute(facade, names);
    for (int b = 0; b < 2; ++b) {
        const auto pick = [&](const char* name) { return v.at(name + e)[static_cast<std::size_t>(b)]; };
        EXPECT_NEAR(pick("F_L") + pick("F_T"), 1.0, 1e-5) << b;
        EXPECT_NEAR(pick("P_2") * pick("F_T"), -(2.0 / 3.0) * pick("A_FB"), 1e-5) << b;
        EXPECT_NEAR(pick("P'_5") * std::sqrt(pick("F_L") * pick("F_T")), pick("S_5"), 1e-5) << b;
        EXPECT_NEAR(pick("A_FB_CPV"), pick("A_FB"), 1e-5) << b;
    }
}

// Without the CKM phase (eta-bar = 0) and with the Standard Model's real
// coefficients the decay and its conjugate are the same: every CP asymmetry
// is exactly 0. With the electron as heavy as the muon the ratio is 1.
TEST_F(BKstarllOnShippedDefaults, NoCkmPhaseNoCpAsymmetryAndEqualMassesNoRatio) {
    ObservableInterface facade;
    facade.set_param("VCKMIN", LhaID{4}, 0.0, ParameterType::SM);
    const std::string mu = "_B0__K*0_mu_mu";
    std::vector<std::string> names;
    for (const char* kind : {"A_CP", "A_3", "A_4", "A_5", "A_6s", "A_7", "A_8", "A_9", "A_FL", "P_1_CPV", "P_2_CPV",
                             "P_3_CPV", "P'_5_CPV", "A_T_RE_CPV"}) {
        names.push_back(kind + mu);
    }
    for (const auto& [name, values] : compute(facade, names)) {
        for (const double v : values) EXPECT_EQ(v, 0.0) << name;
    }
    ObservableInterface equal;
    equal.set_param("MASS", LhaID{11}, value(ParameterType::SM, "MASS", {13}).real(), ParameterType::SM);
    const auto ratio = compute(equal, {"R-1_B0__K*0_l_l"}).at("R-1_B0__K*0_l_l");
    for (const double v : ratio) EXPECT_EQ(v, 0.0);
}

// The zero of A_FB is that of the library's own A_FB: bisecting the sign of
// A_FB averaged over bins 1e-4 GeV² wide, from [2, 5], finds it within
// 1e-3 GeV², for both charges and both light leptons. It follows the V form
// factor: with V's a0 5 % higher it moves, again to the bisection's zero.
TEST_F(BKstarllOnShippedDefaults, TheZeroOfAFBIsWhereTheBinnedAFBChangesSign) {
    const auto bisection = [](ObservableInterface& facade, const std::string& afb) {
        const auto positive_at = [&](double q2) {
            const BinnedObservableId id{SymbolId<ObservableTag>(afb), q2, q2 + 1e-4};
            facade.add_observable(id, QCDOrder::NNLO, false);
            return facade.compute_observable(id).value > 0.0;
        };
        double lo = 2.0, hi = 5.0;
        const bool at_lo = positive_at(lo);
        EXPECT_NE(positive_at(hi), at_lo) << afb;
        while (hi - lo > 2e-4) {
            const double mid = 0.5 * (lo + hi);
            (positive_at(mid) == at_lo ? lo : hi) = mid;
        }
        // The sign of a bin is that at its centre.
        return 0.5 * (lo + hi) + 5e-5;
    };
    const auto zero = [](ObservableInterface& facade, const std::string& q0) {
        const SymbolId<ObservableTag> id(q0);
        facade.add_observable(id, QCDOrder::NNLO, false);
        return facade.compute_observable(id).at(0).value;
    };
    for (const char* channel : {"_B0__K*0_mu_mu", "_B0__K*0_e_e", "_B__K*_mu_mu", "_B__K*_e_e"}) {
        ObservableInterface facade;
        EXPECT_NEAR(zero(facade, std::string("q0_A_FB") + channel), bisection(facade, std::string("A_FB") + channel),
                    1e-3)
            << channel;
    }
    ObservableInterface facade;
    const double q0 = zero(facade, "q0_A_FB_B0__K*0_mu_mu");
    const double a0 = value(ParameterType::DECAY, "B_Ks", {1, 4, 0}).real();
    facade.set_param("B_Ks", LhaID{1, 4, 0}, 1.05 * a0, ParameterType::DECAY);
    ObservableInterface moved;
    const double q0_moved = zero(moved, "q0_A_FB_B0__K*0_mu_mu");
    EXPECT_GT(std::abs(q0_moved - q0), 1e-2);
    EXPECT_NEAR(q0_moved, bisection(moved, "A_FB_B0__K*0_mu_mu"), 1e-3);
}

// Bins reaching past the end point (m_B0 - m_K*0)² or below 0 are averaged
// over their listed widths from their part inside the kinematic range: every
// observable of every bin is a number, A_T_1 and A_T_5 (adaptive integrals)
// included, one warning names each such bin, and the averages of adjacent
// bins weighted by their widths add up to that of the whole.
TEST_F(BKstarllOnShippedDefaults, BinsPastTheEndPointAreAveragedOverTheirListedWidths) {
    const double end = end_point(511, 313);
    ASSERT_LT(end, 19.25);
    const std::vector<std::pair<double, double>> bins{{15.0, 19.25}, {19.0, 21.0}, {-1.0, 1.0},
                                                      {15.0, 17.0},  {17.0, 19.25}, {15.0, end}};
    ObservableInterface facade;
    const std::string mu = "_B0__K*0_mu_mu";
    const std::vector<std::string> names{"dBR_dq2" + mu, "F_L" + mu, "P'_5" + mu, "A_T_1" + mu, "A_T_5" + mu,
                                         "A_FB" + mu};
    for (const std::string& name : names) {
        for (const auto& [lo, hi] : bins) {
            facade.add_observable(BinnedObservableId{SymbolId<ObservableTag>(name), lo, hi}, QCDOrder::NNLO, false);
        }
    }
    observable_test::LogCapture log;
    std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>> all;
    log.run([&] { all = facade.compute_all(); });
    for (const std::string& name : names) {
        const std::vector<ObservableValue>& values = all.at(SymbolId<ObservableTag>(name));
        ASSERT_EQ(values.size(), bins.size()) << name;
        for (const ObservableValue& v : values) EXPECT_TRUE(std::isfinite(v.value)) << name << " " << v.bin->first;
    }
    const std::vector<ObservableValue>& br = all.at(SymbolId<ObservableTag>("dBR_dq2" + mu));
    const auto average = [&](double lo, double hi) {
        for (const ObservableValue& v : br) {
            if (v.bin->first == lo && v.bin->second == hi) return v.value;
        }
        ADD_FAILURE() << lo << " " << hi;
        return 0.0;
    };
    const double whole = average(15.0, 19.25) * 4.25;
    // The fixed 24-point rule integrates the rate's square-root fall to the
    // end point to some 1e-5.
    EXPECT_NEAR(average(15.0, 17.0) * 2.0 + average(17.0, 19.25) * 2.25, whole, 1e-4 * whole);
    EXPECT_NEAR(average(15.0, end) * (end - 15.0), whole, 1e-12 * whole);
    // Said of each bin reaching out (the first load, before the dispatch
    // selects the neutral B, says it for the charged one too), of no other.
    const auto said = [&](const std::string& bin) {
        const std::string text = "BKstarll bin " + bin + " reaches beyond the kinematic range";
        const std::vector<std::string> warnings = log.at("WARN");
        return std::any_of(warnings.begin(), warnings.end(),
                           [&](const std::string& w) { return w.rfind(text, 0) == 0; });
    };
    for (const char* bin : {"[ 15 , 19.25 ]", "[ 19 , 21 ]", "[ -1 , 1 ]", "[ 17 , 19.25 ]"}) {
        EXPECT_TRUE(said(bin)) << bin;
    }
    EXPECT_FALSE(said("[ 15 , 17 ]"));
}

// Eight workers clone one facade, each in its own parameter context with its
// own a0 of V and four grid threads: each sees its own value.
TEST_F(BKstarllOnShippedDefaults, WorkersWithTheirOwnContextsSeeTheirOwnValues) {
    BKstarllConfig config;
    config.n_threads = 4;
    expect_workers_see_their_own_values(
        BinnedObservableId{SymbolId<ObservableTag>("dBR_dq2_B0__K*0_mu_mu"), 1.1, 6.0}, Decays::B__Kstar_l_l, config,
        "B_Ks", LhaID{1, 4, 0});
}

// The decay of type D in a facade; runtime_error without one.
template <class D>
D& decay_in(const ObservableInterface& facade) {
    for (const auto& [id, decay] : facade.get_manager()->decays) {
        if (auto* found = dynamic_cast<D*>(decay.get())) return *found;
    }
    throw std::runtime_error("no such decay in the facade");
}

// The bin [1.1, 6] of `name`, added to `facade` and computed.
double first_bin(ObservableInterface& facade, const char* name) {
    const BinnedObservableId id{SymbolId<ObservableTag>(name), 1.1, 6.0};
    facade.add_observable(id, QCDOrder::NNLO, false);
    return facade.compute_observable(id).value;
}

// A decay that takes its lepton (and B charge) from each observable loads
// those of the first one it computes, not its default ones first: an
// observable of another configuration than the default, asked first, fills
// one grid. Its value is that of a facade that loaded the default first and
// switched, bit for bit, and a switch made after that first load still
// reaches the default's value.
template <class D>
void expect_one_load_for_the_first_configuration(const char* other, const char* by_default) {
    const KeptWatch watch;
    ObservableInterface facade;
    const double first = first_bin(facade, other);
    EXPECT_EQ(watch.grid_fills(decay_in<D>(facade)), 1u) << other;

    ObservableInterface switched;
    const double default_first = first_bin(switched, by_default);
    EXPECT_EQ(first_bin(switched, other), first) << other;
    EXPECT_NE(default_first, first) << by_default;

    EXPECT_EQ(first_bin(facade, by_default), default_first) << by_default;
    EXPECT_EQ(watch.grid_fills(decay_in<D>(facade)), 2u) << by_default;
}

TEST_F(BKstarllOnShippedDefaults, TheFirstObservableOfAConfigurationLoadsThatConfigurationAlone) {
    expect_one_load_for_the_first_configuration<BKstarllDecay>("dBR_dq2_B0__K*0_mu_mu", "dBR_dq2_B__K*_mu_mu");
    expect_one_load_for_the_first_configuration<BKllDecay>("dBR_dq2_B0__K0_mu_mu", "dBR_dq2_B+__K+_mu_mu");
    expect_one_load_for_the_first_configuration<BsPhiDecay>("dBR_dq2_Bs__phi_e_e", "dBR_dq2_Bs__phi_mu_mu");
}

// The same through compute_all, which enables each decay once for all its
// observables: a facade holding B0 observables alone fills one grid, and
// gives the values of single computations.
TEST_F(BKstarllOnShippedDefaults, ComputingEverythingLoadsTheConfigurationOfTheFirstObservable) {
    const KeptWatch watch;
    const std::vector<std::string> names{"dBR_dq2_B0__K*0_mu_mu", "F_L_B0__K*0_mu_mu"};
    ObservableInterface facade;
    for (const std::string& name : names) {
        facade.add_observable(BinnedObservableId{SymbolId<ObservableTag>(name), 1.1, 6.0}, QCDOrder::NNLO, false);
    }
    const auto all = facade.compute_all();
    EXPECT_EQ(watch.grid_fills(decay_in<BKstarllDecay>(facade)), 1u);
    for (const std::string& name : names) {
        ObservableInterface alone;
        EXPECT_EQ(all.at(SymbolId<ObservableTag>(name)).at(0).value, first_bin(alone, name.c_str())) << name;
    }
}

}  // namespace

}  // namespace bkstarll_shipped_defaults_test
