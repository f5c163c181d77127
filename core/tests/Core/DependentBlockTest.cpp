#include "Core/domain/Block.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentParameter.h"
#include "Core/CountingObservers.h"
#include "Core/ScaledBlocks.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

namespace dependent_block_test {

using scaled_blocks::plain_block;
using scaled_blocks::scaled_block;

// F: entry 1 is A's entry 1; its formula fails on a negative A.
std::shared_ptr<DependentBlock> fragile_copy(const std::shared_ptr<Block>& a) {
    auto fragile = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"A", a}}, [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            const scalar_t input = src.get_val("A", 1);
            if (input.real() < 0.0) {
                throw std::domain_error("negative input");
            }
            self->store_or_assign(1, std::make_shared<Parameter>(ParamId(ParameterType::SM, "F", 1), input, 0.0, 0.0));
        });
    fragile->set_name("F");
    fragile->init();
    return fragile;
}

// A: plain; B = 2 A; C = 3 B.
class Chain : public ::testing::Test {
protected:
    int callsB = 0;
    int callsC = 0;
    std::shared_ptr<Block> a = plain_block("A", 1.0);
    std::shared_ptr<DependentBlock> b = scaled_block("B", a, "A", 2.0, &callsB);
    std::shared_ptr<DependentBlock> c = scaled_block("C", b, "B", 3.0, &callsC);

    // An entry `block` `code` that copies A's entry 1.
    std::shared_ptr<DependentParameter> copy_of_a1(const char* block, int code) {
        const std::shared_ptr<Parameter> input = a->retrieve(1);
        auto copy = std::make_shared<DependentParameter>(
            ParamId(ParameterType::SM, block, code), DependentParameter::Sources{{input->get_id(), input}},
            [id = input->get_id()](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
                self->set_expected(src.get_val(id));
            });
        copy->init();
        return copy;
    }
};

TEST_F(Chain, ReadsRecomputeOnlyWhatIsStale) {
    EXPECT_EQ(callsB, 0) << "a new block runs its function on the first read";
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    EXPECT_EQ(callsB, 1);
    EXPECT_EQ(callsC, 1);
    a->assign(1, scalar_t(2.0));
    EXPECT_TRUE(b->is_dirty());
    EXPECT_TRUE(c->is_dirty());
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(4.0));
    EXPECT_EQ(callsC, 1);
    EXPECT_TRUE(c->is_dirty()) << "C stays stale until it is read";
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(12.0));
    EXPECT_EQ(callsB, 2);
    EXPECT_EQ(callsC, 2);
}

TEST_F(Chain, EntryReadThroughAnObserverRecomputesTheBlock) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    const std::shared_ptr<Parameter> entryC = c->retrieve(1);
    a->assign(1, scalar_t(5.0));
    EXPECT_EQ(entryC->get_val(), scalar_t(30.0)) << "a held entry brings its block up to date";
}

// An entry read through a block the reader holds answers what get_val()
// answers: through its own block, the block is brought up to date first;
// through any other block (or none), the entry's own block is. Each case
// moves A first, so that a read that skipped bringing a block up to date
// would give the number of the card (B = 2, C = 6).
TEST_F(Chain, AnEntryReadThroughAHeldBlockReadsAsGetValReads) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    const std::shared_ptr<Parameter> entryB = b->retrieve(1);
    const std::shared_ptr<Parameter> entryC = c->retrieve(1);
    const std::shared_ptr<Block> none;
    const struct Case {
        const char* name;
        std::shared_ptr<Parameter> entry;
        std::shared_ptr<Block> holder;
        double a;
        double expected;  // k A: B = 2 A, C = 6 A
    } cases[] = {
        {"B's entry through B", entryB, b, 2.0, 4.0},
        {"C's entry through C", entryC, c, 3.0, 18.0},
        {"C's entry through B, which is not its block", entryC, b, 4.0, 24.0},
        {"C's entry through no block", entryC, none, 5.0, 30.0},
        {"A's entry through A", a->retrieve(1), a, 7.0, 7.0},
    };
    for (const Case& k : cases) {
        a->assign(1, scalar_t(k.a));
        EXPECT_EQ(k.entry->get_val_in(k.holder), scalar_t(k.expected)) << k.name;
        EXPECT_EQ(k.entry->get_val_in(k.holder), k.entry->get_val()) << k.name;
    }

    // An entry whose block is gone reads its stored number through any block.
    const auto orphan = std::make_shared<Parameter>(ParamId(ParameterType::SM, "GONE", 1), scalar_t(9.0), 0.0, 0.0);
    {
        auto gone = std::make_shared<Block>();
        gone->store(1, orphan);
    }
    EXPECT_EQ(orphan->get_val_in(b), scalar_t(9.0));
}

