// A facade that computes again after an input moved must give, bit for bit,
// what a facade built afresh on a database read afresh gives: whatever a
// facade, a decay or the Wilson groups keep between two computations to
// save time has to follow every input it was computed from.
#include "BusinessLogic/adapters/ObservableInterface.h"

#include "BusinessLogic/OwnContextWorkers.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/domain/DecayParent.h"
#include "BusinessLogic/domain/Decays/LbLllDecay.h"
#include "Common/Logger.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/Decays.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/Parameters.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"
#include "PhysicalModel/adapters/ScaleSetter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace observable_kept_state_test {

namespace {

using namespace observable_test;
using PT = ParameterType;

// Every built-in decay: all observables of each, the binned ones in one q²
// bin, except B -> K* l l and Bs -> phi l l, whose first load per facade
// takes a second or more: a few of theirs, both charges of B -> K*.
struct DecaySelection {
    Decays decay;
    std::pair<double, double> bin;
};
const DecaySelection kEveryDecay[] = {
    {Decays::B__D_l_nu, {0, 0}},         {Decays::B__Dstar_l_nu, {0, 0}}, {Decays::B__Kstar_gamma, {0, 0}},
    {Decays::B__l_l, {0, 0}},            {Decays::B__l_nu, {0, 0}},       {Decays::B__Xs_gamma, {0, 0}},
    {Decays::B__Xs_l_l, {1.0, 6.0}},     {Decays::M0_Mix, {0, 0}},        {Decays::B__K_l_l, {1.1, 6.0}},
    {Decays::Lambda_b__Lambda_l_l, {15.0, 20.0}}, {Decays::K__l_l, {0, 0}},   {Decays::K__pi_nu_nu, {0, 0}},
    {Decays::K__l_nu, {0, 0}},           {Decays::D__l_nu, {0, 0}},       {Decays::Ds__l_nu, {0, 0}},
};
const char* const kFewBinned[] = {"dBR_dq2_B0__K*0_mu_mu", "A_FB_B0__K*0_mu_mu", "F_L_B0__K*0_mu_mu",
                                  "dBR_dq2_B__K*_mu_mu", "dBR_dq2_Bs__phi_mu_mu"};

// One input moved away from the card's value: multiplied by `factor`, or
// set to `absolute` when the card's value is zero.
struct InputChange {
    const char* what;
    PT type;
    const char* block;
    LhaID id;
    double factor;
    double absolute;
};
const InputChange kChanges[] = {
    {"top mass", PT::SM, "SMINPUTS", {6}, 1.01, 0},
    {"alpha_s(M_Z)", PT::SM, "SMINPUTS", {3}, 1.01, 0},
    {"m_b(m_b)", PT::SM, "SMINPUTS", {5}, 1.01, 0},
    {"charm mass", PT::SM, "MASS", {4}, 1.01, 0},
    {"muon mass", PT::SM, "MASS", {13}, 1.001, 0},
    {"CKM lambda", PT::SM, "VCKMIN", {1}, 1.01, 0},
    {"CKM A", PT::SM, "VCKMIN", {2}, 1.01, 0},
    {"CKM rho-bar", PT::SM, "VCKMIN", {3}, 1.05, 0},
    {"f_Bs", PT::FLAVOR, "FCONST", {531, 1}, 1.01, 0},
    {"f_K", PT::FLAVOR, "FCONST", {321, 1}, 1.01, 0},
    {"bag parameter of B_s", PT::FLAVOR, "FBAG", {531, 1}, 1.01, 0},
    {"B_s lifetime", PT::FLAVOR, "FLIFE", {531}, 1.01, 0},
    {"B+ mass", PT::FLAVOR, "FMASS", {521}, 1.001, 0},
    {"B -> K form factor a0 of f+", PT::DECAY, "B_K", {3, 1, 0}, 1.01, 0},
    {"B -> K* form factor", PT::DECAY, "B_Ks", {1, 1, 0}, 1.01, 0},
    {"Lambda_b -> Lambda form factor", PT::DECAY, "Lb_L", {1, 1, 0}, 1.01, 0},
    {"y_s of B_s -> l l", PT::DECAY, "B_ll", {1}, 1.01, 0},
    {"scale of the B-mixing bag parameters", PT::DECAY, "M0_Mix", {8}, 1.05, 0},
    {"scale-variation exponent of the hadronic scale", PT::WILSON, "SCALE_NUIS", {2}, 1.0, 0.5},
    {"new-physics C10 given in FWCOEF", PT::WILSON, "FWCOEF", {3051313, 4137, 0, 1}, 1.5, 0},
};

std::string hex(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", v);
    return text;
}

// Every value of a pass, keyed by observable and bin, as hexadecimal floats.
using Values = std::map<std::string, std::string>;
Values hex_values(const std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>>& computed) {
    Values values;
    for (const auto& [id, list] : computed) {
        for (const ObservableValue& v : list) {
            std::string key = id.name;
            if (v.bin) key += " [" + hex(v.bin->first) + ", " + hex(v.bin->second) + "]";
            values[key] = hex(v.value);
        }
    }
    return values;
}

// The entries where two passes differ, one a line; empty when they agree.
std::string differences(const Values& got, const Values& expected) {
    std::string out;
    for (const auto& [key, value] : expected) {
        const auto found = got.find(key);
        if (found == got.end()) {
            out += key + ": missing\n";
        } else if (found->second != value) {
            out += key + ": " + found->second + " instead of " + value + "\n";
        }
    }
    for (const auto& [key, value] : got) {
        if (!expected.count(key)) out += key + ": not expected\n";
    }
    return out;
}

void select_every_decay(ObservableInterface& facade) {
    for (const DecaySelection& s : kEveryDecay) facade.add_observables(s.decay, QCDOrder::NNLO, false, s.bin);
    for (const char* name : kFewBinned) {
        facade.add_observable(BinnedObservableId{ObservableMapper::id_of(name), 1.1, 6.0}, QCDOrder::NNLO, false);
    }
}

class KeptStateTest : public ShippedSmCardWithWilsonInput {
protected:
    // The shipped card with new-physics C10 and C10' given in FWCOEF, so that
    // a scan point's input is among those moved, and small scalar and
    // pseudoscalar muon coefficients, which B -> l l reads at each
    // computation.
    void SetUp() override {
        facade_test::FacadeTest::SetUp();
        write_card("sm_with_c10.flha",
                   "BLOCK FWCOEF Q= 160.0\n   03051313   4137   00   1   -0.2\n"
                   "   03051313   4237   00   1   0.05\n"
                   "   03051313   3230   00   1   0.01\n   03051313   3133   00   1   0.01\n");
    }
    static double card_value(const InputChange& c) {
        return static_cast<double>((*Parameters::GetInstance(c.type))(BlockName(c.block), c.id));
    }
    static double moved_value(const InputChange& c, double card) {
        return card == 0.0 ? c.absolute : card * c.factor;
    }
    static Values compute(ObservableInterface& facade) {
        Values values;
        facade_test::stdout_of([&] { values = hex_values(facade.compute_all()); });
        return values;
    }
    // On a facade that keeps what it computed, each change alone and then
    // its return: every value is, bit for bit, that of a facade built
    // afresh, computed once and again, and the change moves at least one.
    template <class Select>
    void expect_each_change_followed(Select select, std::span<const InputChange> changes) {
        ObservableInterface kept;
        select(kept);
        const Values card_values = compute(kept);
        ASSERT_EQ(differences(compute(kept), card_values), "");
        for (const InputChange& c : changes) {
            const double card = card_value(c);
            set(c.type, c.block, c.id, moved_value(c, card));
            const Values moved = compute(kept);
            EXPECT_NE(differences(moved, card_values), "") << c.what << " moved no value";
            ObservableInterface afresh;
            select(afresh);
            EXPECT_EQ(differences(moved, compute(afresh)), "") << "after a change of the " << c.what;
            EXPECT_EQ(differences(compute(kept), moved), "") << "kept after a change of the " << c.what;
            set(c.type, c.block, c.id, card);
            EXPECT_EQ(differences(compute(kept), card_values), "") << "after the " << c.what << " went back";
            EXPECT_EQ(differences(compute(kept), card_values), "") << "kept after the " << c.what << " went back";
        }
    }
    // A database read afresh from the card, the input moved, and a new facade.
    Values computed_afresh(const InputChange* change) {
        read_card();
        if (change) set(change->type, change->block, change->id, moved_value(*change, card_value(*change)));
        ObservableInterface facade;
        select_every_decay(facade);
        return compute(facade);
    }
};

// The changes in four groups of five, each group a case of its own: every
// case starts from the card once, afresh, and once with a facade it keeps.
class KeptStateAfterChanges : public KeptStateTest, public ::testing::WithParamInterface<int> {};

TEST_P(KeptStateAfterChanges, EachGivesTheValuesOfAFacadeBuiltAfresh) {
    const std::size_t first = static_cast<std::size_t>(GetParam()) * 5;
    const std::size_t last = std::min(first + 5, std::size(kChanges));
    const Values card_values = computed_afresh(nullptr);
    std::vector<Values> afresh;
    for (std::size_t i = first; i < last; ++i) {
        afresh.push_back(computed_afresh(&kChanges[i]));
        // A change that moves nothing would let a stale value pass.
        EXPECT_NE(differences(afresh.back(), card_values), "") << kChanges[i].what << " moves no observable";
    }

    read_card();
    ObservableInterface kept;
    select_every_decay(kept);
    ASSERT_EQ(differences(compute(kept), card_values), "");
    ASSERT_EQ(differences(compute(kept), card_values), "") << "computed again, nothing changed";
    for (std::size_t i = first; i < last; ++i) {
        const InputChange& c = kChanges[i];
        const double card = card_value(c);
        set(c.type, c.block, c.id, moved_value(c, card));
        EXPECT_EQ(differences(compute(kept), afresh[i - first]), "") << "after a change of the " << c.what;
        set(c.type, c.block, c.id, card);
        EXPECT_EQ(differences(compute(kept), card_values), "") << "after the " << c.what << " went back";
    }
}

INSTANTIATE_TEST_SUITE_P(FiveChangesEach, KeptStateAfterChanges, ::testing::Range(0, 4));

// A facade made before alpha_s(M_Z) moved, computing for the first time
// after it. The hadronic scale is derived from the bottom pole mass, which
// alpha_s moves: the facade's decays must run their coefficients to the scale
// as it is now, as a facade made after the change does, and follow it back.
TEST_F(KeptStateTest, AFacadeMadeBeforeTheHadronicScaleMovedFollowsIt) {
    const InputChange& alpha_s = kChanges[1];
    const Values card_values = computed_afresh(nullptr);
    const Values afresh = computed_afresh(&alpha_s);

    read_card();
    const auto hadronic_scale = [] { return ScaleSetter::current(ScaleType::HADRONIC).value(); };
    const double card_scale = hadronic_scale();
    ObservableInterface early;
    select_every_decay(early);
    const double card = card_value(alpha_s);
    set(alpha_s.type, alpha_s.block, alpha_s.id, moved_value(alpha_s, card));
    ASSERT_NE(hadronic_scale(), card_scale) << "the change must move the hadronic scale";
    EXPECT_EQ(differences(compute(early), afresh), "");
    EXPECT_EQ(early.get_manager()->get_scales().hadronic, hadronic_scale());

    set(alpha_s.type, alpha_s.block, alpha_s.id, card);
    EXPECT_EQ(differences(compute(early), card_values), "") << "after alpha_s went back";
    EXPECT_EQ(early.get_manager()->get_scales().hadronic, card_scale);
}

// Eight Monte Carlo workers, each with its own parameter context and its own
// copy of one facade, move f_Bs and f_Bd each its own way point after point:
// each sees its own values, none another's or a kept one of its own. The
// branching ratios and Delta M_s go as f_B^2 with everything else fixed.
class KeptStateWorkers : public ShippedSmDatabase {};

TEST_F(KeptStateWorkers, EachWorkerSeesItsOwnInputsPointAfterPoint) {
    ObservableInterface source;
    source.add_observable(Observables::BR_BS_MUMU, QCDOrder::NNLO, false);
    source.add_observable(Observables::BR_BD_MUMU, QCDOrder::NNLO, false);
    source.add_observable(Observables::DELTA_M_BS, QCDOrder::NNLO, false);
    std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>> central;
    facade_test::stdout_of([&] { central = source.compute_all(); });
    const auto single = [](const auto& values, Observables o) {
        return values.at(SymbolId<ObservableTag>(observable_mapping().at(o))).front().value;
    };
    const double f_Bs = static_cast<double>(value(PT::FLAVOR, "FCONST", {531, 1}));
    const double f_Bd = static_cast<double>(value(PT::FLAVOR, "FCONST", {511, 1}));
    constexpr int kWorkers = 8;
    constexpr int kPoints = 4;
    const std::vector<std::string> failures =
        own_context_workers::run(source, kWorkers, [&](int w, ObservableInterface& clone, std::string& failed) {
            for (int point = 0; point < kPoints; ++point) {
                // Worker w, point p: f_Bs times 1 + (w + 1)(p + 1)/1000,
                // f_Bd times 1 - the same; every fourth point the card's.
                const double x = point == 3 ? 0.0 : (w + 1) * (point + 1) / 1000.0;
                clone.set_param("FCONST", LhaID{531, 1}, f_Bs * (1.0 + x), PT::FLAVOR);
                clone.set_param("FCONST", LhaID{511, 1}, f_Bd * (1.0 - x), PT::FLAVOR);
                const auto got = clone.compute_all();
                const double bs = single(got, Observables::BR_BS_MUMU) / single(central, Observables::BR_BS_MUMU);
                const double bd = single(got, Observables::BR_BD_MUMU) / single(central, Observables::BR_BD_MUMU);
                const double expected_bs = (1.0 + x) * (1.0 + x);
                const double expected_bd = (1.0 - x) * (1.0 - x);
                const double ms = single(got, Observables::DELTA_M_BS) / single(central, Observables::DELTA_M_BS);
                if (std::abs(bs / expected_bs - 1.0) > 1e-13 || std::abs(bd / expected_bd - 1.0) > 1e-13 ||
                    std::abs(ms / expected_bs - 1.0) > 1e-13) {
                    failed += "point " + std::to_string(point) + ": " + hex(bs) + " " + hex(bd) + " " +
                              hex(ms) + "; ";
                }
            }
        });
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(failures[w], "") << "worker " << w;
    // The workers' inputs stayed in their contexts.
    EXPECT_EQ(static_cast<double>(value(PT::FLAVOR, "FCONST", {531, 1})), f_Bs);
}


// The plain inputs B_s, B_d -> l l read at their load (the entries of their
// table, or the blocks the derived ones there follow), and the new-physics
// coefficients of the card, read at the load (C10) or at each computation
// (the scalar ones): a load or a read kept while nothing moved must give way
// to a move of any of them.
struct LoadInput {
    const char* what;
    PT type;
    const char* block;
    LhaID id;
};
const LoadInput kLeptonicLoadInputs[] = {
    {"G_F", PT::SM, "SMINPUTS", {2}},
    {"1/alpha_em (the EW block follows it)", PT::SM, "SMINPUTS", {1}},
    {"electron mass", PT::SM, "MASS", {11}},
    {"muon mass", PT::SM, "MASS", {13}},
    {"B0 mass", PT::FLAVOR, "FMASS", {511}},
    {"B_s mass", PT::FLAVOR, "FMASS", {531}},
    {"f_Bd", PT::FLAVOR, "FCONST", {511, 1}},
    {"f_Bs", PT::FLAVOR, "FCONST", {531, 1}},
    {"B0 lifetime", PT::FLAVOR, "FLIFE", {511}},
    {"B_s lifetime", PT::FLAVOR, "FLIFE", {531}},
    {"CKM lambda (VCKM follows it)", PT::SM, "VCKMIN", {1}},
    {"CKM A", PT::SM, "VCKMIN", {2}},
    {"y_s", PT::DECAY, "B_ll", {1}},
    {"the rate's factor k", PT::DECAY, "B_ll", {2}},
    {"m_b(m_b) (the QCD block follows it)", PT::SM, "SMINPUTS", {5}},
    {"down-quark mass", PT::SM, "MASS", {1}},
    {"strange-quark mass", PT::SM, "MASS", {3}},
    {"alpha_s(M_Z) (the coefficients run with it)", PT::SM, "SMINPUTS", {3}},
    {"new-physics C10 given in FWCOEF", PT::WILSON, "FWCOEF", {3051313, 4137, 0, 1}},
    {"new-physics C10' given in FWCOEF", PT::WILSON, "FWCOEF", {3051313, 4237, 0, 1}},
    {"new-physics C_Q1 of the muon", PT::WILSON, "FWCOEF", {3051313, 3230, 0, 1}},
    {"new-physics C'_Q2 of the muon", PT::WILSON, "FWCOEF", {3051313, 3133, 0, 1}},
};

DecayParent& decay_of(ObservableInterface& facade, Decays decay) {
    return *facade.get_manager()->decays.at(DecayMapper::to_id(decay));
}

void select_leptonic(ObservableInterface& facade) {
    for (Observables o : {Observables::BR_BS_MUMU_UNTAG, Observables::BR_BD_MUMU, Observables::BR_BS_EE}) {
        facade.add_observable(o, QCDOrder::NNLO, false);
    }
}

// A facade computing again with nothing moved skips the decay's load; each
// input of that load, moved by a per mille, is seen at once, bit for bit as a
// facade built afresh sees it, and its return to the card's value as well.
TEST_F(KeptStateTest, EveryInputOfAKeptLoadReachesTheNextValue) {
    ObservableInterface kept;
    select_leptonic(kept);
    const Values card_values = compute(kept);
    ASSERT_EQ(differences(compute(kept), card_values), "");
    ASSERT_TRUE(decay_of(kept, Decays::B__l_l).holds_kept_load()) << "nothing moved: the load is kept";
    for (const LoadInput& input : kLeptonicLoadInputs) {
        const InputChange change{input.what, input.type, input.block, input.id, 1.001, 0.0};
        const double card = card_value(change);
        ASSERT_NE(card, 0.0) << input.what;
        set(input.type, input.block, input.id, card * 1.001);
        EXPECT_FALSE(decay_of(kept, Decays::B__l_l).holds_kept_load()) << input.what;
        const Values moved = compute(kept);
        EXPECT_NE(differences(moved, card_values), "") << input.what << " moved no value";
        ObservableInterface afresh;
        select_leptonic(afresh);
        EXPECT_EQ(differences(moved, compute(afresh)), "") << "after a change of the " << input.what;
        set(input.type, input.block, input.id, card);
        EXPECT_EQ(differences(compute(kept), card_values), "") << "after the " << input.what << " went back";
        EXPECT_EQ(differences(compute(kept), card_values), "") << "kept after the " << input.what << " went back";
    }
}

// The mu/e ratio of B0 -> K*0 l l keeps the part of each lepton between two
// computations with nothing moved; each input of either lepton's part, moved
// by a per mille, is seen at once, bit for bit as a facade built afresh sees
// it, and its return to the card's value as well.
TEST_F(KeptStateTest, TheMuERatioFollowsEveryInputOfEitherLepton) {
    const auto select = [](ObservableInterface& facade) {
        for (const char* name : {"R-1_B0__K*0_l_l", "dBR_dq2_B0__K*0_mu_mu"}) {
            facade.add_observable(BinnedObservableId{ObservableMapper::id_of(name), 1.1, 6.0}, QCDOrder::NNLO, false);
        }
    };
    const InputChange changes[] = {
        {"muon mass", PT::SM, "MASS", {13}, 1.001, 0},
        {"electron mass", PT::SM, "MASS", {11}, 1.001, 0},
        {"B0 mass", PT::FLAVOR, "FMASS", {511}, 1.001, 0},
        {"K*0 mass", PT::FLAVOR, "FMASS", {313}, 1.001, 0},
        {"B -> K* form factor a0 of V", PT::DECAY, "B_Ks", {1, 4, 0}, 1.001, 0},
        {"top mass", PT::SM, "SMINPUTS", {6}, 1.001, 0},
    };
    expect_each_change_followed(select, changes);
}

// Inputs of the coefficients B -> l l reads beside C10 (C10', the scalar and
// pseudoscalar ones), and inputs of every coefficient.
const InputChange kBesideC10[] = {
    {"new-physics C10' given in FWCOEF", PT::WILSON, "FWCOEF", {3051313, 4237, 0, 1}, 1.5, 0},
    {"new-physics C_Q1 of the muon", PT::WILSON, "FWCOEF", {3051313, 3230, 0, 1}, 1.5, 0},
    {"new-physics C'_Q2 of the muon", PT::WILSON, "FWCOEF", {3051313, 3133, 0, 1}, 1.5, 0},
    {"alpha_s(M_Z)", PT::SM, "SMINPUTS", {3}, 1.01, 0},
    {"top mass", PT::SM, "SMINPUTS", {6}, 1.01, 0},
    {"scale-variation exponent of the hadronic scale", PT::WILSON, "SCALE_NUIS", {2}, 1.0, 0.5},
};

// A scan of C10: C10 moves at every point, and at two points in the middle
// one more input moves too, one that reaches what B -> l l reads beside C10.
// What a decay keeps of those other coefficients while C10 moves must give
// way to that input at once, stand for its new value while only C10 moves
// on, and give way again when it goes back: every point gives, bit for bit,
// what a facade built afresh gives.
TEST_F(KeptStateTest, AScanOfC10FollowsEveryOtherInputOfTheCoefficientsItReads) {
    const InputChange c10{"C10", PT::WILSON, "FWCOEF", {3051313, 4137, 0, 1}, 1.0, 0};
    const double c10_card = card_value(c10);
    ASSERT_NE(c10_card, 0.0);
    // C10 of each point, and whether the other input is moved there.
    const std::pair<double, bool> points[] = {{1.5, false}, {2.0, true}, {2.5, true}, {3.0, false}};
    const auto set_point = [&](const InputChange& other, double other_card, const std::pair<double, bool>& point) {
        set(c10.type, c10.block, c10.id, c10_card * point.first);
        set(other.type, other.block, other.id, point.second ? moved_value(other, other_card) : other_card);
    };
    const auto computed_afresh = [&](const InputChange& other, const std::pair<double, bool>& point) {
        read_card();
        set_point(other, card_value(other), point);
        ObservableInterface facade;
        select_leptonic(facade);
        return compute(facade);
    };
    // Where the other input stays at its card value only C10 moves, and a
    // fresh facade gives the same for each of the other inputs.
    std::vector<Values> c10_alone(std::size(points));
    for (std::size_t p = 0; p < std::size(points); ++p) {
        if (!points[p].second) c10_alone[p] = computed_afresh(kBesideC10[0], points[p]);
    }
    for (const InputChange& other : kBesideC10) {
        std::vector<Values> afresh;
        for (std::size_t p = 0; p < std::size(points); ++p) {
            afresh.push_back(points[p].second ? computed_afresh(other, points[p]) : c10_alone[p]);
        }
        EXPECT_NE(differences(afresh[1], afresh[0]), "") << other.what << " moves no value";

        read_card();
        const double other_card = card_value(other);
        ObservableInterface kept;
        select_leptonic(kept);
        compute(kept);
        compute(kept);
        for (std::size_t p = 0; p < std::size(points); ++p) {
            set_point(other, other_card, points[p]);
            EXPECT_EQ(differences(compute(kept), afresh[p]), "")
                << "at point " << p << " of the scan beside the " << other.what;
        }
    }
}

// Eight workers, each with its own context and its own copy of one facade,
// scan C10 each its own way, and every other worker moves C_Q1 of the muon
// at every other point: what a worker's decay keeps of the coefficients
// beside C10 must follow its own inputs only. Every point gives, bit for
// bit, what a facade built afresh on this thread gives for the same inputs.
TEST_F(KeptStateTest, EachWorkerScanningC10SeesItsOwnCoefficients) {
    const InputChange c10{"C10", PT::WILSON, "FWCOEF", {3051313, 4137, 0, 1}, 1.0, 0};
    const InputChange& c_q1 = kBesideC10[1];
    const double c10_card = card_value(c10);
    const double c_q1_card = card_value(c_q1);
    constexpr int kWorkers = 8;
    constexpr int kPoints = 4;
    // Worker w, point p: C10 times 1 + (w + 1)(p + 1)/10; C_Q1 moved at the
    // odd points of the odd workers.
    const auto inputs = [&](int w, int p) {
        return std::make_pair(c10_card * (1.0 + (w + 1) * (p + 1) / 10.0),
                              w % 2 == 1 && p % 2 == 1 ? moved_value(c_q1, c_q1_card) : c_q1_card);
    };
    // Points of different workers with the same inputs share one facade
    // built afresh.
    std::map<std::pair<double, double>, Values> afresh_of;
    std::vector<std::vector<Values>> afresh(kWorkers);
    for (int w = 0; w < kWorkers; ++w) {
        for (int p = 0; p < kPoints; ++p) {
            const auto at = inputs(w, p);
            auto found = afresh_of.find(at);
            if (found == afresh_of.end()) {
                read_card();
                set(c10.type, c10.block, c10.id, at.first);
                set(c_q1.type, c_q1.block, c_q1.id, at.second);
                ObservableInterface facade;
                select_leptonic(facade);
                found = afresh_of.emplace(at, compute(facade)).first;
            }
            afresh[static_cast<std::size_t>(w)].push_back(found->second);
        }
    }

    read_card();
    ObservableInterface source;
    select_leptonic(source);
    compute(source);
    const std::vector<std::string> failures =
        own_context_workers::run(source, kWorkers, [&](int w, ObservableInterface& clone, std::string& failed) {
            for (int p = 0; p < kPoints; ++p) {
                const auto [c10_value, c_q1_value] = inputs(w, p);
                clone.set_param(c10.block, c10.id, c10_value, c10.type);
                clone.set_param(c_q1.block, c_q1.id, c_q1_value, c_q1.type);
                const std::string wrong =
                    differences(hex_values(clone.compute_all()), afresh[static_cast<std::size_t>(w)][static_cast<std::size_t>(p)]);
                if (!wrong.empty()) failed += "point " + std::to_string(p) + ": " + wrong;
            }
        });
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(failures[static_cast<std::size_t>(w)], "") << "worker " << w;
}

// The leptonic and semileptonic decays of the charged currents and the
// neutral-meson mixing read their coefficients at a load, and keep them while no input of any
// coefficient moved: the new-physics coefficients below, given in FWCOEF,
// each move what one of them reads, as do the Z and top masses among the
// Standard-Model inputs; the decay constants, bag parameters and lifetimes
// move the values but none of the coefficients kept.
class KeptChargedCurrentAndMixingReads : public KeptStateTest {
protected:
    void SetUp() override {
        facade_test::FacadeTest::SetUp();
        write_card("sm_with_charged_currents.flha",
                   "BLOCK FWCOEF Q= 160.0\n"
                   "   04051516   3   00   1   0.05\n"       // C_S1 of b -> u tau nu
                   "   04051516   333   00   1   0.02\n"     // C_S1 of c -> d mu nu
                   "   04051516   33   00   1   0.02\n"      // C_S1 of c -> s tau nu
                   "   04051516   3333   00   1   0.01\n"    // C_S1 of s -> u mu nu
                   "   04051516   33333   00   1   0.01\n"   // C_S1 of d -> u mu nu
                   "   04051516   2222   00   1   0.01\n"    // C_V2 of s -> u mu nu
                   "   04051516   3231   00   1   0.05\n"    // C_S1 of b -> c tau nu
                   "   03050305   4141   00   1   1e-12\n");  // C_1 of B_s mixing
    }
    static void select(ObservableInterface& facade) {
        for (Decays d : {Decays::B__l_nu, Decays::D__l_nu, Decays::Ds__l_nu, Decays::K__l_nu, Decays::M0_Mix,
                         Decays::B__D_l_nu, Decays::B__Dstar_l_nu}) {
            facade.add_observables(d, QCDOrder::NNLO, false, {0.0, 0.0});
        }
    }
};

const InputChange kChargedCurrentAndMixingInputs[] = {
    {"C_S1 of b -> u tau nu", PT::WILSON, "FWCOEF", {4051516, 3, 0, 1}, 1.5, 0},
    {"C_S1 of c -> d mu nu", PT::WILSON, "FWCOEF", {4051516, 333, 0, 1}, 1.5, 0},
    {"C_S1 of c -> s tau nu", PT::WILSON, "FWCOEF", {4051516, 33, 0, 1}, 1.5, 0},
    {"C_S1 of s -> u mu nu", PT::WILSON, "FWCOEF", {4051516, 3333, 0, 1}, 1.5, 0},
    {"C_S1 of d -> u mu nu", PT::WILSON, "FWCOEF", {4051516, 33333, 0, 1}, 1.5, 0},
    {"C_V2 of s -> u mu nu", PT::WILSON, "FWCOEF", {4051516, 2222, 0, 1}, 1.5, 0},
    {"C_1 of B_s mixing", PT::WILSON, "FWCOEF", {3050305, 4141, 0, 1}, 1.5, 0},
    {"C_S1 of b -> c tau nu", PT::WILSON, "FWCOEF", {4051516, 3231, 0, 1}, 1.5, 0},
    {"Z mass", PT::SM, "SMINPUTS", {4}, 1.001, 0},
    {"top mass", PT::SM, "SMINPUTS", {6}, 1.01, 0},
    {"f_B+", PT::FLAVOR, "FCONST", {521, 1}, 1.01, 0},
    {"f_D+", PT::FLAVOR, "FCONST", {411, 1}, 1.01, 0},
    {"f_Ds", PT::FLAVOR, "FCONST", {431, 1}, 1.01, 0},
    {"f_K / f_pi", PT::FLAVOR, "FCONSTRATIO", {321, 211, 1, 1}, 1.01, 0},
    {"bag parameter of B_s", PT::FLAVOR, "FBAG", {531, 1}, 1.01, 0},
    {"B+ lifetime", PT::FLAVOR, "FLIFE", {521}, 1.01, 0},
    {"B -> D* normalisation", PT::DECAY, "B_Dslnu", {1}, 1.01, 0},
    {"B -> D slope rho^2", PT::DECAY, "B_Dlnu", {2}, 1.01, 0},
};

// Each input moved alone and put back, on a facade that keeps its reads:
// every value is, bit for bit, that of a facade built afresh, and the input
// moves at least one of them.
TEST_F(KeptChargedCurrentAndMixingReads, EachInputReachesTheNextValueAndItsReturnAsWell) {
    expect_each_change_followed(select, kChargedCurrentAndMixingInputs);
}

// What the Lambda_b -> Lambda l l form factors read (the masses that fix
// t+ and t0, the poles and the z-expansion of the shipped fit) and
// alpha_Lambda, which sits in the same block and is read beside them.
std::vector<LoadInput> lambda_b_form_factor_inputs() {
    std::vector<LoadInput> inputs{{"B+ mass", PT::FLAVOR, "FMASS", {521}},
                                  {"K+ mass", PT::FLAVOR, "FMASS", {321}},
                                  {"Lambda_b mass", PT::FLAVOR, "FMASS", {5122}},
                                  {"Lambda mass", PT::FLAVOR, "FMASS", {3122}},
                                  {"vector pole", PT::DECAY, "Lb_L", {1, 0, 1}},
                                  {"axial pole", PT::DECAY, "Lb_L", {1, 0, 2}}};
    for (int k = 1; k <= 8; ++k) {
        for (int j = 0; j <= 2; ++j) inputs.push_back({"fit coefficient", PT::DECAY, "Lb_L", {1, k, j}});
    }
    return inputs;
}

void select_lambda_b(ObservableInterface& facade) {
    for (const auto& bin : {std::make_pair(1.1, 6.0), std::make_pair(15.0, 20.0)}) {
        facade.add_observables(Decays::Lambda_b__Lambda_l_l, QCDOrder::NNLO, false, bin);
    }
}

// A scan moving alpha_Lambda keeps the form factors, which are read from
// entries of the same block; each entry they read, moved by a per mille,
// reaches the next value bit for bit as a facade built afresh sees it, and
// its return as well.
TEST_F(KeptStateTest, EveryInputOfTheKeptLambdaBFormFactorsReachesTheNextValue) {
    ObservableInterface kept;
    select_lambda_b(kept);
    // The form factors built, counted by the build the decays call.
    static std::size_t builds = 0;
    struct Restore {
        decltype(LbLllDecay::build_form_factors) saved;
        ~Restore() { LbLllDecay::build_form_factors = saved; }
    } const restore{LbLllDecay::build_form_factors};
    LbLllDecay::build_form_factors = [](std::shared_ptr<ObsParameterPort> port, LbL_FF_Src source) {
        ++builds;
        return LbLFFCalculator(std::move(port), source);
    };
    const Values card_values = compute(kept);
    const InputChange alpha{"alpha_Lambda", PT::DECAY, "Lb_L", {8}, 1.001, 0.0};
    const double card_alpha = card_value(alpha);
    set(PT::DECAY, "Lb_L", {8}, card_alpha * 1.001);
    // The first load builds the Wilson groups, which stores entries: its
    // record of the reads stands from the second load on.
    const Values alpha_moved = compute(kept);
    set(PT::DECAY, "Lb_L", {8}, card_alpha);
    ASSERT_EQ(differences(compute(kept), card_values), "");
    set(PT::DECAY, "Lb_L", {8}, card_alpha * 1.001);
    builds = 0;
    ASSERT_EQ(differences(compute(kept), alpha_moved), "");
    EXPECT_EQ(builds, 0u) << "a move of alpha_Lambda keeps the form factors";
    EXPECT_NE(differences(alpha_moved, card_values), "");
    set(PT::DECAY, "Lb_L", {8}, card_alpha);
    ASSERT_EQ(differences(compute(kept), card_values), "");

    for (const LoadInput& input : lambda_b_form_factor_inputs()) {
        const std::string what = std::string(input.what) + " " + input.id.to_string();
        const InputChange change{input.what, input.type, input.block, input.id, 1.001, 0.0};
        const double card = card_value(change);
        ASSERT_NE(card, 0.0) << what;
        set(input.type, input.block, input.id, card * 1.001);
        builds = 0;
        const Values moved = compute(kept);
        EXPECT_EQ(builds, 1u) << what << " builds the form factors again";
        EXPECT_NE(differences(moved, card_values), "") << what << " moved no value";
        ObservableInterface afresh;
        select_lambda_b(afresh);
        EXPECT_EQ(differences(moved, compute(afresh)), "") << "after a change of the " << what;
        set(input.type, input.block, input.id, card);
        EXPECT_EQ(differences(compute(kept), card_values), "") << "after the " << what << " went back";
        // The form factors are kept again: the next input is seen through a
        // keep, not through a first build.
        set(PT::DECAY, "Lb_L", {8}, card_alpha * 1.001);
        builds = 0;
        EXPECT_EQ(differences(compute(kept), alpha_moved), "") << "alpha_Lambda moved after the " << what;
        EXPECT_EQ(builds, 0u) << what;
        set(PT::DECAY, "Lb_L", {8}, card_alpha);
    }

}

// What a keep could miss that the table of changes does not move: a write
// no observable reads (which must not leave the keep blind to the real change
// after it), a write of the value an entry holds, and a write in a worker's
// runtime context.
TEST_F(KeptStateTest, AKeptLoadFollowsItsOwnDatabaseOnly) {
    const InputChange& f_Bs = kChanges[8];
    const Values card_values = computed_afresh(nullptr);
    const Values afresh = computed_afresh(&f_Bs);

    read_card();
    ObservableInterface kept;
    select_every_decay(kept);
    ASSERT_EQ(differences(compute(kept), card_values), "");
    const double card = card_value(f_Bs);

    // A neutrino mixing angle is read by no flavour observable.
    const double theta_12 = static_cast<double>(value(PT::SM, "UPMNSIN", {1}));
    kept.set_param("UPMNSIN", LhaID{1}, theta_12 == 0.0 ? 0.1 : theta_12 * 1.01, PT::SM);
    EXPECT_EQ(differences(compute(kept), card_values), "") << "after a change of an entry nobody reads";
    kept.set_param("FCONST", LhaID{531, 1}, card * f_Bs.factor, PT::FLAVOR);
    EXPECT_EQ(differences(compute(kept), afresh), "") << "after f_Bs moved behind the unread entry";
    kept.set_param("FCONST", LhaID{531, 1}, card * f_Bs.factor, PT::FLAVOR);
    EXPECT_EQ(differences(compute(kept), afresh), "") << "after f_Bs was written the value it held";
    kept.set_param("UPMNSIN", LhaID{1}, theta_12, PT::SM);
    kept.set_param("FCONST", LhaID{531, 1}, card, PT::FLAVOR);
    ASSERT_EQ(differences(compute(kept), card_values), "");

    // A worker moving f_Bs in its own context leaves this thread's values.
    std::thread worker([&] {
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext installed(context);
        Parameters::GetInstance(PT::FLAVOR)->setBlockValue(BlockName("FCONST"), LhaID{531, 1}, scalar_t(card * 2.0));
    });
    worker.join();
    EXPECT_EQ(differences(compute(kept), card_values), "") << "after a worker moved its own f_Bs";
}

// Loads the user sees happen as before: K -> pi nu nu writes its line at
// every load, kept or not; a load that logged is never kept, so its message
// comes again; a decay a user registered loads at every computation.
TEST_F(KeptStateTest, KeptLoadsShowWhatTheirLoadsShowed) {
    ObservableInterface facade;
    facade.add_observable(Observables::BR_K__PI_NU_NU, QCDOrder::NNLO, false);
    const auto lines = [&] {
        const std::string out = facade_test::stdout_of([&] { facade.compute_observable(Observables::BR_K__PI_NU_NU); });
        return std::make_pair(out, decay_of(facade, Decays::K__pi_nu_nu).holds_kept_load());
    };
    // The first computation builds the groups, which may warn.
    lines();
    const auto [first, first_kept] = lines();
    const auto [second, second_kept] = lines();
    EXPECT_TRUE(second_kept);
    EXPECT_EQ(second, first);
    ASSERT_EQ(first.rfind("C_L = ", 0), 0u) << first;
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 1);

    // A decay constant with an imaginary part: the load warns about it.
    ObservableInterface leptonic;
    select_leptonic(leptonic);
    const scalar_t f_Bs = value(PT::FLAVOR, "FCONST", {531, 1});
    Parameters::GetInstance(PT::FLAVOR)->setBlockValue(BlockName("FCONST"), LhaID{531, 1},
                                                        scalar_t(f_Bs.real(), 0.1 * f_Bs.real()));
    // The first computation builds the groups, which logs.
    compute(leptonic);
    const auto messages_of_a_computation = [&] {
        const std::uint64_t before = Logger::messages_on_thread();
        compute(leptonic);
        return Logger::messages_on_thread() - before;
    };
    const std::uint64_t warm = messages_of_a_computation();
    ASSERT_GT(warm, 0u) << "the load must warn";
    EXPECT_FALSE(decay_of(leptonic, Decays::B__l_l).holds_kept_load());
    EXPECT_EQ(messages_of_a_computation(), warm) << "the next load warns again";
}

}  // namespace

}  // namespace observable_kept_state_test
