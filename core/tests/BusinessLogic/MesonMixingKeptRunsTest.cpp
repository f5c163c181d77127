// The mixing decay keeps each meson's new-physics coefficients at its own
// scale while every number their run reads is unchanged. On a card with
// new-physics mixing coefficients, every input of that run and of the
// closed-form parts is moved in turn: a kept facade must give, bit for bit,
// what a facade built afresh on a database read afresh gives, and the move
// must show in the observables (else a stale value could pass).
#include "BusinessLogic/adapters/ObservableInterface.h"

#include "BusinessLogic/OwnContextWorkers.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "Common/Mapper/Decays.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace meson_mixing_kept_runs_test {

namespace {

using namespace observable_test;
using PT = ParameterType;

// New-physics mixing coefficients at the matching scale for every meson and
// for operators of each running block (the vector, LR and scalar pairs),
// about a tenth of the Standard-Model C_BS_1 in size where they are large.
const char* const kMixingCoefficients =
    "BLOCK FWCOEF Q= 160.0\n"
    "   03050305   4141   00   1   2.0e-12\n"
    "   03050305   3131   00   1   -1.0e-12\n"
    "   03050305   7171   00   1   5.0e-13\n"
    "   03050305   3132   00   1   3.0e-13\n"
    "   03050305   7172   00   1   -4.0e-13\n"
    "   03050305   4242   00   1   1.0e-13\n"
    "   01050105   4141   00   1   3.0e-13\n"
    "   01050105   3132   00   1   -2.0e-14\n"
    "   01030103   4141   00   1   1.0e-16\n"
    "   01030103   3132   00   1   2.0e-17\n"
    "   02040204   4141   00   1   1.0e-14\n"
    "   02040204   3132   00   1   -3.0e-15\n"
    "BLOCK IMFWCOEF Q= 160.0\n"
    "   03050305   4141   00   1   1.0e-12\n"
    "   01030103   4141   00   1   1.0e-17\n";

// One input moved: multiplied by `factor`, or set to `absolute` when that is
// not zero. `moves` is false for the one input the observables must not
// follow: the hadronic scale of the other decays, since each meson is run
// at its own scale.
struct Move {
    const char* what;
    PT type;
    const char* block;
    LhaID id;
    double factor;
    double absolute;
    bool moves;
};
const Move kMoves[] = {
    {"top mass", PT::SM, "SMINPUTS", {6}, 1.01, 0, true},
    {"alpha_s(M_Z)", PT::SM, "SMINPUTS", {3}, 1.01, 0, true},
    {"m_b(m_b), a flavour threshold", PT::SM, "SMINPUTS", {5}, 1.01, 0, true},
    {"scale of B_d and B_s", PT::DECAY, "M0_Mix", {8}, 1.05, 0, true},
    {"scale of B_d and B_s above the bottom threshold", PT::DECAY, "M0_Mix", {8}, 1.0, 5.5, true},
    {"scale of the kaon", PT::DECAY, "M0_Mix", {9}, 1.05, 0, true},
    {"scale of the D meson", PT::DECAY, "M0_Mix", {10}, 1.05, 0, true},
    {"D_SCALE, no scale of mixing", PT::WILSON, "D_SCALE", {1}, 1.05, 0, false},
    {"matching scale", PT::WILSON, "EW_SCALE", {1}, 1.05, 0, true},
    {"new-physics C_BS_1", PT::WILSON, "FWCOEF", {3050305, 4141, 0, 1}, 1.5, 0, true},
    {"new-physics C_SD_4", PT::WILSON, "FWCOEF", {1030103, 3132, 0, 1}, 1.5, 0, true},
    {"bag parameter B_1 of B_s", PT::FLAVOR, "FBAG", {531, 1}, 1.01, 0, true},
    {"bag parameter B_4 of the kaon", PT::FLAVOR, "FBAG", {311, 4}, 1.01, 0, true},
    {"f_Bd", PT::FLAVOR, "FCONST", {511, 1}, 1.01, 0, true},
    {"hadronic scale of the other decays", PT::WILSON, "B_SCALE", {1}, 1.05, 0, false},
};

std::string hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

using Values = std::map<std::string, std::string>;

class MixingKeptRuns : public ShippedSmCardWithWilsonInput {
protected:
    void SetUp() override {
        facade_test::FacadeTest::SetUp();
        write_card("sm_with_mixing.flha", kMixingCoefficients);
    }
    // Through the facade, as a user moves an input: the scale blocks exist
    // once a facade has built its groups.
    static double card_value(ObservableInterface& facade, const Move& m) {
        return facade.get_param(m.block, m.id, m.type);
    }
    static void set_input(ObservableInterface& facade, const Move& m, double v) {
        facade.set_param(m.block, m.id, v, m.type);
    }
    static double moved_value(const Move& m, double card) { return m.absolute != 0.0 ? m.absolute : card * m.factor; }
    static Values values_of(const std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>>& computed) {
        Values values;
        for (const auto& [id, list] : computed) values[id.name] = hex(list.at(0).value);
        return values;
    }
    static Values compute(ObservableInterface& facade) {
        Values values;
        facade_test::stdout_of([&] { values = values_of(facade.compute_all()); });
        return values;
    }
    static void select(ObservableInterface& facade) {
        facade.add_observables(Decays::M0_Mix, QCDOrder::NNLO, false, {0.0, 0.0});
    }
    Values computed_afresh(const Move* move) {
        read_card();
        ObservableInterface facade;
        select(facade);
        if (move) set_input(facade, *move, moved_value(*move, card_value(facade, *move)));
        return compute(facade);
    }

