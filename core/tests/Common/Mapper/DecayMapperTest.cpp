// The decay mapper: decay names and identifiers, decays registered at run
// time, and the two questions that join decays and observables, where links
// made at run time come before the built-in catalogue. Registries and the
// decay graph only grow, so each test uses names of its own.
#include "Common/Mapper/DecayMapper.h"

#include "Common/Mapper/DecayGraph.h"
#include "Common/Mapper/DecayObservables.h"
#include "Common/Mapper/ObservableMapper.h"

#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace decay_mapper_test {

namespace {

using ObsId = SymbolId<ObservableTag>;
using DecayId = SymbolId<DecayTag>;

// Keeps the stored spelling and order, so the expected lists below check both.
std::vector<std::string> names_of(const std::vector<ObsId>& ids) {
    std::vector<std::string> names;
    for (const auto& id : ids) names.push_back(id.name);
    return names;
}

// Matches exact spelling, unlike the mapper's own lookups, which ignore letter case.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST(DecayMapper, NamesResolveToTheirCanonicalSpelling) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"B__K*_L_L", "B__K*_l_l"}, {"b__xs", "B__Xs"}, {"B__XS_LL", "B__Xs_ll"}, {"lambda_b__lambda_l_l", "Lambda_b__Lambda_l_l"},
    };
    for (const auto& [text, canonical] : cases) {
        EXPECT_EQ(DecayMapper::id_of(text).name, canonical);
    }
    // the enumerator spellings of the three renamed decays are not names
    for (const char* text : {"B__Kstar_l_l", "B__Xs_gamma", "B__Xs_l_l", "no_such_decay"}) {
        // id_of() throws for an unknown name instead of returning an empty id, so its result needs
        // no check by the caller.
        expect_error<std::runtime_error>([text] { DecayMapper::id_of(text); }, "unknown");
    }
    EXPECT_EQ(DecayMapper::enum_elt("b__k*_l_l"), Decays::B__Kstar_l_l);
    // enum_elt() refuses the same name with out_of_range, where id_of() throws runtime_error;
    // callers that catch one type will miss the other.
    expect_error<std::out_of_range>([] { DecayMapper::enum_elt("B__Kstar_l_l"); }, "Unknown name: B__Kstar_l_l");
    EXPECT_EQ(DecayMapper::str(Decays::B__Xs_gamma), "B__Xs");
    EXPECT_EQ(DecayMapper::to_id(Decays::B__Xs_l_l).name, "B__Xs_ll");
    // There are 17 decays and the value 17 is not among them, so the lookup fails with the
    // exception of std::map::at.
    expect_error<std::out_of_range>([] { DecayMapper::str(static_cast<Decays>(17)); }, "map::at");
    // The way back from an id to an enumerator is optional, because decays registered at run time
    // have none.
    EXPECT_EQ(DecayMapper::enum_of(DecayId("B__XS")), Decays::B__Xs_gamma);
    EXPECT_EQ(DecayMapper::get_enum().size(), 17u);
}

TEST(DecayMapper, DecaysRegisteredAtRunTimeJoinTheBuiltins) {
    // Must run before the snapshot: if the built-in decays were registered later, they would be
    // counted as growth and the check for exactly one more name would fail.
    DecayMapper::ensure_builtin_registered();
    const auto before = DecayMapper::get_str_all();
    for (const auto& name : DecayMapper::get_str()) EXPECT_TRUE(contains(before, name)) << name;

    EXPECT_TRUE(DecayMapper::registry().register_id(DecayId("Custom_Decay_A"), {"cda_one", "cda_two"},
                                                    std::nullopt, false));
    const auto after = DecayMapper::get_str_all();
    // Two aliases came with the decay, yet the list grows by one: aliases resolve through id_of()
    // but are not listed as names.
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_TRUE(contains(after, "Custom_Decay_A"));
    EXPECT_EQ(DecayMapper::id_of("CDA_TWO").name, "Custom_Decay_A");
    EXPECT_EQ(DecayMapper::enum_of(DecayId("Custom_Decay_A")), std::nullopt);

    // a built-in name in any letter case is refused and changes nothing
    EXPECT_FALSE(DecayMapper::registry().register_id(DecayId("b__K*_L_l"), {"cda_three"}, LhaID{42}, false));
    // The refused call brought an alias and an external identifier as well. Neither may remain, so
    // the alias stays unknown, identifier 42 leads nowhere and the number of names is the same as
    // before.
    EXPECT_EQ(DecayMapper::id_of("B__K*_L_L").name, "B__K*_l_l");
    expect_error<std::runtime_error>([] { DecayMapper::id_of("cda_three"); }, "unknown");
    EXPECT_EQ(DecayMapper::from_external(LhaID{42}), std::nullopt);
    EXPECT_EQ(DecayMapper::get_str_all().size(), after.size());
}

