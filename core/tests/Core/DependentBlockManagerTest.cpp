/*
 * Registers computed blocks and computed entries through static calls and checks them from the
 * reading side. The fixture loads three input blocks into the database, then fetches the FLAVOR
 * and DECAY parameter sets. Sources are mostly FLAVOR input, while most targets live in DECAY. A
 * registration stores a function that runs when a target is read, and a write to a source makes
 * the next read run it again. The shared counter `runs` tells a stored result from a fresh
 * computation, so reads inside the tests are part of what is measured.
 */
#include "Core/domain/DependentBlockManager.h"

#include "Core/ParametersTestDoubles.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ParamSrc.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace dependent_block_manager_test {

namespace {

using PT = ParameterType;

class DependentBlockManagerTest : public ParametersFixture {
protected:
    void SetUp() override {
        ParametersFixture::SetUp();
        // These two masses give a splitting of 5.36693 - 5.27966 = 0.08727, the number expected
        // wherever the helper's block is read with untouched input.
        database->add(input_block(FMASS, {{531, 5.36693}, {511, 5.27966}}));
        database->add(input_block(FLIFE, {{531, 1.520}}));
        // This plain input block is visible through DECAY and holds 2.0 at entry 1. Two tests
        // register a dependent block or entry under the same name, so its presence is what makes
        // them exercise replacement rather than creation.
        database->add(input_block(BlockName("B_Ksll"), {{1, 2.0}}));
        flavor = Parameters::GetInstance(PT::FLAVOR);
        decay = Parameters::GetInstance(PT::DECAY);
    }

    // A block holding the B_s mass difference to B_d at {1}, counting its runs.
    void add_mass_splitting(const std::string& name, std::unordered_map<PT, std::vector<std::string>> sources) {
        // The stored function keeps `this` to reach the counter, so a block registered here must
        // not be read after the fixture has gone.
        DependentBlockManager::addDependentBlock(
            name, std::move(sources), PT::DECAY, [this](const BlockSrc& src, std::shared_ptr<DependentBlock> b) {
                ++runs;
                // The function reads FMASS whatever `sources` says. A caller that expects the
                // block to be computed must therefore list FMASS; the test with missing sources
                // omits it because registration throws before the function can run.
                const scalar_t split = src.get_val("FMASS", 531) - src.get_val("FMASS", 511);
                // The entry is filed under the block's own name, which lets one helper serve both
                // "SPLIT" and "B_Ksll".
                b->store_or_assign(1, std::make_shared<Parameter>(ParamId(PT::DECAY, b->get_name(), 1), split, 0.0, 0.0));
            });
    }

    // A dependent entry equal to twice its one source.
    static DependentBlockManager::ParameterFunction twice(const ParamId& source) {
        // The id is captured by value because the function outlives this call and several callers
        // pass a temporary.
        return [source](const ParamSrc& src, std::shared_ptr<DependentParameter> p) {
            p->set_expected_silent(2.0 * src.get_val(source));
        };
    }

