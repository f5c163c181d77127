/*
 * Checks three layers in turn: how a definition joins its common hooks with those of one model,
 * how definitions are registered and looked up by name, and how a builder turns a definition, a
 * coefficient registry and a context into a group. The registrations go through static functions
 * and outlast the test that made them, so each test uses group names of its own. The builder tests
 * share a fixture that registers its definition again before each test and records which hooks
 * ran.
 */
#include "PhysicalModel/domain/WGroup/GroupDefinitions.h"

#include "Common/Mapper/GroupMapper.h"
#include "PhysicalModel/domain/BuildContext.h"
#include "PhysicalModel/domain/CoefficientGroupBuilder.h"
#include "PhysicalModel/domain/CoefficientRegistrations.h"
#include "PhysicalModel/domain/CoefficientRegistry.h"
#include "PhysicalModel/domain/WGroup/CoefficientGroup.h"
#include "PhysicalModel/domain/WGroup/GenericCoefficientGroup.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace group_definitions_test {

// Plain function hooks cannot capture anything, so they report through this one static list, which
// run() empties before each use.
std::vector<std::string>& hook_trace() {
    static std::vector<std::string> trace;
    return trace;
}
void hook_f(const BuildContext&, CoefficientGroup&) { hook_trace().push_back("f"); }
void hook_g(const BuildContext&, CoefficientGroup&) { hook_trace().push_back("g"); }
void hook_h(const BuildContext&, CoefficientGroup&) { hook_trace().push_back("h"); }

// Calls the hooks in the order given on a default context and an empty configuration, then returns
// a copy of the trace, so a later run cannot change an earlier result.
std::vector<std::string> run(const std::vector<GroupDefinition::Hook>& hooks) {
    hook_trace().clear();
    BuildContext ctx;
    GenericCoefficientGroup group{WilsonGroupAdapterConfig{}};
    for (const auto& hook : hooks) {
        hook(ctx, group);
    }
    return hook_trace();
}

TEST(GroupDefinition, HooksForAModelAreTheCommonThenTheModelsOwnWithoutRepeatedFunctions) {
    GroupDefinition definition;
    definition.common_hooks = {hook_g};
    definition.model_hooks[Model::SUSY] = {hook_f};
    EXPECT_EQ(run(definition.hooks_for(Model::SUSY)), (std::vector<std::string>{"g", "f"}));
    // THDM has no entry in model_hooks, which leaves just the common hook.
    EXPECT_EQ(run(definition.hooks_for(Model::THDM)), (std::vector<std::string>{"g"}));

    GroupDefinition marty;
    marty.model_hooks[Model::SM] = {hook_f};
    marty.model_hooks[Model::MARTY] = {hook_f, hook_h};
    EXPECT_EQ(run(marty.hooks_for(Model::MARTY)), (std::vector<std::string>{"f", "h"}));
    EXPECT_EQ(run(marty.hooks_for(Model::SM)), (std::vector<std::string>{"f"}));

    GroupDefinition doubled;
    doubled.common_hooks = {hook_f, hook_f};
    doubled.model_hooks[Model::THDM] = {hook_f, hook_g};
    // Only the model's hook_f is dropped, since the common list already has it. The repetition
    // inside the common list stays, so {f, f} joined with {f, g} runs f, f, g.
    EXPECT_EQ(run(doubled.hooks_for(Model::THDM)), (std::vector<std::string>{"f", "f", "g"}));

    GroupDefinition lambdas;
    auto same = [](const BuildContext&, CoefficientGroup&) { hook_trace().push_back("l"); };
    lambdas.model_hooks[Model::SM] = {same, same};
    // Two copies of one lambda within a single model's list both run.
    EXPECT_EQ(run(lambdas.hooks_for(Model::SM)), (std::vector<std::string>{"l", "l"}));
}

TEST(GroupDefinitions, CustomRegistryIgnoresLetterCaseAndKeepsCopies) {
    GroupDefinition first;
    first.name = SymbolId<WGroupTag>("DefinitionsCase");
    first.members = {WCoef::CP1};
    GroupDefinitions::register_custom(first);
    // Changes the local definition after registration; the stored one must still have its single
    // member.
    first.members.push_back(WCoef::CP2);
    EXPECT_EQ(GroupDefinitions::get_custom(SymbolId<WGroupTag>("definitionscase")).members.size(), 1u)
        << "the registry holds its own copy";

    GroupDefinition second;
    second.name = SymbolId<WGroupTag>("DEFINITIONSCASE");
    second.members = {WCoef::CP3, WCoef::CP4};
    GroupDefinitions::register_custom(second);
    const GroupDefinition& stored = GroupDefinitions::get(SymbolId<WGroupTag>("DefinitionsCase"));
    // Lookup ignores letter case, but the stored name takes the spelling of the latest
    // registration, as the entry is replaced whole: CP1 is gone and CP3 and CP4 are there.
    EXPECT_EQ(stored.name.name, "DEFINITIONSCASE");
    EXPECT_EQ(stored.members, (std::vector<WCoef>{WCoef::CP3, WCoef::CP4}));
    // The argument is a reference obtained from the registry itself, so registering must cope with
    // a source that may be the very entry it overwrites.
    GroupDefinitions::register_custom(stored);
    EXPECT_EQ(GroupDefinitions::get_custom(second.name).members.size(), 2u) << "re-registering itself changes nothing";

    EXPECT_FALSE(GroupDefinitions::has_custom(SymbolId<WGroupTag>("NeverRegistered")));
    expect_error<std::runtime_error>([] { GroupDefinitions::get(SymbolId<WGroupTag>("NeverRegistered")); },
                                     "Unknown custom WGroupId");
}

