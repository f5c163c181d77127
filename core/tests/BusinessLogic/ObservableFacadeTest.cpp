// The facade on the shipped Standard-Model defaults, with decays defined by
// callbacks: the library's own ports, Wilson builder and coefficient groups.
#include "BusinessLogic/adapters/ObservableInterface.h"
#include "BusinessLogic/adapters/ObsWilsonBuilder.h"
#include "BusinessLogic/adapters/ObsWilsonProxy.h"
#include "BusinessLogic/domain/IObsWilsonProxy.h"
#include "BusinessLogic/domain/LambdaDecay.h"
#include "BusinessLogic/domain/Observable.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "BusinessLogic/ShippedSmDatabase.h"
#include "Common/Mapper/DecayMapper.h"
#include "Common/Mapper/DecayObservables.h"
#include "Common/Mapper/GroupMapper.h"
#include "Common/Mapper/WCoefMapper.h"
#include "Core/domain/APIPath.h"
#include "PhysicalModel/adapters/WilsonInterface.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>
#include <string>
#include <unordered_set>
#include <vector>

namespace observable_facade_test {

namespace {

using namespace observable_test;
using Q = QCDOrder;
using GroupId = SymbolId<WGroupTag>;

// A callback decay named `name` whose one observable `observable` is what
// `read` gives for the decay, needing the Wilson groups `groups`.
LambdaDecayConfig reading_decay(const std::string& name, const std::string& observable,
                                std::unordered_set<GroupId> groups, std::function<double(LambdaDecay&)> read,
                                Q order = Q::LO) {
    LambdaDecayConfig config;
    config.canonical = name;
    config.order = order;
    config.wilson_groups = std::move(groups);
    // The wrapper drops the observable's id, since the decay has just one observable to answer
    // for. `read` is moved into it, so the config carries the callback itself and can outlive the
    // argument it came from.
    config.observables.push_back(LambdaObservableConfig::scalar(
        observable, [read = std::move(read)](LambdaDecay& decay, SymbolId<ObservableTag>) { return read(decay); }));
    return config;
}

// C10 of the B group at the hadronic scale, at the decay's order, in the
// reader's basis.
double run_c10(LambdaDecay& decay) {
    // The order is looked up when the observable is computed, not when the decay is defined. A
    // decay selected again at NNLO therefore gives its NNLO sum through this same callback, which
    // AFrozenGroupRebuiltAtAnotherOrderReadsThatOrder depends on.
    return decay.W().getFR(WGroup::B, WCoef::C10, decay.wilson_config.order, ContributionType::SM).real();
}
double run_ck9(LambdaDecay& decay) {
    // The counterpart for the K group. A decay built on it needs kK and not kB, so computing it
    // leaves the B group unused, which is how the freezing tests get a frozen B group.
    return decay.W().getFR(WGroup::K, WCoef::CK9, decay.wilson_config.order, ContributionType::SM).real();
}

// The decay at the database's scales: after each computation the facade
// puts the scale entries back, and a reader held past its computation reads
// the groups at those.
LambdaDecayConfig at_database_scales(LambdaDecayConfig config) {
    // The entries are read here and stored as plain numbers, so a later move of EW_SCALE or
    // B_SCALE does not reach the config. Call this while the database still holds the scales that
    // are wanted.
    config.matching_scale = static_cast<double>(
        (*Parameters::GetInstance(ParameterType::WILSON))(BlockName("EW_SCALE"), LhaID{1}));
    config.hadronic_scale = static_cast<double>(
        (*Parameters::GetInstance(ParameterType::WILSON))(BlockName("B_SCALE"), LhaID{1}));
    return config;
}

// These two ids are set during static initialisation, before a fixture has loaded the database, so
// GroupMapper::to_id has to work without one.
const GroupId kB = GroupMapper::to_id(WGroup::B);
const GroupId kK = GroupMapper::to_id(WGroup::K);

// The B group built directly through the Wilson interface, at the given
// scales (GeV) and order.
void build_b_group(WilsonInterface& wilson, double matching_scale, double hadronic_scale, Q order) {
    // This is the reference side of the comparisons. It agrees with a facade's result only if the
    // scales and the order are those of the decay being checked, so callers pass the decay's own
    // values or the numbers the decay was given.
    WilsonBuildConfig request;
    request.groups = {kB};
    request.matching_scale = matching_scale;
    request.hadronic_scale = hadronic_scale;
    request.order = order;
    wilson.build(request);
}

double value_of(ObservableInterface& facade, const std::string& observable) {
    const auto values = facade.compute_observable(ObservableMapper::id_of(observable));
    // A wrong count is reported but does not stop the helper. With no value at all, the at(0)
    // below throws and ends the test instead of reading past the end; with several, the first one
    // is returned.
    EXPECT_EQ(values.size(), 1u);
    return values.at(0).value;
}

LambdaDecay& lambda(ObservableInterface& facade, const std::string& decay) {
    // The result refers to an object held by the facade's manager, so it must not be used once the
    // facade is gone or the decay has been defined again. An unknown name throws from the lookup,
    // and a decay of another type throws std::bad_cast.
    return dynamic_cast<LambdaDecay&>(*facade.get_manager()->decays.at(DecayMapper::id_of(decay)));
}

// The library's ports with the built-in rows filled by stand-in decays.
std::shared_ptr<const ObservableInterface::Assembly> with_stand_ins() {
    return std::make_shared<const ObservableInterface::Assembly>(
        ObservableInterface::Assembly{ObservableInterface::default_assembly()->make_ports, stand_in_table()});
}

// Names of decays and observables go into mappers reached through static calls, not into a facade.
// The callback decays below therefore carry names that differ from test to test, apart from the
// one that takes the built-in name B__l_l on purpose.
class ObservableFacade : public ShippedSmDatabase {};

TEST_F(ObservableFacade, ANewFacadeSelectsNothingAndKeepsTheScales) {
    // Both scales are read before the facade exists, so that a change made by its constructor
    // would show in the comparisons below.
    const scalar_t mu_w = value(ParameterType::WILSON, "EW_SCALE", 1);
    const scalar_t mu_b = value(ParameterType::WILSON, "B_SCALE", 1);
    // With a scale of zero the constructor would throw, as the next test shows. Stopping here
    // tells a bad database apart from a bad facade.
    ASSERT_GT(mu_w.real(), 0.0);
    ObservableInterface facade;
    EXPECT_TRUE(facade.get_current_observables().empty());
    // Computing with nothing selected is allowed and gives an empty map. It comes before the two
    // scale checks, so they cover this call as well as the construction.
    EXPECT_TRUE(facade.compute_all().empty());
    EXPECT_EQ(value(ParameterType::WILSON, "EW_SCALE", 1), mu_w);
    EXPECT_EQ(value(ParameterType::WILSON, "B_SCALE", 1), mu_b);

    // Every built-in decay that has joined the library carries those scales.
    for (const auto& [id, decay] : facade.get_manager()->decays) {
        // The comparison is exact because the decay should hold the very number read from the
        // database. An empty table of decays is accepted, as the loop asks nothing about its size.
        EXPECT_EQ(decay->wilson_config.matching_scale, mu_w.real()) << id.name;
        EXPECT_EQ(decay->wilson_config.hadronic_scale, mu_b.real()) << id.name;
    }

    // The manager's record and the facade's share the seven services.
    const ObservablePortsConfig& manager_ports = facade.get_ports();
    const ObservablePortsConfig& own = *facade.get_own_ports();
    // These compare pointers, not contents: two ports that behave alike but are separate objects
    // would fail. Sharing matters because a change of state made through one record has to be seen
    // through the other.
    EXPECT_EQ(manager_ports.wilson_builder, own.wilson_builder);
    EXPECT_EQ(manager_ports.sm_parameter_proxy, own.sm_parameter_proxy);
    EXPECT_EQ(manager_ports.flavor_parameter_proxy, own.flavor_parameter_proxy);
    EXPECT_EQ(manager_ports.qcd_proxy, own.qcd_proxy);
    EXPECT_EQ(manager_ports.use_marty, own.use_marty);
    EXPECT_EQ(manager_ports.wilson_freezer, own.wilson_freezer);
    EXPECT_EQ(manager_ports.wilson_group_state, own.wilson_group_state);
    // Sharing ends at the facade: a second one gets a Wilson builder of its own, so groups built
    // by one facade do not replace those of another.
    EXPECT_NE(ObservableInterface().get_own_ports()->wilson_builder, own.wilson_builder);
}

// The hadronic scale cannot be set to zero at all (it is refused below
// 1 GeV where it is set): the matching scale shows the facade's own check.
TEST_F(ObservableFacade, AScaleEntryTheDatabaseLacksStopsTheFacade) {
    set(ParameterType::WILSON, "EW_SCALE", 1, 0.0);
    // The lambda does nothing but construct the facade, so the error must come from the
    // constructor and not from a later computation. The entry has to be zeroed first, since the
    // scales are checked at that moment.
    expect_error<std::invalid_argument>([] { ObservableInterface facade; },
                                        "Scale entry WILSON EW_SCALE 1 must be positive, got 0");
}

TEST_F(ObservableFacade, C10OfTheBGroupIsTheWilsonInterfacesValue) {
    ObservableInterface facade;
    facade.add_lambda_decay(reading_decay("FacadeC10Decay", "FacadeC10", {kB}, run_c10, Q::NLO), true);
    // The facade's value is taken before the direct build below, so that build cannot have
    // influenced it.
    const double through_facade = value_of(facade, "FacadeC10");
    const LambdaDecay& decay = lambda(facade, "FacadeC10Decay");
    EXPECT_EQ(decay.wilson_config.order, Q::NLO);

    WilsonInterface wilson;
    // The scales are read back from the decay, because it was defined without any and uses its
    // defaults. Other scales here would give a different C10 and a false mismatch.
    build_b_group(wilson, decay.wilson_config.matching_scale, decay.wilson_config.hadronic_scale, Q::NLO);
    const double direct =
        wilson.getFullRunCoefficient(WGroup::B, WCoef::C10, Q::NLO, ContributionType::SM, WilsonBasis::STANDARD)
            .real();
    EXPECT_DOUBLE_EQ(through_facade, direct);
    // Two zeros would pass the comparison above. This bound makes sure that a real coefficient was
    // compared: -4.2 lies below -3.0, an unbuilt 0 does not.
    EXPECT_LT(direct, -3.0);  // C10 of the Standard Model is about -4.2
}

TEST_F(ObservableFacade, TheCoefficientReaderReadsOrdersBasesAndWholeGroups) {
    ObservableInterface facade;
    // NNLO is the highest order read below, and both groups are needed by the reads that follow,
    // so one computation has to build them all.
    facade.add_lambda_decay(reading_decay("FacadeReaderDecay", "FacadeReader", {kB, kK}, run_c10, Q::NNLO), true);
    // The value is not needed. Computing enables the decay, and before that W() throws a
    // logic_error.
    value_of(facade, "FacadeReader");
    IObsWilsonProxy& reader = lambda(facade, "FacadeReaderDecay").W();
    const auto sm = ContributionType::SM;
    const auto B = WGroup::B;
    const auto C10 = WCoef::C10;
    // The F reads add up the orders through the one asked for, while getR and getM give that
    // order's term alone. At LO the sum has one term, so both agree; at NLO the sum also holds the
    // nonzero LO term, so they differ. At NONE there is nothing to add and the result is zero.
    EXPECT_EQ(reader.getFR(B, C10, Q::LO, sm), reader.getR(B, C10, Q::LO, sm));
    EXPECT_EQ(reader.getFM(B, C10, Q::LO, sm), reader.getM(B, C10, Q::LO, sm));
    EXPECT_NE(reader.getFR(B, C10, Q::NLO, sm), reader.getR(B, C10, Q::NLO, sm));
    EXPECT_EQ(reader.getFR(B, C10, Q::NONE, sm), WilsonValue(0.0, 0.0));
    EXPECT_EQ(reader.getFM(B, C10, Q::NONE, sm), WilsonValue(0.0, 0.0));
    // The overload taking ids must reach the same coefficient as the one taking enumerators, since
    // groups defined by a script can be named by id only.
    EXPECT_EQ(reader.getR(kB, SymbolId<WCoefTag>("C10"), Q::NLO, sm), reader.getR(B, C10, Q::NLO, sm));
    const auto separate = reader.getSR(WGroup::B, WCoef::C10, ContributionType::SM);
    // The group was built at NNLO, so the separate read holds three terms: LO, NLO and NNLO. The
    // NLO entry is that term alone, not the sum up to it.
    ASSERT_EQ(separate.size(), 3u);
    EXPECT_EQ(separate.at(Q::NLO), reader.getR(B, C10, Q::NLO, sm));

    const auto kaon = reader.getAFR(WGroup::K, Q::LO, ContributionType::SM);
    std::vector<WCoef> keys;
    for (const auto& [coef, v] : kaon) keys.push_back(coef);
    std::vector<WCoef> members = WCoefMapper::get_group(WGroup::K);
    std::sort(members.begin(), members.end());  // in WCoef order, not the group's
    EXPECT_EQ(keys, members);
    EXPECT_EQ(keys.size(), 9u);

    // A whole group is read in one request: each member as its own summed
    // read gives it, bit for bit, at every order, contribution and basis the
    // group is run at, to NNLO in the standard basis and to NLO in the
    // traditional one. Above that a read of the group, or of one member,
    // fails.
    const std::map<WilsonBasis, std::set<Q>> run{{WilsonBasis::STANDARD, {Q::LO, Q::NLO, Q::NNLO}},
                                                  {WilsonBasis::TRADITIONAL, {Q::LO, Q::NLO}}};
    // The lists in `run` also drive the loops below, so this check makes sure that the loops cover
    // the orders the reader itself reports for each basis.
    for (const auto& [basis, orders] : run) {
        EXPECT_EQ(reader.get_run_orders(kB, basis), orders);
    }
    // The refusal covers the single-order getR as well as the two summed reads. A missing order is
    // an error here and is not taken as zero, unlike the explicit NONE above.
    reader.set_basis(WilsonBasis::TRADITIONAL);
    EXPECT_THROW(reader.getAFR(B, Q::NNLO, sm), std::invalid_argument);
    EXPECT_THROW(reader.getFR(B, C10, Q::NNLO, sm), std::invalid_argument);
    EXPECT_THROW(reader.getR(B, C10, Q::NNLO, sm), std::invalid_argument);
    // This makes 15 group reads: three orders in STANDARD and two in TRADITIONAL, each for three
    // contributions.
    for (const auto& [basis, orders] : run) {
        reader.set_basis(basis);
        for (const Q order : orders) {
            for (const auto contribution : {sm, ContributionType::BSM, ContributionType::TOTAL}) {
                const auto group = reader.getAFR(B, order, contribution);
                // A short or empty group would let the member loop pass with little or nothing
                // compared, so the size is settled first.
                ASSERT_EQ(group.size(), WCoefMapper::get_group(B).size());
                for (const auto& [coef, value] : group) {
                    // Exact equality is meant: reading the group in one request must do the same
                    // additions in the same order as the single reads, so even a rounding
                    // difference counts as a failure.
                    EXPECT_EQ(value, reader.getFR(B, coef, order, contribution))
                        << static_cast<int>(coef) << " order " << static_cast<int>(order) << " basis "
                        << static_cast<int>(basis);
                }
            }
        }
    }
    // The basis stays set on the reader after the loop, so it is put back before anything else is
    // read.
    reader.set_basis(WilsonBasis::STANDARD);
    // NLO is run in this basis and the group is built, so the contribution is the one part of the
    // request left to refuse.
    EXPECT_THROW(reader.getAFR(B, Q::NLO, static_cast<ContributionType>(7)), std::invalid_argument);

    // The basis belongs to one reader: another reader over the same builder
    // still reads STANDARD.
    auto other = facade.get_own_ports()->wilson_builder->get_proxy();
    // Without the traditional basis in this group the switch below would prove nothing, so its
    // presence is required first.
    ASSERT_TRUE(reader.get_bases(kB).contains(WilsonBasis::TRADITIONAL));
    const WilsonValue standard = reader.getR(WGroup::B, WCoef::C10, Q::NLO, ContributionType::SM);
    reader.set_basis(WilsonBasis::TRADITIONAL);
    EXPECT_EQ(other->getR(WGroup::B, WCoef::C10, Q::NLO, ContributionType::SM), standard);
    // The reader is in TRADITIONAL and `other` in STANDARD at this point, and their matching
    // values still agree: the basis affects run values, not those at the matching scale.
    EXPECT_EQ(reader.getM(WGroup::B, WCoef::C10, Q::NLO, ContributionType::SM),
              other->getM(WGroup::B, WCoef::C10, Q::NLO, ContributionType::SM));

    reader.set_basis(WilsonBasis::STANDARD);
    // Two calls give two different results, so what get_builder returns cannot serve to tell
    // whether two readers share a builder.
    EXPECT_NE(reader.get_builder(), reader.get_builder());
}

// A reader set to TRADITIONAL reads the run values of that basis, as the
// Wilson interface gives them at the same scales and order; another reader
// over the same builder stays in STANDARD.
TEST_F(ObservableFacade, AReaderReadsInItsOwnBasis) {
    ObservableInterface facade;
    facade.add_lambda_decay(at_database_scales(reading_decay("FacadeBasisDecay", "FacadeBasis", {kB}, run_c10, Q::NLO)),
                            true);
    // Computing enables the decay and builds the B group. The reader taken below is used after the
    // facade has put its scales back, which is why the decay was defined at the database's scales.
    value_of(facade, "FacadeBasis");
    const LambdaDecay& decay = lambda(facade, "FacadeBasisDecay");
    IObsWilsonProxy& reader = lambda(facade, "FacadeBasisDecay").W();
    auto other = facade.get_own_ports()->wilson_builder->get_proxy();
    const auto sm = ContributionType::SM;
    reader.set_basis(WilsonBasis::TRADITIONAL);
    // The two maps come from one build of the group, one after the other, with nothing changed in
    // between but the reader's own basis. A basis stored in the builder would make them equal.
    const auto traditional = reader.getAR(WGroup::B, Q::NLO, sm);
    const auto standard = other->getAR(WGroup::B, Q::NLO, sm);

    WilsonInterface wilson;
    build_b_group(wilson, decay.wilson_config.matching_scale, decay.wilson_config.hadronic_scale, Q::NLO);
    // The loop walks this map, so its size decides how many coefficients are checked. The standard
    // map is read with at(), which throws if a coefficient is missing there.
    ASSERT_EQ(traditional.size(), 10u);
    int differing = 0;
    for (const auto& [coef, v] : traditional) {
        SCOPED_TRACE(wcoef_mapping().at(coef));
        for (const auto& [basis, read] :
             {std::pair{WilsonBasis::TRADITIONAL, v}, std::pair{WilsonBasis::STANDARD, standard.at(coef)}}) {
            const scalar_t expected = wilson.getRunCoefficient(WGroup::B, coef, Q::NLO, sm, basis);
            EXPECT_DOUBLE_EQ(read.real(), expected.real());
            EXPECT_DOUBLE_EQ(read.imag(), expected.imag());
        }
        // Some coefficients may have the same value in both bases, so one that agrees is no
        // failure. The count is there to show that the bases really differ somewhere; otherwise a
        // reader that ignored set_basis could pass.
        if (v != standard.at(coef)) ++differing;
    }
    EXPECT_GT(differing, 0);
    reader.set_basis(WilsonBasis::STANDARD);
    // Going back gives exactly the values the other reader had, so switching the basis leaves the
    // stored standard values as they were.
    EXPECT_EQ(reader.getAR(WGroup::B, Q::NLO, sm), standard);
}

// Another decay's group is frozen while unused; a source change made then
// shows once its own decay is enabled again.
TEST_F(ObservableFacade, AGroupFollowsItsSourcesAgainWhenItsDecayReturns) {
    ObservableInterface facade;
    facade.add_lambda_decay(at_database_scales(reading_decay("FacadeFrozenB", "FacadeFrozenBObs", {kB}, run_c10)),
                            true);
    facade.add_lambda_decay(at_database_scales(reading_decay("FacadeFrozenK", "FacadeFrozenKObs", {kK}, run_ck9)),
                            true);
    const double before = value_of(facade, "FacadeFrozenBObs");
    // This value is dropped as well. Computing a decay that needs kK alone is what freezes the B
    // group, and the next line checks that it did.
    value_of(facade, "FacadeFrozenKObs");
    EXPECT_TRUE(facade.get_own_ports()->wilson_group_state->get_states().at(kB).frozen);

    // The write has to fall between the K computation and the next B computation, because the B
    // group is frozen just for that time.
    facade.set_param("SMINPUTS", 6, 180.0, ParameterType::SM);  // the top mass
    IObsWilsonProxy& held = lambda(facade, "FacadeFrozenB").W();
    // A reader held from the first decay still works and gives the old number exactly, although
    // the top mass has already moved. Reading a frozen group does not bring it up to date.
    EXPECT_EQ(held.getFR(WGroup::B, WCoef::C10, Q::LO, ContributionType::SM).real(), before);

    // Computing the observable enables its decay again, and from then on the group follows its
    // sources.
    const double after = value_of(facade, "FacadeFrozenBObs");
    EXPECT_NE(after, before);
    // This facade is made after the change, so its B group has seen nothing but the new mass.
    // Agreement shows that the thawed group was brought fully up to date and not just changed.
    ObservableInterface fresh;
    fresh.add_lambda_decay(at_database_scales(reading_decay("FacadeFreshB", "FacadeFreshBObs", {kB}, run_c10)), true);
    EXPECT_DOUBLE_EQ(value_of(fresh, "FacadeFreshBObs"), after);
}

TEST_F(ObservableFacade, AFrozenGroupRebuiltAtAnotherOrderReadsThatOrder) {
    ObservableInterface facade;
    facade.add_lambda_decay(reading_decay("FacadeOrderB", "FacadeOrderBObs", {kB}, run_c10, Q::LO), true);
    facade.add_lambda_decay(reading_decay("FacadeOrderK", "FacadeOrderKObs", {kK}, run_ck9), true);
    const double lo = value_of(facade, "FacadeOrderBObs");
    // This freezes the B group while it is still built at LO, which is the state the test needs
    // before the order is raised.
    value_of(facade, "FacadeOrderKObs");
    // Selecting an observable a second time is allowed, and here it raises the order of its decay
    // from LO to NNLO.
    facade.add_observable(ObservableMapper::id_of("FacadeOrderBObs"), Q::NNLO, false);
    const double nnlo = value_of(facade, "FacadeOrderBObs");
    EXPECT_NE(nnlo, lo);
    // The signature records what the group was built for. It must move with the rebuild, or the
    // old LO group could be taken as fitting the NNLO request.
    EXPECT_EQ(facade.get_own_ports()->wilson_group_state->get_states().at(kB).signature.order, Q::NNLO);

    WilsonInterface wilson;
    // The decay was defined without scales, so these numbers have to equal the defaults of
    // LambdaDecayConfig. If those defaults change, change these too.
    build_b_group(wilson, 81.0, 4.8, Q::NNLO);
    EXPECT_DOUBLE_EQ(nnlo, wilson.getFR(WGroup::B, WCoef::C10, Q::NNLO, ContributionType::SM, WilsonBasis::STANDARD)
                               .real());
}

// Every build and custom group moves the one pair of scales of the facade's
// Wilson builder. A decay whose groups are reused reads them at its own
// scales all the same, after a decay at other scales was computed.
TEST_F(ObservableFacade, ReusedGroupsAreReadAtTheirDecaysScales) {
    // Both are read before a facade or a custom group can move the entries. They serve twice: as
    // the scales of the first decay and as those of the direct build at the end.
    const double mu_w = value(ParameterType::WILSON, "EW_SCALE", 1).real();
    const double mu_b = value(ParameterType::WILSON, "B_SCALE", 1).real();
    ObservableInterface facade;
    LambdaDecayConfig at_defaults = reading_decay("FacadeScalesB", "FacadeScalesMatch", {kB}, [](LambdaDecay& d) {
        return d.W().getM(WGroup::B, WCoef::C10, Q::NLO, ContributionType::SM).real();
    }, Q::NLO);
    at_defaults.matching_scale = mu_w;
    at_defaults.hadronic_scale = mu_b;
    // The second observable is a run value, which depends on the hadronic scale too. The first, a
    // matching value, would not notice if that scale alone were wrong.
    at_defaults.observables.push_back(LambdaObservableConfig::scalar("FacadeScalesRun", [](LambdaDecay& d, auto) {
        return d.W().getR(WGroup::B, WCoef::C9, Q::NLO, ContributionType::SM).real();
    }));
    facade.add_lambda_decay(at_defaults, true);

    // A decay of the script's own at other scales, with a group of its own.
    LambdaDecayConfig elsewhere;
    elsewhere.canonical = "FacadeScalesElsewhere";
    elsewhere.matching_scale = 160.0;
    elsewhere.hadronic_scale = 2.0;
    CustomWilsonGroupConfig group{GroupId("FacadeScalesGroup")};
    CustomWilsonCoefficientConfig c10{SymbolId<WCoefTag>("C10")};
    // The matching value is a constant without parameters, so the observable below must give
    // exactly 1.0 whatever the database holds.
    c10.set_matching(Q::LO, {}, [](const ParamSrc&) { return scalar_t(1.0); });
    group.add_coefficient(c10);
    // The group carries scales of its own beside those of the decay, and both pairs are set to 160
    // and 2 so that they agree.
    group.matching_scale = 160.0;
    group.hadronic_scale = 2.0;
    elsewhere.custom_wilson_groups = {group};
    elsewhere.observables.push_back(LambdaObservableConfig::scalar("FacadeScalesOwn", [](LambdaDecay& d, auto) {
        return d.W().getR(GroupId("FacadeScalesGroup"), SymbolId<WCoefTag>("C10"), Q::LO, ContributionType::SM).real();
    }));

    // Both values are taken before the other decay exists. They build the B group, so the reads
    // after the change find a group that can be reused.
    const double match_before = value_of(facade, "FacadeScalesMatch");
    const double run_before = value_of(facade, "FacadeScalesRun");
    facade.add_lambda_decay(elsewhere, true);
    // The order of these three lines is the test: this computation leaves the builder at 160 and
    // 2, and the reads after it must still be made at mu_w and mu_b. The group has no running set,
    // so the constant 1 comes out unchanged.
    EXPECT_EQ(value_of(facade, "FacadeScalesOwn"), 1.0);
    EXPECT_DOUBLE_EQ(value_of(facade, "FacadeScalesMatch"), match_before);
    EXPECT_DOUBLE_EQ(value_of(facade, "FacadeScalesRun"), run_before);

    // Both as the Wilson interface gives them at the decay's own scales.
    WilsonInterface wilson;
    // The earlier checks compare the facade with itself, so values wrong in the same way before
    // and after would pass them. The direct build gives a number from outside the facade.
    build_b_group(wilson, mu_w, mu_b, Q::NLO);
    EXPECT_DOUBLE_EQ(match_before,
                     wilson.getMatchingCoefficient(WGroup::B, WCoef::C10, Q::NLO, ContributionType::SM).real());
    EXPECT_DOUBLE_EQ(run_before,
                     wilson.getRunCoefficient(WGroup::B, WCoef::C9, Q::NLO, ContributionType::SM, WilsonBasis::STANDARD)
                         .real());
}

TEST_F(ObservableFacade, ParametersAreWrittenWithoutImaginaryPart) {
    ObservableInterface facade;
    facade.set_param("FMASS", 531, 2.5, ParameterType::FLAVOR);
    EXPECT_EQ(facade.get_param("FMASS", 531, ParameterType::FLAVOR), 2.5);
    // The database holds complex numbers while set_param takes a real one. Reading the entry
    // directly shows the imaginary part, which get_param's plain number would not.
    EXPECT_EQ(value(ParameterType::FLAVOR, "FMASS", 531), scalar_t(2.5, 0.0));
}

// ---------------------------------------------------------------- selecting through the facade

// A decay whose observables take q² bins, all but the first of its list.
class PartlyBinnedStandIn final : public StandInBehaviour<DecayParentConfigurable<DecayConfig>> {
public:
    using StandInBehaviour::StandInBehaviour;
    // The choice is static so that a test can work out the expected bins without a decay at hand.
    // It takes the first entry of the mapping, so the decay's list must not be empty.
    static SymbolId<ObservableTag> unbinned() {
        return obs_id(decay_observable_mapping().at(Decays::B__Xs_l_l).front());
    }
    // The id matters only while the decay itself is binned; with `binned` false the answer is
    // false for the whole list.
    bool is_observable_binned(SymbolId<ObservableTag> id) const override { return binned && !(id == unbinned()); }
};

std::shared_ptr<const ObservableInterface::Assembly> with_partly_binned_xsll() {
    std::vector<BuiltinDecayRow> rows = stand_in_table();
    for (BuiltinDecayRow& row : rows) {
        if (row.decay == Decays::B__Xs_l_l) row.make = &construct_builtin_decay<PartlyBinnedStandIn>;
    }
    return std::make_shared<const ObservableInterface::Assembly>(
        ObservableInterface::Assembly{ObservableInterface::default_assembly()->make_ports, rows});
}

// (lower-cased name, q2_min, q2_max) of each listed selection entry.
std::set<std::tuple<std::string, double, double>> listed(ObservableInterface& facade) {
    std::set<std::tuple<std::string, double, double>> out;
    for (const BinnedObservableId& b : facade.get_current_observables()) {
        // Names are folded so that two spellings of one observable compare equal. As the result is
        // a set, it shows neither the order of the selection nor an entry listed twice; an
        // observable without bins appears with (0, 0).
        out.emplace(symbol_case::folded(b.id.name), b.q2_min, b.q2_max);
    }
    return out;
}

TEST_F(ObservableFacade, SelectingADecaysObservablesGivesTheBinToThoseInBinsOnly) {
    const std::vector<Observables> list = decay_observable_mapping().at(Decays::B__Xs_l_l);
    // One entry is needed without a bin and at least one with a bin; a list of one would test the
    // first case alone.
    ASSERT_GE(list.size(), 2u);
    std::set<std::tuple<std::string, double, double>> expected;
    for (Observables o : list) {
        const bool in_bins = !(obs_id(o) == PartlyBinnedStandIn::unbinned());
        // With the bin {1, 6} asked for, the first observable is expected at (0, 0) and the others
        // at (1, 6).
        expected.emplace(symbol_case::folded(obs_name(o)), in_bins ? 1.0 : 0.0, in_bins ? 6.0 : 0.0);
    }

    ObservableInterface by_enum(with_partly_binned_xsll());
    by_enum.add_observables(Decays::B__Xs_l_l, Q::NLO, false, {1.0, 6.0});
    EXPECT_EQ(listed(by_enum), expected);
    EXPECT_EQ(by_enum.get_manager()->decays.at(DecayMapper::to_id(Decays::B__Xs_l_l))->wilson_config.order, Q::NLO);

    // The overload taking an id gets a facade of its own, so its selection cannot be hidden by the
    // one already made through the enumerator.
    ObservableInterface by_id(with_partly_binned_xsll());
    by_id.add_observables(DecayMapper::to_id(Decays::B__Xs_l_l), Q::NLO, false, {1.0, 6.0});
    EXPECT_EQ(listed(by_id), expected);

    by_enum.remove_observables(Decays::B__Xs_l_l);
    EXPECT_TRUE(by_enum.get_current_observables().empty());
    // An id can be made from any name, so an unknown decay is noticed when its observables are
    // looked up.
    expect_error<std::runtime_error>(
        [&] { by_id.add_observables(SymbolId<DecayTag>("NoSuchDecay"), Q::LO, false, {1, 6}); },
        "Decay has no observable: NoSuchDecay");
}

TEST_F(ObservableFacade, AMapOfObservablesIsSelectedInKeyOrder) {
    ObservableInterface facade(with_stand_ins());
    // The map sorts its keys by enumerator, not in the order written here. The check below
    // therefore takes the last entry from the map instead of naming an order, and stays right if
    // the enumerators are reordered.
    const std::map<Observables, Q> orders{{Observables::BR_BS_MUMU, Q::NNLO}, {Observables::BR_BD_MUMU, Q::LO}};
    facade.add_observables(orders, false);
    EXPECT_EQ(facade.get_current_observables().size(), 2u);
    // The last key decides the order of their one decay.
    EXPECT_EQ(facade.get_manager()->decays.at(DecayMapper::to_id(Decays::B__l_l))->wilson_config.order,
              std::prev(orders.end())->second);

    facade.remove_observables(std::unordered_set<Observables>{Observables::BR_BS_MUMU, Observables::BR_BD_MUMU});
    EXPECT_TRUE(facade.get_current_observables().empty());
    // Selections chain on the facade.
    facade.add_observable(Observables::BR_BS_MUMU, Q::LO, false).add_observable(Observables::DELTA_M_BS, Q::LO, false);
    EXPECT_EQ(facade.get_current_observables().size(), 2u);
}

TEST_F(ObservableFacade, ABinIsComputedThroughTheFacade) {
    ObservableInterface facade(with_stand_ins());
    const BinnedObservableId low{obs_id(Observables::DBR_DQ2_B__KSTAR_E_E), 1, 6};
    const BinnedObservableId high{obs_id(Observables::DBR_DQ2_B__KSTAR_E_E), 15, 19};
    // The bins are selected low first and computed high first, so an answer that went by position
    // would come out wrong.
    facade.add_observable(low, Q::LO, false).add_observable(high, Q::LO, false);
    EXPECT_TRUE(facade.is_decay_binned(Decays::B__Kstar_l_l));
    EXPECT_TRUE(facade.is_observable_binned(Observables::DBR_DQ2_B__KSTAR_E_E));
    // The stand-in answers 100 q2_min + q2_max.
    EXPECT_EQ(facade.compute_observable(high).value, 1519.0);
    // The edges give 100 * 1 + 6 = 106 here and 100 * 15 + 19 = 1519 for the high bin, so a mix-up
    // of the bins or of the two edges would show.
    EXPECT_EQ(facade.compute_observable(low).value, 106.0);
    // Asked for without a bin, the observable gives one value for each selected bin.
    EXPECT_EQ(facade.compute_observable(Observables::DBR_DQ2_B__KSTAR_E_E).size(), 2u);
}

// Both names of the patch operation add one to C10 of B at LO.
TEST_F(ObservableFacade, BothNamesOfTheMatchingPatchHaveOneEffect) {
    auto c10_of = [](const std::function<void(ObservableInterface&, const WilsonMatchingPatch&)>& patch,
                     const std::string& name) {
        // Each call has a facade of its own, so patches do not add up from one call to the next.
        // With a shared one the third result would be two above the plain value, not one.
        ObservableInterface facade;
        WilsonMatchingPatch plus_one;
        plus_one.group = "BCoefficients";
        plus_one.coefficient = "C10";
        plus_one.order = Q::LO;
        plus_one.compute = [](const ParamSrc&) { return scalar_t(1.0); };
        // An empty function stands for no patch. The patch goes in before the decay is added and
        // computed, so the group is built with it.
        if (patch) patch(facade, plus_one);
        facade.add_lambda_decay(reading_decay(name + "Decay", name, {kB}, [](LambdaDecay& d) {
            return d.W().getM(WGroup::B, WCoef::C10, Q::LO, ContributionType::SM).real();
        }), true);
        return value_of(facade, name);
    };
    const double plain = c10_of(nullptr, "FacadePatchNone");
    const double snake = c10_of([](ObservableInterface& f, const WilsonMatchingPatch& p) { f.add_matching_patch(p); },
                                "FacadePatchSnake");
    const double camel = c10_of([](ObservableInterface& f, const WilsonMatchingPatch& p) { f.addMatchingPatch(p); },
                                "FacadePatchCamel");
    EXPECT_DOUBLE_EQ(snake - plain, 1.0);
    // Exact equality holds because both names must do the same arithmetic. The line before
    // compares a difference of two rounded numbers and so allows a few units in the last place.
    EXPECT_EQ(camel, snake);
}

// ---------------------------------------------------------------- the script's decays

TEST_F(ObservableFacade, ALambdaDecayRegistersSelectsAndDeclaresItsDependences) {
    ObservableInterface facade;
    const ParamId m_w(ParameterType::SM, BlockName("MASS"), LhaID{24});
    LambdaDecayConfig config;
    config.canonical = "FacadeDepsDecay";
    config.aliases = {"FacadeDepsAlias"};
    config.order = Q::NLO;
    config.max_order = Q::NLO;
    int loads = 0;
    config.load_params_hook = [&loads](LambdaDecay&) { ++loads; };
    // The callback refers to m_w by reference, as the hook above does to `loads`. Both are locals
    // of this test, so the decay must not be computed after it ends.
    LambdaObservableConfig mass = LambdaObservableConfig::scalar("FacadeDepsMass", [&](LambdaDecay& d, auto) {
        return static_cast<double>((*d.sm_parameters)(m_w, DataType::VALUE));
    });
    // Dependences are declared, not found by watching what the callback reads. The set checked
    // below is exactly this one.
    mass.dependencies = {m_w};
    config.observables.push_back(mass);
    // The sum of the edges makes the bin visible in the result. Selected without a bin, the
    // callback gets (0, 0) and returns 0 + 0 = 0.
    config.observables.push_back(LambdaObservableConfig::binned_scalar(
        "FacadeDepsBinned", [](LambdaDecay&, std::pair<double, double> bin, auto) { return bin.first + bin.second; }));
    std::shared_ptr<Observable> kept;
    const LogCapture log = logged([&] { facade.add_lambda_decay(config, true); });
    EXPECT_TRUE(log.has("[WARN] QCD order for decay cannot be higher than LO"));
    // An alias leads to the id with the canonical name, so both spellings find the same decay in
    // maps keyed by id.
    EXPECT_EQ(DecayMapper::id_of("FacadeDepsAlias").name, "FacadeDepsDecay");
    EXPECT_EQ(DecayMapper::get_decay_id(ObservableMapper::id_of("FacadeDepsMass"))->name, "FacadeDepsDecay");

    const auto mass_id = ObservableMapper::id_of("FacadeDepsMass");
    EXPECT_EQ(facade.get_all_ops_deps(mass_id), std::unordered_set<ParamId>{m_w});
    // The warning logged during registration does not mean that the order was lost: after the
    // selection the decay stands at NLO as configured.
    EXPECT_EQ(lambda(facade, "FacadeDepsDecay").wilson_config.order, Q::NLO);
    const auto all = facade.compute_all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all.at(mass_id)[0].value, value(ParameterType::SM, "MASS", 24).real());
    const auto binned = all.at(ObservableMapper::id_of("FacadeDepsBinned"));
    ASSERT_EQ(binned.size(), 1u);  // called once at (0, 0), no bin
    EXPECT_EQ(binned[0].value, 0.0);
    EXPECT_FALSE(binned[0].bin);
    // Two observables were computed but the hook ran once, so parameters are loaded per enabling
    // of the decay and not per observable.
    EXPECT_EQ(loads, 1);

