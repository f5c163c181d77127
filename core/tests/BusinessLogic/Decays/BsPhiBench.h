#pragma once

// Inputs of the Bs -> phi l l decay and its calculators on the test doubles:
// the standard inputs plus the block B_phi (the BSZ LCSR + lattice fit of
// arXiv:1503.05534 for Bs -> phi in every source slot, so that each source
// reads a complete set), the phi constants and Standard-Model-like Wilson
// coefficients at the hadronic scale.

#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/domain/Decays/BsPhiDecay.h"

#include <array>

namespace bsphi_test {

using namespace decay_test;

// a0, a1, a2 of A0, A1, A12, V, T1, T2, T23 (arXiv:1503.05534, Bs -> phi,
// LCSR + lattice).
inline constexpr std::array<std::array<double, 3>, 7> kBszPhiCoefficients{{
    {0.421328, -0.976454, 3.2714},
    {0.288007, 0.350826, 1.69688},
    {0.267053, 0.954402, 2.15263},
    {0.364478, -1.22389, 3.74061},
    {0.299475, -1.1013, 0.58459},
    {0.299475, 0.403564, 1.03987},
    {0.65233, 2.09622, 6.73572},
}};

inline void fill_bsphi_inputs(TableParameterPort& p) {
    fill_standard_inputs(p);
    p.set("B_SCALE", {1}, 4.8);
    p.set("QCD", {4, 2}, 1.5);
    p.set("QCD", {5, 5}, 4.8);
    p.set("FMASS", {333}, 1.019461);
    p.set("FCONST", {333, 1}, 0.233);
    p.set("FCONST", {333, 2}, 0.191);
    p.set("B_ll", {1}, 0.0635);
    for (int s = 1; s <= 6; ++s) {
        for (int k = 1; k <= 3; ++k) p.set("B_phi", {s, 0, k}, bkstarll_test::kBszPoles[static_cast<std::size_t>(k - 1)]);
        for (int i = 1; i <= 7; ++i) {
            for (int j = 0; j <= 2; ++j) {
                p.set("B_phi", {s, i, j},
                      kBszPhiCoefficients[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)]);
            }
        }
    }
    p.set("B_phi", {6}, 0.0);
    p.set("B_phi", {7, 1}, 0.0);
    p.set("B_phi", {7, 2}, 0.14);
    p.set("B_phi", {8, 1}, 0.0);
    p.set("B_phi", {8, 2}, 0.23);
    for (const LhaID& id : {LhaID{9}, LhaID{10}, LhaID{11}, LhaID{12, 1}, LhaID{12, 2}}) p.set("B_phi", id, 0.0);
    p.set("B_phi", {13}, 0.46);
    p.set("B_phi", {14}, 0.5);
    p.set("B_phi", {15, 1}, 8.68);
    p.set("B_phi", {15, 2}, 14.18);
    for (int a : {1, 2})
        for (int k = 1; k <= 6; ++k) p.set("B_phi", {18, a, k}, 0.0);
    for (int k = 1; k <= 8; ++k) p.set("B_phi", {18, 3, k}, 0.0);
    for (int entry = 22; entry <= 24; ++entry)
        for (int part = 1; part <= 2; ++part)
            for (int lambda = 1; lambda <= 3; ++lambda) p.set("B_phi", {entry, part, lambda}, 0.0);
}

// A decay bench with every input the decay reads.
struct BsPhiBench : DecayBench<BsPhiDecay> {
    BsPhiBench() : DecayBench<BsPhiDecay>("Bs__phi_l_l") {
        fill_bsphi_inputs(*parameters);
        bkstarll_test::fill_sm_like_coefficients(*wilson);
        bkstarll_test::physical_qcd(*qcd);
    }
};

}  // namespace bsphi_test
