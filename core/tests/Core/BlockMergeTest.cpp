/*
 * Checks how accessors combine their blocks and how they answer questions about dependencies.
 * Operator >> merges with priority to the left operand, entry by entry, while + joins blocks with
 * distinct names and refuses a common one. The tests build operands with the two helpers, combine
 * them, then compare values, errors and scales, and use pointer comparisons to tell a fresh copy
 * from a shared object. Several tests edit an operand or the result afterwards, because a merge
 * that shared entries would still show correct values until the first write. The last two tests
 * walk dependency graphs by block name and down to the leaf parameters.
 */
#include "Core/CountingObservers.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentParameter.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace block_merge_test {

namespace {

// Field order matters: the tests fill entries by position, so {5, 4.18, 0.03, 0.0} means id 5,
// value 4.18, stat 0.03 and syst 0.0.
struct Entry {
    long id;
    double value;
    double stat;
    double syst;
};

// The same id goes into the store key and into the ParamId, which keeps lookup by key and the
// entry's own identity in agreement.
std::shared_ptr<Block> block_of(const BlockName& name, std::initializer_list<Entry> entries) {
    auto block = std::make_shared<Block>();
    block->set_name(name);
    for (const Entry& e : entries) {
        block->store(e.id, std::make_shared<Parameter>(ParamId(name, e.id), e.value, e.stat, e.syst));
    }
    return block;
}

// The accessor receives the caller's block pointers, so a test can hold on to a block and still
// see what a merge does to the operand that contains it.
std::shared_ptr<BlockAccessor> accessor_of(std::initializer_list<std::shared_ptr<Block>> blocks) {
    auto accessor = std::make_shared<BlockAccessor>();
    for (const auto& block : blocks) {
        accessor->emplace(block->get_name(), block);
    }
    return accessor;
}

}  // namespace

TEST(BlockMerge, DisjointOperandsGiveNewBlocksAndEntriesWithTheirValues) {
    const auto mass = block_of(MASS, {{5, 4.18, 0.03, 0.0}});
    const auto inputs = block_of(SMINPUTS, {{3, 0.118, 0.001, 0.0}});
    const auto left = accessor_of({mass});
    const auto right = accessor_of({inputs});
    // With no block in common there is nothing to prioritise, so both operators must give the same
    // outcome. Both results are built from the same two operands, which therefore have to survive
    // the first operation unharmed.
    for (const auto& merged : {left >> right, left + right}) {
        ASSERT_EQ(merged->size(), 2U);
        // These compare shared pointers, so they test identity: an equal value held in the
        // operand's own object would still fail.
        EXPECT_NE(merged->at(MASS), mass);
        EXPECT_NE(merged->at(SMINPUTS), inputs);
        EXPECT_NE(merged->getParameter(MASS, 5), mass->retrieve(5));
        EXPECT_NE(merged->getParameter(SMINPUTS, 3), inputs->retrieve(3));
        EXPECT_EQ(merged->getValue(MASS, 5), scalar_t(4.18));
        EXPECT_EQ(merged->getParameter(SMINPUTS, 3)->get_std(), (std::pair<scalar_t, scalar_t>(0.001, 0.0)));
        // The owner is held weakly, hence lock(). A copied entry must point at the merged block,
        // not at the block it was copied from.
        EXPECT_EQ(merged->getParameter(MASS, 5)->get_owner_block().lock(), merged->at(MASS));
        // The operands' entries still belong to the operands' blocks.
        EXPECT_EQ(mass->retrieve(5)->get_owner_block().lock(), left->at(MASS));
        EXPECT_EQ(inputs->retrieve(3)->get_owner_block().lock(), right->at(SMINPUTS));
    }
}

