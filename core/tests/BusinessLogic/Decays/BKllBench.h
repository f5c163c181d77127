#pragma once

// Inputs of the B -> K l l decay and its calculators on the test doubles: the
// standard inputs of the B -> K* bench plus the decay block B_K, every source
// slot holding the GKvD LCSR + lattice fit (arXiv:1811.00983, central values
// of its fit file, rounded to six digits) so that each source reads a complete
// set, and Standard-Model-like Wilson coefficients at the hadronic scale.

#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/domain/Decays/BKllDecay.h"

#include <array>

namespace bkll_test {

using namespace decay_test;

// a0 ... a3 of f+, f0, fT; a3 is read only by the sources with four terms.
inline constexpr std::array<std::array<double, 4>, 3> kGkvdCoefficients{{
    {0.329090, -0.866947, 0.006096, 0.0},
    {0.329090, 0.195117, -0.446126, 0.0},
    {0.299383, -0.773546, 0.009554, 0.0},
}};
// Poles of f+, f0, fT (GeV), the fit's own.
inline constexpr std::array<double, 3> kGkvdPoles{5.415, 5.630, 5.415};

inline void fill_bk_form_factor_sources(TableParameterPort& p) {
    for (int s = 1; s <= 6; ++s) {
        for (int k = 1; k <= 3; ++k) {
            p.set("B_K", {s, 0, k}, kGkvdPoles[static_cast<std::size_t>(k - 1)]);
            for (int j = 0; j <= 3; ++j) {
                p.set("B_K", {s, k, j}, kGkvdCoefficients[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j)]);
            }
        }
    }
    p.set("B_K", {16}, 1.0);
}

inline void fill_bkll_inputs(TableParameterPort& p) {
    bkstarll_test::fill_bkstarll_inputs(p);
    p.set("QCD", {5, 1}, 4.18);
    fill_bk_form_factor_sources(p);
    p.set("B_K", {8, 1}, 0.06);
    p.set("B_K", {8, 2}, 0.25);
    p.set("B_K", {13}, 0.46);
    p.set("B_K", {14}, 0.5);
    p.set("B_K", {15, 1}, 8.68);
    p.set("B_K", {15, 2}, 14.18);
    for (int a = 1; a <= 3; ++a)
        for (int i = 1; i <= 4; ++i) p.set("B_K", {18, a, i}, 0.0);
}

// A decay bench with every input the decay reads.
struct BKllBench : DecayBench<BKllDecay> {
    BKllBench() : DecayBench<BKllDecay>("B__K_l_l") {
        fill_bkll_inputs(*parameters);
        bkstarll_test::fill_sm_like_coefficients(*wilson);
        bkstarll_test::physical_qcd(*qcd);
    }
};

}  // namespace bkll_test