    // Draws of m_b(m_b) on either side of the B mesons' scale, which lies at
    // its card value, move the number of flavours active there back and
    // forth, with the strong coupling moved in between: a run kept for one
    // side may stand again only for the same number of flavours and inputs
    // of the same bits (zeros aside, at any couplings). Each draw on one
    // facade must give what a facade built afresh for it gives.
    void expect_draws_across_the_bottom_threshold_as_afresh() {
        const Move m_b{"m_b(m_b)", PT::SM, "SMINPUTS", {5}, 1.0, 0, true};
        const Move alpha_s{"alpha_s(M_Z)", PT::SM, "SMINPUTS", {3}, 1.0, 0, true};
        // Factors of m_b(m_b) and alpha_s(M_Z).
        const std::pair<double, double> draws[] = {{1.01, 1.0},  {0.99, 1.0}, {1.01, 1.01}, {0.99, 1.01},
                                                   {1.01, 1.0},  {1.0, 1.0},  {0.99, 0.99}, {1.02, 0.99}};
        const auto put = [&](ObservableInterface& facade, const std::pair<double, double>& draw,
                             const std::pair<double, double>& card) {
            set_input(facade, m_b, card.first * draw.first);
            set_input(facade, alpha_s, card.second * draw.second);
        };
        std::vector<Values> afresh;
        for (const auto& draw : draws) {
            read_card();
            ObservableInterface facade;
            select(facade);
            put(facade, draw, {card_value(facade, m_b), card_value(facade, alpha_s)});
            afresh.push_back(compute(facade));
        }
        ASSERT_NE(afresh[0], afresh[1]);
        ASSERT_NE(afresh[0], afresh[2]);

        read_card();
        ObservableInterface kept;
        select(kept);
        ASSERT_EQ(kept.get_param("M0_Mix", LhaID{8}, PT::DECAY), card_value(kept, m_b));
        const std::pair<double, double> card{card_value(kept, m_b), card_value(kept, alpha_s)};
        compute(kept);
        for (std::size_t i = 0; i < std::size(draws); ++i) {
            put(kept, draws[i], card);
            EXPECT_EQ(compute(kept), afresh[i]) << "draw " << i;
        }
    }
};

TEST_F(MixingKeptRuns, EveryInputOfTheKeptRunsReachesTheNextValue) {
    const Values card_values = computed_afresh(nullptr);
    // The new-physics coefficients must reach every observable they can:
    // x_D has no other source.
    ASSERT_NE(card_values.at("x_D"), hex(0.0));
    std::vector<Values> afresh;
    for (const Move& m : kMoves) afresh.push_back(computed_afresh(&m));

    read_card();
    ObservableInterface kept;
    select(kept);
    ASSERT_EQ(compute(kept), card_values);
    ASSERT_EQ(compute(kept), card_values) << "computed again, nothing changed";
    for (std::size_t i = 0; i < std::size(kMoves); ++i) {
        const Move& m = kMoves[i];
        EXPECT_EQ(afresh[i] != card_values, m.moves) << m.what;
        const double card = card_value(kept, m);
        set_input(kept, m, moved_value(m, card));
        EXPECT_EQ(compute(kept), afresh[i]) << "after a change of the " << m.what;
        // The hadronic scale found before the load is given back.
        EXPECT_EQ(card_value(kept, m), moved_value(m, card)) << m.what;
        set_input(kept, m, card);
        EXPECT_EQ(compute(kept), card_values) << "after the " << m.what << " went back";
    }
}

// Without new physics in mixing every meson runs zeros, and a kept run of
// zeros stands for the run at any scales and couplings: each move of a
// coupling or a scale must still give what a facade built afresh gives, and
// a matched value moved off zero must be run. The card holds C_BS_1 as an
// explicit zero, so that it can be moved.
class MixingKeptZeroRuns : public MixingKeptRuns {
protected:
    void SetUp() override {
        facade_test::FacadeTest::SetUp();
        write_card("sm_with_zero_mixing.flha", "BLOCK FWCOEF Q= 160.0\n   03050305   4141   00   1   0.0\n");
    }
};

TEST_F(MixingKeptZeroRuns, EveryMoveGivesTheValuesOfAFacadeBuiltAfresh) {
    const Move moves[] = {
        {"top mass", PT::SM, "SMINPUTS", {6}, 1.01, 0, true},
        {"alpha_s(M_Z)", PT::SM, "SMINPUTS", {3}, 1.01, 0, true},
        {"m_b(m_b), a flavour threshold", PT::SM, "SMINPUTS", {5}, 1.01, 0, true},
        {"scale of B_d and B_s", PT::DECAY, "M0_Mix", {8}, 1.05, 0, true},
        {"scale of the kaon", PT::DECAY, "M0_Mix", {9}, 1.05, 0, true},
        {"scale of the D meson, whose mixing is new physics alone", PT::DECAY, "M0_Mix", {10}, 1.05, 0, false},
        {"D_SCALE, no scale of mixing", PT::WILSON, "D_SCALE", {1}, 1.05, 0, false},
        {"matching scale", PT::WILSON, "EW_SCALE", {1}, 1.05, 0, true},
        {"hadronic scale of the other decays", PT::WILSON, "B_SCALE", {1}, 1.05, 0, false},
        {"new-physics C_BS_1 moved off zero", PT::WILSON, "FWCOEF", {3050305, 4141, 0, 1}, 1.0, 2.0e-12, true},
    };
    const Values card_values = computed_afresh(nullptr);
    ASSERT_EQ(card_values.at("x_D"), hex(0.0));
    std::vector<Values> afresh;
    for (const Move& m : moves) afresh.push_back(computed_afresh(&m));

    read_card();
    ObservableInterface kept;
    select(kept);
    ASSERT_EQ(compute(kept), card_values);
    for (std::size_t i = 0; i < std::size(moves); ++i) {
        const Move& m = moves[i];
        EXPECT_EQ(afresh[i] != card_values, m.moves) << m.what;
        const double card = card_value(kept, m);
        set_input(kept, m, moved_value(m, card));
        EXPECT_EQ(compute(kept), afresh[i]) << "after a change of the " << m.what;
        set_input(kept, m, card);
        EXPECT_EQ(compute(kept), card_values) << "after the " << m.what << " went back";
    }
}

TEST_F(MixingKeptRuns, DrawsAcrossTheBottomThresholdGiveTheValuesOfAFacadeBuiltAfresh) {
    expect_draws_across_the_bottom_threshold_as_afresh();
}

TEST_F(MixingKeptZeroRuns, DrawsAcrossTheBottomThresholdGiveTheValuesOfAFacadeBuiltAfresh) {
    expect_draws_across_the_bottom_threshold_as_afresh();
}

// Only the D meson reads its coefficients at the D scale: moving that scale
// moves x_D alone, which nothing but the kept D-meson run gives; moving the
// kaon's scale moves its observables and leaves the B mesons' alone.
TEST_F(MixingKeptRuns, EachMesonsScaleMovesOnlyItsOwnObservables) {
    ObservableInterface kept;
    select(kept);
    const Values card_values = compute(kept);
    const struct {
        LhaID id;
        std::vector<std::string> moved;
    } cases[] = {
        {{10}, {"x_D"}},
        {{9}, {"Delta_M_K", "|epsilon_K|"}},
    };
    for (const auto& c : cases) {
        const double card = static_cast<double>(value(PT::DECAY, "M0_Mix", c.id));
        set(PT::DECAY, "M0_Mix", c.id, card * 1.05);
        const Values moved = compute(kept);
        std::vector<std::string> differing;
        for (const auto& [name, v] : moved) {
            if (v != card_values.at(name)) differing.push_back(name);
        }
        EXPECT_EQ(differing, c.moved) << "M0_Mix " << c.id;
        set(PT::DECAY, "M0_Mix", c.id, card);
        EXPECT_EQ(compute(kept), card_values);
    }
}

// Eight workers, each with its own parameter context and its own copy of
// one facade, move the scale of the B mesons each its own way point after
// point, some across the bottom threshold: each must see, bit for bit, what
// the main thread computed at its scale, never a run kept by another worker
// or for its own previous point.
TEST_F(MixingKeptRuns, EachWorkerKeepsItsOwnRunsAndFollowsItsOwnScale) {
    ObservableInterface source;
    select(source);
    compute(source);
    const double card = source.get_param("M0_Mix", LhaID{8}, PT::DECAY);
    constexpr int kWorkers = 8;
    constexpr int kPoints = 4;
    // Every fourth point the card's scale again.
    const auto scale_of = [card](int w, int point) {
        return point == 3 ? card : card * (1.0 + (w + 1) * (point + 1) / 200.0);
    };
    std::map<double, Values> expected;
    for (int w = 0; w < kWorkers; ++w) {
        for (int point = 0; point < kPoints; ++point) {
            const double scale = scale_of(w, point);
            if (expected.count(scale)) continue;
            source.set_param("M0_Mix", LhaID{8}, scale, PT::DECAY);
            expected[scale] = compute(source);
        }
    }
    source.set_param("M0_Mix", LhaID{8}, card, PT::DECAY);
    ASSERT_NE(expected.at(scale_of(7, 2)), expected.at(card));

    const std::vector<std::string> failures =
        own_context_workers::run(source, kWorkers, [&](int w, ObservableInterface& clone, std::string& failed) {
            for (int point = 0; point < kPoints; ++point) {
                const double scale = scale_of(w, point);
                clone.set_param("M0_Mix", LhaID{8}, scale, PT::DECAY);
                if (values_of(clone.compute_all()) != expected.at(scale)) {
                    failed += "point " + std::to_string(point) + " at " + hex(scale) + "; ";
                }
            }
        });
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(failures[w], "") << "worker " << w;
    EXPECT_EQ(source.get_param("M0_Mix", LhaID{8}, PT::DECAY), card);
}

}  // namespace

}  // namespace meson_mixing_kept_runs_test