// A block computed from an operand's block keeps following it after a merge
// or a union, and an edit of the result reaches neither operand.
TEST(BlockMerge, BlocksComputedFromAnOperandKeepFollowingIt) {
    // Returns a calculation bound to one source name. The name is captured as a bare pointer,
    // which is fine for string literals because they live as long as the program.
    const auto twice_of = [](const char* source) {
        return [source](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            self->store_or_assign(4, std::make_shared<Parameter>(ParamId("TWICE", 4), 2.0 * src.get_val(source, 4),
                                                                 0.0, 0.0));
        };
    };
    enum class Op { MERGE_LEFT, MERGE_RIGHT, UNION };
    for (const Op op : {Op::MERGE_LEFT, Op::MERGE_RIGHT, Op::UNION}) {
        // The starting value 1.273 gives a doubled value of 2.546, so the 2.6 expected further
        // down can only come from a recalculation after the operation.
        const auto operand = accessor_of({block_of(MASS, {{4, 1.273, 0.0046, 0.0}})});
        auto twice = std::make_shared<DependentBlock>(DependentBlock::Sources{{"MASS", operand->at(MASS)}},
                                                      twice_of("MASS"));
        twice->set_name("TWICE");
        twice->init();
        // The union needs a different block name here, since + throws on a common block. The two
        // merges use MASS on both sides so that entry 4 really collides.
        const auto other = accessor_of({block_of(op == Op::UNION ? SMINPUTS : MASS, {{4, 1.5, 0.0, 0.0}})});
        // The operand takes each role in turn: the winning left side, the losing right side, and
        // one half of a union.
        const auto merged = op == Op::MERGE_LEFT    ? operand >> other
                            : op == Op::MERGE_RIGHT ? other >> operand
                                                    : operand + other;
        // A scoped enum has no implicit conversion to a printable type, so the cast lets a failure
        // message name the operation by its number.
        const int row = static_cast<int>(op);
        EXPECT_EQ(operand->getParameter(MASS, 4)->get_owner_block().lock(), operand->at(MASS)) << row;

        // The edit comes after the operation on purpose. Had the operand's entry been moved into
        // the result, or its link to the dependent block been lost, the value would not go from
        // 1.3 to 2.6.
        operand->setValue(MASS, 4, 1.3);
        EXPECT_EQ(twice->retrieve(4)->get_val(), scalar_t(2.6)) << row;

        // The operand brings MASS into all three results, so 9.0 lands on its entry 4. The operand
        // must stay at 1.3, the other side at 1.5 and the dependent block at 2.6.
        merged->setValue(merged->contains(MASS) ? MASS : SMINPUTS, 4, 9.0);
        EXPECT_EQ(operand->getValue(MASS, 4), scalar_t(1.3)) << row;
        EXPECT_EQ(other->getValue(op == Op::UNION ? SMINPUTS : MASS, 4), scalar_t(1.5)) << row;
        EXPECT_EQ(twice->retrieve(4)->get_val(), scalar_t(2.6)) << row;
    }
}

// Each row: the newer (left) entry's errors and the errors the merged entry
// must carry: the newer ones, unless both are exactly zero.
TEST(BlockMerge, NewerEntryWinsAndNeitherOperandChanges) {
    struct Case {
        double stat, syst;
        double mergedStat, mergedSyst;
    };
    // The first row keeps the newer errors and the second falls back to the older 0.5 and 0.25.
    // The third shows that one zero is not enough: stat stays 0.0 because syst is 0.01, and the
    // two are never mixed from different stages.
    for (const Case& c : std::vector<Case>{{0.02, 0.01, 0.02, 0.01}, {0.0, 0.0, 0.5, 0.25}, {0.0, 0.01, 0.0, 0.01}}) {
        // Entry 5 is in both blocks, 6 only in the older and 7 only in the newer, which covers the
        // three ways an entry can reach the result. The block scales 2.0 and 3.0 differ so that
        // the surviving one can be recognised.
        const auto older = block_of(MASS, {{5, 4.7, 0.5, 0.25}, {6, 173.0, 1.0, 0.0}});
        older->set_scale(2.0);
        const auto newer = block_of(MASS, {{5, 4.18, c.stat, c.syst}, {7, 1.3, 0.0, 0.0}});
        newer->set_scale(3.0);
        const auto olderEntry = older->retrieve(5);
        const auto newerEntry = newer->retrieve(5);
        // Mode, shift, scale and bin are set only on the newer entry, so finding them in the
        // result proves they were carried over along with the value. The shift counts in get_val:
        // 4.18 + 0.5 = 4.68.
        newerEntry->set_mode(ParameterMode::SHIFTABLE);
        newerEntry->set_shift(0.5);
        newerEntry->set_scale(4.18);
        newerEntry->set_bin({1.0, 6.0});
        // Watches the older entry. A merge that wrote the newer value into that entry, even if it
        // restored it later, could notify this observer and raise its counter above zero.
        const auto reader = std::make_shared<CountingParameter>();
        olderEntry->addObserver(reader);
        const auto a = accessor_of({newer});
        const auto b = accessor_of({older});

        const auto merged = a >> b;
        const auto result = merged->getParameter(MASS, 5);
        EXPECT_NE(result, olderEntry);
        EXPECT_NE(result, newerEntry);
        EXPECT_EQ(result->get_val(), scalar_t(4.68));
        EXPECT_EQ(result->get_std(), (std::pair<scalar_t, scalar_t>(c.mergedStat, c.mergedSyst)));
        EXPECT_EQ(result->get_mode(), ParameterMode::SHIFTABLE);
        EXPECT_EQ(result->get_scale(), 4.18);
        EXPECT_EQ(result->get_bin(), (std::pair<double, double>(1.0, 6.0)));

        EXPECT_EQ(b->getValue(MASS, 5), scalar_t(4.7)) << "the older stage keeps its value";
        EXPECT_EQ(olderEntry->get_std(), (std::pair<scalar_t, scalar_t>(0.5, 0.25)));
        EXPECT_EQ(reader->updates, 0);
        // In the second row the result takes the older errors, yet the newer entry itself must
        // still report zeros: the fallback is applied to the copy.
        EXPECT_EQ(newerEntry->get_std(), (std::pair<scalar_t, scalar_t>(c.stat, c.syst)));

        EXPECT_EQ(merged->getValue(MASS, 6), scalar_t(173.0)) << "an entry only in the older stage survives";
        EXPECT_EQ(merged->getValue(MASS, 7), scalar_t(1.3)) << "an entry only in the newer stage is added";
        EXPECT_NE(merged->getParameter(MASS, 6), older->retrieve(6));
        EXPECT_NE(merged->getParameter(MASS, 7), newer->retrieve(7));
        EXPECT_EQ(older->retrieve(6)->get_owner_block().lock(), b->at(MASS));
        EXPECT_EQ(newer->retrieve(7)->get_owner_block().lock(), a->at(MASS));
        EXPECT_EQ(merged->get_scale(MASS), 2.0) << "a common block keeps the older scale";
        EXPECT_EQ(result->get_owner_block().lock(), merged->at(MASS));
    }
}

