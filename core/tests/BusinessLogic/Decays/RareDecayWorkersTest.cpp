// B -> K l l, Bs -> phi l l and Lambda_b -> Lambda l l computed together by
// Monte Carlo-style workers: each worker clones one facade in its own
// parameter context, shifts the leading form-factor coefficient of all three
// decays and lets each decay fill its tables on four threads of its own.
// Built with ThreadSanitizer, the test also shows that no table, grid or
// calculator is shared between the workers or between a worker's threads.
#include "BusinessLogic/Decays/KeptWatch.h"
#include "BusinessLogic/Decays/RareDecayOnShippedDefaults.h"
#include "BusinessLogic/domain/Decays/BKllConfig.h"
#include "BusinessLogic/domain/Decays/BKstarllDecay.h"
#include "BusinessLogic/domain/Decays/BsPhiConfig.h"
#include "BusinessLogic/domain/Decays/LbLllConfig.h"
#include "Common/Mapper/ObservableMapper.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace rare_decay_workers_test {

namespace {

using namespace observable_test;

class RareDecayWorkers : public RareDecayOnShippedDefaults {};

// One observable of each decay and the entry of its leading coefficient.
struct Channel {
    const char* observable;
    double lo, hi;
    const char* block;
    LhaID a0;
};

// The Lambda_b rate is asked for in four bins, so that its four threads
// share the bins between them.
const std::array<Channel, 7> channels{{
    {"dBR_dq2_B+__K+_mu_mu", 1.1, 6.0, "B_K", LhaID{3, 1, 0}},
    {"dBR_dq2_Bs__phi_mu_mu", 1.1, 6.0, "B_phi", LhaID{1, 4, 0}},
    {"dBR_dq2_Bs__phi_mu_mu", 15.0, 19.0, "B_phi", LhaID{1, 4, 0}},
    {"dG_dq2_CPA_Lambda_b__Lambda_mu_mu", 15.0, 16.0, "Lb_L", LhaID{1, 1, 0}},
    {"dG_dq2_CPA_Lambda_b__Lambda_mu_mu", 16.0, 17.0, "Lb_L", LhaID{1, 1, 0}},
    {"dG_dq2_CPA_Lambda_b__Lambda_mu_mu", 17.0, 18.0, "Lb_L", LhaID{1, 1, 0}},
    {"dG_dq2_CPA_Lambda_b__Lambda_mu_mu", 18.0, 20.0, "Lb_L", LhaID{1, 1, 0}},
}};

BinnedObservableId id_of(const Channel& c) { return BinnedObservableId{SymbolId<ObservableTag>(c.observable), c.lo, c.hi}; }

// Eight workers, each with its own a0 (1 % larger per worker) for the three
// decays, see rates rising with their a0 and above the facade's. The last
// worker also sets lambda_B of B -> K to 0: a grid thread of its B -> K fails,
// the failure reaches that worker's call after all the grid threads are
// joined, and the worker still computes the two other decays with its own
// values. The facade keeps its own values throughout.
TEST_F(RareDecayWorkers, EightWorkersComputeTheThreeDecaysWithTheirOwnValues) {
    ObservableInterface facade;
    for (const Channel& c : channels) facade.add_observable(id_of(c), QCDOrder::NNLO, false);
    BKllConfig bkll;
    bkll.n_threads = 4;
    facade.set_decay_config(Decays::B__K_l_l, bkll);
    BsPhiConfig bsphi;
    bsphi.n_threads = 4;
    facade.set_decay_config(Decays::Bs__phi_l_l, bsphi);
    LbLllConfig lblll;
    lblll.n_threads = 4;
    facade.set_decay_config(Decays::Lambda_b__Lambda_l_l, lblll);
    std::array<double, channels.size()> reference{};
    std::array<double, channels.size()> a0{};
    for (std::size_t k = 0; k < channels.size(); ++k) {
        reference[k] = facade.compute_observable(id_of(channels[k])).value;
        a0[k] = value(ParameterType::DECAY, channels[k].block, channels[k].a0).real();
    }
    constexpr std::size_t workers = 8;
    constexpr std::size_t failing = workers - 1;
    std::vector<std::array<double, channels.size()>> values(workers);
    std::vector<std::array<std::string, channels.size()>> failures(workers);
    const std::vector<std::string> setup_failures =
        on_worker_copies(facade, workers, [&](std::size_t w, ObservableInterface& clone) {
            const double shift = 1.0 + 0.01 * static_cast<double>(w + 1);
            for (std::size_t k = 0; k < channels.size(); ++k) {
                clone.set_param(channels[k].block, channels[k].a0, a0[k] * shift, ParameterType::DECAY);
            }
            if (w == failing) clone.set_param("B_K", LhaID{13}, 0.0, ParameterType::DECAY);
            for (std::size_t k = 0; k < channels.size(); ++k) {
                try {
                    values[w][k] = clone.compute_observable(id_of(channels[k])).value;
                } catch (const std::exception& e) {
                    failures[w][k] = e.what();
                }
            }
        });
    for (std::size_t w = 0; w < workers; ++w) {
        ASSERT_EQ(setup_failures[w], "") << w;
        for (std::size_t k = 0; k < channels.size(); ++k) {
            if (w == failing && k == 0) {
                EXPECT_NE(failures[w][k], "") << "the injected failure was lost";
                continue;
            }
            ASSERT_EQ(failures[w][k], "") << w << " " << channels[k].observable;
            EXPECT_GT(values[w][k], reference[k]) << w << " " << channels[k].observable;
            if (w > 0 && !(w - 1 == failing && k == 0)) {
                EXPECT_GT(values[w][k], values[w - 1][k]) << w << " " << channels[k].observable;
            }
        }
    }
    for (std::size_t k = 0; k < channels.size(); ++k) {
        EXPECT_EQ(facade.compute_observable(id_of(channels[k])).value, reference[k]) << channels[k].observable;
    }
}

// The B0 -> K*0 mu mu observables `kinds` in [1.1, 6] GeV^2, on a facade.
void add_bkstarll(ObservableInterface& f, std::initializer_list<Observables> kinds) {
    for (const Observables o : kinds) {
        f.add_observable(BinnedObservableId{ObservableMapper::to_id(o), 1.1, 6.0}, QCDOrder::NLO, false);
    }
}

// Every value the facade computes, in its order.
std::vector<double> values_of(ObservableInterface& f) {
    std::vector<double> v;
    for (const auto& [id, list] : f.compute_all()) {
        for (const ObservableValue& x : list) v.push_back(x.value);
    }
    return v;
}

// The B -> K* l l decay of a facade; runtime_error without one.
BKstarllDecay& bkstarll_of(const ObservableInterface& facade) {
    for (const auto& [id, decay] : facade.get_manager()->decays) {
        if (auto* found = dynamic_cast<BKstarllDecay*>(decay.get())) return *found;
    }
    throw std::runtime_error("no B -> K* l l decay in the copy");
}

// A copy's values after the input (block, id) moves to `value`, the grid
// fills its decay made meanwhile, and the values of a facade made afresh in
// the copy's context, which kept nothing and shares nothing.
struct AfterMove {
    std::vector<double> moved, fresh;
    std::size_t fills = 99;
};
AfterMove move_input(const KeptWatch& watch, ObservableInterface& clone, const BKstarllDecay& decay, const char* block,
                     LhaID id, ParameterType type, double value,
                     const std::function<void(ObservableInterface&)>& add) {
    AfterMove after;
    const std::size_t fills = watch.grid_fills(decay);
    clone.set_param(block, id, value, type);
    after.moved = values_of(clone);
    after.fills = watch.grid_fills(decay) - fills;
    ObservableInterface fresh;
    add(fresh);
    after.fresh = values_of(fresh);
    return after;
}

// A worker's copy of a facade starts from what the facade's B -> K* l l
// decay kept: at the facade's point its first computation fills no grid and
// computes no angular table, and gives the facade's values bit for bit. A
// moved input still reaches it: after lambda_B moves, its values are those
// of a facade made in the worker's context, which kept nothing. Meanwhile
// another worker does the same: the copies share nothing they write.
TEST_F(RareDecayWorkers, AWorkersCopyStartsFromWhatTheFacadeKept) {
    const KeptWatch watch;
    const auto add = [](ObservableInterface& f) {
        add_bkstarll(f, {Observables::DBR_DQ2_B0__KSTAR0_MU_MU, Observables::F_L_B0__KSTAR0_MU_MU});
    };
    ObservableInterface facade;
    add(facade);
    const std::vector<double> reference = values_of(facade);
    const double lambda_B = value(ParameterType::DECAY, "B_Ks", LhaID{13}).real();
    struct Seen {
        std::vector<double> first;
        std::size_t fills_first = 99, texts_first = 99;
        AfterMove after;
    };
    std::array<Seen, 2> seen;
    const std::vector<std::string> failures =
        on_worker_copies(facade, seen.size(), [&](std::size_t w, ObservableInterface& clone) {
            BKstarllDecay& decay = bkstarll_of(clone);
            Seen& mine = seen[w];
            // Counted from here: another decay, gone, may have been where
            // this one is.
            const std::size_t fills = watch.grid_fills(decay);
            mine.first = values_of(clone);
            mine.fills_first = watch.grid_fills(decay) - fills;
            mine.texts_first = decay.angular_texts_kept();
            const double moved = lambda_B * (1.0 + 0.01 * static_cast<double>(w + 1));
            mine.after = move_input(watch, clone, decay, "B_Ks", LhaID{13}, ParameterType::DECAY, moved, add);
        });
    for (std::size_t w = 0; w < seen.size(); ++w) {
        const Seen& mine = seen[w];
        ASSERT_EQ(failures[w], "");
        EXPECT_EQ(mine.first, reference);
        EXPECT_EQ(mine.fills_first, 0u);
        EXPECT_EQ(mine.texts_first, 0u);
        EXPECT_EQ(mine.after.fills, 1u);
        EXPECT_NE(mine.after.moved, reference);
        EXPECT_EQ(mine.after.moved, mine.after.fresh);
    }
    EXPECT_NE(seen[0].after.moved, seen[1].after.moved);
    EXPECT_EQ(values_of(facade), reference);
}

// Copies of one facade on six threads, two at a time moving the same input of
// the B -> K* l l grid (lambda_B, m_c, the B0 mass) to the same value: the
// pair fills the moved grid once between them (the other copy finds it, or
// waits for it), and every copy's values are those of a facade made in its
// own context, which shares nothing with the others, bit for bit.
TEST_F(RareDecayWorkers, CopiesOfAFacadeFillAGridOnceForAllOfThemAndFollowEveryInput) {
    const KeptWatch watch;
    const auto add = [](ObservableInterface& f) {
        add_bkstarll(f, {Observables::DBR_DQ2_B0__KSTAR0_MU_MU, Observables::S_5_B0__KSTAR0_MU_MU});
    };
    struct Input {
        const char* block;
        LhaID id;
        ParameterType type;
    };
    const std::array<Input, 3> inputs{{{"B_Ks", LhaID{13}, ParameterType::DECAY},
                                       {"MASS", LhaID{4}, ParameterType::SM},
                                       {"FMASS", LhaID{511}, ParameterType::FLAVOR}}};
    ObservableInterface facade;
    add(facade);
    const std::vector<double> reference = values_of(facade);
    std::array<AfterMove, 2 * inputs.size()> seen;
    const std::vector<std::string> failures =
        on_worker_copies(facade, seen.size(), [&](std::size_t w, ObservableInterface& clone) {
            const Input& input = inputs[w % inputs.size()];
            const double moved = clone.get_param(input.block, input.id, input.type) * 1.001;
            seen[w] = move_input(watch, clone, bkstarll_of(clone), input.block, input.id, input.type, moved, add);
        });
    for (std::size_t w = 0; w < seen.size(); ++w) {
        const AfterMove& mine = seen[w];
        SCOPED_TRACE(std::string(inputs[w % inputs.size()].block) + " on worker " + std::to_string(w));
        ASSERT_EQ(failures[w], "");
        EXPECT_NE(mine.moved, reference);
        EXPECT_EQ(mine.moved, mine.fresh);
    }
    for (std::size_t k = 0; k < inputs.size(); ++k) {
        EXPECT_EQ(seen[k].fills + seen[k + inputs.size()].fills, 1u) << inputs[k].block;
    }
    EXPECT_EQ(values_of(facade), reference);
}

}  // namespace

}  // namespace rare_decay_workers_test
