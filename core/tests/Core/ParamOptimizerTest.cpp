#include "Core/adapters/ParamOptimizer.h"
#include "Core/domain/Block.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentBlock.h"
#include "Core/CountingObservers.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace param_optimizer_test {

std::shared_ptr<Parameter> sm_entry(const BlockName& block, LhaID id, double value) {
    return std::make_shared<Parameter>(ParamId(ParameterType::SM, block, id), value, 0.1, 0.2);
}

std::shared_ptr<Block> plain_block(const BlockName& name, std::vector<std::pair<int, double>> values) {
    auto block = std::make_shared<Block>();
    block->set_name(name);
    for (const auto& [id, v] : values) {
        block->store(id, sm_entry(name, id, v));
    }
    return block;
}

// Real parts of the entries of a block, by entry text.
std::map<std::string, double> contents(const std::shared_ptr<Block>& block) {
    std::map<std::string, double> out;
    for (const auto& [id, p] : block->getItems()) {
        out[id.to_string()] = real(p->get_val());
    }
    return out;
}

// A block whose set_param on an existing entry fails: a block operation
// that breaks in the middle of a commit.
class RefusingBlock : public Block {
public:
    void assign(const LhaID&, std::shared_ptr<Parameter>) override { throw std::runtime_error("refused"); }
};

// A block whose whole-parameter writes queue more edits on an optimiser, as
// a user's function run while a commit goes on could.
class QueueingBlock : public Block {
public:
    void assign(const LhaID& id, std::shared_ptr<Parameter> p) override {
        for (int i = 0; i < 64; ++i) {
            target->set_value(MASS, 100 + i, 1.0);
        }
        Block::assign(id, std::move(p));
    }
    ParamOptimizer* target = nullptr;
};

// A block that counts its freezes and thaws, and writes its name into
// `order` at each.
class FreezeCountingBlock : public Block {
public:
    void freeze() override {
        ++freezes;
        if (order) order->push_back(get_name().canonical());
        Block::freeze();
    }
    void unfreeze() override {
        ++thaws;
        if (order) order->push_back(get_name().canonical());
        Block::unfreeze();
    }
    int freezes = 0;
    int thaws = 0;
    std::vector<std::string>* order = nullptr;
};

// MASS {5: 4.18, 6: 172.5}; TWICE = 2 MASS[5] (dependent, counts its
// recomputations); a counting observer of MASS.
class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        accessor->emplace(MASS, mass);
        twice = std::make_shared<DependentBlock>(
            DependentBlock::Sources{{"MASS", mass}}, [this](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
                ++recomputations;
                self->store_or_assign(1, sm_entry("TWICE", 1, 2.0 * real(src.get_val("MASS", 5))));
            });
        twice->set_name("TWICE");
        accessor->emplace("TWICE", twice);
        twice->init();
        twice->update();
        mass->addObserver(watcher);
    }

    std::shared_ptr<Block> mass = plain_block(MASS, {{5, 4.18}, {6, 172.5}});
    std::shared_ptr<BlockAccessor> accessor = std::make_shared<BlockAccessor>();
    std::shared_ptr<DependentBlock> twice;
    std::shared_ptr<CountingBlock> watcher = std::make_shared<CountingBlock>();
    int recomputations = 0;
    ParamOptimizer optimizer{accessor};
};