TEST(BlockMerge, SnapshotsOfEarlierStagesKeepTheirValues) {
    // Default values, then a user file, then an LHA file; the user file is
    // then replaced by going back to the snapshot of the defaults.
    const auto defaults = accessor_of({block_of(SMINPUTS, {{3, 0.1180, 0.0009, 0.0}, {5, 4.18, 0.03, 0.0}})});
    // This copies the pointer, not the accessor, so the snapshot keeps its values only because
    // merging leaves its operands alone.
    const auto snapshot = defaults;
    const auto user = accessor_of({block_of(SMINPUTS, {{3, 0.1170, 0.0, 0.0}})});
    const auto withUser = user >> snapshot;
    const auto lha = accessor_of({block_of(SMINPUTS, {{5, 4.20, 0.0, 0.0}})});
    // The new stage has entry 5 alone, so entry 3 comes through from the user stage with 0.1170,
    // while entry 5 changes from 4.18 to 4.20.
    const auto current = lha >> withUser;
    EXPECT_EQ(current->getValue(SMINPUTS, 3), scalar_t(0.1170));
    EXPECT_EQ(current->getValue(SMINPUTS, 5), scalar_t(4.20));
    // The user entry has zero errors, so it took 0.0009 from the defaults in the first merge, and
    // the second merge must pass that on.
    EXPECT_EQ(current->getParameter(SMINPUTS, 3)->get_std().first, scalar_t(0.0009));

    EXPECT_EQ(snapshot->getValue(SMINPUTS, 3), scalar_t(0.1180));
    EXPECT_EQ(snapshot->getValue(SMINPUTS, 5), scalar_t(4.18));
    const auto otherLha = accessor_of({block_of(SMINPUTS, {{5, 4.10, 0.0, 0.0}})});
    // Merging onto the snapshot instead of the current state drops the user stage: entry 3 returns
    // to 0.1180 and entry 5 becomes 4.10.
    const auto switched = otherLha >> snapshot;
    EXPECT_EQ(switched->getValue(SMINPUTS, 3), scalar_t(0.1180)) << "the user value is gone with its stage";
    EXPECT_EQ(switched->getValue(SMINPUTS, 5), scalar_t(4.10));
}