// Entries held by a reader and read only through get_val(), never through
// their block, after each kind of change a block goes through: each read
// must see what the formulas give for the current A (B = 2 A, C = 6 A),
// or the last numbers while a block is frozen or detached. B's entry is
// read before C's, so that each block's own entries find it stale.
TEST_F(Chain, HeldEntriesFollowEveryChangeOfTheirBlocks) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    const std::shared_ptr<Parameter> entryB = b->retrieve(1);
    const std::shared_ptr<Parameter> entryC = c->retrieve(1);
    const auto set_a = [this](double v) { a->assign(1, scalar_t(v)); };
    const struct Step {
        const char* name;
        std::function<void()> change;
        double b;
        double c;
    } steps[] = {
        {"A moves", [&] { set_a(2.0); }, 4.0, 12.0},
        {"B frozen, A moves", [&] { b->freeze(); set_a(3.0); }, 4.0, 12.0},
        {"B unfrozen", [&] { b->unfreeze(); }, 6.0, 18.0},
        {"B asked to recompute", [&] { b->update(); }, 6.0, 18.0},
        {"C frozen, A moves", [&] { c->freeze(); set_a(4.0); }, 8.0, 18.0},
        {"C unfrozen", [&] { c->unfreeze(); }, 8.0, 24.0},
        {"B marked dirty, A moves", [&] { b->mark_dirty(); set_a(4.5); }, 9.0, 27.0},
        {"B detached, A moves", [&] { b->detach(); set_a(5.0); }, 9.0, 27.0},
        {"B reattached", [&] { b->reattach(); }, 10.0, 30.0},
        {"A moves after the reattachment", [&] { set_a(7.0); }, 14.0, 42.0},
    };
    for (const Step& step : steps) {
        step.change();
        for (const auto& block : {b, c}) {
            EXPECT_EQ(block->refresh_flag()->load(), block->is_dirty() && !block->is_frozen()) << step.name;
        }
        EXPECT_EQ(entryB->get_val(), scalar_t(step.b)) << step.name;
        EXPECT_EQ(entryC->get_val(), scalar_t(step.c)) << step.name;
    }
    // An entry that outlives its block keeps the block's last numbers.
    c.reset();
    set_a(8.0);
    EXPECT_EQ(entryC->get_val(), scalar_t(42.0));
    EXPECT_EQ(entryB->get_val(), scalar_t(16.0));
}

// A held entry of a block whose formula fails retries on every read.
TEST_F(Chain, HeldEntryOfAFailingBlockRetriesEachRead) {
    const std::shared_ptr<DependentBlock> fragile = fragile_copy(a);
    const std::shared_ptr<Parameter> entry = fragile->retrieve(1);
    EXPECT_EQ(entry->get_val(), scalar_t(1.0));
    a->assign(1, scalar_t(-1.0));
    expect_error<std::domain_error>([&] { entry->get_val(); }, "negative input");
    expect_error<std::domain_error>([&] { entry->get_val(); }, "negative input");
    a->assign(1, scalar_t(2.0));
    EXPECT_EQ(entry->get_val(), scalar_t(2.0));
}

