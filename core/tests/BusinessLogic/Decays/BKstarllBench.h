#pragma once

// Inputs of the B -> K* l l decay and its calculators on the test doubles:
// the standard inputs plus the decay block B_Ks (the BSZ LCSR + lattice fit,
// arXiv:1503.05534, for every source slot, so that each source reads a
// complete set), the vector-meson constants and Standard-Model-like Wilson
// coefficients at the hadronic scale.

#include "BusinessLogic/Decays/DecayTestBench.h"
#include "BusinessLogic/domain/Decays/BKstarllDecay.h"

#include <array>
#include <utility>

namespace bkstarll_test {

using namespace decay_test;

// a0, a1, a2 of A0, A1, A12, V, T1, T2, T23 (arXiv:1503.05534, LCSR + lattice).
inline constexpr std::array<std::array<double, 3>, 7> kBszCoefficients{{
    {0.369196, -1.36584, 0.128191},
    {0.29725, 0.392378, 1.18916},
    {0.265375, 0.533638, 0.483166},
    {0.376313, -1.16597, 2.42443},
    {0.312055, -1.00893, 1.5272},
    {0.312055, 0.496846, 1.61431},
    {0.667412, 1.31812, 3.82334},
}};
inline constexpr std::array<double, 3> kBszPoles{5.367, 5.415, 5.830};

inline void fill_form_factor_sources(TableParameterPort& p, const char* block = "B_Ks") {
    for (int s = 1; s <= 6; ++s) {
        for (int k = 1; k <= 3; ++k) p.set(block, {s, 0, k}, kBszPoles[static_cast<std::size_t>(k - 1)]);
        for (int i = 1; i <= 7; ++i) {
            for (int j = 0; j <= 2; ++j) {
                p.set(block, {s, i, j}, kBszCoefficients[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)]);
            }
        }
    }
    p.set(block, {6}, 0.0);
}

inline void fill_bkstarll_inputs(TableParameterPort& p) {
    fill_standard_inputs(p);
    p.set("B_SCALE", {1}, 4.8);
    p.set("QCD", {4, 2}, 1.5);
    p.set("QCD", {5, 5}, 4.8);
    p.set("FMASS", {313}, 0.89555);
    p.set("FMASS", {323}, 0.89167);
    p.set("FMASS", {333}, 1.019461);
    p.set("FMASS", {443}, 3.0969);
    p.set("FMASS", {100443}, 3.686097);
    p.set("FCONST", {313, 1}, 0.204);
    p.set("FCONST", {323, 1}, 0.204);
    p.set("FCONST", {313, 2}, 0.159);
    p.set("FCONST", {323, 2}, 0.159);
    fill_form_factor_sources(p);
    p.set("B_Ks", {7, 1}, 0.04);
    p.set("B_Ks", {7, 2}, 0.10);
    p.set("B_Ks", {8, 1}, 0.06);
    p.set("B_Ks", {8, 2}, 0.16);
    for (const LhaID& id : {LhaID{9}, LhaID{10}, LhaID{11}, LhaID{12, 1}, LhaID{12, 2}}) p.set("B_Ks", id, 0.0);
    p.set("B_Ks", {13}, 0.46);
    p.set("B_Ks", {14}, 0.5);
    p.set("B_Ks", {15, 1}, 8.68);
    p.set("B_Ks", {15, 2}, 14.18);
    for (int a : {1, 2, 4, 5})
        for (int i = 1; i <= 6; ++i) p.set("B_Ks", {18, a, i}, 0.0);
    for (int a : {3, 6})
        for (int i = 1; i <= 8; ++i) p.set("B_Ks", {18, a, i}, 0.0);
    for (int entry = 22; entry <= 24; ++entry)
        for (int part = 1; part <= 2; ++part)
            for (int lambda = 1; lambda <= 3; ++lambda)
                for (int charge = 1; charge <= 2; ++charge) p.set("B_Ks", {entry, part, lambda, charge}, 0.0);
}

// Coefficients at mu_b of the size of the Standard Model's.
inline void fill_sm_like_coefficients(TableWilsonProxy& w) {
    const std::array<std::pair<WCoef, double>, 10> values{{{WCoef::C1, -0.29},
                                                          {WCoef::C2, 1.01},
                                                          {WCoef::C3, -0.005},
                                                          {WCoef::C4, -0.08},
                                                          {WCoef::C5, 0.0004},
                                                          {WCoef::C6, 0.001},
                                                          {WCoef::C7, -0.30},
                                                          {WCoef::C8, -0.15},
                                                          {WCoef::C9, 4.2},
                                                          {WCoef::C10, -4.2}}};
    for (const auto& [c, v] : values) w.set(c, v);
}

// alpha_s falling with the scale like the two-loop coupling near m_b, running
// masses of the size of m_c(4.8) and m_b(4.8).
inline void physical_qcd(FixedQCDProxy& qcd) {
    qcd.alpha_s = [](double mu) { return 0.2165 / (1.0 + 0.2165 * 7.666666666666667 / (4.0 * 3.141592653589793) * 2.0 * std::log(mu / 4.8)); };
    qcd.mass = [](int pdg, double) { return pdg == 4 ? 0.98 : 4.16; };
}

// A decay bench with every input the decay reads.
struct BKstarllBench : DecayBench<BKstarllDecay> {
    BKstarllBench() : DecayBench<BKstarllDecay>("B__K*_l_l") {
        fill_bkstarll_inputs(*parameters);
        fill_sm_like_coefficients(*wilson);
        physical_qcd(*qcd);
    }
};

// A bench whose decay is loaded with `bins`.
struct BKstarllLoaded : BKstarllBench {
    explicit BKstarllLoaded(DecayParent::Bins bins) {
        decay->set_bins(std::move(bins));
        decay->load_params();
    }
};

}  // namespace bkstarll_test