// A custom group may carry a built-in name and is still found by get_custom, while get answers
// with the built-in one.
TEST(GroupDefinitions, BuiltInNamesComeBeforeCustomRegistrations) {
    GroupDefinition shadow;
    shadow.name = SymbolId<WGroupTag>("BCoefficients");
    shadow.members = {WCoef::CK9};
    GroupDefinitions::register_custom(shadow);
    EXPECT_TRUE(GroupDefinitions::has_custom(SymbolId<WGroupTag>("bcoefficients")));
    EXPECT_EQ(GroupDefinitions::get_custom(SymbolId<WGroupTag>("BCoefficients")).members,
              (std::vector<WCoef>{WCoef::CK9}));
    for (const char* spelling : {"bcoefficients", "BCOEFFICIENTS", "BCoefficients"}) {
        // Compares addresses, not contents: get has to return the one built-in object for each
        // spelling.
        EXPECT_EQ(&GroupDefinitions::get(SymbolId<WGroupTag>(spelling)), &GroupDefinitions::B()) << spelling;
    }
    EXPECT_EQ(&GroupDefinitions::get(SymbolId<WGroupTag>("k")), &GroupDefinitions::K());
}

// A group of three primed coefficients with running sources in both bases.
class Builder : public ::testing::Test {
protected:
    // The hooks below capture this fixture while the registered definition outlives it.
    // Registering again for each test replaces hooks that point to an earlier fixture, so the call
    // must come before any build.
    void SetUp() override {
        register_all_coefficients(registry);
        GroupMapper::register_custom("PrimedTriple", {}, std::nullopt);
        definition.name = SymbolId<WGroupTag>("PrimedTriple");
        // Deliberately out of name order, so that definition order (CP5, CP1, CP3) and name order
        // (CP1, CP3, CP5) give different results.
        definition.members = {WCoef::CP5, WCoef::CP1, WCoef::CP3};
        CoefficientGroupSources lo;
        // Two entries contain the placeholder with an extra x before or after it; they must come
        // through unchanged, whereas the bare placeholder is replaced.
        lo.blocks[ParameterType::WILSON] = {"$MATCHING_BLOCK$", "WPARAM_RUN_SM", "x$MATCHING_BLOCK$",
                                            "$MATCHING_BLOCK$x"};
        lo.blocks[ParameterType::SM] = {"$MATCHING_BLOCK$"};
        lo.running = [](const CoefficientGroupSources::MatchedValues& values, const BlockSrc&) {
            return values.at(QCDOrder::LO);
        };
        // Each basis gets sources at one order only, which leaves the other orders free for
        // checking what an undefined order returns.
        definition.sources[WilsonBasis::STANDARD][QCDOrder::LO] = lo;
        definition.sources[WilsonBasis::TRADITIONAL][QCDOrder::NLO] = lo;
        definition.common_hooks = {[this](const BuildContext& ctx, CoefficientGroup& group) {
            ran.push_back("common " + group.name + " " + std::to_string(static_cast<int>(ctx.model)));
        }};
        definition.model_hooks[Model::SUSY] = {[this](const BuildContext&, CoefficientGroup&) { ran.push_back("susy"); }};
        GroupDefinitions::register_custom(definition);
    }

    // The default group name is in lower case, so an ordinary build also goes through the
    // case-insensitive lookup. An empty matching_block makes the builder derive the block name
    // from the group.
    BuildContext context(Model model, std::string matching_block = "", const char* group = "primedtriple") {
        BuildContext ctx;
        ctx.model = model;
        ctx.contribution = model == Model::SM ? ContributionType::SM : ContributionType::BSM;
        ctx.group = SymbolId<WGroupTag>(group);
        ctx.matching_block = std::move(matching_block);
        return ctx;
    }

    CoefficientRegistry registry;
    GroupDefinition definition;
    std::vector<std::string> ran;
};

