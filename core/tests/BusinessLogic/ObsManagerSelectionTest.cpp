#include "BusinessLogic/domain/ObsManager.h"
#include "BusinessLogic/domain/Observable.h"

#include "BusinessLogic/ObservableTestSupport.h"
#include "Common/Mapper/DecayMapper.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace obs_manager_selection_test {

namespace {

using namespace observable_test;
using Q = QCDOrder;
using DecayId = SymbolId<DecayTag>;

// B__l_l: observables without bins; B__K*_l_l: observables in q² bins.
const std::string kBll = obs_name(Observables::BR_BS_MUMU);
// A second observable of the same decay, here and with kKstar2, is what separates state kept per
// observable from state kept per decay.
const std::string kBll2 = obs_name(Observables::BR_BD_MUMU);
const std::string kKstar = obs_name(Observables::DBR_DQ2_B__KSTAR_E_E);
const std::string kKstar2 = obs_name(Observables::A_FB_B__KSTAR_E_E);
const std::string kMix = obs_name(Observables::DELTA_M_BS);

SymbolId<ObservableTag> id(const std::string& name) { return SymbolId<ObservableTag>(name); }
BinnedObservableId binned(const std::string& name, double low, double high) { return {id(name), low, high}; }

// Throws through at() when the manager does not hold the decay. The reference stays usable while
// observables come and go, since adding and removing them leaves the decay in the map.
DecayParent& decay_of(ObsManager& m, Decays d) { return *m.decays.at(DecayMapper::to_id(d)); }

// A manager over stand-ins, without the decays named in `missing`.
struct ManagerSetup {
    // A row whose make is null leaves the manager without that decay, while the mappers still link
    // its observables to it. Lookups then know the decay's name but find no object for it.
    explicit ManagerSetup(std::vector<Decays> missing = {}) {
        std::vector<BuiltinDecayRow> rows = stand_in_table();
        for (BuiltinDecayRow& row : rows) {
            if (std::find(missing.begin(), missing.end(), row.decay) != missing.end()) row.make = nullptr;
        }
        manager = std::make_unique<ObsManager>(ports.record(), true, rows);
    }
    // Declared ahead of manager so that it is destroyed after it.
    Ports ports;
    std::unique_ptr<ObsManager> manager;
};

// Every message of the selection, each logged exactly so by one call.
struct MessageCase {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<Decays> missing;
    // Null when the call needs no earlier state; the test checks this before calling it.
    std::function<void(ObsManager&)> prepare;
    std::function<void(ObsManager&)> call;
    // The whole line with its level. In throwing cases it must also have a category, because the
    // expected exception text is cut out behind the second bracket.
    std::string line;
    bool throws;
};

class SelectionMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(SelectionMessages, AreLoggedToTheCharacter) {
    const MessageCase& c = GetParam();
    ManagerSetup s(c.missing);
    if (c.prepare) c.prepare(*s.manager);
    std::string thrown;
    LogCapture log;
    // Catching here lets one body serve both kinds of case: thrown stays empty unless the call
    // throws, and the log can be inspected either way.
    try {
        log.run([&] { c.call(*s.manager); });
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    // The line has to be among those logged, not the only one: V2 and V3 expect different lines
    // from the same kind of binned selection.
    EXPECT_TRUE(log.has(c.line)) << (log.lines.empty() ? "(nothing logged)" : log.lines.back());
    // The nested searches below skip two brackets. In "[ERROR] [KeyError] Observable ..." the
    // first "] " is at 6, so the second search starts at 8 and finds 17, and the text begins at
    // 19.
    if (c.throws) {
        // The exception carries the logged text, category and level removed.
        const std::string text = c.line.substr(c.line.find("] ", c.line.find("] ") + 2) + 2);
        EXPECT_EQ(thrown, text);
    } else {
        EXPECT_EQ(thrown, "");
    }
}

// Cases that list a missing decay run on a manager without it; the others fail, if at all, on the
// selection itself. V3 takes the edge 1.1 to show that a fraction is printed as it is, next to a
// whole edge printed as 6.
INSTANTIATE_TEST_SUITE_P(
    ObsManager, SelectionMessages,
    ::testing::Values(
        MessageCase{"V1", {}, nullptr, [](ObsManager& m) { m.add_obs(id(kBll), Q::LO, false); },
                    "[VERBOSE] Adding observable " + kBll + " to manager", false},
        MessageCase{"V2", {}, nullptr, [](ObsManager& m) { m.add_obs(binned(kKstar, 1, 6), Q::LO, false); },
                    "[VERBOSE] Adding binned observable " + kKstar + " with bin [ 1 , 6 ]", false},
        MessageCase{"V3", {}, nullptr, [](ObsManager& m) { m.add_obs(binned(kKstar, 1.1, 6), Q::LO, false); },
                    "[VERBOSE] Successfully added bin [ 1.1 , 6 ] for observable " + kKstar + " in decay B__K*_l_l",
                    false},
        MessageCase{"M1", {Decays::B__l_l}, nullptr, [](ObsManager& m) { m.add_obs(id(kBll), Q::LO, false); },
                    "[ERROR] [KeyError] Observable " + kBll +
                        " is attached to decay B__l_l but this decay is not registered in ObsManager.",
                    true},
        MessageCase{"M2", {}, nullptr, [](ObsManager& m) { m.add_obs(id(kKstar), Q::LO, false); },
                    "[ERROR] [APIError] Observable " + kKstar +
                        " requires q² bins in decay B__K*_l_l . Use add_observable(BinnedObservableId, ...) or "
                        "add_observables(decay, ..., bin).",
                    true},
        MessageCase{"M3", {Decays::B__Kstar_l_l}, nullptr,
                    [](ObsManager& m) { m.add_obs(binned(kKstar, 1, 6), Q::LO, false); },
                    "[ERROR] [KeyError] Decay B__K*_l_l not present in ObsManager for observable " + kKstar, true},
        MessageCase{"M4", {}, nullptr, [](ObsManager& m) { m.add_obs(binned(kBll, 1, 6), Q::LO, false); },
                    "[ERROR] [APIError] Observable " + kBll +
                        " does not require q² bins in decay B__l_l . Use add_observable(ObservableId, ...) or "
                        "add_observables(decay, ...).",
                    true},
        MessageCase{"M5", {}, nullptr, [](ObsManager& m) { m.ensure_present(id(kBll), true); },
                    "[ERROR] [KeyError] Observable manager doesn't contain observable " + kBll, true},
        MessageCase{"W1", {}, nullptr, [](ObsManager& m) { m.remove_obs(id(kBll)); },
                    "[WARN] Observable manager doesn't contain observable " + kBll, false},
        MessageCase{"M6", {Decays::B__l_l}, nullptr, [](ObsManager& m) { m.select_decay(id(kBll)); },
                    "[ERROR] [KeyError] Observable " + kBll +
                        " is attached to decay B__l_l but this decay is not registered in ObsManager.",
                    true},
        MessageCase{"M7", {Decays::B__l_l}, nullptr, [](ObsManager& m) { m.is_observable_binned(id(kBll)); },
                    "[ERROR] [KeyError] Observable " + kBll +
                        " is attached to decay B__l_l but this decay is not registered in ObsManager.",
                    true},
        MessageCase{"M8", {Decays::B__l_l}, nullptr, [](ObsManager& m) { m.is_decay_binned(Decays::B__l_l); },
                    "[ERROR] [KeyError] Decay B__l_l is not registered in ObsManager.", true},
        MessageCase{"M9", {}, [](ObsManager& m) { m.add_obs(id(kBll), Q::LO, false); },
                    [](ObsManager& m) {
                        // The decay is erased after the selection, because with the decay missing
                        // from the start add_obs would already fail, as in M1. The record stays
                        // behind and the snapshot stumbles over it.
                        m.decays.erase(DecayMapper::to_id(Decays::B__l_l));
                        m.snapshot_observable_selection();
                    },
                    "[ERROR] [KeyError] Decay B__l_l not present while snapshotting observable " + kBll, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObsManagerSelection, AFailingSelectionChangesNothing) {
    ManagerSetup s;
    // kKstar needs a bin, so this form is refused. The NLO passed along must not reach the decay
    // either, which is why its order is still NONE afterwards.
    EXPECT_THROW(s.manager->add_obs(id(kKstar), Q::NLO, true), std::invalid_argument);
    EXPECT_TRUE(s.manager->observables.empty());
    EXPECT_EQ(decay_of(*s.manager, Decays::B__Kstar_l_l).wilson_config.order, Q::NONE);
    // EXPECT_THROW would check the type alone. The try block compares the text as well, and
    // ADD_FAILURE reports the case in which nothing is thrown.
    try {
        s.manager->add_obs(id("NotAnObservableOfAnyDecay"), Q::LO, false);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Observable not mapped to any decay: NotAnObservableOfAnyDecay");
    }
    EXPECT_TRUE(s.manager->observables.empty());
}

// A bin edge that is NaN or infinite has no average: refused when the
// observable is selected, for every binned decay and either edge, with a
// ValueError naming the observable and the bin, before anything is selected.
TEST(ObsManagerSelection, ABinEdgeThatIsNotFiniteIsRefusedForEveryBinnedDecay) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Either edge is tried as NaN and as an infinity, and both as NaN. Comparisons with NaN are
    // false, so a test such as low > high would let these pairs through; finiteness has to be
    // checked by itself.
    const std::vector<std::pair<double, double>> edges{{nan, 6.0}, {1.0, nan}, {-inf, 6.0}, {1.0, inf}, {nan, nan}};
    std::size_t binned_decays = 0;
    // Walks the built-in table and picks rows by their binned flag, so a binned decay added there
    // is covered without a change here.
    for (const BuiltinDecayRow& row : builtin_decay_table()) {
        if (!row.binned) continue;
        ++binned_decays;
        const std::string name = obs_name(DecayMapper::get_observables(row.decay).front());
        for (const auto& [lo, hi] : edges) {
            // A new manager for each pair of edges keeps one attempt from leaving a bin or a
            // record that would blur the next.
            ManagerSetup s;
            std::ostringstream bin;
            // Streaming the edges avoids fixing one spelling of nan and inf in the expected text.
            bin << "[ " << lo << " , " << hi << " ]";
            const std::string text = "Observable " + name + " cannot be selected in the bin " + bin.str() +
                                     ": its edges must be finite numbers (GeV²).";
            LogCapture log;
            try {
                log.run([&] { s.manager->add_obs(binned(name, lo, hi), Q::LO, false); });
                ADD_FAILURE() << name << " " << bin.str();
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), text);
            }
            EXPECT_TRUE(log.has("[ERROR] [ValueError] " + text)) << text;
            EXPECT_TRUE(s.manager->observables.empty()) << text;
            // The optional has no value at all, which shows that the bin was turned away before it
            // reached the decay.
            EXPECT_FALSE(decay_of(*s.manager, row.decay).get_bins().has_value()) << text;
        }
    }
    // Keeps the test from passing with little or nothing checked if the loop finds too few binned
    // decays.
    EXPECT_GE(binned_decays, 5u);
}

TEST(ObsManagerSelection, OneRecordPerObservableWhoseDecayTakesTheLastOrder) {
    ManagerSetup s;
    ObsManager& m = *s.manager;
    m.add_obs(id(kBll), Q::NLO, true);
    const auto record = m.observables.at(id(kBll));
    const std::size_t automatic = record->get_dependences().size();
    EXPECT_GT(automatic, 0u);
    // The order belongs to the shared decay, so selecting kBll2 at LO also takes kBll from NLO
    // down to LO.
    m.add_obs(id(kBll2), Q::LO, false);
    // Identifiers ignore letter case, so no third record appears. The existing record is kept, not
    // replaced, and passing false does not take away the dependences it got from the first
    // selection.
    m.add_obs(SymbolId<ObservableTag>(symbol_case::folded(kBll)), Q::LO, false);  // same observable
    EXPECT_EQ(m.observables.size(), 2u);
    EXPECT_EQ(m.observables.at(id(kBll)), record);
    EXPECT_EQ(record->get_dependences().size(), automatic);
    EXPECT_EQ(decay_of(m, Decays::B__l_l).wilson_config.order, Q::LO);
    // The record points to the very object in the manager's map, so a change of order there is
    // seen through the record too.
    EXPECT_EQ(record->get_decay(), m.decays.at(DecayMapper::to_id(Decays::B__l_l)));
}

TEST(ObsManagerSelection, AutomaticDependencesComeWithTheFirstBinnedSelectionOnly) {
    ManagerSetup s;
    ObsManager& m = *s.manager;
    m.add_obs(binned(kKstar, 1, 6), Q::LO, false);
    // The record exists since the first bin, so asking for automatic dependences now has no
    // effect.
    m.add_obs(binned(kKstar, 15, 19), Q::LO, true);
    EXPECT_TRUE(m.observables.at(id(kKstar))->get_dependences().empty());

    m.add_obs(id(kBll), Q::LO, false);
    // An observable without bins behaves differently: a repeated selection with true still fills
    // its dependences.
    m.add_obs(id(kBll), Q::LO, true);
    EXPECT_FALSE(m.observables.at(id(kBll))->get_dependences().empty());
}

TEST(ObsManagerSelection, BinsLiveInTheDecayAndAreListedPerObservable) {
    ManagerSetup s;
    ObsManager& m = *s.manager;
    // These four calls leave two bins, because the repeated [1, 6] is kept once. Bins belong to
    // the decay, so kKstar2 is also listed at [15, 19], although it was selected at [1, 6] alone.
    // Two observables at two bins and one entry for kBll make 5.
    m.add_obs(binned(kKstar, 1, 6), Q::NLO, false);
    m.add_obs(binned(kKstar, 15, 19), Q::NLO, false);
    m.add_obs(binned(kKstar, 1, 6), Q::NLO, false);
    m.add_obs(binned(kKstar2, 1, 6), Q::NLO, false);
    m.add_obs(id(kBll), Q::LO, false);

    // Identifier order, case ignored: "A_FB..." < "BR_..." < "dBR_...".
    const std::vector<BinnedObservableId> expected{binned(kKstar2, 1, 6), binned(kKstar2, 15, 19),
                                                   binned(kBll, 0, 0), binned(kKstar, 1, 6),
                                                   binned(kKstar, 15, 19)};
    EXPECT_EQ(m.get_current_obss(), expected);

    const auto snapshot = m.snapshot_observable_selection();
    ASSERT_EQ(snapshot.size(), 5u);
    EXPECT_EQ(snapshot[0].id, id(kKstar2));
    EXPECT_EQ(snapshot[0].bin, (std::pair<double, double>{1, 6}));
    EXPECT_EQ(snapshot[1].bin, (std::pair<double, double>{15, 19}));
    EXPECT_TRUE(snapshot[1].binned);
    EXPECT_EQ(snapshot[1].order, Q::NLO);
    // [0, 0] is a placeholder for an observable without bins; the binned flag is what tells the
    // two kinds apart.
    EXPECT_EQ(snapshot[2].bin, (std::pair<double, double>{0, 0}));
    EXPECT_FALSE(snapshot[2].binned);
    EXPECT_EQ(snapshot[2].order, Q::LO);

    // Removing one observable keeps the bins the other still has; removing
    // the decay's last forgets them, so that selecting again lists the new
    // bin alone.
    m.remove_obs(id(kKstar));
    // What remains is kKstar2 at its two bins and kBll: 2 + 1 = 3.
    EXPECT_EQ(m.get_current_obss().size(), 3u);
    m.remove_obs(id(kKstar2));
    m.add_obs(binned(kKstar, 1, 6), Q::NLO, false);
    const std::vector<BinnedObservableId> again{binned(kBll, 0, 0), binned(kKstar, 1, 6)};
    EXPECT_EQ(m.get_current_obss(), again);
}

TEST(ObsManagerSelection, ABinnedObservableWithoutBinsIsListedAtZero) {
    ManagerSetup s;
    ObsManager& m = *s.manager;
    m.add_obs(binned(kKstar, 1, 6), Q::LO, false);
    // Empties the decay directly, without the manager, so kKstar stays selected but has no bin to
    // be listed at.
    decay_of(m, Decays::B__Kstar_l_l).set_bins({});
    EXPECT_TRUE(m.get_current_obss().empty());
    // The two views part here: get_current_obss makes one entry per bin and so drops kKstar, while
    // the snapshot keeps it at [0, 0] with binned still true.
    const auto snapshot = m.snapshot_observable_selection();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].bin, (std::pair<double, double>{0, 0}));
    EXPECT_TRUE(snapshot[0].binned);
    EXPECT_TRUE(ManagerSetup().manager->snapshot_observable_selection().empty());
}

