#pragma once

// Inputs of the Lambda_b -> Lambda l l decay on the test doubles: the
// standard inputs, the Lambda_b and Lambda masses and the Lambda_b lifetime
// (PDG 2024), the higher-order form-factor fit of Detmold and Meinel
// (arXiv:1602.01399, central values of LambdabLambda_HO_results.dat) with
// its pole masses, alpha_Lambda (BESIII, arXiv:1808.08917) and
// Standard-Model-like Wilson coefficients at the hadronic scale.

#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/domain/Decays/LbLllDecay.h"

#include <array>

namespace lblll_test {

using namespace decay_test;

// a0, a1, a2 of f_perp, h_perp, g_perp, f_+, h_+, g_+, htilde_perp, htilde_+
// (the order of LbL_FF); g_perp and g_+, htilde_perp and htilde_+ share a0.
inline constexpr std::array<std::array<double, 3>, 8> kDmCoefficients{{
    {0.51481500095982, -1.4781062832535, 1.2496439876194},
    {0.37449633654207, -0.94393620829042, 1.160584212019},
    {0.35215636497534, -1.3607353822819, 2.4621349078983},
    {0.42289944554385, -1.3728104863374, 1.7972027464353},
    {0.47531395286747, -0.8839853942628, -0.81901562111834},
    {0.35215636497534, -1.2967731205869, 2.7105907966216},
    {0.32557980205714, -0.96338607873742, 2.4782325273996},
    {0.32557980205714, -0.96031340669186, 2.9779809449577},
}};
inline constexpr double kMV = 5.416;  // 1- pole
inline constexpr double kMA = 5.750;  // 1+ pole

inline void fill_lbl_form_factors(TableParameterPort& p) {
    p.set("Lb_L", {1, 0, 1}, kMV);
    p.set("Lb_L", {1, 0, 2}, kMA);
    for (int k = 0; k < 8; ++k) {
        for (int j = 0; j < 3; ++j) {
            p.set("Lb_L", {1, k + 1, j}, kDmCoefficients[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)]);
        }
    }
}

inline void fill_lblll_inputs(TableParameterPort& p) {
    fill_standard_inputs(p);
    p.set("B_SCALE", {1}, 4.8);
    p.set("FMASS", {5122}, 5.6196);
    p.set("FMASS", {3122}, 1.11568);
    p.set("FLIFE", {5122}, 1.471e-12);
    p.set("Lb_L", {8}, 0.750);
    fill_lbl_form_factors(p);
}

// A decay bench with every input the decay reads and one bin list.
struct LbLllBench : DecayBench<LbLllDecay> {
    explicit LbLllBench(DecayParent::Bins bins = {{15.0, 20.0}}) : DecayBench<LbLllDecay>("Lambda_b__Lambda_l_l") {
        fill_lblll_inputs(*parameters);
        bkstarll_test::fill_sm_like_coefficients(*wilson);
        bkstarll_test::physical_qcd(*qcd);
        decay->set_bins(std::move(bins));
    }
    double value(Observables o, std::size_t bin = 0) { return decay->compute_observable(o).at(bin).value; }
};

}  // namespace lblll_test