    // The decay refuses bins and observables of other decays.
    expect_error<std::invalid_argument>(
        [&] { facade.add_observable(BinnedObservableId{mass_id, 1, 6}, Q::LO, false); },
        "Observable FacadeDepsMass does not require q² bins in decay FacadeDepsDecay . Use "
        "add_observable(ObservableId, ...) or add_observables(decay, ...).");
    LambdaDecay& decay = lambda(facade, "FacadeDepsDecay");
    // This goes straight to the decay, past the facade's own check of the selection, to show that
    // the decay also refuses an observable it was not given.
    expect_error<std::out_of_range>([&] { decay.compute_observable(Observables::BR_BS_MUMU); },
                                    "Lambda decay FacadeDepsDecay does not contain observable " +
                                        obs_name(Observables::BR_BS_MUMU));
    EXPECT_EQ(decay.get_n_threads(), 1u);
    EXPECT_FALSE(decay.get_config().has_value());
}

TEST_F(ObservableFacade, LambdaDecayConfigurationHooksAndTheReaderBeforeEnabling) {
    ObservableInterface facade;
    LambdaDecayConfig config = reading_decay("FacadeHookDecay", "FacadeHookObs", {}, [](LambdaDecay&) { return 1.0; });
    std::vector<int> seen;
    config.config_hook = [&seen](LambdaDecay& d, const std::any& stored) {
        // An empty std::any would make any_cast throw, so the hook tests for a value first and
        // notes -1 when there is none.
        seen.push_back(stored.has_value() ? std::any_cast<int>(stored) : -1);
        // The address shows that the hook gets the decay's stored configuration itself. It is
        // already in place when the hook runs, so a hook may read it either way.
        EXPECT_EQ(&stored, &d.current_config);
    };
    // Passing false registers the decay without selecting its observables, which keeps it from
    // being enabled. The W() failure below needs that state.
    facade.add_lambda_decay(config, false);
    LambdaDecay& decay = lambda(facade, "FacadeHookDecay");
    decay.set_config(7);
    decay.set_config(std::any());
    // Setting 7 records 7 and setting an empty std::any records -1, so clearing the configuration
    // calls the hook too.
    EXPECT_EQ(seen, (std::vector<int>{7, -1}));
    auto [log, message] = logged_failure<std::logic_error>([&] { decay.W(); });
    EXPECT_EQ(message, "Wilson proxy is not available before LambdaDecay is enabled.");
    EXPECT_TRUE(log.has("[ERROR] [LogicError] Wilson proxy is not available before LambdaDecay is enabled."));
    EXPECT_TRUE(facade.get_current_observables().empty());
}

TEST_F(ObservableFacade, ALambdaDefinitionIsRefusedBeforeAnyNameIsRegistered) {
    ObservableInterface facade;
    LambdaDecayConfig empty;
    empty.canonical = "FacadeEmptyDecay";
    auto [log, message] = logged_failure<std::invalid_argument>([&] { facade.add_lambda_decay(empty, true); });
    EXPECT_EQ(message, "Cannot register lambda decay FacadeEmptyDecay without observables.");
    EXPECT_TRUE(log.has("[ERROR] [ValueError] Cannot register lambda decay FacadeEmptyDecay without observables."));

    LambdaDecayConfig incomplete = reading_decay("FacadeIncompleteDecay", "FacadeComplete", {}, [](LambdaDecay&) { return 1.0; });
    LambdaObservableConfig missing;
    missing.canonical = "FacadeMissingCompute";
    // The faulty observable comes after a good one. A facade that registered names while still
    // checking would leave FacadeComplete behind, which the id_of check further down would reveal.
    incomplete.observables.push_back(missing);
    expect_error<std::invalid_argument>([&] { facade.add_lambda_decay(incomplete, true); },
                                        "Lambda observable FacadeMissingCompute has no compute function.");
    for (const char* name : {"FacadeEmptyDecay", "FacadeIncompleteDecay"}) {
        EXPECT_THROW(DecayMapper::id_of(name), std::runtime_error) << name;
    }
    EXPECT_THROW(ObservableMapper::id_of("FacadeComplete"), std::runtime_error);
    // A refused definition must leave no decay in the facade either. The count is compared with a
    // new facade, so it holds however many built-in decays there are.
    EXPECT_EQ(facade.get_manager()->decays.size(), ObservableInterface().get_manager()->decays.size());
}

// A definition named like a built-in decay registers no name: it replaces
// the built-in decay in this facade only when its observables are known.
TEST_F(ObservableFacade, ALambdaDecayNamedLikeABuiltInOneReusesTheNames) {
    ObservableInterface facade(with_stand_ins());
    const std::string bs = obs_name(Observables::BR_BS_MUMU);
    LambdaDecayConfig config;
    config.canonical = "B__l_l";
    // Two definitions of one observable: the first one counts.
    config.observables.push_back(LambdaObservableConfig::scalar(bs, [](LambdaDecay&, auto) { return 1.0; }));
    // Ids ignore case, so the folded spelling is the same observable. Its callback returns 2, and
    // the result of 1 further down shows that the first definition was used.
    config.observables.push_back(
        LambdaObservableConfig::scalar(symbol_case::folded(bs), [](LambdaDecay&, auto) { return 2.0; }));
    const LogCapture log = logged([&] { facade.add_lambda_decay(config, true); });
    EXPECT_TRUE(log.has("[WARN] Lambda decay B__l_l was not newly registered. Reusing an existing mapper entry if it "
                        "exists."));
    // The pointer form of dynamic_cast gives null for another type, so this checks that the
    // built-in entry was really replaced and not just left in place.
    EXPECT_NE(dynamic_cast<LambdaDecay*>(facade.get_manager()->decays.at(DecayMapper::to_id(Decays::B__l_l)).get()),
              nullptr);
    EXPECT_EQ(facade.compute_observable(Observables::BR_BS_MUMU).at(0).value, 1.0);

    // The decay's name is known but its observable is not. As nothing is registered for a known
    // decay, the observable cannot be resolved and the whole definition fails.
    LambdaDecayConfig unknown = reading_decay("B__l_l", "FacadeNeverRegistered", {}, [](LambdaDecay&) { return 1.0; });
    expect_error<std::runtime_error>([&] { facade.add_lambda_decay(unknown, true); }, "unknown");
    EXPECT_THROW(ObservableMapper::id_of("FacadeNeverRegistered"), std::runtime_error);
}

// The decay's groups: those it names and its own, each once; its order
// above LO waits for the selection.
TEST(LambdaDecayConstruction, HoldsEachGroupOnceAndStartsAtLO) {
    Ports ports;
    ObservablePortsConfig record = ports.record();
    LambdaDecayConfig config;
    config.canonical = "B__l_l";
    config.order = Q::NLO;
    // Four groups are named in all, two here and two among the custom ones. "Shared" and "SHARED"
    // are one id because case is ignored, so three remain.
    config.wilson_groups = {GroupId("Shared"), kB};
    config.custom_wilson_groups = {CustomWilsonGroupConfig{GroupId("SHARED")}, CustomWilsonGroupConfig{GroupId("Own")}};
    config.observables.push_back(
        LambdaObservableConfig::scalar(obs_name(Observables::BR_BS_MUMU), [](LambdaDecay&, auto) { return 1.0; }));
    LambdaDecay decay(DecayMapper::to_id(Decays::B__l_l), config, record);
    EXPECT_EQ(decay.wilson_config.groups,
              (std::unordered_set<GroupId>{GroupId("shared"), GroupId("own"), kB}));
    EXPECT_EQ(decay.wilson_config.order, Q::LO);
    EXPECT_EQ(decay.max_order, Q::NNLO);
    // set_order returns the order now in force. NLO is within the limit of NNLO, so it comes back
    // unchanged.
    EXPECT_EQ(decay.set_order(Q::NLO), Q::NLO);
}

TEST_F(ObservableFacade, MeasuredValuesComeFromTheFOBSBlocks) {
    ObservableInterface facade(with_stand_ins());
    // The observable has to be selected before its measurement can be read. The last check of this
    // test asks for one that was not selected and gets an out_of_range error.
    facade.add_observable(Observables::BR_BS_MUMU_UNTAG, Q::LO, false);
    // The shipped default of the time-integrated branching ratio: the PDG
    // 2024 average alone, never beside the experiments' results it averages.
    EXPECT_EQ(facade.get_exp_value(Observables::BR_BS_MUMU_UNTAG).real(), 3.34e-9);
    EXPECT_EQ(facade.get_exp_uncertainty(Observables::BR_BS_MUMU_UNTAG, UncertaintyType::STAT).real(), 0.27e-9);
    // An observable without bins is addressed as the bin (0, 0) when an experiment is named. The
    // two reads below must fail instead of falling back to the default average.
    const BinnedObservableId at_zero{obs_id(Observables::BR_BS_MUMU_UNTAG), 0, 0};
    EXPECT_ANY_THROW(facade.get_exp_value(ExperimentObs("LHCb", at_zero)));
    EXPECT_ANY_THROW(facade.get_exp_uncertainty(ExperimentObs("CMS", at_zero), UncertaintyType::SYST));
    expect_error<std::out_of_range>([&] { facade.get_exp_value(Observables::BR_BD_MUMU); },
                                    "Observable manager doesn't contain observable " +
                                        obs_name(Observables::BR_BD_MUMU));
}

TEST_F(ObservableFacade, MeasuredValuesOfAUserFile) {
    const auto file = std::filesystem::current_path() / "user" / "observables.yaml";
    // The entry stands under DEFAULT, so it is what a read without a named experiment finds. Both
    // numbers differ from the shipped ones, so a read of the shipped file would show.
    facade_test::write_text(file, "FOBS:\n  DEFAULT:\n    531_15_0_0_0_0_0_0_2_13_-13:\n      central_value: 2.9e-9\n"
                                  "      stat_error: 0.4e-9\n");
    // The order matters: the fixture's state is dropped first, then the path is set, then the
    // database is initialised. A path given after init would come too late for the values to be
    // loaded from it.
    MemoryManagerTestAccess::reset();
    facade_test::stdout_of([&] {
        TolvarinMaster().pre_init_set_paths({{APIPath::USER_OBS_VALUES, file.native()}});
    });
    init(Model::SM, false);
    ObservableInterface facade(with_stand_ins());
    facade.add_observable(Observables::BR_BS_MUMU_UNTAG, Q::LO, false);
    EXPECT_EQ(facade.get_exp_value(Observables::BR_BS_MUMU_UNTAG).real(), 2.9e-9);
    // The same measurement is read through a bin of (0, 0), which must give what the read without
    // a bin gives.
    EXPECT_EQ(facade.get_exp_value(BinnedObservableId{obs_id(Observables::BR_BS_MUMU_UNTAG), 0, 0}).real(), 2.9e-9);
    EXPECT_EQ(facade.get_exp_uncertainty(obs_id(Observables::BR_BS_MUMU_UNTAG), UncertaintyType::STAT).real(), 0.4e-9);
}

}  // namespace

}  // namespace observable_facade_test