TEST_F(Builder, BuildsFreshMembersInDefinitionOrderUnderTheDefinitionsName) {
    const auto group = CoefficientGroupBuilder(registry).build(context(Model::SM));
    EXPECT_EQ(group->name, "PrimedTriple") << "the definition's letter case";
    // With no block in the context the name is the definition's name plus "_EW_SCALE".
    EXPECT_EQ(group->matching_storage_block, "PrimedTriple_EW_SCALE");
    EXPECT_EQ(group->contribution_type, ContributionType::SM);
    // LO is expected even though the TRADITIONAL basis has sources at NLO.
    EXPECT_EQ(group->get_order(), QCDOrder::LO);
    ASSERT_EQ(group->member_ids.size(), 3u);
    // member_ids keeps the order of the definition, while iterating over the group goes by name.
    EXPECT_EQ(group->member_ids[0].name, "CP5");
    EXPECT_EQ(group->member_ids[2].name, "CP3");
    EXPECT_EQ(group->begin()->first, "CP1") << "members in name order";
    EXPECT_EQ(group->at("CP3")->get_storage_block(), "BPrimeCoefficients_MATCH") << "unclaimed until init";

    const auto other = CoefficientGroupBuilder(registry).build(context(Model::SM));
    // Both groups are alive here, so two separate coefficients cannot share an address by reuse.
    EXPECT_NE(other->at("CP3"), group->at("CP3")) << "every build makes its own coefficients";

    EXPECT_EQ(CoefficientGroupBuilder(registry).build(context(Model::SM, "Elsewhere"))->matching_storage_block,
              "Elsewhere");
}

TEST_F(Builder, ReplacesOnlyWholePlaceholderEntries) {
    const auto group = CoefficientGroupBuilder(registry).build(context(Model::SM, "MB"));
    const auto lo = group->get_sources(QCDOrder::LO, WilsonBasis::STANDARD);
    EXPECT_EQ(lo.at(ParameterType::WILSON),
              (std::vector<std::string>{"MB", "WPARAM_RUN_SM", "x$MATCHING_BLOCK$", "$MATCHING_BLOCK$x"}));
    EXPECT_EQ(lo.at(ParameterType::SM), (std::vector<std::string>{"MB"}));
    EXPECT_EQ(group->get_sources(QCDOrder::NLO, WilsonBasis::TRADITIONAL).at(ParameterType::WILSON)[0], "MB");
    // This call must precede the next check: it inserts the empty NNLO record that at() then finds
    // instead of throwing.
    EXPECT_TRUE(group->get_sources(QCDOrder::NNLO, WilsonBasis::STANDARD).empty());
    EXPECT_TRUE(group->running_sources.at(WilsonBasis::STANDARD).at(QCDOrder::NNLO).blocks.empty())
        << "asking leaves an empty record behind";
}

// The hooks of every model (the meson-mixing hook is one) run in every
// build, not only the hooks filed under the build's model.
TEST_F(Builder, RunsTheCommonHooksAndThoseOfTheBuildsModel) {
    CoefficientGroupBuilder(registry).build(context(Model::SM));
    // The hook already sees the group under its final name. The trailing number is the model's
    // enumerator value, 0 for SM and 1 for SUSY.
    EXPECT_EQ(ran, (std::vector<std::string>{"common PrimedTriple 0"}));
    ran.clear();
    CoefficientGroupBuilder(registry).build(context(Model::SUSY));
    EXPECT_EQ(ran, (std::vector<std::string>{"common PrimedTriple 1", "susy"}));
}

TEST_F(Builder, FailsWholeWhenAMemberHasNoFactory) {
    CoefficientRegistry partial;
    register_B(partial);
    register_BPrime(partial);
    GroupMapper::register_custom("PrimedWithKaon", {}, std::nullopt);
    // The copy keeps the common and SUSY hooks, so a hook run during the failed build would show
    // up in ran.
    GroupDefinition with_kaon = definition;
    with_kaon.name = SymbolId<WGroupTag>("PrimedWithKaon");
    // CK9 comes last and has no factory in the partial registry, so the build fails on a list
    // whose other members are B-type primed ones.
    with_kaon.members = {WCoef::CP1, WCoef::CP2, WCoef::CK9};
    GroupDefinitions::register_custom(with_kaon);
    ran.clear();
    expect_error<std::runtime_error>(
        [&] { CoefficientGroupBuilder(partial).build(context(Model::SM, "", "PrimedWithKaon")); },
        "No factory registered for coefficient");
    EXPECT_TRUE(ran.empty()) << "no hook runs on a group that could not be built";
    expect_error<std::runtime_error>(
        [&] { CoefficientGroupBuilder(registry).build(context(Model::SM, "", "NoSuchGroup")); },
        "Unknown custom WGroupId");
}

}  // namespace group_definitions_test
