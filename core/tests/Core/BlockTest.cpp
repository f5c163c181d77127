/*
 * Checks the contract of Block, a container that maps an LhaID to shared Parameter objects:
 * storing against assigning, ownership, notices to observers, removal, ordering, printing and the
 * ways to copy. Cases mostly build their block through block_of, whose calls to store make the
 * block the owner of its entries, so that a later change of an entry reaches the block's
 * observers. CountingBlock objects take the place of dependents, and their counters tell how often
 * a notice or a destruction arrived. The tests share no state, so they can run in any order.
 */
#include "Core/domain/Block.h"
#include "Core/domain/DependentParameter.h"
#include "Core/CountingObservers.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace block_test {

namespace {

// The block name goes only into the parameter's id. The parameter has no owner block until a block
// held by a shared_ptr stores it.
std::shared_ptr<Parameter> entry(const BlockName& block, LhaID id, scalar_t value) {
    return std::make_shared<Parameter>(ParamId(ParameterType::SM, block, id), value, 0.0, 0.0);
}

// The block is created through make_shared because store can only record an owner that a
// shared_ptr holds. An id listed twice would keep its first value, since store does not replace.
std::shared_ptr<Block> block_of(const BlockName& name, std::vector<std::pair<LhaID, double>> values) {
    auto block = std::make_shared<Block>();
    block->set_name(name);
    for (const auto& [id, v] : values) {
        block->store(id, entry(name, id, v));
    }
    return block;
}

}  // namespace

TEST(Block, StoreKeepsAnEntryAlreadyPresent) {
    auto block = block_of(MASS, {{5, 4.18}});
    auto other = std::make_shared<Block>();
    const auto p = entry(MASS, 5, 1.0);
    other->store(7, p);
    // Key 5 already holds 4.18, so this store is refused without an exception. The value 1.0 is
    // not taken over, and p must stay with the block that holds it under key 7.
    block->store(5, p);
    EXPECT_EQ(block->retrieve(5)->get_val(), scalar_t(4.18));
    EXPECT_EQ(p->get_owner_block().lock(), other) << "the refused parameter keeps its owner";
}

TEST(Block, StoreIntoUnownedBlockLeavesTheOwnerAlone) {
    // No shared_ptr manages a block on the stack, so it cannot be recorded as owner; the store
    // must still succeed.
    Block stackBlock;
    const auto p = entry(MASS, 5, 1.0);
    stackBlock.store(5, p);
    EXPECT_TRUE(stackBlock.contains(5));
    EXPECT_TRUE(p->get_owner_block().expired());
}

TEST(Block, AssignKeepsTheStoredObjectAndNotifiesOnce) {
    auto block = block_of(MASS, {{5, 4.18}});
    // Keeping the pointer lets the test tell an update in place from a replacement: whoever holds
    // this object must see the new value.
    const auto stored = block->retrieve(5);
    auto dependent = std::make_shared<CountingBlock>();
    block->addObserver(dependent);

    const auto incoming = entry(MASS, 5, 4.5);
    incoming->set_std(0.1, 0.2);
    block->assign(5, incoming);
    EXPECT_EQ(block->retrieve(5), stored);
    EXPECT_EQ(stored->get_val(), scalar_t(4.5));
    EXPECT_EQ(stored->get_std(), incoming->get_std());
    EXPECT_EQ(dependent->updates, 1);

    incoming->set_expected(9.0);
    EXPECT_EQ(block->retrieve(5)->get_val(), scalar_t(4.5)) << "later changes of the argument do not reach the block";

    // The overload taking a bare value writes into the same object and sends one more notice,
    // which moves the counter from 1 to 2.
    block->assign(5, scalar_t(4.7));
    EXPECT_EQ(stored->get_val(), scalar_t(4.7));
    EXPECT_EQ(dependent->updates, 2);
}