    std::shared_ptr<Parameters> flavor;
    std::shared_ptr<Parameters> decay;
    int runs = 0;
};

TEST_F(DependentBlockManagerTest, BlockIsComputedOnFirstReadAndAfterEachChange) {
    // FMASS is listed twice on purpose: the source list checked below must hold it once.
    add_mass_splitting("SPLIT", {{PT::FLAVOR, {"FMASS", "FMASS"}}});
    EXPECT_EQ(runs, 0);
    EXPECT_NEAR(decay->operator()(BlockName("SPLIT"), 1).real(), 5.36693 - 5.27966, 1e-14);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(decay->get_source_blocks(BlockName("SPLIT")), std::vector<std::string>{"FMASS"});
    flavor->setBlockValue(FMASS, 511, 5.0);
    // Entry 511 is now 5.0, so the splitting becomes 5.36693 - 5.0 = 0.36693. The run count moves
    // from 1 to 2 because the write made the stored result stale.
    EXPECT_NEAR(decay->operator()(BlockName("SPLIT"), 1).real(), 0.36693, 1e-14);
    EXPECT_EQ(runs, 2);
}

TEST_F(DependentBlockManagerTest, BlockWithoutSourcesRunsOnFirstRead) {
    // With no source there is no write that could trigger the function, so the block has to start
    // out stale for its first read to compute 3.0.
    DependentBlockManager::addDependentBlock("CONST", {}, PT::DECAY,
                                             [this](const BlockSrc&, std::shared_ptr<DependentBlock> b) {
                                                 ++runs;
                                                 b->store_or_assign(1, std::make_shared<Parameter>(ParamId(PT::DECAY, "CONST", 1), 3.0, 0.0, 0.0));
                                             });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(decay->operator()(BlockName("CONST"), 1), scalar_t(3.0));
    EXPECT_EQ(runs, 1);
}

TEST_F(DependentBlockManagerTest, MissingSourceListsWhatEachTypeHoldsAndAddsNothing) {
    database->add(input_block(BlockName("FOBS"), {{1, 1.0}}));
    // FOBS exists and FOBSERR does not. One absent source is enough to refuse the whole
    // registration, and the message names the absent one beside the blocks that the type does
    // hold.
    expect_error<std::invalid_argument>(
        [this] { add_mass_splitting("SPLIT", {{PT::OBSERVABLE, {"FOBS", "FOBSERR"}}}); },
        "addDependentBlock 'SPLIT': missing source blocks: OBSERVABLE::FOBSERR. Available per model:\n"
        "  - OBSERVABLE: FOBS\n");
    EXPECT_FALSE(decay->get_accessor()->contains("SPLIT"));
}

TEST_F(DependentBlockManagerTest, SameNameReplacesTheStoredBlock) {
    // Entry 1 of the input block was 2.0. Reading 0.08727 afterwards shows that the computed block
    // took the name over instead of leaving the old value in place.
    add_mass_splitting("B_Ksll", {{PT::FLAVOR, {"FMASS"}}});
    EXPECT_TRUE(decay->is_dependent_block(BlockName("B_Ksll")));
    EXPECT_NEAR(decay->operator()(BlockName("B_Ksll"), 1).real(), 5.36693 - 5.27966, 1e-14);
}

TEST_F(DependentBlockManagerTest, UpdateMarksTheBlockStaleAndUnknownNamesFail) {
    add_mass_splitting("SPLIT", {{PT::FLAVOR, {"FMASS"}}});
    decay->operator()(BlockName("SPLIT"), 1);
    // FMASS has not moved, so without this call the second read would reuse the stored result and
    // `runs` would stay at 1.
    DependentBlockManager::update("SPLIT", PT::DECAY);
    decay->operator()(BlockName("SPLIT"), 1);
    EXPECT_EQ(runs, 2);
    EXPECT_THROW(DependentBlockManager::update("NOPE", PT::DECAY), std::invalid_argument);
}

TEST_F(DependentBlockManagerTest, DependentParameterInANewBlock) {
    const ParamId source(PT::FLAVOR, FMASS, 531);
    const ParamId target(PT::DECAY, BlockName("B_ll"), 7);
    // No B_ll block exists yet, so registering the entry has to create one. Its first read gives 2
    // * 5.36693 = 10.73386.
    DependentBlockManager::addDependentParameter(target, {source}, twice(source));
    EXPECT_NEAR(decay->operator()(BlockName("B_ll"), 7).real(), 2 * 5.36693, 1e-14);
    flavor->setBlockValue(FMASS, 531, 1.0);
    EXPECT_EQ(decay->operator()(BlockName("B_ll"), 7), scalar_t(2.0));
    // The entry must point back to the very block held by the accessor, not to a temporary one
    // used while it was being created.
    EXPECT_EQ(decay->get_parameter(BlockName("B_ll"), 7)->get_owner_block().lock(),
              decay->get_accessor()->at("B_ll"));
}

TEST_F(DependentBlockManagerTest, ExistingDependentParameterIsRebound) {
    const ParamId mass(PT::FLAVOR, FMASS, 531);
    const ParamId life(PT::FLAVOR, FLIFE, 531);
    const ParamId target(PT::DECAY, BlockName("B_ll"), 7);
    DependentBlockManager::addDependentParameter(target, {mass}, twice(mass));
    const auto before = decay->get_parameter(BlockName("B_ll"), 7);
    // This read clears the initial stale state, so the dirty flag checked after the second
    // registration can come only from the rebinding.
    before->get_val();
    // Registering the same target again changes the existing object instead of storing another
    // one. Code that already holds the pointer thus sees the new definition, 2 * 1.520 = 3.04.
    DependentBlockManager::addDependentParameter(target, {life}, twice(life));
    const auto after = std::dynamic_pointer_cast<DependentParameter>(decay->get_parameter(BlockName("B_ll"), 7));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(after->is_dirty());
    EXPECT_NEAR(after->get_val().real(), 2 * 1.520, 1e-14);
    // The read just above left the entry clean. A leftover link to the first source would mark it
    // dirty here.
    flavor->setBlockValue(FMASS, 531, 1.0);
    EXPECT_FALSE(after->is_dirty()) << "the old source no longer reaches it";
}

// A plain entry under the target id: replaced by the dependent parameter when
// nothing reads it, refused when another parameter reads it (that reader
// would keep the old value without notice).
TEST_F(DependentBlockManagerTest, PlainTargetIsReplacedOrRefused) {
    const ParamId mass(PT::FLAVOR, FMASS, 531);
    const ParamId target(PT::DECAY, BlockName("B_Ksll"), 1);
    // Nothing observes the plain entry, so it can be swapped for a dependent one: its 2.0 becomes
    // 10.73386, then 2.0 again once the mass is set to 1.0.
    DependentBlockManager::addDependentParameter(target, {mass}, twice(mass));
    const auto replaced = decay->get_parameter(BlockName("B_Ksll"), 1);
    ASSERT_NE(std::dynamic_pointer_cast<DependentParameter>(replaced), nullptr);
    EXPECT_NEAR(replaced->get_val().real(), 2 * 5.36693, 1e-14);
    flavor->setBlockValue(FMASS, 531, 1.0);
    EXPECT_EQ(replaced->get_val(), scalar_t(2.0));

    const ParamId read(PT::FLAVOR, FLIFE, 531);
    const ParamId reader(PT::DECAY, BlockName("B_ll"), 1);
    // Registering this reader makes it an observer of FLIFE 531, which is the condition that turns
    // the replacement attempted below into an error.
    DependentBlockManager::addDependentParameter(reader, {read}, twice(read));
    const auto plain = flavor->get_parameter(FLIFE, 531);
    expect_error<std::logic_error>(
        [&] { DependentBlockManager::addDependentParameter(read, {mass}, twice(mass)); },
        "addDependentParameter 'FLAVOR::FLIFE::531': the entry is a plain parameter that other parameters read");
    EXPECT_EQ(flavor->get_parameter(FLIFE, 531), plain);
    // The one observer is the reader registered above. The refused call must neither drop it nor
    // add another.
    EXPECT_EQ(plain->getObservers().size(), 1u);
}

TEST_F(DependentBlockManagerTest, MissingSourcesAreReportedBeforeAnythingIsCreated) {
    const ParamId target(PT::DECAY, BlockName("B_ll"), 7);
    expect_error<std::invalid_argument>(
        [&] {
            // The FMASS block exists but has no entry 5_1, so this covers an absent entry, while
            // FBAG below covers an absent block.
            DependentBlockManager::addDependentParameter(target, {ParamId(PT::FLAVOR, FMASS, LhaID{5, 1})},
                                                         twice(ParamId(PT::FLAVOR, FMASS, LhaID{5, 1})));
        },
        "addDependentParameter 'DECAY::B_ll::7': missing sources: Param FLAVOR::FMASS::5_1");
    EXPECT_FALSE(decay->get_accessor()->contains("B_ll"));
    EXPECT_THROW(DependentBlockManager::addDependentParameter(target, {ParamId(PT::FLAVOR, FBAG, 1)},
                                                              twice(ParamId(PT::FLAVOR, FBAG, 1))),
                 std::invalid_argument);
    // This source id carries no parameter type, so the lookup fails on the empty optional rather
    // than with the missing-source error.
    EXPECT_THROW(DependentBlockManager::addDependentParameter(target, {ParamId(FMASS, 531)},
                                                              twice(ParamId(FMASS, 531))),
                 std::bad_optional_access);
}

// Input blocks are shared with the database's stages and snapshots: removing
// one would destroy data the database still holds. Blocks created here stay
// removable.
TEST_F(DependentBlockManagerTest, RemovalIsRefusedForInputBlocksOnly) {
    add_mass_splitting("SPLIT", {{PT::FLAVOR, {"FMASS"}}});
    DependentBlockManager::addDependentParameter(ParamId(PT::DECAY, BlockName("B_ll"), 7),
                                                 {ParamId(PT::FLAVOR, FMASS, 531)},
                                                 twice(ParamId(PT::FLAVOR, FMASS, 531)));
    DependentBlockManager::removeDependentBlock("SPLIT", PT::DECAY);
    DependentBlockManager::removeDependentBlock("B_ll", PT::DECAY);
    // Removing a name that was not registered is accepted silently, so callers need not test for
    // it first.
    DependentBlockManager::removeDependentBlock("ABSENT", PT::DECAY);
    EXPECT_FALSE(decay->get_accessor()->contains("SPLIT"));
    EXPECT_FALSE(decay->get_accessor()->contains("B_ll"));
    // The B_ll entry had been observing this mass. Removal must also cut that link, not just take
    // the block out of the accessor.
    EXPECT_TRUE(flavor->get_parameter(FMASS, 531)->getObservers().empty());

    expect_error<std::logic_error>([] { DependentBlockManager::removeDependentBlock("FMASS", PT::FLAVOR); },
                                   "removeDependentBlock 'FMASS': FLAVOR block FMASS belongs to the input and "
                                   "cannot be removed");
    EXPECT_EQ(database->input->getValue(FMASS, 531), scalar_t(5.36693));
    EXPECT_TRUE(flavor->exist(FMASS, 531));
}

}  // namespace

}  // namespace dependent_block_manager_test