// The active decay, state by state: none recorded after construction, one
// decay after select_decay, none after enable_obs or after the removal of
// the active decay's last selected observable.
TEST(ObsManagerSelection, ActiveDecayTable) {
    ManagerSetup s;
    ObsManager& m = *s.manager;
    DecayParent& bll = decay_of(m, Decays::B__l_l);
    DecayParent& mix = decay_of(m, Decays::M0_Mix);
    m.add_obs(id(kBll), Q::LO, false);
    m.add_obs(id(kBll2), Q::LO, false);
    m.add_obs(id(kMix), Q::LO, false);
    // Selecting an observable does not activate its decay; that takes select_decay or an
    // evaluation.
    EXPECT_FALSE(m.active_decay);

    m.select_decay(id(kBll));
    EXPECT_EQ(m.active_decay, DecayMapper::to_id(Decays::B__l_l));
    EXPECT_TRUE(bll.enabled);

    m.select_decay(id(kMix));  // another decay: the active one is disabled first
    EXPECT_FALSE(bll.enabled);
    EXPECT_TRUE(mix.enabled);
    EXPECT_EQ(m.active_decay, DecayMapper::to_id(Decays::M0_Mix));

    m.select_decay(id(kMix));  // the same decay: only reloads
    EXPECT_TRUE(mix.enabled);

    m.enable_obs();  // every decay of the selection, no active one
    EXPECT_TRUE(bll.enabled);
    EXPECT_TRUE(mix.enabled);
    EXPECT_FALSE(m.active_decay);

    // After enable_obs both decays are enabled with none recorded, so switching off just a
    // recorded decay would leave M0_Mix on.
    m.select_decay(id(kBll));  // none recorded: every other enabled decay is disabled
    EXPECT_FALSE(mix.enabled);
    EXPECT_EQ(m.active_decay, DecayMapper::to_id(Decays::B__l_l));

    m.remove_obs(id(kBll));  // one observable of the active decay is left
    EXPECT_TRUE(bll.enabled);
    EXPECT_TRUE(m.active_decay);
    // kMix is still selected at this point. What matters is that the active decay itself has no
    // selected observable left.
    m.remove_obs(id(kBll2));
    EXPECT_FALSE(bll.enabled);
    EXPECT_FALSE(m.active_decay);
}