TEST(DecayMapper, RunTimeObservablesComeBeforeTheBuiltinOnes) {
    // Naming a decay here also links the observable to it, which is how it reaches the list below
    // without a direct call to the graph.
    ASSERT_TRUE(ObservableMapper::register_custom("Kgamma_Custom_Obs", {}, std::nullopt, Decays::B__Kstar_gamma));
    // The run-time observable comes first, then the four built-in ones in their catalogue order,
    // 12, 11, 10, 9, not in ascending order of value.
    EXPECT_EQ(names_of(DecayMapper::get_observables(DecayId("b__kstar_GAMMA"))),
              (std::vector<std::string>{"Kgamma_Custom_Obs", "BR_B__K*_gamma", "IA_B__K*_gamma", "BR_B0__K0*_gamma",
                                        "IA_B0__K0*_gamma"}));
    // by enumerator: the built-in observables only
    EXPECT_EQ(DecayMapper::get_observables(Decays::B__Kstar_gamma),
              (std::vector<Observables>{Observables::BR_B__KSTAR_GAMMA, Observables::IA_B__KSTAR_GAMMA,
                                        Observables::BR_B0__KSTAR0_GAMMA, Observables::IA_B0__KSTAR0_GAMMA}));
    EXPECT_EQ(names_of(DecayMapper::get_observable_ids(Decays::B__l_nu)),
              (std::vector<std::string>{"BR_Bu__tau_nu", "R_tau_nu"}));
    // A value outside the enumeration throws out_of_range in both overloads, rather than giving an
    // empty list.
    expect_error<std::out_of_range>([] { DecayMapper::get_observables(static_cast<Decays>(-1)); }, "map::at");
    expect_error<std::out_of_range>([] { DecayMapper::get_observable_ids(static_cast<Decays>(17)); }, "map::at");
}

// A link made by hand to a built-in observable is listed once, where the
// run-time links stand.
TEST(DecayMapper, ObservableListHasNoDuplicates) {
    DecayGraph::instance().link(DecayId("B__Xs"), ObsId("br_b__XS_GAMMA"));
    // The built-in list of this decay holds one observable, the same one in another letter case.
    // The single entry left has the spelling of the link, so duplicates are recognised by id and
    // the first one stays.
    EXPECT_EQ(names_of(DecayMapper::get_observables(DecayId("B__Xs"))),
              (std::vector<std::string>{"br_b__XS_GAMMA"}));
}