// Expected contents follow from applying the edits one after the other.
TEST_F(Batch, EditsActInQueueOrderWithAndWithoutCoalescing) {
    struct Case {
        const char* what;
        std::function<void(ParamOptimizer&)> queue;
        std::map<std::string, double> expected;
    };
    const std::vector<Case> cases = {
        {"a second value wins", [](auto& o) { o.set_value(MASS, 5, 1.0); o.set_value(MASS, 5, 2.0); },
         {{"5", 2.0}, {"6", 172.5}}},
        {"removal then value recreates the entry", [](auto& o) { o.remove(MASS, 5); o.set_value(MASS, 5, 3.0); },
         {{"5", 3.0}, {"6", 172.5}}},
        {"two values on a new entry keep the last", [](auto& o) { o.set_value(MASS, 7, 1.0); o.set_value(MASS, 7, 2.0); },
         {{"5", 4.18}, {"6", 172.5}, {"7", 2.0}}},
        {"value then removal of a new entry leaves nothing", [](auto& o) { o.set_value(MASS, 7, 1.0); o.remove(MASS, 7); },
         {{"5", 4.18}, {"6", 172.5}}},
        {"value then removal of an entry removes it", [](auto& o) { o.set_value(MASS, 6, 1.0); o.remove(MASS, 6); },
         {{"5", 4.18}}},
        {"removal of an absent entry does nothing", [](auto& o) { o.remove(MASS, 9); }, {{"5", 4.18}, {"6", 172.5}}},
        {"a whole parameter replaces the payload", [](auto& o) { o.set_param(MASS, 6, sm_entry(MASS, 6, 173.0)); },
         {{"5", 4.18}, {"6", 173.0}}},
    };
    for (const bool coalesce : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (coalesce ? " (coalesced)" : " (in order)"));
            auto block = plain_block(MASS, {{5, 4.18}, {6, 172.5}});
            auto scope = std::make_shared<BlockAccessor>();
            scope->emplace(MASS, block);
            ParamOptimizer o(scope);
            c.queue(o);
            ASSERT_NO_THROW(o.commit(coalesce));
            EXPECT_EQ(contents(block), c.expected);
            EXPECT_EQ(o.queued(), 0u);
        }
    }
}

TEST_F(Batch, NewEntriesTakeTheBlocksNameAndNotifyOnce) {
    optimizer.set_value(BlockName("mass"), 7, scalar_t(1.0, 0.5));
    optimizer.set_value(MASS, 8, 2.0);
    optimizer.commit(true);
    const auto created = mass->retrieve(7);
    EXPECT_EQ(created->get_id().block(), MASS);
    EXPECT_EQ(created->get_val(), scalar_t(1.0, 0.5));
    EXPECT_EQ(created->get_std(), std::make_pair(scalar_t(0.0), scalar_t(0.0)));
    EXPECT_EQ(watcher->updates, 1) << "one notice for the block, however many entries it gained";
}

TEST_F(Batch, DependentBlockRecomputesOnceWithTheNewValues) {
    EXPECT_EQ(real(twice->retrieve(1)->get_val()), 2.0 * 4.18);
    const int before = recomputations;
    optimizer.set_value(MASS, 5, 4.0);
    optimizer.set_value(MASS, 6, 170.0);
    optimizer.set_value(MASS, 5, 4.5);
    optimizer.commit(false);
    EXPECT_FALSE(twice->is_frozen());
    EXPECT_EQ(real(twice->retrieve(1)->get_val()), 9.0);
    EXPECT_EQ(recomputations, before + 1);
}

