// Where the observable facade takes the matching and hadronic scales from:
// the database's scale entries, on whatever runtime context the calling
// thread has installed, and the values a script set there.
#include "BusinessLogic/adapters/ObservableInterface.h"

#include "BusinessLogic/ShippedSmDatabase.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/LambdaDecay.h"
#include "Common/Mapper/ObservableMapper.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/ParameterRuntimeContext.h"
#include "Core/domain/ScopedParameterRuntimeContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace observable_scales_test {

namespace {

using namespace observable_test;
using PT = ParameterType;

const Observables kSelection[] = {Observables::BR_BS_MUMU_UNTAG, Observables::DELTA_M_BS};

void select(ObservableInterface& facade) {
    for (Observables o : kSelection) facade.add_observable(o, QCDOrder::NNLO, false);
}

std::map<Observables, double> computed(ObservableInterface& facade) {
    std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>> all;
    facade_test::stdout_of([&] { all = facade.compute_all(); });
    std::map<Observables, double> values;
    for (Observables o : kSelection) {
        values[o] = all.at(SymbolId<ObservableTag>(observable_mapping().at(o))).at(0).value;
    }
    return values;
}

class ObservableScales : public ShippedSmDatabase {};

// What a facade computing on another runtime context than the one its Wilson
// coefficients were built on is told.
void expect_told_to_make_a_facade(ObservableInterface& facade) {
    try {
        computed(facade);
        ADD_FAILURE() << "computed on another runtime context";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("make the facade, or a copy with clone_for_worker, after installing the "
                                             "runtime context"),
                  std::string::npos)
            << e.what();
    }
}

// A facade made on the main thread, then first used there inside a runtime
// context installed afterwards: it computes with the context's own values
// (f_Bs moved there only; BR(Bs -> mu mu) and Delta M_s both go as f_Bs^2),
// as a facade made inside the context does. Its Wilson coefficients then
// live in the context's parameters: used outside it, it says what to do.
TEST_F(ObservableScales, AFacadeMadeBeforeARuntimeContextComputesInIt) {
    ObservableInterface reference;
    select(reference);
    const std::map<Observables, double> central = computed(reference);

    ObservableInterface early;
    select(early);
    {
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext installed(context);
        const double card = value(PT::FLAVOR, "FCONST", {531, 1}).real();
        set(PT::FLAVOR, "FCONST", {531, 1}, card * 1.01);
        std::map<Observables, double> inside;
        ASSERT_NO_THROW(inside = computed(early));
        for (Observables o : kSelection) {
            EXPECT_NEAR(inside[o] / central.at(o), 1.01 * 1.01, 1e-13) << observable_mapping().at(o);
        }
        ObservableInterface made_inside;
        select(made_inside);
        EXPECT_EQ(computed(made_inside), inside);
    }
    expect_told_to_make_a_facade(early);
    EXPECT_EQ(computed(reference), central) << "the shared database is untouched";
}

// A facade that computed on the shared database, used inside a runtime
// context installed afterwards, says what to do rather than reading blocks
// the context does not hold.
TEST_F(ObservableScales, AFacadeBuiltOnTheSharedDatabaseSaysWhatToDoInARuntimeContext) {
    ObservableInterface early;
    select(early);
    const std::map<Observables, double> central = computed(early);
    {
        ParameterRuntimeContext context;
        ScopedParameterRuntimeContext installed(context);
        expect_told_to_make_a_facade(early);
        ObservableInterface made_inside;
        select(made_inside);
        EXPECT_EQ(computed(made_inside), central);
    }
    EXPECT_EQ(computed(early), central) << "back on the shared database";
}

// A group of the facade's own, installed at scales of its own, moves the
// scale entries: the built-in decays keep the facade's scales all the same
// and compute what a facade without that group computes.
TEST_F(ObservableScales, TheFacadesOwnGroupsLeaveItsBuiltInDecaysAtTheirScales) {
    ObservableInterface plain;
    select(plain);
    const std::map<Observables, double> central = computed(plain);

    ObservableInterface facade;
    select(facade);
    const ObsManager::Scales made_at = facade.get_manager()->get_scales();
    CustomWilsonGroupConfig group{SymbolId<WGroupTag>("ScalesOwnGroup")};
    CustomWilsonCoefficientConfig c10{SymbolId<WCoefTag>("C10")};
    const ParamId m_w(PT::SM, BlockName("MASS"), LhaID{24});
    c10.set_matching(QCDOrder::LO, {m_w}, [m_w](const ParamSrc& src) { return src.get_val(m_w) / 100.0; });
    group.add_coefficient(c10);
    group.matching_scale = 160.0;
    group.hadronic_scale = 2.0;
    LambdaDecayConfig own;
    own.canonical = "ScalesOwnDecay";
    own.matching_scale = 160.0;
    own.hadronic_scale = 2.0;
    own.custom_wilson_groups = {group};
    own.observables.push_back(LambdaObservableConfig::scalar("ScalesOwnC10", [](LambdaDecay& d, auto) {
        return d.W().getM(SymbolId<WGroupTag>("ScalesOwnGroup"), SymbolId<WCoefTag>("C10"), QCDOrder::LO,
                          ContributionType::SM).real();
    }));
    facade.add_lambda_decay(own, true);
    ASSERT_EQ(value(PT::WILSON, "EW_SCALE", {1}).real(), 160.0) << "the group was not installed at its scales";

    EXPECT_EQ(computed(facade), central);
    EXPECT_EQ(facade.get_manager()->get_scales().matching, made_at.matching);
    EXPECT_EQ(facade.get_manager()->get_scales().hadronic, made_at.hadronic);
}

