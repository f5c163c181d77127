// The grid parts a B -> K* l l decay shares with the decays of its facade's
// worker copies (adopt_kept_values). A copy finds the parts another copy
// filled only where every number they were computed from is the same to the
// bit: each input of the parts moved in a copy fills them anew, and the
// tables and rate are those of a decay of its own that meets the moved input
// first (the independent computation), bit for bit. A second copy at the same
// moved input finds the first one's parts instead of filling them, with the
// same tables and rate again.
#include "BusinessLogic/Decays/BKstarllBench.h"
#include "BusinessLogic/Decays/KeptWatch.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace bkstarll_shared_grid_parts_test {

namespace {

using namespace bkstarll_test;
using O = Observables;
using Tables = std::array<BKstarllCache::Grid, 6>;

Tables tables_of(const BKstarllLeptonPart& c) {
    return Tables{c.T_perp_p_grid,     c.T_perp_m_grid,     c.T_par_m_grid,
                  c.T_perp_p_grid_bar, c.T_perp_m_grid_bar, c.T_par_m_grid_bar};
}

double rate(BKstarllDecay& d) { return d.dBR_dq2_binned(false, O::DBR_DQ2_B__KSTAR_MU_MU, true).at(0).value; }

void start(BKstarllBench& b, std::uint64_t threads, BKstarllConfig::B_Charge charge = BKstarllConfig::B_Charge::B_PLUS) {
    BKstarllConfig cfg;
    cfg.n_threads = threads;
    cfg.charge = charge;
    b.decay->set_config_spe(cfg);
    b.decay->set_bins({{1.1, 6.0}});
}

// One input of the decay moved in a bench; `parts` when the grid's parts
// read it (a fill), else only the form factors that combine them move.
struct Move {
    const char* name;
    std::function<void(BKstarllBench&)> apply;
    bool parts;
    BKstarllConfig::B_Charge charge = BKstarllConfig::B_Charge::B_PLUS;
};

std::function<void(BKstarllBench&)> scaled(const char* block, LhaID id, double factor) {
    return [block, id, factor](BKstarllBench& b) {
        b.parameters->set(block, id, scalar_t(b.parameters->get(block, id).real() * factor, 0.0));
    };
}

// Each input a Monte Carlo draw or a sensitivity probe moves, by a little.
const std::vector<Move>& moves() {
    static const std::vector<Move> table{
        {"lambda_B", scaled("B_Ks", {13}, 1.01), true},
        {"m_c (QCD 4 2)", scaled("QCD", {4, 2}, 1.001), true},
        {"m_b (QCD 5 5)", scaled("QCD", {5, 5}, 1.001), true},
        {"pole m_b (QCD 5 2)", scaled("QCD", {5, 2}, 1.001), true},
        {"scale mu_b (B_SCALE 1)", scaled("B_SCALE", {1}, 1.01), true},
        {"B+ mass", scaled("FMASS", {521}, 1.0001), true},
        {"K*+ mass", scaled("FMASS", {323}, 1.0001), true},
        {"f_perp of the K*+", scaled("FCONST", {323, 2}, 1.01), true},
        {"Vts", scaled("VCKM", {2, 1}, 1.001), true},
        {"Gegenbauer a1 perp", scaled("B_Ks", {7, 1}, 1.05), true},
        {"alpha_s",
         [](BKstarllBench& b) {
             const auto original = b.qcd->alpha_s;
             b.qcd->alpha_s = [original](double mu) { return original(mu) * 1.001; };
         },
         true},
        {"C2", [](BKstarllBench& b) { b.wilson->set(WCoef::C2, 1.02); }, true},
        {"C8", [](BKstarllBench& b) { b.wilson->set(WCoef::C8, -0.16); }, true},
        {"charge", [](BKstarllBench&) {}, true, BKstarllConfig::B_Charge::B_0},
        {"A0 a0 (a form factor)", scaled("B_Ks", {1, 1, 0}, 1.01), false},
        {"C9", [](BKstarllBench& b) { b.wilson->set(WCoef::C9, 4.3); }, false},
    };
    return table;
}

TEST(BKstarllSharedGridParts, EachInputOfTheSharedPartsReachesTheCopiesValues) {
    for (const std::uint64_t threads : {1u, 4u}) {
        const KeptWatch watch;
        BKstarllBench origin;
        start(origin, threads);
        origin.decay->load_params();
        const double central = rate(*origin.decay);
        for (const Move& move : moves()) {
            SCOPED_TRACE(std::string(move.name) + " on " + std::to_string(threads) + " thread(s)");
            BKstarllBench fresh;
            start(fresh, threads, move.charge);
            move.apply(fresh);
            fresh.decay->load_params();
            const Tables expected = tables_of(fresh.decay->part());
            const double expected_rate = rate(*fresh.decay);
            EXPECT_NE(expected_rate, central) << "the move reaches no value";

            std::array<BKstarllBench, 2> copies;
            for (std::size_t k = 0; k < copies.size(); ++k) {
                BKstarllBench& copy = copies[k];
                // Counted from here: a copy of an earlier move may have been
                // where this one is.
                const std::size_t fills = watch.grid_fills(*copy.decay);
                start(copy, threads, move.charge);
                copy.decay->adopt_kept_values(*origin.decay);
                move.apply(copy);
                copy.decay->load_params();
                // The first copy fills the moved parts; the second finds them.
                EXPECT_EQ(watch.grid_fills(*copy.decay) - fills, move.parts && k == 0 ? 1u : 0u) << k;
                EXPECT_EQ(tables_of(copy.decay->part()), expected) << k;
                EXPECT_EQ(rate(*copy.decay), expected_rate) << k;
            }
        }
        // The origin, back at its own inputs, reads its own grid still.
        origin.decay->load_params();
        EXPECT_EQ(rate(*origin.decay), central);
        EXPECT_EQ(watch.grid_fills(*origin.decay), 1u);
    }
}

// Copies made from one facade, each on a thread of its own and all at the
// same moved input, fill its parts once between them (the others wait for
// them, or find them), and each reads the tables and rate of a decay of its
// own at that input. A copy at the origin's inputs reads the origin's.
TEST(BKstarllSharedGridParts, CopiesOnThreadsFillAMovedGridOnceAndAgreeWithAFreshDecay) {
    const KeptWatch watch;
    BKstarllBench origin;
    start(origin, 1);
    origin.decay->load_params();
    BKstarllBench fresh;
    start(fresh, 1);
    scaled("FMASS", {323}, 1.0002)(fresh);
    fresh.decay->load_params();
    const Tables expected = tables_of(fresh.decay->part());
    const double expected_rate = rate(*fresh.decay);

    constexpr std::size_t workers = 6;
    std::array<BKstarllBench, workers> copies;
    for (BKstarllBench& copy : copies) {
        start(copy, 1);
        copy.decay->adopt_kept_values(*origin.decay);
        scaled("FMASS", {323}, 1.0002)(copy);
    }
    std::vector<std::thread> threads;
    std::array<double, workers> rates{};
    for (std::size_t w = 0; w < workers; ++w) {
        threads.emplace_back([&, w] {
            copies[w].decay->load_params();
            rates[w] = rate(*copies[w].decay);
        });
    }
    for (std::thread& t : threads) t.join();
    std::size_t fills = 0;
    for (std::size_t w = 0; w < workers; ++w) {
        fills += watch.grid_fills(*copies[w].decay);
        EXPECT_EQ(tables_of(copies[w].decay->part()), expected) << w;
        EXPECT_EQ(rates[w], expected_rate) << w;
    }
    EXPECT_EQ(fills, 1u);
}

}  // namespace

}  // namespace bkstarll_shared_grid_parts_test
