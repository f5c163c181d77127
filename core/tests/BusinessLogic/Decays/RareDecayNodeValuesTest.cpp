// The values B -> K* l l and Bs -> phi l l keep per q² node (the root of the
// normalisation, the phase factors of the power corrections, the grid reads
// of T, the effective coefficients) and the flat table of Wilson
// coefficients: each input they are computed from reaches the next
// amplitudes. A decay that has just computed a node and is then changed
// must give bit for bit what a second decay gives that meets the changed
// inputs first.
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/Decays/BsPhiBench.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace rare_decay_node_values_test {

namespace {

using complex = std::complex<double>;

constexpr double kLowQ2 = 3.0;
constexpr double kHighQ2 = 16.0;

template <class Decay>
std::vector<complex> amplitudes(Decay& d, double q2) {
    std::vector<complex> A;
    for (const bool c : {false, true}) {
        for (const double h : {-1.0, 1.0}) {
            A.push_back(d.A_perp(q2, h, c));
            A.push_back(d.A_par(q2, h, c));
            A.push_back(d.A_0(q2, h, c));
        }
        A.push_back(d.A_t(q2, c));
        A.push_back(d.A_S(q2, c));
    }
    return A;
}

// A change of an input of the decay, applied to a bench.
// Inputs of the low-q² form alone (the phases, the hard-scattering grid)
// are looked for below the blending window only.
template <class Bench>
struct Change {
    std::string name;
    std::function<void(Bench&)> apply;
    bool low_form_only = false;
};

template <class Bench>
void expect_every_change_reaches_the_node(const std::vector<Change<Bench>>& changes,
                                          const std::function<void(Bench&)>& prepare) {
    for (const Change<Bench>& change : changes) {
        for (const double q2 : {kLowQ2, kHighQ2}) {
            if (change.low_form_only && q2 == kHighQ2) continue;
            Bench used;
            prepare(used);
            const std::vector<complex> before = amplitudes(*used.decay, q2);
            change.apply(used);
            Bench fresh;
            prepare(fresh);
            change.apply(fresh);
            const std::vector<complex> after = amplitudes(*used.decay, q2);
            EXPECT_EQ(after, amplitudes(*fresh.decay, q2)) << change.name << " at " << q2;
            EXPECT_NE(after, before) << change.name << " at " << q2;
        }
    }
}

using bkstarll_test::BKstarllBench;
using bsphi_test::BsPhiBench;

TEST(RareDecayNodeValues, EveryInputOfAKeptNodeValueOfBKstarllReachesTheAmplitudes) {
    // Power corrections of some size, so that their phases matter.
    const auto prepare = [](BKstarllBench& b) {
        for (int i = 1; i <= 6; ++i) {
            b.parameters->set("B_Ks", {18, 1, i}, 0.1);
            b.parameters->set("B_Ks", {18, 2, i}, 0.05);
        }
        b.decay->set_bins({});
        b.decay->load_params();
    };
    const auto reload = [](BKstarllBench& b) { b.decay->load_params(); };
    const std::vector<Change<BKstarllBench>> changes{
        {"m_l", [](BKstarllBench& b) { b.decay->part().m_l *= 1.5; }},
        {"m_B", [](BKstarllBench& b) { b.decay->part().m_B += 0.01; }},
        {"m_V", [](BKstarllBench& b) { b.decay->part().m_V += 0.01; }},
        {"prefactor of N", [](BKstarllBench& b) { b.decay->part().N_prefactor *= complex(1.01, 0.02); }},
        {"phase of a", [](BKstarllBench& b) { b.decay->cache.pc_low_a_phase.fill(0.3); }, true},
        {"phase of b", [](BKstarllBench& b) { b.decay->cache.pc_low_b_phase.fill(-0.2); }, true},
        {"C9 through a load", [&](BKstarllBench& b) { b.wilson->set(WCoef::C9, 3.9); reload(b); }},
        // The inputs of the loop functions of C7_eff and C9_eff.
        {"b pole mass through a load", [&](BKstarllBench& b) { b.parameters->set("QCD", {5, 2}, 4.9); reload(b); }},
        {"mu_b through a load", [&](BKstarllBench& b) { b.parameters->set("B_SCALE", {1}, 4.5); reload(b); }},
        {"C7' through a load", [&](BKstarllBench& b) { b.wilson->set(WCoef::CP7, 0.05); reload(b); }},
        {"lambda_B (the grid) through a load", [&](BKstarllBench& b) { b.parameters->set("B_Ks", {13}, 0.4); reload(b); }, true},
        {"a0 of V through a load", [&](BKstarllBench& b) { for (int k = 1; k <= 6; ++k) b.parameters->set("B_Ks", {k, 4, 0}, 0.39);
             reload(b); }},
    };
    expect_every_change_reaches_the_node(changes, std::function<void(BKstarllBench&)>(prepare));
}

TEST(RareDecayNodeValues, EveryInputOfAKeptNodeValueOfBsPhiReachesTheAmplitudes) {
    const auto prepare = [](BsPhiBench& b) {
        b.decay->set_bins({});
        b.decay->load_params();
    };
    const auto reload = [](BsPhiBench& b) { b.decay->load_params(); };
    const std::vector<Change<BsPhiBench>> changes{
        {"C9 through a load", [&](BsPhiBench& b) { b.wilson->set(WCoef::C9, 3.9); reload(b); }},
        {"C9' through a load", [&](BsPhiBench& b) { b.wilson->set(WCoef::CP9, 0.3); reload(b); }},
        {"lambda_B (the grid) through a load", [&](BsPhiBench& b) { b.parameters->set("B_phi", {13}, 0.4); reload(b); }, true},
        {"a0 of V through a load", [&](BsPhiBench& b) { for (int k = 1; k <= 6; ++k) b.parameters->set("B_phi", {k, 4, 0}, 0.39);
             reload(b); }},
        {"m_Bs through a load", [&](BsPhiBench& b) { b.parameters->set("FMASS", {531}, 5.37); reload(b); }},
    };
    expect_every_change_reaches_the_node(changes, std::function<void(BsPhiBench&)>(prepare));
}

}  // namespace

}  // namespace rare_decay_node_values_test