TEST(DecayMapper, DecayWithoutObservables) {
    // A decay may be registered before it has observables; the three queries below then each
    // report the gap in their own way.
    ASSERT_TRUE(DecayMapper::registry().register_id(DecayId("Empty_Decay"), {}, std::nullopt, false));
    const DecayId empty("Empty_Decay");
    // An empty result is an error here, so code that only wants to know whether there are
    // observables should ask has_observables(), which returns false.
    expect_error<std::runtime_error>([&] { DecayMapper::get_observables(empty); }, "Decay has no observable: Empty_Decay");
    EXPECT_FALSE(DecayMapper::has_observables(empty));
    expect_error<std::runtime_error>([&] { DecayMapper::require_observables(empty); },
                                     "Decay must have at least one observable: Empty_Decay");

    // The decay is given as text in another letter case and still meets the entry registered
    // above. The id made before the link now gets the new answers, as they are looked up at each
    // call.
    ASSERT_TRUE(ObservableMapper::register_custom("Filling_Obs", {}, std::nullopt, std::string_view("EMPTY_DECAY")));
    EXPECT_TRUE(DecayMapper::has_observables(DecayId("empty_decay")));
    EXPECT_NO_THROW(DecayMapper::require_observables(empty));
    EXPECT_EQ(names_of(DecayMapper::get_observables(empty)), std::vector<std::string>{"Filling_Obs"});

    // Built-in decays need no run-time link to pass, because their catalogue lists count as well.
    for (auto decay : DecayMapper::get_enum()) {
        EXPECT_TRUE(DecayMapper::has_observables(DecayMapper::to_id(decay))) << DecayMapper::str(decay);
    }
}

TEST(DecayMapper, DecayOfAnObservable) {
    ASSERT_TRUE(ObservableMapper::register_custom("Mixing_Custom_Obs", {}, std::nullopt, Decays::M0_Mix));
    EXPECT_EQ(DecayMapper::get_decay_id(ObsId("mixing_custom_obs"))->name, "M0_Mix");

    // A name is matched as a whole, so quotes, asterisks, spaces and the slash in the ratio are
    // ordinary characters of the key.
    const std::vector<std::pair<std::string, std::string>> builtins{
        {"br_b__xs_gamma", "B__Xs"},
        {"A_FB_B__XS_MU_MU", "B__Xs_ll"},
        {"p'_5_b__k*_mu_mu", "B__K*_l_l"},
        {"BR_K__mu_nu / BR_pi__mu_nu", "K__l_nu"},
        {"x_d", "M0_Mix"},
    };
    for (const auto& [observable, decay] : builtins) {
        EXPECT_EQ(DecayMapper::get_decay_id(ObsId(observable))->name, decay) << observable;
        EXPECT_EQ(DecayMapper::get_decay_id_or_throw(ObsId(observable)).name, decay) << observable;
    }
    EXPECT_EQ(DecayMapper::get_decay_id(Observables::F_H_B__K_MU_MU)->name, "B__K_l_l");

    // One name belongs to a built-in observable without a decay, the other to nothing at all. Both
    // give an empty optional, so this call cannot tell the two cases apart.
    for (const char* none : {"test", "no_such_observable"}) {
        EXPECT_EQ(DecayMapper::get_decay_id(ObsId(none)), std::nullopt);
    }
    EXPECT_EQ(DecayMapper::get_decay_id(Observables::TEST), std::nullopt);
    expect_error<std::runtime_error>([] { DecayMapper::get_decay_id_or_throw(ObsId("test")); },
                                     "Observable not mapped to any decay: test");
    // The enumerator overload is stricter than the one for ids: 531 lies just above the highest
    // observable, 530, and throws instead of giving an empty answer.
    expect_error<std::out_of_range>([] { DecayMapper::get_decay_id(static_cast<Observables>(531)); }, "map::at");
}

TEST(DecayMapper, BuiltinDecayOfEveryObservable) {
    expect_error<std::runtime_error>([] { DecayMapper::get_decay(Observables::TEST); },
                                     "Observable not mapped to any decay");
    const auto& index = DecayMapper::observable_to_decay();
    // The index has one entry for each of the 530 observables in the catalogue lists; TEST is in
    // none of them and has no entry.
    EXPECT_EQ(index.size(), 530u);
    for (const auto& [decay, observables] : decay_observable_mapping()) {
        for (Observables observable : observables) {
            // Walks the catalogue forwards and asks the index backwards. An observable listed
            // under two decays would fail here for one of them, since the index can hold only one
            // answer.
            EXPECT_EQ(DecayMapper::get_decay(observable), decay);
            EXPECT_EQ(index.at(ObservableMapper::to_id(observable)).name, decays_mapping().at(decay));
        }
    }
}