TEST_F(Chain, DependentParametersOfADependentBlockFollowIt) {
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(2.0));
    const std::shared_ptr<Parameter> entryB = b->retrieve(1);
    auto plusOne = std::make_shared<DependentParameter>(
        ParamId(ParameterType::SM, "D", 1), DependentParameter::Sources{{entryB->get_id(), entryB}},
        [id = entryB->get_id()](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            self->set_expected(src.get_val(id) + 1.0);
        });
    plusOne->init();
    EXPECT_EQ(plusOne->get_val(), scalar_t(3.0));
    a->assign(1, scalar_t(4.0));
    EXPECT_TRUE(plusOne->is_dirty()) << "marking the block dirty reaches its entries' readers";
    EXPECT_EQ(plusOne->get_val(), scalar_t(9.0));
}

TEST_F(Chain, MarkDirtyOnADirtyBlockPropagatesNothing) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    auto reader = std::make_shared<CountingParameter>();
    b->retrieve(1)->addObserver(reader);
    b->mark_dirty();
    EXPECT_TRUE(c->is_dirty());
    EXPECT_EQ(reader->updates, 1);
    b->mark_dirty();
    EXPECT_EQ(reader->updates, 1) << "B was already dirty: nothing is passed on again";
}

TEST_F(Chain, FrozenBlockHoldsUpdatesBackUntilUnfrozen) {
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(2.0));
    b->freeze();
    a->assign(1, scalar_t(3.0));
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(2.0));
    EXPECT_EQ(callsB, 1);
    b->unfreeze();
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(6.0));

    b->freeze();
    b->update();
    EXPECT_FALSE(b->is_dirty()) << "an update while frozen is only remembered";
    b->unfreeze();
    EXPECT_TRUE(b->is_dirty());
}

TEST_F(Chain, FreezingABlockFreezesItsDependentEntries) {
    const std::shared_ptr<DependentParameter> copy = copy_of_a1("B", 2);
    b->store(2, copy);
    b->freeze();
    EXPECT_TRUE(copy->is_frozen());
    b->unfreeze();
    EXPECT_FALSE(copy->is_frozen());
}

// A block of plain values skips its walks of update, freeze and unfreeze;
// a dependent entry stored after such walks must still be reached by each,
// and one taken out again must no longer be.
TEST_F(Chain, ADependentEntryStoredAfterWalksOverPlainValuesIsFrozenThawedAndUpdated) {
    a->freeze();
    a->unfreeze();
    a->update();
    const std::shared_ptr<DependentParameter> copy = copy_of_a1("A", 2);
    a->store(2, copy);
    EXPECT_EQ(copy->get_val(), scalar_t(1.0));

    a->freeze();
    EXPECT_TRUE(copy->is_frozen());
    a->assign(1, scalar_t(7.0));
    EXPECT_EQ(copy->get_val(), scalar_t(1.0)) << "frozen, the copy keeps the value it had";
    a->unfreeze();
    EXPECT_FALSE(copy->is_frozen());
    EXPECT_EQ(copy->get_val(), scalar_t(7.0)) << "thawed, the held-back notice is replayed";

    a->update();
    EXPECT_TRUE(copy->is_dirty()) << "a block's update reaches its dependent entry";
    EXPECT_EQ(copy->get_val(), scalar_t(7.0));

    a->remove(2);
    a->freeze();
    EXPECT_FALSE(copy->is_frozen()) << "an entry taken out is no longer the block's";
    a->unfreeze();

    // Any subclass of Parameter counts, whichever of the three it overrides.
    auto counting = std::make_shared<CountingParameter>();
    a->store(3, counting);
    a->update();
    EXPECT_EQ(counting->updates, 1);
}

TEST_F(Chain, DetachKeepsValuesAndReattachRecomputesFromTheBoundSources) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    a->assign(1, scalar_t(2.0));
    b->detach();
    EXPECT_EQ(callsB, 2) << "detaching brings the block up to date first";
    EXPECT_TRUE(b->get_source_blocks().empty());
    EXPECT_FALSE(b->dependsOn("A"));
    EXPECT_TRUE(a->getObservers().empty());
    EXPECT_TRUE(c->is_dirty()) << "observers are notified";
    a->assign(1, scalar_t(10.0));
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(12.0));
    b->detach();

    b->reattach();
    EXPECT_TRUE(b->dependsOn("A"));
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(60.0));
    b->reattach();
    EXPECT_EQ(a->getObservers().size(), 1U);

    b->detach();
    b->update();
    expect_error<std::runtime_error>([&] { b->retrieve(1); }, "DependentBlock has no recalculateLambda");
    expect_error<std::runtime_error>([&] { b->retrieve(1); }, "DependentBlock has no recalculateLambda");
}