TEST(BlockMerge, BlockOnlyOnTheLeftKeepsItsScaleAndObservers) {
    const auto left = block_of(MASS, {{5, 4.18, 0.0, 0.0}});
    left->set_scale(4.18);
    const auto dependent = std::make_shared<CountingBlock>();
    left->addObserver(dependent);
    const auto merged = accessor_of({left}) >> std::make_shared<BlockAccessor>();
    EXPECT_EQ(merged->get_scale(MASS), 4.18);
    EXPECT_EQ(merged->at(MASS)->getObservers().size(), 1U);
    // The same block, observer included, now stands on the right of an empty accessor. The side
    // decides the outcome: from the left the observer comes along, from the right it does not.
    const auto right = accessor_of({left});
    const auto fromRight = std::make_shared<BlockAccessor>() >> right;
    EXPECT_TRUE(fromRight->at(MASS)->getObservers().empty()) << "a constructor copy takes no observers";
}

TEST(BlockMerge, DependentBlockOnlyOnTheLeftIsCopiedUpToDate) {
    const auto input = block_of(BlockName("IN"), {{1, 2.0, 0.0, 0.0}});
    auto doubled = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"IN", input}}, [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            self->store_or_assign(1, std::make_shared<Parameter>(ParamId("OUT", 1), 2.0 * src.get_val("IN", 1), 0.0, 0.0));
        });
    doubled->set_name("OUT");
    doubled->init();
    // The result holds a plain block under the dependent block's name, so nothing recalculates it
    // later and the copy must already contain 2.0 * 2.0 = 4.0.
    const auto merged = accessor_of({input, doubled}) >> std::make_shared<BlockAccessor>();
    EXPECT_FALSE(merged->is_dependent_block(BlockName("OUT")));
    EXPECT_EQ(merged->getValue(BlockName("OUT"), 1), scalar_t(4.0));
}

// The entry ids 1 and 2 do not overlap, so the refusal rests on the block names alone. The YD
// operand then shows that the same left side joins normally when no name is shared.
TEST(BlockMerge, UnionRefusesBlocksSharingAnAlias) {
    const auto a = accessor_of({block_of(BlockName("YU"), {{1, 1.0, 0.0, 0.0}})});
    const auto b = accessor_of({block_of(YU, {{2, 2.0, 0.0, 0.0}})});
    expect_error<std::logic_error>(
        [&] { a + b; },
        "Cannot merge blocks with common blocks using no-priority operator +. Use >> for priority-merge.");
    const auto c = accessor_of({block_of(YD, {{1, 1.0, 0.0, 0.0}})});
    EXPECT_EQ((a + c)->size(), 2U);
}

TEST(BlockMerge, NameQueriesListDirectAndTransitiveLinks) {
    const auto a = block_of(BlockName("A"), {{1, 1.0, 0.0, 0.0}});
    // Copies entry 1 from each source under whatever key the source was given. The blocks below
    // have one source each, so the entry is assigned once per calculation.
    const auto copy_of = [](const std::string& name) {
        return [name](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            for (const auto& [key, block] : src.raw()) {
                self->store_or_assign(1, std::make_shared<Parameter>(ParamId(name, 1), src.get_val(key, 1), 0.0, 0.0));
            }
        };
    };
    // The links form a chain from A through b to c, with d as a second branch off A. The key
    // "from_b" differs from the block's name so that the queries can be seen to report names and
    // not source keys.
    auto b = std::make_shared<DependentBlock>(DependentBlock::Sources{{"A", a}}, copy_of("B"));
    b->set_name("B");
    auto c = std::make_shared<DependentBlock>(DependentBlock::Sources{{"from_b", b}}, copy_of("C"));
    c->set_name("");
    auto d = std::make_shared<DependentBlock>(DependentBlock::Sources{{"A", a}}, copy_of("D"));
    d->set_name("D");
    BlockAccessor accessor;
    for (const auto& block : std::vector<std::shared_ptr<Block>>{a, b, d}) {
        accessor.emplace(block->get_name(), block);
    }
    accessor.emplace(BlockName("C"), c);
    // The calculation of c reads entry 1 of b, so b is initialised first.
    for (const auto& block : {b, c, d}) {
        block->init();
    }
    // The direct query stops at the blocks that read A themselves; the next one also includes c,
    // reached through b. Both lists come back in sorted order.
    EXPECT_EQ(accessor.get_dependent_block_names(BlockName("A")), (std::vector<std::string>{"B", "D"}));
    EXPECT_EQ(accessor.get_all_dependent_block_names(BlockName("A")), (std::vector<std::string>{"", "B", "D"}));
    EXPECT_EQ(accessor.get_source_block_names(BlockName("C")), (std::vector<std::string>{"B"}));
    EXPECT_EQ(accessor.get_all_source_block_names(BlockName("C")), (std::vector<std::string>{"A", "B"}));
    EXPECT_TRUE(accessor.get_source_block_names(BlockName("A")).empty());
    EXPECT_TRUE(accessor.get_dependent_block_names(BlockName("D")).empty());
    // An unknown block throws, unlike a known block without links, which gives an empty list.
    EXPECT_THROW(accessor.get_source_block_names(BlockName("Z")), std::invalid_argument);
}

