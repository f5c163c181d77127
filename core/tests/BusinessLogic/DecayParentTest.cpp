#include "BusinessLogic/domain/DecayParent.h"
#include "BusinessLogic/domain/DecayParentConfigurable.h"

#include "BusinessLogic/ObservableTestSupport.h"

#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace decay_parent_test {

namespace {

using namespace observable_test;
using Q = QCDOrder;

std::shared_ptr<PlainStandIn> plain(Ports& ports, Q order = Q::NONE, const char* name = "B__l_l") {
    ObservablePortsConfig record = ports.record();
    auto decay = std::make_shared<PlainStandIn>(SymbolId<DecayTag>(name), 80.0, 4.8, order, record);
    // The groups are filled in after construction, so they have to be set before the first
    // enable(), which builds from them.
    decay->wilson_config.groups = {SymbolId<WGroupTag>("B")};
    return decay;
}

const char* kMartyLine = "[WARN] Using MARTY defaults all calculations to LO in QCD.";

// The order stored for a request, by the decay's highest order and the MARTY
// switch, and the one warning the request logs (none when empty).
struct OrderCase {
    // Becomes the suffix of the generated test name, so it must be unique and hold only characters
    // GoogleTest accepts there.
    const char* name;
    // Assigned once the decay exists, because construction works with its own starting cap of LO.
    Q max_order;
    bool marty;
    Q requested;
    // Expected both as the return value of set_order() and as the order left in wilson_config.
    Q stored;
    std::string warning;
};

class OrderRule : public ::testing::TestWithParam<OrderCase> {};

// With a highest order of NLO and NNLO requested, NLO is stored with the cap warning. With MARTY
// on and NLO requested under NNLO, LO is stored with the MARTY warning. A request already within
// the limits has to stay silent.
TEST_P(OrderRule, CapsAtTheHighestOrderAndAtLOUnderMarty) {
    const OrderCase& c = GetParam();
    Ports ports;
    ports.marty->on = c.marty;
    // Built with order NONE, which triggers no cap warning. The query count checked at the end
    // spans construction and the single request together, so it would also reveal a query made
    // here.
    auto decay = plain(ports);
    decay->max_order = c.max_order;
    Q stored = Q::NONE;
    const LogCapture log = logged([&] { stored = decay->set_order(c.requested); });
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(decay->wilson_config.order, c.stored);
    if (c.warning.empty()) {
        // The streamed front() is evaluated only when the expectation fails, that is when a line
        // exists, so it never touches an empty vector.
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    } else {
        EXPECT_EQ(log.lines, std::vector<std::string>{c.warning});
    }
    EXPECT_EQ(ports.marty->asked, 1);  // asked afresh at every call
}

// The MARTY rows all allow NNLO, so the ordinary cap cannot be what lowers their result.
INSTANTIATE_TEST_SUITE_P(
    DecayParent, OrderRule,
    ::testing::Values(
        OrderCase{"NLOUnderNNLO", Q::NNLO, false, Q::NLO, Q::NLO, ""},
        OrderCase{"NNLOOverNLO", Q::NLO, false, Q::NNLO, Q::NLO, "[WARN] QCD order for decay cannot be higher than NLO"},
        OrderCase{"NoneAlwaysAccepted", Q::LO, false, Q::NONE, Q::NONE, ""},
        OrderCase{"LOAtLO", Q::LO, false, Q::LO, Q::LO, ""},
        OrderCase{"MartyLowersNLO", Q::NNLO, true, Q::NLO, Q::LO, kMartyLine},
        OrderCase{"MartyLowersNNLO", Q::NNLO, true, Q::NNLO, Q::LO, kMartyLine},
        OrderCase{"MartyKeepsLO", Q::NNLO, true, Q::LO, Q::LO, ""},
        OrderCase{"MartyKeepsNone", Q::NNLO, true, Q::NONE, Q::NONE, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The order given to the constructor passes the same cap as a later request: NLO comes out as LO.
// Construction alone neither enables the decay nor takes a proxy.
TEST(DecayParent, ConstructionCapsAtLOBeforeTheOwnerSetsTheHighestOrder) {
    Ports ports;
    std::shared_ptr<PlainStandIn> decay;
    const LogCapture log = logged([&] { decay = plain(ports, Q::NLO); });
    EXPECT_EQ(decay->wilson_config.order, Q::LO);
    EXPECT_EQ(log.lines, std::vector<std::string>{"[WARN] QCD order for decay cannot be higher than LO"});
    EXPECT_EQ(decay->name, "B__l_l");
    EXPECT_EQ(decay->wilson_config.matching_scale, 80.0);
    EXPECT_EQ(decay->wilson_config.hadronic_scale, 4.8);
    EXPECT_FALSE(decay->enabled);
    EXPECT_FALSE(decay->wilson_proxy);

    // Raising the limit does not restore the NLO lost at construction; the order has to be
    // requested again.
    decay->max_order = Q::NNLO;
    const LogCapture silent = logged([&] { decay->set_order(Q::NLO); });
    EXPECT_TRUE(silent.lines.empty());
    EXPECT_EQ(decay->wilson_config.order, Q::NLO);
}

// Two conditions must hold together for the warning and the disabling: the decay is enabled and
// the stored order really changes. Repeating NLO meets only the first, and the final move to LO,
// made once the decay is disabled, only the second.
TEST(DecayParent, AnOrderChangeDisablesAnEnabledDecayOnly) {
    Ports ports;
    auto decay = plain(ports);
    decay->max_order = Q::NNLO;
    decay->set_order(Q::NLO);
    decay->enable();

    const LogCapture same = logged([&] { decay->set_order(Q::NLO); });
    EXPECT_TRUE(same.lines.empty());
    EXPECT_TRUE(decay->enabled);

    const LogCapture change = logged([&] { decay->set_order(Q::NNLO); });
    EXPECT_EQ(change.lines, std::vector<std::string>{"[WARN] Changing QCD order for enabled decay B__l_l from NLO to "
                                                     "NNLO : cached parameters are invalidated."});
    EXPECT_FALSE(decay->enabled);

    const LogCapture disabled = logged([&] { decay->set_order(Q::LO); });
    EXPECT_TRUE(disabled.lines.empty());
    EXPECT_EQ(decay->wilson_config.order, Q::LO);
}

// Enabling an enabled decay runs the parameter load again, taking loads from 1 to 2, but keeps the
// same proxy and asks the builder for nothing.
TEST(DecayParent, ASecondEnableOnlyReloads) {
    Ports ports;
    auto decay = plain(ports);
    decay->enable();
    const auto proxy = decay->wilson_proxy;
    ASSERT_TRUE(proxy);
    EXPECT_EQ(ports.builder->builds.size(), 1u);
    EXPECT_EQ(ports.builder->last_proxy->basis_calls, std::vector<WilsonBasis>{WilsonBasis::STANDARD});

    decay->enable();
    EXPECT_EQ(decay->loads, 2);
    EXPECT_EQ(decay->wilson_proxy, proxy);
    EXPECT_EQ(ports.builder->builds.size(), 1u);
    EXPECT_EQ(ports.builder->proxies, 1);
}

// Unlike a repeated enable(), a disable() in between makes the next enable() take a fresh proxy,
// while the groups are still built only once.
TEST(DecayParent, ReEnablingReusesTheGroupsAndTakesANewReader) {
    Ports ports;
    auto decay = plain(ports);
    decay->enable();
    const auto first = decay->wilson_proxy;
    decay->disable();
    EXPECT_FALSE(decay->enabled);
    EXPECT_EQ(decay->wilson_proxy, first);  // kept while disabled

    decay->enable();
    EXPECT_TRUE(decay->enabled);
    EXPECT_NE(decay->wilson_proxy, first);
    EXPECT_EQ(ports.builder->builds.size(), 1u);  // same signature: reused
    EXPECT_EQ(decay->loads, 2);
}

// Lets enable() get past the builder and the proxy and then fail in its last step, the parameter
// load.
class FailingLoad final : public StandInBehaviour<DecayParentConfigurable<DecayConfig>> {
public:
    using StandInBehaviour::StandInBehaviour;
    void load_params() override { throw std::runtime_error("load failed"); }
};

// Covers a failure on either side of taking the proxy. In both cases the exception reaches the
// caller and enabled stays false, so a set wilson_proxy is no sign that a decay is usable.
TEST(DecayParent, AFailedEnableLeavesTheDecayDisabled) {
    Ports ports;
    auto decay = plain(ports);
    ports.builder->fail_next_build = true;
    EXPECT_THROW(decay->enable(), std::runtime_error);
    EXPECT_FALSE(decay->enabled);
    EXPECT_FALSE(decay->wilson_proxy);

    ObservablePortsConfig record = ports.record();
    FailingLoad failing(SymbolId<DecayTag>("B__l_nu"), 80.0, 4.8, Q::NONE, record);
    EXPECT_THROW(failing.enable(), std::runtime_error);
    EXPECT_FALSE(failing.enabled);
    EXPECT_TRUE(failing.wilson_proxy);  // taken before the load failed
}

TEST(DecayParent, ARecordWithoutGroupStateGetsAPrivateOneAtTheFirstEnable) {
    Ports ports;
    ObservablePortsConfig record = ports.record();
    // Clears the handle in this local record only; ports.helper stays available for the comparison
    // below.
    record.wilson_group_state.reset();
    PlainStandIn decay(SymbolId<DecayTag>("B__l_l"), 80.0, 4.8, Q::NONE, record);
    decay.wilson_config.groups = {SymbolId<WGroupTag>("B")};
    decay.enable();
    ASSERT_TRUE(decay.wilson_helper);
    EXPECT_NE(decay.wilson_helper, ports.helper);
    EXPECT_TRUE(decay.wilson_helper->get_states().contains(SymbolId<WGroupTag>("B")));
}

// The record a decay is made from may go before the decay does.
TEST(DecayParent, KeepsItsOwnCopyOfThePortRecord) {
    Ports ports;
    std::unique_ptr<PlainStandIn> decay;
    {
        // The record dies at the end of this scope, before enable() runs, so a decay holding a
        // reference to it would read freed memory.
        auto record = std::make_unique<ObservablePortsConfig>(ports.record());
        decay = std::make_unique<PlainStandIn>(SymbolId<DecayTag>("B__l_l"), 80.0, 4.8, Q::NONE, *record);
    }
    decay->enable();
    EXPECT_EQ(decay->ports.flavor_parameter_proxy, ports.flavor);
    EXPECT_EQ(decay->ports.wilson_builder, ports.builder);
}

// add_bin() drops an exact repeat, but compares edges as given: (6, 1) is warned about and stored
// beside (1, 6), neither reordered nor taken for the same bin.
TEST(DecayParent, BinsOnlyGrowAndInvertedBinsAreKeptWithAWarning) {
    Ports ports;
    auto decay = plain(ports);
    EXPECT_FALSE(decay->get_bins().has_value());

    decay->add_bin({1.0, 6.0});
    decay->add_bin({1.0, 6.0});
    const LogCapture inverted = logged([&] { decay->add_bin({6.0, 1.0}); });
    EXPECT_EQ(inverted.lines, std::vector<std::string>{"[WARN] Found inverted bin [ 6 , 1 ]."});
    EXPECT_EQ(*decay->get_bins(), (DecayParent::Bins{{1.0, 6.0}, {6.0, 1.0}}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares unequal even to itself, so the duplicate check lets both through and the two
    // stored bins become four.
    decay->add_bin({nan, 2.0});
    decay->add_bin({nan, 2.0});
    EXPECT_EQ(decay->get_bins()->size(), 4u);  // a NaN edge never matches

    // set_bins() replaces the whole list and, unlike add_bin(), keeps repeats.
    decay->set_bins({{1.0, 6.0}, {1.0, 6.0}});
    EXPECT_EQ(*decay->get_bins(), (DecayParent::Bins{{1.0, 6.0}, {1.0, 6.0}}));
    // An empty list differs from one never set: the optional now holds a value, whereas it had
    // none at the start.
    decay->set_bins({});
    ASSERT_TRUE(decay->get_bins().has_value());
    EXPECT_TRUE(decay->get_bins()->empty());
}

TEST(DecayParent, DefaultsWithoutThreadsOrConfiguration) {
    Ports ports;
    auto decay = plain(ports);
    const LogCapture log = logged([&] { decay->set_n_threads(4); });
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"[WARN] Thread configuration is not implemented for decay B__l_l . Requested 4 "
                                       "threads."});
    EXPECT_EQ(decay->get_n_threads(), 1u);
    EXPECT_FALSE(decay->supports_thread_config());
    EXPECT_FALSE(decay->get_config().has_value());
    decay->binned = true;
    EXPECT_TRUE(decay->is_observable_binned(obs_id(Observables::BR_BS_MUMU)));
    EXPECT_TRUE(decay->is_observable_binned(Observables::BR_BS_MUMU));
    // The enum overload has to resolve the observable first, so an unknown value throws even
    // though the binned flag alone would answer true.
    EXPECT_THROW(decay->is_observable_binned(static_cast<Observables>(-7)), std::out_of_range);
}

TEST(DecayParent, BindingABuilderReplacesTheRecordsOne) {
    Ports ports;
    auto decay = plain(ports);
    // Held through the interface for binding; the cast back further down is valid because the
    // object was created as a RecordingWilsonBuilder.
    std::shared_ptr<IObsWilsonBuilder> other = std::make_shared<RecordingWilsonBuilder>();
    decay->bind_wilson_builder(other);
    decay->enable();
    EXPECT_TRUE(ports.builder->builds.empty());
    EXPECT_EQ(std::static_pointer_cast<RecordingWilsonBuilder>(other)->builds.size(), 1u);
}

// ---------------------------------------------------------------- configuration dispatch

std::shared_ptr<ThreadedStandIn> threaded(Ports& ports) {
    // No groups are assigned, since the tests using this decay configure it without enabling it.
    ObservablePortsConfig record = ports.record();
    return std::make_shared<ThreadedStandIn>(SymbolId<DecayTag>("B__K_l_l"), 80.0, 4.8, Q::NONE, record);
}

// What a configurable decay does with a value of each kind.
struct ConfigCase {
    const char* name;
    std::any value;
    bool accepted;
};

class ConfigDispatch : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigDispatch, TakesExactlyItsOwnRecord) {
    const ConfigCase& c = GetParam();
    Ports ports;
    auto decay = threaded(ports);
    // Starts from option 7, so that an accepted value shows as 3 and a refused one must leave 7
    // untouched.
    decay->set_config(StandInConfig{7, 1});
    if (c.accepted) {
        decay->set_config(c.value);
        EXPECT_EQ(decay->config.option, 3);
    } else {
        // Caught by hand to compare the text as well as the type. The wording of std::bad_any_cast
        // is left to the standard library, so this check is tied to the implementation in use.
        try {
            decay->set_config(c.value);
            ADD_FAILURE() << "accepted";
        } catch (const std::bad_any_cast& e) {
            EXPECT_EQ(std::string(e.what()), "bad any_cast");
        }
        EXPECT_EQ(decay->config.option, 7);
    }

    // A decay without options takes anything and changes nothing.
    auto plain_decay = plain(ports);
    EXPECT_NO_THROW(plain_decay->set_config(c.value));
}

// std::any_cast matches the exact stored type and does not convert to a base, so this record is
// refused although it is a StandInConfig.
struct DerivedConfig : StandInConfig {};

INSTANTIATE_TEST_SUITE_P(DecayParentConfigurable, ConfigDispatch,
                         ::testing::Values(ConfigCase{"OwnRecord", StandInConfig{3, 1}, true},
                                           ConfigCase{"Empty", std::any(), false},
                                           ConfigCase{"OtherType", DecayConfig{}, false},
                                           ConfigCase{"DerivedRecord", DerivedConfig{}, false},
                                           ConfigCase{"Number", 3, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A configuration carries its thread count; it goes through the decay's own
// bounds instead of reaching the workers unchecked.
TEST(DecayParentConfigurable, AConfigurationsThreadCountIsBounded) {
    Ports ports;
    auto decay = threaded(ports);
    // Read at run time so that the expectations follow the machine; the oversized case needs it to
    // be below 100000.
    const unsigned long h = ThreadedStandIn::hardware();

    // A count of zero selects all hardware threads, without being passed on as zero.
    decay->set_config(StandInConfig{1, 0});
    EXPECT_EQ(decay->get_n_threads(), h);

    const LogCapture log = logged([&] { decay->set_config(StandInConfig{1, 100000}); });
    EXPECT_EQ(decay->get_n_threads(), h);
    EXPECT_EQ(log.lines, std::vector<std::string>{"[WARN] Requested 100000 threads, but only " + std::to_string(h) +
                                                  " are available. Using " + std::to_string(h) + " threads instead."});

    decay->set_config(StandInConfig{1, 1});
    EXPECT_EQ(decay->get_n_threads(), 1u);
}

}  // namespace

}  // namespace decay_parent_test
