/*
 * Checks how per-type Parameters instances are built, cached, removed and rebuilt, using the fake
 * database and couplings that ParametersFixture installs. A test puts its blocks, flags and model
 * into the database first and then asks ParametersFactory for an instance, because the input is
 * taken up while the instance is being created. GetParameters goes through the cache, while the
 * CreateUncached calls build a separate instance from the same input. The Wilson tests at the end
 * cover how the scale of the coefficient block feeds the EW_SCALE block.
 */
#include "Core/domain/ParametersFactory.h"

#include "Core/ParametersTestDoubles.h"
#include "Core/domain/ModelStrategy.h"
#include "Core/domain/ParameterBlockRepartition.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace parameters_factory_test {

namespace {

using PT = ParameterType;

// The fixture clears the factory cache and installs new doubles around each test, so no instance
// or input carries over from one test to the next.
class ParametersFactoryTest : public ParametersFixture {};

TEST_F(ParametersFactoryTest, CachesOneInstancePerTypeUntilRemoved) {
    // A weak pointer watches the instance without owning it. The inner scope ends the life of
    // `first`, so that the cache is the last owner when the removal comes.
    std::weak_ptr<Parameters> dropped;
    {
        const auto first = ParametersFactory::GetParameters(PT::FLAVOR);
        EXPECT_EQ(ParametersFactory::GetParameters(PT::FLAVOR), first);
        dropped = first;
    }
    ParametersFactory::removeParameters(PT::FLAVOR);
    EXPECT_TRUE(dropped.expired()) << "only the cache held the instance";
    EXPECT_NE(ParametersFactory::GetParameters(PT::FLAVOR), nullptr);
    // DECAY was not requested in this test, so the cache has no entry for it and the removal must
    // throw.
    expect_error<std::out_of_range>([] { ParametersFactory::removeParameters(PT::DECAY); },
                                    "Cannot remove parameters if it doesn't exist");
}

TEST_F(ParametersFactoryTest, UncachedInstancesStayOutOfTheCache) {
    const auto cached = ParametersFactory::GetParameters(PT::DECAY);
    // The cached instance is made first, so that an uncached build that replaced the cache entry
    // would show up in the last check.
    const auto uncached = ParametersFactory::CreateUncached(PT::DECAY);
    EXPECT_NE(uncached, cached);
    EXPECT_EQ(ParametersFactory::GetParameters(PT::DECAY), cached);
}

TEST_F(ParametersFactoryTest, EveryTypeGetsItsStrategyAndOthersAreRefused) {
    // The strategy takes the blocks of its own type: one input block per type.
    const std::vector<std::pair<PT, BlockName>> owned = {
        {PT::FLAVOR, FLIFE}, {PT::WILSON, BlockName("K_SCALE")}, {PT::DECAY, BlockName("B_Ksll")},
        {PT::PASSTHROUGH, MODSEL}, {PT::OBSERVABLE, FOBSSM}, {PT::BSM, HMIX}};
    // The default type list of FakeDatabase leaves BSM out.
    database->types.push_back(PT::BSM);
    for (const auto& [type, name] : owned) {
        database->add(input_block(name, {{1, 1.0}}));
    }
    for (const auto& [type, name] : owned) {
        const auto p = ParametersFactory::CreateUncached(type);
        // All six blocks are in the database at this point, so a count of 1 shows that the
        // strategy left the other five alone.
        EXPECT_EQ(p->get_blocks_list().size(), 1u);
        EXPECT_TRUE(p->exist(name, 1)) << name;
    }
    for (int value : {7, -1}) {
        expect_error<std::invalid_argument>([value] { ParametersFactory::createStrategy(static_cast<PT>(value)); },
                                            "Unknown parameters instance ID");
    }
}

TEST_F(ParametersFactoryTest, FailedPostInitialisationLeavesNothingCachedAndIsRetried) {
    // Leaves out SCALE_NUIS, and adding that block further down is what lets the same creation
    // succeed.
    add_standard_model_input(false);
    bool registered = false;
    EXPECT_THROW(ParametersFactory::CreateUncachedRegistered(
                     PT::SM, [&](const std::shared_ptr<Parameters>&) { registered = true; }),
                 std::runtime_error);
    EXPECT_TRUE(registered) << "the instance is registered before its derived blocks are added";
    EXPECT_THROW(ParametersFactory::GetParameters(PT::SM), std::runtime_error);
    // If the first failure had left a half-built instance in the cache, this second call would
    // return it instead of throwing.
    EXPECT_THROW(ParametersFactory::GetParameters(PT::SM), std::runtime_error) << "tried again, not cached";
    EXPECT_THROW(ParametersFactory::removeParameters(PT::SM), std::out_of_range);
    // New inputs reach the instances once the cache is emptied, as on a new input file.
    ParametersFactory::clear();
    database->add(input_block(BlockName("SCALE_NUIS"), {{1, 0.0}, {2, 0.0}}));
    // VCKM is not among the inputs, so finding it as a dependent block shows that the derived
    // blocks were added this time.
    EXPECT_TRUE(ParametersFactory::GetParameters(PT::SM)->is_dependent_block(BlockName("VCKM")));
}

TEST_F(ParametersFactoryTest, SusyGetsZeroSquarkMixingOnlyWhereTheInputHasNone) {
    database->types.push_back(PT::BSM);
    database->model_ = Model::THDM;
    EXPECT_FALSE(ParametersFactory::CreateUncached(PT::BSM)->exist(BlockName("USQMIX"), LhaID{1, 1}));
    // Registering a custom block changes process-wide routing: child process.
    EXPECT_EXIT(
        {
            database->model_ = Model::SUSY;
            ParameterBlockRepartition::register_custom_bsm_block(BlockName("USQMIX"));
            database->add(input_block(BlockName("USQMIX"), {{LhaID{1, 1}, 0.7}}));
            const auto p = ParametersFactory::GetParameters(PT::BSM);
            bool ok = !p->is_dependent_block(BlockName("USQMIX")) &&
                      p->operator()(BlockName("USQMIX"), LhaID{1, 1}) == scalar_t(0.7) &&
                      p->is_dependent_block(BlockName("DSQMIX"));
            const auto entries = p->get_block_infos(BlockName("DSQMIX"));
            ok = ok && entries.size() == 36 && entries.begin()->first == (LhaID{1, 1}) &&
                 entries.rbegin()->first == (LhaID{6, 6});
            for (const auto& [id, value] : entries) {
                // Results are gathered in `ok` because the parent sees only the exit code of the
                // child, not its individual checks.
                ok = ok && value == scalar_t(0.0);
            }
            std::_Exit(ok ? 0 : 1);  // no exit handlers in the child
        },
        ::testing::ExitedWithCode(0), "");
    // What the child did to the database is lost with it: here the model is still THDM and there
    // is no USQMIX input, so both matrices must now be filled with 6 x 6 = 36 zeros.
    database->model_ = Model::SUSY;
    const auto p = ParametersFactory::GetParameters(PT::BSM);
    for (const char* name : {"USQMIX", "DSQMIX"}) {
        EXPECT_TRUE(p->is_dependent_block(BlockName(name)));
        EXPECT_EQ(p->get_block_infos(BlockName(name)).size(), 36u);
        EXPECT_EQ(p->get_parameter(BlockName(name), LhaID{6, 6})->get_id().parameter_type(), PT::BSM);
    }
}

class WilsonInputTest : public ParametersFixture {
protected:
    void add_coefficients_at(double scale) {
        auto block = input_block(FWCOEF, {{LhaID{5, 7}, 0.1}});
        // The scale belongs to the block as a whole, not to its entries, and it is the number the
        // tests expect to find in EW_SCALE.
        block->set_scale(scale);
        database->add(block);
    }
};

TEST_F(WilsonInputTest, CoefficientScaleOverwritesTheMatchingScale) {
    database->flags[DatabaseFlag::HAS_WILSON_INPUT] = true;
    add_coefficients_at(160.0);
    database->add(input_block(BlockName("EW_SCALE"), {{1, 80.0}}));
    const auto p = ParametersFactory::GetParameters(PT::WILSON);
    EXPECT_EQ(p->operator()(BlockName("EW_SCALE"), 1), scalar_t(160.0));
    // The value goes from 80 to 160 inside the input block, which therefore stays a plain block
    // and is not replaced by a derived one.
    EXPECT_FALSE(p->is_dependent_block(BlockName("EW_SCALE")));
}

TEST_F(WilsonInputTest, CoefficientScaleBecomesTheMatchingScaleBlock) {
    database->flags[DatabaseFlag::HAS_WILSON_INPUT] = true;
    add_coefficients_at(160.0);
    const auto p = ParametersFactory::GetParameters(PT::WILSON);
    // With no EW_SCALE in the input there is nothing to overwrite, so the block is created as a
    // dependent one.
    EXPECT_TRUE(p->is_dependent_block(BlockName("EW_SCALE")));
    EXPECT_EQ(p->operator()(BlockName("EW_SCALE"), 1), scalar_t(160.0));
}

TEST_F(WilsonInputTest, WithoutTheFlagNothingChanges) {
    database->flags[DatabaseFlag::HAS_WILSON_INPUT] = false;
    add_coefficients_at(160.0);
    database->add(input_block(BlockName("EW_SCALE"), {{1, 80.0}}));
    const auto p = ParametersFactory::GetParameters(PT::WILSON);
    // The input scale of 80 survives although the coefficient block says 160.
    EXPECT_EQ(p->operator()(BlockName("EW_SCALE"), 1), scalar_t(80.0));
}

}  // namespace

}  // namespace parameters_factory_test