TEST_F(Chain, DestroyTearsDownTheBlocksBelow) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    b->destroy();
    EXPECT_TRUE(b->raw_items().empty());
    EXPECT_TRUE(c->raw_items().empty());
    EXPECT_TRUE(b->getObservers().empty());
    EXPECT_TRUE(a->getObservers().empty());
}

TEST_F(Chain, AssignOfAParameterChangesTheValueSilently) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    b->assign(1, std::make_shared<Parameter>(ParamId(ParameterType::SM, "B", 1), 7.0, 0.0, 0.0));
    EXPECT_FALSE(c->is_dirty());
    b->assign(1, 8.0);
    EXPECT_TRUE(c->is_dirty()) << "the double form notifies";
    expect_error<std::out_of_range>([&] { b->assign(2, 1.0); }, "Cannot update non-existing parameter 2 in block B");
}

// Q = 0 * A (its value moves only with the sign of A), R = 1 / Q: R's
// numbers follow Q's, which stay the same while A keeps its sign.
class KeptChain : public Chain {
protected:
    int callsQ = 0;
    int callsR = 0;
    std::shared_ptr<DependentBlock> q = scaled_block("Q", a, "A", 0.0, &callsQ);
    std::shared_ptr<DependentBlock> r = inverse_block("R", q, "Q", &callsR);

    static std::shared_ptr<DependentBlock> inverse_block(const std::string& name, const std::shared_ptr<Block>& from,
                                                         const std::string& from_name, int* calls) {
        auto block = std::make_shared<DependentBlock>(
            DependentBlock::Sources{{from_name, from}},
            [name, from_name, calls](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
                ++*calls;
                self->store_or_assign(1, std::make_shared<Parameter>(ParamId(ParameterType::SM, name, 1),
                                                                     1.0 / src.get_val(from_name, 1).real(), 0.0, 0.0));
            });
        block->set_name(name);
        block->init();
        block->update();
        return block;
    }
};

TEST_F(KeptChain, BlockIsKeptWhileItsSourcesHoldTheirValuesAndFollowsEachMove) {
    EXPECT_EQ(r->retrieve(1)->get_val().real(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(callsR, 1);
    const std::uint64_t seen = q->value_revision();

    a->assign(1, scalar_t(5.0));
    EXPECT_TRUE(r->is_dirty()) << "a notice marks every block below stale";
    EXPECT_EQ(r->retrieve(1)->get_val().real(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(callsQ, 2) << "Q read a value that moved: it runs again";
    EXPECT_EQ(callsR, 1) << "Q holds the numbers it held: R is kept";
    EXPECT_EQ(q->value_revision(), seen);
    EXPECT_FALSE(r->is_dirty());

    // 0 * -2 is -0: the same number to ==, not to a block that divides by it.
    a->assign(1, scalar_t(-2.0));
    EXPECT_EQ(r->retrieve(1)->get_val().real(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(callsR, 2);
    EXPECT_NE(q->value_revision(), seen);
}

TEST_F(KeptChain, AskedRecomputationAndOutsideWritesAreNeverSkipped) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    c->update();
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    EXPECT_EQ(callsC, 2) << "update() recomputes whatever the sources hold";
    c->mark_dirty();
    c->retrieve(1);
    EXPECT_EQ(callsC, 3);

    // A notifying write into B is a change of C's source.
    b->assign(1, 4.0);
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(12.0));
    EXPECT_EQ(callsC, 4);
    // A silent write into B is undone by B's next recomputation.
    b->assign(1, std::make_shared<Parameter>(ParamId(ParameterType::SM, "B", 1), 7.0, 0.0, 0.0));
    b->update();
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(2.0));
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));

    // Frozen: a notice is held back and is not taken for an asked update.
    b->freeze();
    a->assign(1, scalar_t(1.0));
    b->unfreeze();
    const int before = callsB;
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(2.0));
    EXPECT_EQ(callsB, before + 1) << "A's revision moved with the notice";
}