namespace {

// An entry whose sources are set by hand, to build graphs (cycles included)
// that dependent parameters themselves refuse.
class LinkedParameter : public Parameter {
public:
    explicit LinkedParameter(const ParamId& id) : Parameter(id, 0.0, 0.0, 0.0) {}
    // Returns the map by value, so a caller walks a copy while the nodes themselves stay shared.
    std::unordered_map<ParamId, std::shared_ptr<Parameter>> get_source_parameters() const override { return links; }
    std::unordered_map<ParamId, std::shared_ptr<Parameter>> links;
};

}  // namespace

TEST(BlockMerge, LeafQueryFollowsDependentParametersAndBlocks) {
    auto graph = std::make_shared<Block>();
    graph->set_name("G");
    std::map<std::string, std::shared_ptr<LinkedParameter>> nodes;
    // Numbers the nodes from 1 for x to 6 for q. The id is built before the increment in store, so
    // each node's own id matches its key in the block, and a lookup by id finds it.
    long index = 1;
    for (const std::string name : {"x", "y", "z", "w", "p", "q"}) {
        auto node = std::make_shared<LinkedParameter>(ParamId("G", index));
        graph->store(index++, node);
        nodes[name] = node;
    }
    // Links run from a reader to its source, so following them from x leads down towards the
    // leaves.
    const auto link = [&](const std::string& from, const std::string& to) {
        nodes[from]->links.emplace(nodes[to]->get_id(), nodes[to]);
    };
    BlockAccessor accessor;
    accessor.emplace(BlockName("G"), graph);
    const auto id = [&](const std::string& name) { return nodes[name]->get_id(); };

    link("x", "y");
    link("y", "z");
    // Only the end of the chain is returned: y has a source of its own and is passed through, and
    // the starting point is not listed.
    EXPECT_EQ(accessor.get_all_source_parameters({id("x")}), (std::unordered_set<ParamId>{id("z")}));
    link("x", "w");
    link("w", "z");
    EXPECT_EQ(accessor.get_all_source_parameters({id("x")}), (std::unordered_set<ParamId>{id("z")})) << "diamond";
    // Neither p nor q is a leaf, since each has the other as its source. The walk has to notice
    // visited nodes to terminate, and it ends with an empty set.
    link("p", "q");
    link("q", "p");
    EXPECT_TRUE(accessor.get_all_source_parameters({id("p")}).empty()) << "a cycle adds nothing";
    const ParamId elsewhere("NOWHERE", 1);
    // An id found in no block counts as its own leaf instead of raising an error.
    EXPECT_EQ(accessor.get_all_source_parameters({elsewhere}), (std::unordered_set<ParamId>{elsewhere}));

    const auto input = block_of(BlockName("IN"), {{1, 2.0, 0.0, 0.0}, {2, 3.0, 0.0, 0.0}});
    // The stored entry is a plain Parameter without sources of its own, so the way from SUM to the
    // two IN entries exists only at block level.
    auto sum = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"IN", input}}, [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            self->store_or_assign(1, std::make_shared<Parameter>(ParamId("SUM", 1),
                                                                 src.get_val("IN", 1) + src.get_val("IN", 2), 0.0, 0.0));
        });
    sum->set_name("SUM");
    accessor.emplace(BlockName("IN"), input);
    accessor.emplace(BlockName("SUM"), sum);
    sum->init();
    EXPECT_EQ(accessor.get_all_source_parameters({ParamId("SUM", 1)}),
              (std::unordered_set<ParamId>{ParamId("IN", 1), ParamId("IN", 2)}));
    for (auto& node : nodes) {
        node.second->links.clear();  // the hand-made cycle would keep p and q alive
    }
}

}  // namespace block_merge_test
