#include "BusinessLogic/domain/ObsWilsonHelper.h"

#include "BusinessLogic/ObservableTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

namespace obs_wilson_helper_test {

namespace {

using namespace observable_test;
using GroupId = SymbolId<WGroupTag>;

WilsonBuildConfig request(std::vector<std::string> groups, double mu_w = 80.0, double mu_b = 4.8,
                          QCDOrder order = QCDOrder::NLO) {
    WilsonBuildConfig config;
    for (auto& g : groups) config.groups.insert(GroupId(g));
    config.matching_scale = mu_w;
    config.hadronic_scale = mu_b;
    config.order = order;
    return config;
}

struct Fixture {
    std::shared_ptr<RecordingWilsonBuilder> recording = std::make_shared<RecordingWilsonBuilder>();
    std::shared_ptr<IObsWilsonBuilder> builder = recording;
    std::shared_ptr<RecordingFreezer> freezer = std::make_shared<RecordingFreezer>();
    ObsWilsonHelper helper;

    void build(const WilsonBuildConfig& config, bool with_freezer = true) {
        helper.build(config, builder, with_freezer ? freezer : nullptr);
    }
    const ObsWilsonHelper::GroupState& state(const std::string& group) const {
        return helper.get_states().at(GroupId(group));
    }
};

// One row per case of the bookkeeping: whether the decay requests group X,
// whether X is recorded, with the request's signature or another, frozen or
// not; what the freezer is asked, how X is recorded afterwards and whether X
// is built.
struct GroupCase {
    const char* name;
    bool requested;
    bool recorded;
    bool same_signature;
    bool frozen;
    std::vector<std::string> freezer_calls;
    bool frozen_after;
    bool built;
};

class EveryGroupCase : public ::testing::TestWithParam<GroupCase> {};

TEST_P(EveryGroupCase, FreezesBuildsAndRecordsAsTheRuleSays) {
    const GroupCase& c = GetParam();
    Fixture f;
    const WilsonBuildConfig decay = request(c.requested ? std::vector<std::string>{"X"} : std::vector<std::string>{});
    if (c.recorded) {
        f.helper.mark_built(GroupId("X"), c.same_signature ? 80.0 : 91.0, 4.8, QCDOrder::NLO, c.frozen);
    }
    f.build(decay);

    EXPECT_EQ(f.freezer->calls, c.freezer_calls);
    ASSERT_EQ(f.helper.get_states().contains(GroupId("X")), c.recorded || c.requested);
    if (c.recorded || c.requested) {
        EXPECT_EQ(f.state("X").frozen, c.frozen_after);
        // A requested group ends with the request's signature; another
        // decay's keeps its own.
        const double expected_mu_w = c.requested || c.same_signature ? 80.0 : 91.0;
        EXPECT_EQ(f.state("X").signature.matching_scale, expected_mu_w);
    }
    if (c.built) {
        ASSERT_EQ(f.recording->builds.size(), 1u);
        EXPECT_EQ(f.recording->builds[0].groups, std::set<std::string>{"x"});
        EXPECT_EQ(f.recording->builds[0].matching_scale, 80.0);
        EXPECT_EQ(f.recording->builds[0].order, QCDOrder::NLO);
    } else {
        // At most the builder is put back at the request's scales.
        for (const BuildRequest& seen : f.recording->builds) EXPECT_TRUE(seen.groups.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    ObsWilsonHelper, EveryGroupCase,
    ::testing::Values(GroupCase{"OtherDecaysGroupIsFrozen", false, true, true, false, {"freeze X"}, true, false},
                      GroupCase{"FrozenOtherGroupIsLeftAlone", false, true, true, true, {}, true, false},
                      GroupCase{"NewGroupIsBuilt", true, false, false, false, {}, false, true},
                      GroupCase{"ChangedSignatureRebuilds", true, true, false, false, {}, false, true},
                      GroupCase{"FrozenChangedSignatureIsReleasedAndRebuilt", true, true, false, true, {"unfreeze X"}, false, true},
                      GroupCase{"FrozenSameSignatureIsUnfrozen", true, true, true, true, {"unfreeze X"}, false, false},
                      GroupCase{"SameSignatureIsReused", true, true, true, false, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ObsWilsonHelper, OneRequestPerEnableThenReuseFreezeAndUnfreeze) {
    Fixture f;
    const LogCapture first = logged([&] { f.build(request({"X", "Y"})); });
    ASSERT_EQ(f.recording->builds.size(), 1u);
    EXPECT_EQ(f.recording->builds[0].groups, (std::set<std::string>{"x", "y"}));
    EXPECT_EQ(first.count("[DEBUG] Building Wilson group X"), 1);
    EXPECT_EQ(first.count("[DEBUG] Building Wilson group Y"), 1);
    EXPECT_TRUE(f.freezer->calls.empty());

    // A second decay needing only X at the same scales and order.
    f.build(request({"X"}));
    EXPECT_EQ(f.recording->builds.size(), 1u);
    EXPECT_EQ(f.freezer->calls, std::vector<std::string>{"freeze Y"});

    f.build(request({"X", "Y"}));
    EXPECT_EQ(f.recording->builds.size(), 1u);
    EXPECT_EQ(f.freezer->calls, (std::vector<std::string>{"freeze Y", "unfreeze Y"}));
}

TEST(ObsWilsonHelper, AnOrderChangeRebuildsEveryGroupOfTheDecayInOneRequest) {
    Fixture f;
    f.build(request({"X", "Y"}, 80.0, 4.8, QCDOrder::NLO));
    f.build(request({"X"}, 80.0, 4.8, QCDOrder::NLO));  // freezes Y
    f.build(request({"X", "Y"}, 80.0, 4.8, QCDOrder::NNLO));
    ASSERT_EQ(f.recording->builds.size(), 2u);
    EXPECT_EQ(f.recording->builds[1].groups, (std::set<std::string>{"x", "y"}));
    EXPECT_EQ(f.recording->builds[1].order, QCDOrder::NNLO);
    // Frozen blocks would keep the old order's values through the rebuild.
    EXPECT_FALSE(f.state("Y").frozen);
    EXPECT_EQ(f.freezer->calls, (std::vector<std::string>{"freeze Y", "unfreeze Y"}));
}

TEST(ObsWilsonHelper, GroupNamesIgnoreLetterCaseAndKeepTheirFirstLetters) {
    Fixture f;
    f.build(request({"GrpX"}));
    f.build(request({"grpx"}));
    EXPECT_EQ(f.recording->builds.size(), 1u);
    f.build(request({}));
    EXPECT_EQ(f.freezer->calls, std::vector<std::string>{"freeze GrpX"});
    ASSERT_EQ(f.helper.get_states().size(), 1u);
    EXPECT_EQ(f.helper.get_states().begin()->first.name, "GrpX");
}

TEST(ObsWilsonHelper, ANaNScaleRebuildsAtEveryRequest) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [mu_w, mu_b] : std::vector<std::pair<double, double>>{{nan, 4.8}, {80.0, nan}}) {
        Fixture f;
        f.build(request({"X"}, mu_w, mu_b));
        f.build(request({"X"}, mu_w, mu_b));
        EXPECT_EQ(f.recording->builds.size(), 2u);
    }
}

TEST(ObsWilsonHelper, MarkedGroupsAreReusedAndAnEmptyFreezerFreezesNothing) {
    Fixture f;
    f.helper.mark_built(GroupId("Custom"), 81.0, 4.8, QCDOrder::LO, true);
    f.build(request({"Custom"}, 81.0, 4.8, QCDOrder::LO), /*with_freezer=*/false);
    // Not built again; the builder is only put at the group's scales.
    ASSERT_EQ(f.recording->builds.size(), 1u);
    EXPECT_TRUE(f.recording->builds[0].groups.empty());
    EXPECT_FALSE(f.state("Custom").frozen);  // marked not frozen without a freezer call

    f.build(request({"Other"}, 81.0, 4.8, QCDOrder::LO), /*with_freezer=*/false);
    EXPECT_FALSE(f.state("Custom").frozen);
    EXPECT_TRUE(f.freezer->calls.empty());
}

// The builder holds one pair of scales for all its groups and every build
// moves it; a reused group would otherwise be read at the scales of whatever
// was built last.
TEST(ObsWilsonHelper, ReusedGroupsPutTheBuilderBackAtTheirScales) {
    Fixture f;
    f.build(request({"X"}, 80.0, 4.8));
    f.build(request({"Y"}, 160.0, 2.0));
    f.build(request({"X"}, 80.0, 4.8));
    ASSERT_EQ(f.recording->builds.size(), 3u);
    EXPECT_TRUE(f.recording->builds[2].groups.empty());
    EXPECT_EQ(f.recording->builds[2].matching_scale, 80.0);
    EXPECT_EQ(f.recording->builds[2].hadronic_scale, 4.8);

    f.build(request({"X"}, 80.0, 4.8));  // the builder is there already
    f.build(request({}, 160.0, 2.0));   // nothing to read, no scales needed
    EXPECT_EQ(f.recording->builds.size(), 3u);

    // A group added elsewhere may have moved the builder.
    f.helper.mark_built(GroupId("Z"), 81.0, 4.8, QCDOrder::NLO, false);
    f.build(request({"X"}, 80.0, 4.8));
    ASSERT_EQ(f.recording->builds.size(), 4u);
    EXPECT_TRUE(f.recording->builds[3].groups.empty());

    // So may a request that failed.
    f.build(request({"Y"}, 160.0, 2.0));
    f.recording->fail_next_build = true;
    EXPECT_THROW(f.build(request({"X"}, 80.0, 4.8)), std::runtime_error);
    f.build(request({"X"}, 80.0, 4.8));
    ASSERT_EQ(f.recording->builds.size(), 7u);
    EXPECT_EQ(f.recording->builds[6].matching_scale, 80.0);
}

// A decay enabled again skips `build` when `needs_build` says nothing is to
// be done: then `build` would have neither built nor released anything nor
// moved the builder. Every way a request's groups can go stale says so.
TEST(ObsWilsonHelper, NeedsBuildExactlyWhenARequestsGroupsOrScalesMoved) {
    Fixture f;
    const WilsonBuildConfig x = request({"X"}, 80.0, 4.8);
    EXPECT_TRUE(f.helper.needs_build(x)) << "never built";
    EXPECT_FALSE(f.helper.needs_build(request({}, 80.0, 4.8))) << "nothing to read";
    f.build(x);
    EXPECT_FALSE(f.helper.needs_build(x));
    EXPECT_FALSE(f.helper.needs_build(request({"x"}, 80.0, 4.8))) << "letter case";
    EXPECT_TRUE(f.helper.needs_build(request({"X"}, 80.0, 4.8, QCDOrder::LO))) << "another order";
    EXPECT_TRUE(f.helper.needs_build(request({"X", "Y"}, 80.0, 4.8))) << "a group not built";

    f.build(request({"Y"}, 160.0, 2.0));  // freezes X and moves the builder
    EXPECT_TRUE(f.state("X").frozen);
    EXPECT_TRUE(f.helper.needs_build(x));
    f.build(x);
    EXPECT_FALSE(f.helper.needs_build(x));

    f.helper.mark_built(GroupId("Z"), 81.0, 4.8, QCDOrder::NLO, false);
    EXPECT_TRUE(f.helper.needs_build(x)) << "the builder's scales are unknown";
    f.build(x);

    // When it says no, a build changes nothing for the request's groups.
    const std::size_t builds = f.recording->builds.size();
    const std::vector<std::string> calls = f.freezer->calls;
    ASSERT_FALSE(f.helper.needs_build(x));
    f.build(x);
    EXPECT_EQ(f.recording->builds.size(), builds);
    for (std::size_t i = calls.size(); i < f.freezer->calls.size(); ++i) {
        EXPECT_NE(f.freezer->calls[i], "unfreeze X");
    }
}

TEST(ObsWilsonHelper, MarkBuiltRecordsTheGivenSignatureWhateverTheConfigurationsGroups) {
    ObsWilsonHelper helper;
    helper.mark_built(GroupId("Z"), request({"A", "B"}, 90.0, 5.0, QCDOrder::NNLO), false);
    ASSERT_EQ(helper.get_states().size(), 1u);
    const auto& state = helper.get_states().at(GroupId("Z"));
    EXPECT_EQ(state.signature, (ObsWilsonHelper::Signature{90.0, 5.0, QCDOrder::NNLO}));
    helper.clear();
    EXPECT_TRUE(helper.get_states().empty());
}

// A build that fails must not be recorded as built: its coefficients would
// read zero at every later enable, and freezing it at another decay's enable
// would fail on blocks that do not exist.
TEST(ObsWilsonHelper, AFailedBuildIsAskedForAgainAndNeverFrozen) {
    Fixture f;
    f.recording->fail_next_build = true;
    EXPECT_THROW(f.build(request({"X"})), std::runtime_error);
    EXPECT_TRUE(f.helper.get_states().empty());

    f.build(request({"Y"}));  // another decay: X is not known, so not frozen
    EXPECT_TRUE(f.freezer->calls.empty());

    f.build(request({"X"}));
    ASSERT_EQ(f.recording->builds.size(), 3u);
    EXPECT_EQ(f.recording->builds[2].groups, std::set<std::string>{"x"});
    EXPECT_TRUE(f.helper.get_states().contains(GroupId("X")));
}

TEST(ObsWilsonHelper, AFailedRebuildKeepsTheOldSignature) {
    Fixture f;
    f.build(request({"X"}, 80.0, 4.8, QCDOrder::LO));
    f.build(request({"Y"}, 80.0, 4.8, QCDOrder::LO));  // freezes X
    f.recording->fail_next_build = true;
    EXPECT_THROW(f.build(request({"X"}, 80.0, 4.8, QCDOrder::NNLO)), std::runtime_error);
    EXPECT_EQ(f.state("X").signature.order, QCDOrder::LO);
    EXPECT_FALSE(f.state("X").frozen);  // released before the attempt
    f.build(request({"X"}, 80.0, 4.8, QCDOrder::NNLO));
    EXPECT_EQ(f.recording->builds.size(), 4u);
    EXPECT_EQ(f.freezer->calls, (std::vector<std::string>{"freeze X", "unfreeze X", "freeze Y"}));
    EXPECT_EQ(f.state("X").signature.order, QCDOrder::NNLO);
}

TEST(ObsWilsonHelper, UpdateStateRecordsAtOnceAndAllGroupsAreListedOnce) {
    ObsWilsonHelper helper;
    auto freezer = std::make_shared<RecordingFreezer>();
    const auto to_build = helper.update_state(request({"X", "Y"}), freezer);
    EXPECT_EQ(to_build.size(), 2u);
    EXPECT_EQ(helper.get_states().size(), 2u);
    EXPECT_TRUE(helper.update_state(request({"X", "Y"}), freezer).empty());
    EXPECT_EQ(helper.get_all_groups({GroupId("x"), GroupId("Z")}).size(), 3u);
}

// A helper keeps what it walks for a request that comes again. Each step
// below moves one thing that walk follows (the groups recorded, the groups
// requested, their letters, the signature) or nothing; after each step the
// helper must ask the freezer, call for call and in the same order, return
// the same groups to build and record the same states as a copy of it made
// just before the step, which starts with nothing kept.
TEST(ObsWilsonHelper, ARequestAskedAgainWalksTheGroupsAsAFreshCopyWould) {
    using Act = std::function<std::unordered_set<GroupId>(ObsWilsonHelper&, const std::shared_ptr<RecordingFreezer>&)>;
    const auto asking = [](std::vector<std::string> groups, double mu_b = 4.8) -> Act {
        return [groups, mu_b](ObsWilsonHelper& helper, const std::shared_ptr<RecordingFreezer>& freezer) {
            return helper.update_state(request(groups, 80.0, mu_b), freezer);
        };
    };
    const auto building = [](std::vector<std::string> groups, double mu_b = 4.8) -> Act {
        return [groups, mu_b](ObsWilsonHelper& helper, const std::shared_ptr<RecordingFreezer>& freezer) {
            std::shared_ptr<IObsWilsonBuilder> builder = std::make_shared<RecordingWilsonBuilder>();
            helper.build(request(groups, 80.0, mu_b), builder, freezer);
            return std::unordered_set<GroupId>{};
        };
    };
    const struct Step {
        const char* what;
        Act act;
    } steps[] = {
        {"three groups recorded", asking({"X", "Y", "Z"})},
        {"the same three again, now recorded", asking({"X", "Y", "Z"})},
        {"one of them asked", asking({"X"})},
        {"the same asked again", asking({"X"})},
        {"another one in other letters", asking({"y"})},
        {"the same in its own letters", asking({"Y"})},
        {"a group recorded from elsewhere",
         [](ObsWilsonHelper& helper, const std::shared_ptr<RecordingFreezer>&) {
             helper.mark_built(GroupId("W"), 80.0, 4.8, QCDOrder::NLO, false);
             return std::unordered_set<GroupId>{};
         }},
        {"the last request after it", asking({"Y"})},
        {"the same at another hadronic scale", asking({"Y"}, 5.0)},
        {"a new group beside it", asking({"Y", "V"}, 5.0)},
        {"two of the groups in turn", asking({"Z", "W"})},
        {"the record cleared",
         [](ObsWilsonHelper& helper, const std::shared_ptr<RecordingFreezer>&) {
             helper.clear();
             return std::unordered_set<GroupId>{};
         }},
        {"a request after the clear", asking({"Z", "W"})},
        {"every group", asking({"V", "W", "X", "Y", "Z"})},
        {"two requests in turn, the first", asking({"X"})},
        {"two requests in turn, the second", asking({"Y", "Z"})},
        {"two requests in turn, the first again", asking({"X"})},
        {"a group recorded from elsewhere between them",
         [](ObsWilsonHelper& helper, const std::shared_ptr<RecordingFreezer>&) {
             helper.mark_built(GroupId("U"), 80.0, 4.8, QCDOrder::NLO, false);
             return std::unordered_set<GroupId>{};
         }},
        {"two requests in turn, the second after it", asking({"Y", "Z"})},
        {"two requests in turn, the first after it", asking({"X"})},
        {"a new group built", building({"T"})},
        {"the same asked", asking({"T"})},
        {"the same built again at another hadronic scale", building({"T"}, 5.5)},
        {"the same asked there", asking({"T"}, 5.5)},
    };
    ObsWilsonHelper kept;
    for (const Step& step : steps) {
        ObsWilsonHelper fresh = kept;
        const auto kept_freezer = std::make_shared<RecordingFreezer>();
        const auto fresh_freezer = std::make_shared<RecordingFreezer>();
        EXPECT_EQ(step.act(kept, kept_freezer), step.act(fresh, fresh_freezer)) << step.what;
        EXPECT_EQ(kept_freezer->calls, fresh_freezer->calls) << step.what;
        ASSERT_EQ(kept.get_states().size(), fresh.get_states().size()) << step.what;
        for (const auto& [group, state] : fresh.get_states()) {
            const ObsWilsonHelper::GroupState& own = kept.get_states().at(group);
            EXPECT_EQ(own.frozen, state.frozen) << step.what << ": " << group.name;
            EXPECT_EQ(own.signature, state.signature) << step.what << ": " << group.name;
        }
    }
}

}  // namespace

}  // namespace obs_wilson_helper_test