TEST(Block, FailedLookupsCarryTheirMessages) {
    auto block = block_of(MASS, {{5, 4.0}, {6, 173.0}});
    // A missing key makes assign throw, where store would insert it.
    expect_error<std::out_of_range>([&] { block->assign(7, entry(MASS, 7, 1.0)); },
                                    "Cannot update non-existing parameter 7 in block MASS");
    expect_error<std::out_of_range>([&] { block->assign(LhaID{1, 2}, scalar_t(1.0)); },
                                    "Cannot update non-existing parameter 1_2 in block MASS");
    // The message embeds the printed block, so a change of the print format changes this text as
    // well.
    expect_error<std::out_of_range>(
        [&] { block->retrieve(7); },
        "Block MASS doesn't contain parameter 7 . Available keys are Block MASS:\n\t5: (4,0)\n\t6: (173,0)\n\n");
    expect_error<std::out_of_range>([&] { block->remove(7); }, "7 in block MASS");
    expect_error<std::logic_error>([&] { block->get_scale(); },
                                   "Scale for the block  MASS  has not been set, cannot retrieve it.");
    EXPECT_FALSE(block->has_scale());
    block->set_scale(91.1876);
    // The scale can be set once; the refused second call must leave 91.1876 in place.
    expect_error<std::logic_error>([&] { block->set_scale(2.0); },
                                   "Cannot set scale of a block which already has one.");
    EXPECT_EQ(block->get_scale(), 91.1876);
}

TEST(Block, RemoveDestroysEveryDependentBlock) {
    auto block = block_of(MASS, {{5, 4.0}, {6, 173.0}});
    auto first = std::make_shared<CountingBlock>();
    auto second = std::make_shared<CountingBlock>();
    block->addObserver(first);
    block->addObserver(second);
    // The observers depend on the block as a whole, so taking out entry 6 destroys both of them,
    // even though entry 5 stays.
    block->remove(6);
    EXPECT_FALSE(block->contains(6));
    EXPECT_TRUE(block->contains(5));
    EXPECT_TRUE(block->getObservers().empty());
    EXPECT_EQ(first->destroyed, 1);
    EXPECT_EQ(second->destroyed, 1);
}

TEST(Block, RemoveCleansTheEntriesComputedFromTheRemovedOne) {
    auto block = block_of(MASS, {{5, 4.0}});
    auto derived = std::make_shared<Block>();
    derived->set_name("DERIVED");
    auto twice = std::make_shared<DependentParameter>(
        ParamId(ParameterType::SM, "DERIVED", 1), DependentParameter::Sources{{block->retrieve(5)->get_id(), block->retrieve(5)}},
        [](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            self->set_expected(2.0 * src.get_val(ParameterType::SM, "MASS", 5));
        });
    twice->init();
    derived->store(1, twice);
    // The derived block was not added as an observer here. The link runs between the entries:
    // twice reads entry 5, so removing that entry also takes twice out of its own block.
    block->remove(5);
    EXPECT_FALSE(derived->contains(1)) << "the dependent entry left its block";
}

TEST(Block, ObserversAreHeldOnceAndEmptyOnesDropped) {
    auto block = block_of(MASS, {});
    auto dependent = std::make_shared<CountingBlock>();
    block->addObserver(dependent);
    block->addObserver(dependent);
    block->addObserver(nullptr);
    block->removeObserver(std::make_shared<CountingBlock>());
    // The repeated add counts once and the null pointer is still held, which makes 2; removing a
    // block that was not in the list changes nothing.
    EXPECT_EQ(block->getObservers().size(), 2U);
    // Sending a notice is what drops the empty observer, so the size falls from 2 to 1.
    block->notifyObservers();
    EXPECT_EQ(dependent->updates, 1);
    EXPECT_EQ(block->getObservers().size(), 1U);
    block->removeObserver(dependent);
    EXPECT_TRUE(block->getObservers().empty());
}

TEST(Block, EntriesAreOrderedByTheirIndexParts) {
    // The ids are given out of order. Comparison goes part by part, and a shorter id precedes the
    // longer ones it begins, so 1 comes before 1_1 and 1_2, and all three before 2.
    auto block = block_of(MASS, {{LhaID{2}, 0.0}, {LhaID{1, 2}, 0.0}, {LhaID{0}, 0.0}, {LhaID{1}, 0.0},
                                 {LhaID{-1}, 0.0}, {LhaID{1, 1}, 0.0}});
    std::vector<LhaID> order;
    for (const auto& item : block->getItems()) {
        order.push_back(item.first);
    }
    EXPECT_EQ(order, (std::vector<LhaID>{LhaID{-1}, LhaID{0}, LhaID{1}, LhaID{1, 1}, LhaID{1, 2}, LhaID{2}}));
    EXPECT_TRUE(block_of(MASS, {})->getAllIDs().empty());
}