TEST(ObsManagerSelection, RemovingAnUnselectedObservableOfTheActiveDecayStillDisablesIt) {
    ManagerSetup s;
    ObsManager& m = *s.manager;
    m.add_obs(id(kBll), Q::LO, false);
    m.select_decay(id(kBll));
    // Clearing the map directly goes round the clean-up in remove_obs and leaves B__l_l active
    // with nothing selected.
    m.observables.clear();
    // kBll2 is not selected, so the call warns, but it must still go on to check the active decay
    // instead of returning at the warning.
    const LogCapture log = logged([&] { m.remove_obs(id(kBll2)); });
    EXPECT_EQ(log.lines, std::vector<std::string>{"[WARN] Observable manager doesn't contain observable " + kBll2});
    EXPECT_FALSE(decay_of(m, Decays::B__l_l).enabled);
    EXPECT_FALSE(m.active_decay);
}

TEST(ObsManagerSelection, ChangingTheOrderOfTheActiveDecayDisablesItUntilItsNextEvaluation) {
    ManagerSetup s;
    ObsManager& m = *s.manager;
    m.add_obs(id(kBll), Q::LO, false);
    m.evaluate(id(kBll));
    // Moving the decay from LO to NLO disables it at once, while active_decay goes on naming it.
    // An evaluation can therefore not take a matching active_decay as proof that the decay is
    // enabled.
    m.add_obs(id(kBll2), Q::NLO, false);
    EXPECT_FALSE(decay_of(m, Decays::B__l_l).enabled);
    EXPECT_EQ(m.active_decay, DecayMapper::to_id(Decays::B__l_l));
    m.evaluate(id(kBll2));
    EXPECT_TRUE(decay_of(m, Decays::B__l_l).enabled);
    // One build comes from the evaluation at LO and one from that at NLO. The assertion also stops
    // the test before builds[1] could be read out of range.
    ASSERT_EQ(s.ports.builder->builds.size(), 2u);
    EXPECT_EQ(s.ports.builder->builds[1].order, Q::NLO);
}

TEST(ObsManagerSelection, BinningQuestionsAndEnumeratorForms) {
    ManagerSetup s;
    ObsManager& m = *s.manager;
    // Nothing is selected yet: whether an observable or a decay uses bins is answered from the
    // decay, not from the selection.
    EXPECT_TRUE(m.is_observable_binned(Observables::DBR_DQ2_B__KSTAR_E_E));
    EXPECT_FALSE(m.is_observable_binned(Observables::BR_BS_MUMU));
    EXPECT_TRUE(m.is_decay_binned(Decays::B__Kstar_l_l));
    // Decay identifiers ignore letter case as well, so this spelling finds B__l_l.
    EXPECT_FALSE(m.is_decay_binned(DecayId("b__L_L")));
    m.add_obs(Observables::BR_BS_MUMU, Q::LO, false);
    // For a selected observable the call returns its identifier, so an enumerator comes back as
    // the id used in the map; for an absent one, true makes it throw.
    EXPECT_EQ(m.ensure_present(Observables::BR_BS_MUMU, true), id(kBll));
    m.remove_obs(Observables::BR_BS_MUMU);
    EXPECT_TRUE(m.observables.empty());
}

}  // namespace

}  // namespace obs_manager_selection_test