TEST_F(KeptChain, FailedRecomputationIsRetriedAlthoughNothingMoved) {
    int calls = 0;
    bool fail = false;
    auto fragile = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"A", a}}, [&](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            ++calls;
            if (fail) {
                throw std::domain_error("cannot compute");
            }
            self->store_or_assign(1, std::make_shared<Parameter>(ParamId(ParameterType::SM, "F", 1),
                                                                 src.get_val("A", 1), 0.0, 0.0));
        });
    fragile->set_name("F");
    fragile->init();
    EXPECT_EQ(fragile->retrieve(1)->get_val(), scalar_t(1.0));
    fail = true;
    a->assign(1, scalar_t(3.0));
    expect_error<std::domain_error>([&] { fragile->retrieve(1); }, "cannot compute");
    expect_error<std::domain_error>([&] { fragile->retrieve(1); }, "cannot compute");
    EXPECT_EQ(calls, 3);
    fail = false;
    EXPECT_EQ(fragile->retrieve(1)->get_val(), scalar_t(3.0));
}

TEST_F(Chain, FailingFormulaKeepsTheBlockStale) {
    const std::shared_ptr<DependentBlock> fragile = fragile_copy(a);
    a->assign(1, scalar_t(-1.0));
    expect_error<std::domain_error>([&] { fragile->retrieve(1); }, "negative input");
    EXPECT_TRUE(fragile->is_dirty());
    expect_error<std::domain_error>([&] { fragile->retrieve(1); }, "negative input");
    a->assign(1, scalar_t(2.0));
    EXPECT_EQ(fragile->retrieve(1)->get_val(), scalar_t(2.0));
}

TEST_F(Chain, PlainClonesCarryUpToDateValues) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    a->assign(1, scalar_t(2.0));
    const std::shared_ptr<Block> clone = c->deep_clone_plain();
    EXPECT_EQ(clone->retrieve(1)->get_val(), scalar_t(12.0)) << "the stale chain is recomputed before copying";
    EXPECT_EQ(std::dynamic_pointer_cast<DependentBlock>(clone), nullptr);
    a->assign(1, scalar_t(3.0));
    EXPECT_EQ(clone->retrieve(1)->get_val(), scalar_t(12.0)) << "the clone hears nothing";

    // A dependent entry inside a plain block is brought up to date too.
    auto holder = std::make_shared<Block>();
    holder->set_name("H");
    const std::shared_ptr<Parameter> input = a->retrieve(1);
    auto half = std::make_shared<DependentParameter>(
        ParamId(ParameterType::SM, "H", 1), DependentParameter::Sources{{input->get_id(), input}},
        [id = input->get_id()](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            self->set_expected(src.get_val(id) / 2.0);
        });
    half->init();
    holder->store(1, half);
    EXPECT_EQ(half->get_val(), scalar_t(1.5));
    a->assign(1, scalar_t(5.0));
    EXPECT_EQ(holder->deep_clone_plain()->retrieve(1)->get_val(), scalar_t(2.5));

    // A frozen block is copied with the values it shows: B was last
    // computed from A = 2.
    b->freeze();
    EXPECT_EQ(b->deep_clone_plain()->retrieve(1)->get_val(), scalar_t(4.0));
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(4.0));
}

TEST_F(Chain, DroppedDependentBlocksLeaveTheirSources) {
    EXPECT_EQ(c->retrieve(1)->get_val(), scalar_t(6.0));
    const std::weak_ptr<Block> dropped = c;
    c.reset();
    EXPECT_TRUE(dropped.expired());
    a->assign(1, scalar_t(2.0));
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(4.0));
    EXPECT_EQ(callsC, 1);
    EXPECT_TRUE(b->getObservers().empty()) << "the expired observer is dropped at the next notice";
}

}  // namespace dependent_block_test