// An entry holds a value only as a plain entry with the same bits (a NaN
// never, -0 is not +0); where that is not known (no such entry or block, a
// dependent block recomputing its entries, a shifted entry) it does not.
TEST_F(Batch, AnEntryHoldsAValueOnlyBitForBitAndWhereNothingRecomputesIt) {
    mass->store(7, sm_entry(MASS, 7, 0.0));
    mass->store(8, sm_entry(MASS, 8, std::nan("")));
    auto shifted = sm_entry(MASS, 9, 1.5);
    shifted->set_mode(ParameterMode::SHIFTABLE);
    mass->store(9, shifted);
    struct Case {
        const char* name;
        BlockName block;
        LhaID id;
        double value;
        bool holds;
    };
    const Case cases[] = {
        {"same bits", MASS, 5, 4.18, true},
        {"one ulp above", MASS, 5, std::nextafter(4.18, 5.0), false},
        {"another entry's value", MASS, 6, 4.18, false},
        {"+0", MASS, 7, 0.0, true},
        {"-0 for +0", MASS, 7, -0.0, false},
        {"NaN", MASS, 8, std::nan(""), false},
        {"shifted entry", MASS, 9, 1.5, false},
        {"no such entry", MASS, 10, 4.18, false},
        {"no such block", BlockName("NOWHERE"), 5, 4.18, false},
        {"dependent block", BlockName("TWICE"), 1, 2.0 * 4.18, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(optimizer.holds_value(c.block, c.id, scalar_t(c.value, 0.0)), c.holds) << c.name;
    }
    EXPECT_FALSE(optimizer.holds_value(MASS, 5, scalar_t(4.18, 1e-300))) << "imaginary part";
    EXPECT_EQ(optimizer.queued(), 0u);
}

TEST_F(Batch, EmptyOrClearedQueueTouchesNothing) {
    optimizer.commit(true);
    optimizer.set_value(MASS, 7, 1.0);
    optimizer.clear();
    optimizer.commit(false);
    EXPECT_EQ(watcher->updates, 0);
    EXPECT_FALSE(mass->contains(7));
}

TEST_F(Batch, AliasesQueuedUnderDifferentTextsAreBothApplied) {
    auto yukawa = plain_block(BlockName{"YU", "UCOUPL"}, {{3, 0.9}});
    auto counter = std::make_shared<CountingBlock>();
    yukawa->addObserver(counter);
    auto scope = std::make_shared<BlockAccessor>();
    scope->emplace(yukawa->get_name(), yukawa);
    ParamOptimizer o(scope);
    o.set_value(BlockName("UCOUPL"), 3, 1.0);
    o.set_value(BlockName("YU"), 3, 2.0);
    o.set_value(BlockName("UCOUPL"), 3, 0.5);
    o.commit(true);
    EXPECT_EQ(counter->updates, 2) << "one edit survives per text form: YU = 2, then UCOUPL = 0.5";
    EXPECT_EQ(real(yukawa->retrieve(3)->get_val()), 0.5);
}

TEST_F(Batch, LookupFailuresStopBeforeAnyEdit) {
    auto other = std::make_shared<BlockAccessor>();
    other->emplace(MASS, plain_block(MASS, {{5, 1.0}}));
    struct Case {
        std::vector<std::shared_ptr<BlockAccessor>> scopes;
        BlockName block;
        std::shared_ptr<Parameter> param;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{accessor}, BlockName("NOPE"), nullptr, "ParamOptimizer: block not found: NOPE"},
        {{}, MASS, nullptr, "ParamOptimizer: block not found: MASS"},
        {{accessor, other}, MASS, nullptr, "ParamOptimizer: block 'MASS' was found in multiple scopes."},
        {{accessor}, MASS, std::shared_ptr<Parameter>(), "ParamOptimizer: null parameter for entry 6 of block MASS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ParamOptimizer o(c.scopes);
        o.set_value(MASS, 5, 99.0);
        if (std::string(c.message).find("null") != std::string::npos) {
            o.set_param(c.block, 6, c.param);
        } else {
            o.set_value(c.block, 6, 1.0);
        }
        expect_error<std::invalid_argument>([&] { o.commit(true); }, c.message);
        EXPECT_EQ(o.queued(), 0u);
        EXPECT_EQ(real(mass->retrieve(5)->get_val()), 4.18);
        EXPECT_FALSE(twice->is_frozen());
    }
}

TEST_F(Batch, OneBlockReachedThroughTwoScopesIsNotAmbiguous) {
    ParamOptimizer o({accessor, nullptr, accessor});
    o.set_value(MASS, 5, 4.5);
    o.commit(true);
    EXPECT_EQ(real(mass->retrieve(5)->get_val()), 4.5);
}

// The optimiser keeps the accessor's block names between commits: a block
// stored after a commit is frozen and thawed by the next one, and a block
// taken out is no longer looked for.
TEST_F(Batch, EachCommitWalksTheBlocksTheAccessorHoldsAtThatCommit) {
    optimizer.set_value(MASS, 5, 4.0);
    optimizer.commit(true);
    const auto late = std::make_shared<FreezeCountingBlock>();
    late->set_name("LATE");
    accessor->emplace("LATE", late);
    optimizer.set_value(MASS, 5, 4.1);
    optimizer.commit(true);
    EXPECT_EQ(late->freezes, 1);
    EXPECT_EQ(late->thaws, 1);

    accessor->erase_block("LATE");
    optimizer.set_value(MASS, 5, 4.2);
    EXPECT_NO_THROW(optimizer.commit(true));
    EXPECT_EQ(late->freezes, 1) << "a block taken out is not walked";
    EXPECT_EQ(real(twice->retrieve(1)->get_val()), 8.4);
}

// Thawing a block may notify the blocks computed from it, so the order of
// the walks shows in what follows: it stays the order of get_block_names(),
// also for names kept from an earlier commit.
TEST_F(Batch, CommitsWalkTheBlocksInTheOrderOfTheirNames) {
    std::vector<std::string> order;
    std::vector<std::shared_ptr<FreezeCountingBlock>> blocks;
    for (const char* name : {"B1", "B2", "B3", "B4", "B5", "B6", "B7"}) {
        blocks.push_back(std::make_shared<FreezeCountingBlock>());
        blocks.back()->set_name(name);
        blocks.back()->order = &order;
        accessor->emplace(name, blocks.back());
    }
    accessor->erase_block("B4");
    // The blocks at(name) finds for the names in their order, twice (freeze,
    // thaw).
    const auto expected = [&] {
        std::vector<std::string> found;
        for (const BlockName& name : accessor->get_block_names()) {
            const std::string& block = accessor->at(name)->get_name().canonical();
            if (block.starts_with("B") || block.starts_with("C")) found.push_back(block);
        }
        std::vector<std::string> walks = found;
        walks.insert(walks.end(), found.begin(), found.end());
        return walks;
    };
    const auto commit_and_compare = [&](const char* what, double value) {
        SCOPED_TRACE(what);
        order.clear();
        optimizer.set_value(MASS, 5, value);
        optimizer.commit(true);
        EXPECT_EQ(order, expected());
    };
    commit_and_compare("names made", 4.0);
    commit_and_compare("names kept", 5.0);
    auto other = std::make_shared<FreezeCountingBlock>();
    other->set_name("C1");
    other->order = &order;
    accessor->emplace("C1", other);
    commit_and_compare("a block added", 6.0);
    // C1 stored again under a name that takes over B2's only alias: B2's name
    // now resolves to C1, as at(name) resolves it.
    accessor->emplace(BlockName{"C1", "B2"}, other);
    commit_and_compare("an alias taken over", 7.0);
    EXPECT_EQ(blocks[1]->freezes, 3) << "B2 is no longer what its name finds";
}

// Edits queued while a commit applies its own leave those it applies as
// they were queued, however much the queue grows meanwhile.
TEST_F(Batch, EditsQueuedDuringACommitLeaveItsOwnEditsIntact) {
    auto queueing = std::make_shared<QueueingBlock>();
    queueing->set_name("QUEUE");
    queueing->target = &optimizer;
    for (int id = 1; id <= 3; ++id) {
        queueing->store(id, sm_entry("QUEUE", id, 0.0));
    }
    accessor->emplace("QUEUE", queueing);
    for (const bool coalesce : {false, true}) {
        SCOPED_TRACE(coalesce ? "coalesced" : "in order");
        const double base = coalesce ? 10.0 : 20.0;
        for (int id = 1; id <= 3; ++id) {
            optimizer.set_param("QUEUE", id, sm_entry("QUEUE", id, base + id));
        }
        optimizer.set_value(MASS, 5, base);
        optimizer.commit(coalesce);
        EXPECT_EQ(contents(queueing), (std::map<std::string, double>{{"1", base + 1}, {"2", base + 2}, {"3", base + 3}}));
        EXPECT_EQ(real(mass->retrieve(5)->get_val()), base);
        optimizer.clear();
    }
}

TEST_F(Batch, FailedCommitKeepsEarlierEditsAndLeavesNoDependentStale) {
    auto refusing = std::make_shared<RefusingBlock>();
    refusing->set_name("BAD");
    refusing->store(1, sm_entry("BAD", 1, 1.0));
    accessor->emplace("BAD", refusing);
    EXPECT_EQ(real(twice->retrieve(1)->get_val()), 2.0 * 4.18);

    optimizer.set_value(MASS, 5, 5.0);
    optimizer.set_value(MASS, 7, 1.0);
    optimizer.set_param("BAD", 1, sm_entry("BAD", 1, 2.0));
    optimizer.set_value(MASS, 6, 0.0);
    expect_error<std::runtime_error>([&] { optimizer.commit(true); }, "refused");

    EXPECT_EQ(optimizer.queued(), 0u);
    EXPECT_EQ(contents(mass), (std::map<std::string, double>{{"5", 5.0}, {"6", 172.5}, {"7", 1.0}}));
    // One notice from the changed value of entry 5, one for the entry gained
    // before the failure.
    EXPECT_EQ(watcher->updates, 2);
    EXPECT_FALSE(twice->is_frozen());
    EXPECT_EQ(real(twice->retrieve(1)->get_val()), 10.0);
}

}  // namespace param_optimizer_test