// B -> K* gamma reads C2 and C8 at mu_h = sqrt(m_b Lambda_h) by moving the
// hadronic scale there and back. Once nothing moved, computing again writes
// nothing, so that the other decays keep their loads too.
class RadiativeScaleReads : public ShippedSmDatabase {
protected:
    static void select_with_kstar_gamma(ObservableInterface& facade) {
        facade.add_observable(Observables::BR_B__KSTAR_GAMMA, QCDOrder::NNLO, false);
        facade.add_observable(Observables::IA_B__KSTAR_GAMMA, QCDOrder::NNLO, false);
        facade.add_observable(Observables::BR_BS_MUMU_UNTAG, QCDOrder::NNLO, false);
    }
    static std::map<std::string, double> values(ObservableInterface& facade) {
        std::map<SymbolId<ObservableTag>, std::vector<ObservableValue>> all;
        facade_test::stdout_of([&] { all = facade.compute_all(); });
        std::map<std::string, double> flat;
        for (const auto& [id, list] : all) flat[id.name] = list.at(0).value;
        return flat;
    }
};

TEST_F(RadiativeScaleReads, ComputingAgainWritesNothingAndKeepsEveryLoad) {
    ObservableInterface facade;
    select_with_kstar_gamma(facade);
    const std::map<std::string, double> first = values(facade);
    ASSERT_EQ(values(facade), first);
    const std::uint64_t changes = DatabaseChanges::current();
    EXPECT_EQ(values(facade), first);
    EXPECT_EQ(DatabaseChanges::current(), changes) << "computing again wrote to the database";
    for (const auto& [id, decay] : facade.get_manager()->decays) {
        if (decay->enabled) {
            EXPECT_TRUE(decay->holds_kept_load()) << id.name;
        }
    }
}

// The coefficients kept at mu_h follow every number their read found: the
// scale mu_h itself (Lambda_h, m_b), the running (alpha_s), the matching
// (m_t) and the hadronic scale they are run from. A facade that computed
// before gives, bit for bit, what a facade made after the change gives.
TEST_F(RadiativeScaleReads, KeptCoefficientsAtTheScaleOfTheSpectatorFollowTheirInputs) {
    struct Change {
        const char* what;
        PT type;
        const char* block;
        LhaID id;
        double factor;
    };
    const Change changes[] = {
        {"Lambda_h", PT::DECAY, "B_Ks", {14}, 1.05},      {"m_b(m_b)", PT::SM, "SMINPUTS", {5}, 1.01},
        {"alpha_s(M_Z)", PT::SM, "SMINPUTS", {3}, 1.01}, {"top mass", PT::SM, "SMINPUTS", {6}, 1.01},
        {"hadronic scale", PT::WILSON, "B_SCALE", {1}, 0.9},
    };
    const std::string kBr = observable_mapping().at(Observables::BR_B__KSTAR_GAMMA);
    ObservableInterface kept;
    select_with_kstar_gamma(kept);
    const std::map<std::string, double> card_values = values(kept);
    ASSERT_EQ(values(kept), card_values);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const double card = value(c.type, c.block, c.id).real();
        set(c.type, c.block, c.id, card * c.factor);
        ObservableInterface afresh;
        select_with_kstar_gamma(afresh);
        const std::map<std::string, double> expected = values(afresh);
        EXPECT_NE(expected.at(kBr), card_values.at(kBr)) << "moves nothing";
        EXPECT_EQ(values(kept), expected);
        set(c.type, c.block, c.id, card);
        EXPECT_EQ(values(kept), card_values) << "after it went back";
    }
}

// A move of a hadronic input that no coefficient reads (a form factor, a
// decay constant, a lifetime, lambda_B) leaves the coefficients read at mu_h
// kept: computing again writes nothing to the database (the hadronic scale
// is not moved to mu_h and back) and gives, bit for bit, what a facade made
// after the move gives.
TEST_F(RadiativeScaleReads, AHadronicInputMovedLeavesTheCoefficientsAtTheSpectatorsScaleKept) {
    struct Change {
        const char* what;
        PT type;
        const char* block;
        LhaID id;
    };
    const Change changes[] = {
        {"a0 of T1", PT::DECAY, "B_Ks", {1, 5, 0}},
        {"lambda_B", PT::DECAY, "B_Ks", {13}},
        {"f_B", PT::FLAVOR, "FCONST", {521, 1}},
        {"B+ lifetime", PT::FLAVOR, "FLIFE", {521}},
    };
    const auto select_radiative = [](ObservableInterface& facade) {
        facade.add_observable(Observables::BR_B__KSTAR_GAMMA, QCDOrder::NNLO, false);
        facade.add_observable(Observables::IA_B__KSTAR_GAMMA, QCDOrder::NNLO, false);
    };
    ObservableInterface kept;
    select_radiative(kept);
    const std::map<std::string, double> card_values = values(kept);
    // As in the first test here, the second computation is the first that
    // writes nothing.
    ASSERT_EQ(values(kept), card_values);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const double card = value(c.type, c.block, c.id).real();
        set(c.type, c.block, c.id, card * 1.01);
        const std::uint64_t before = DatabaseChanges::current();
        const std::map<std::string, double> moved = values(kept);
        EXPECT_EQ(DatabaseChanges::current(), before) << "the load wrote to the database";
        EXPECT_NE(moved, card_values) << "moves nothing";
        ObservableInterface afresh;
        select_radiative(afresh);
        EXPECT_EQ(moved, values(afresh));
        set(c.type, c.block, c.id, card);
        EXPECT_EQ(values(kept), card_values) << "after it went back";
    }
}

}  // namespace

}  // namespace observable_scales_test