TEST(Block, PrintsItsEntriesInOrder) {
    std::ostringstream empty;
    empty << block_of(BlockName{"YU", "UCOUPL"}, {});
    // Either order of the two names is accepted.
    EXPECT_TRUE(empty.str() == "Block YU/UCOUPL:\n\n" || empty.str() == "Block UCOUPL/YU:\n\n") << empty.str();
    std::ostringstream filled;
    filled << block_of(MASS, {{6, 173.0}, {5, 4.5}});
    EXPECT_EQ(filled.str(), "Block MASS:\n\t5: (4.5,0)\n\t6: (173,0)\n\n");
}

TEST(Block, MemberwiseCopySharesEntriesAndLeavesTheirOwner) {
    auto original = block_of(MASS, {{5, 4.0}});
    original->set_scale(2.0);
    auto dependent = std::make_shared<CountingBlock>();
    original->addObserver(dependent);
    // Both blocks hold the same Parameter objects, so a write through the copy shows in the
    // original.
    auto copy = std::make_shared<Block>(*original);
    copy->retrieve(5)->set_expected(4.5);
    EXPECT_EQ(original->retrieve(5)->get_val(), scalar_t(4.5));
    EXPECT_EQ(dependent->updates, 1) << "the copied-from block stays the entries' owner";
    EXPECT_EQ(copy->get_scale(), 2.0);

    // A member-wise copy not yet stored anywhere hands new entries to the
    // block it was copied from only while that block lives in a database.
    original->bind_stored_self(original);
    // Copied after the binding, this block carries the original's stored self, so entry 6 gets the
    // original as owner although second has a shared_ptr of its own.
    auto second = std::make_shared<Block>(*original);
    const auto fresh = entry(MASS, 6, 173.0);
    second->store(6, fresh);
    EXPECT_EQ(fresh->get_owner_block().lock(), original);
}

TEST(Block, ConstructorCopyTakesNameScaleAndEntries) {
    auto original = block_of(BlockName{"YU", "UCOUPL"}, {{LhaID{3, 3}, 0.9}});
    original->set_scale(160.0);
    auto copy = std::make_shared<Block>(original);
    // One name in common is enough for two BlockName values to compare equal.
    EXPECT_EQ(copy->get_name(), BlockName("UCOUPL"));
    EXPECT_EQ(copy->get_scale(), 160.0);
    // This compares pointers: the entry is shared, not duplicated.
    EXPECT_EQ(copy->retrieve(LhaID{3, 3}), original->retrieve(LhaID{3, 3}));
    EXPECT_TRUE(copy->getObservers().empty());
}

TEST(Block, DeepClonePlainSharesNothing) {
    auto original = block_of(MASS, {{5, 4.0}});
    original->set_scale(3.0);
    auto clone = original->deep_clone_plain();
    EXPECT_NE(clone->retrieve(5), original->retrieve(5));
    EXPECT_EQ(clone->get_scale(), 3.0);
    // The cloned entries are new objects without an owner block, so writing 9.0 to one leaves the
    // original at 4.0.
    EXPECT_TRUE(clone->retrieve(5)->get_owner_block().expired());
    clone->retrieve(5)->set_expected(9.0);
    EXPECT_EQ(original->retrieve(5)->get_val(), scalar_t(4.0));
}

TEST(Block, SetOwnerStampsEveryEntry) {
    auto block = block_of(MASS, {{5, 4.0}, {6, 173.0}});
    // The owner here is the ParameterType inside each entry's id, changed from SM to FLAVOR, not
    // the block that get_owner_block returns.
    block->set_owner(ParameterType::FLAVOR);
    for (const auto& item : block->getItems()) {
        EXPECT_EQ(item.second->get_id().parameter_type(), ParameterType::FLAVOR);
    }
}

}  // namespace block_test