TEST(DecayMapper, ExternalIdentifiersAreGivenAtRunTimeOnly) {
    EXPECT_TRUE(decay_external_mapping().empty());
    // Holds only while no other test in the process has given this decay an identifier.
    EXPECT_EQ(DecayMapper::external_of(DecayId("K__pi_nu_nu")), std::nullopt);
    EXPECT_TRUE(DecayMapper::set_external(DecayId("K__PI_NU_NU"), LhaID{321, 1, 3, 211, 14, -14}));
    EXPECT_EQ(DecayMapper::external_of(DecayId("k__pi_nu_nu")), (LhaID{321, 1, 3, 211, 14, -14}));
    // The reverse lookup returns the canonical spelling, not the upper-case one passed to
    // set_external().
    EXPECT_EQ(DecayMapper::from_external(LhaID{321, 1, 3, 211, 14, -14})->name, "K__pi_nu_nu");
    EXPECT_FALSE(DecayMapper::set_external(DecayId("never_registered_decay"), LhaID{1}));
    // The failed call must not bind its identifier either, or from_external() would lead to a
    // decay that does not exist.
    EXPECT_EQ(DecayMapper::from_external(LhaID{1}), std::nullopt);
}

// set_external touches the entry under the name it is given; the decay's
// aliases keep what they held.
TEST(DecayMapper, SetExternalLeavesAliasEntriesAlone) {
    ASSERT_TRUE(DecayMapper::registry().register_id(DecayId("Aliased_Decay"), {"aliased_decay_alias"}, LhaID{7, 7},
                                                    false));
    EXPECT_TRUE(DecayMapper::set_external(DecayId("Aliased_Decay"), LhaID{8, 8}));
    EXPECT_EQ(DecayMapper::external_of(DecayId("aliased_decay")), (LhaID{8, 8}));
    EXPECT_EQ(DecayMapper::external_of(DecayId("ALIASED_DECAY_ALIAS")), (LhaID{7, 7}));
    // The old identifier still finds the decay through the alias entry, so after the change both
    // {7, 7} and {8, 8} lead to Aliased_Decay.
    EXPECT_EQ(DecayMapper::from_external(LhaID{7, 7})->name, "Aliased_Decay");
    EXPECT_EQ(DecayMapper::from_external(LhaID{8, 8})->name, "Aliased_Decay");
}

// Worker threads resolve the decays of built-in observables while the
// script's thread registers observables of its own.
TEST(DecayMapper, WorkersReadDecaysWhileTheScriptRegisters) {
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&wrong] {
            for (int round = 0; round < 20; ++round) {
                for (const auto& [decay, observables] : decay_observable_mapping()) {
                    for (Observables observable : observables) {
                        // Each worker makes 20 x 530 = 10600 of these lookups. The call must not
                        // throw, because an exception leaving the thread would end the process.
                        const auto id = DecayMapper::get_decay_id_or_throw(ObservableMapper::to_id(observable));
                        if (id.name != decays_mapping().at(decay)) ++wrong;
                    }
                }
            }
        });
    }
    for (int i = 0; i < 50; ++i) {
        const std::string name = "Concurrent_Obs_" + std::to_string(i);
        // Each observable gets its own identifier, {906, 0} to {906, 49}, and all go to one
        // built-in decay that the workers are reading too.
        EXPECT_TRUE(ObservableMapper::register_custom(name, {}, LhaID{906, i}, Decays::Bs__phi_l_l));
    }
    // The workers hold a reference to the counter, so they have to finish before it is read and
    // goes out of scope.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(DecayMapper::get_decay_id(ObsId("concurrent_obs_49"))->name, "Bs__phi_l_l");
}

}  // namespace decay_mapper_test
