/*
 * Checks the container that finds shared blocks by any of their names. Each block sits in a base
 * map under one key, and a separate record of aliases leads from every registered name, in any
 * case, to that key. Emplacing a block also binds it and its entries to their new place, which
 * matters because a copied block shares its entries with the original. The cases follow this from
 * lookup, merging and erasing through subsets, views and deep copies to the detaching of dependent
 * entries, and they pin down which exception each failing call throws.
 */
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentParameter.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace block_accessor_test {

namespace {

// Builds a named block that no accessor holds yet. Its entries get the non-zero deviations 0.1 and
// 0.2, which tells them apart from entries that setValue creates with zeros.
std::shared_ptr<Block> block_of(const BlockName& name, std::initializer_list<std::pair<long, double>> values) {
    auto block = std::make_shared<Block>();
    block->set_name(name);
    for (const auto& [id, v] : values) {
        block->store(id, std::make_shared<Parameter>(ParamId(name, id), v, 0.1, 0.2));
    }
    return block;
}

// Finds the key by walking the base map and comparing pointers, so it sees the key as stored, with
// no alias lookup in between. A block that was replaced by a later emplace comes back as <absent>.
std::string key_of(const BlockAccessor& accessor, const std::shared_ptr<Block>& block) {
    for (const auto& [key, stored] : static_cast<const BlockAccessor::Base&>(accessor)) {
        if (stored == block) {
            return key;
        }
    }
    return "<absent>";
}

}  // namespace

TEST(BlockAccessor, EveryAliasResolvesInAnyCase) {
    BlockAccessor accessor;
    const auto ye = block_of(YE, {{1, 0.5}});
    accessor.emplace(YE, ye);
    // YE also answers to YL and LCOUPL, and LCOUPL sorts first of the three.
    EXPECT_EQ(key_of(accessor, ye), "LCOUPL") << "the key is the smallest upper-cased alias";
    for (const char* text : {"ye", "Lcoupl", "YL", "LCOUPL"}) {
        EXPECT_TRUE(accessor.contains(text)) << text;
        EXPECT_EQ(accessor.at(text), ye) << text;
    }
    EXPECT_TRUE(accessor.contains(BlockName("YE")));
    EXPECT_FALSE(accessor.contains("YD"));
    // Only letters change; the underscore, the digit and the blank stay.
    EXPECT_EQ(BlockAccessor::normalize("Ucoupl_2 x"), "UCOUPL_2 X");
    EXPECT_EQ(BlockAccessor::choose_key({}), "");
}

// Each row: the names emplaced in turn; the key that ends up holding the last
// block; the aliases that then resolve to it.
TEST(BlockAccessor, ReEmplacingMergesNamesUnderTheFirstKey) {
    struct Case {
        BlockName first;
        BlockName second;
        std::string key;
        std::vector<std::string> resolving;
    };
    // In the first row UCOUPL sorts before YU, yet the key stays YU because a key is not chosen
    // anew once a block is stored. In the second row the names overlap in B alone, and A still
    // leads to the new block although that block does not carry the name.
    const std::vector<Case> cases = {
        {BlockName("YU"), BlockName{"YU", "UCOUPL"}, "YU", {"yu", "ucoupl"}},
        {BlockName{"A", "B"}, BlockName{"B", "C"}, "A", {"a", "b", "c"}},
    };
    for (const Case& c : cases) {
        BlockAccessor accessor;
        const auto b1 = block_of(c.first, {});
        const auto b2 = block_of(c.second, {});
        accessor.emplace(c.first, b1);
        accessor.emplace(c.second, b2);
        // Unlike std::map::emplace, which leaves an existing element alone, the second call puts
        // its block in place of the first.
        EXPECT_EQ(accessor.size(), 1U);
        EXPECT_EQ(key_of(accessor, b2), c.key);
        for (const std::string& alias : c.resolving) {
            EXPECT_EQ(accessor.at(alias), b2) << alias;
        }
        const auto names = accessor.get_block_names();
        ASSERT_EQ(names.size(), 1U);
        // The stored name is the union of both names: two aliases in the first row, three in the
        // second.
        EXPECT_EQ(names.begin()->aliases().size(), c.resolving.size());
    }
}

TEST(BlockAccessor, EraseBlockLeavesAliasesThatAnotherKeyTookOver) {
    BlockAccessor accessor;
    accessor.emplace(BlockName{"A", "B"}, block_of(BlockName{"A", "B"}, {}));
    accessor.emplace(BlockName("C"), block_of(BlockName("C"), {}));
    // Moves B from key A to key C, although the block under A still has B in its own name.
    accessor.merge_name_into_key("C", BlockName("B"));
    // Erasing by the block's own aliases would take B away from C as well, so only aliases that
    // still lead to the erased key may go.
    accessor.erase_block(BlockName("A"));
    EXPECT_FALSE(accessor.contains("A"));
    EXPECT_TRUE(accessor.contains("B")) << "B now belongs to C";
    EXPECT_EQ(accessor.key_for(std::string("b")), "C");
    accessor.erase_block("c");
    EXPECT_FALSE(accessor.contains("B"));
    EXPECT_TRUE(accessor.empty());
    // Erasing a name that is not held does nothing.
    accessor.erase_block(BlockName("NOTHING"));
}

// The check by a normal form worked out beforehand answers as the check by
// text for each way a text can lead to a block: an alias in any case, a key
// put in the base map as given (not upper-cased), and nothing.
TEST(BlockAccessor, ACheckByNormalFormAnswersAsTheCheckByText) {
    BlockAccessor accessor;
    accessor.emplace(YE, block_of(YE, {{1, 0.5}}));
    // Going through the base map registers no alias, so these two blocks can be reached by their
    // key alone.
    accessor.Base::emplace("raw_lower", block_of(BlockName("RAW_LOWER"), {}));
    accessor.Base::emplace("UPPER_ONLY", block_of(BlockName("UPPER_ONLY"), {}));
    struct Case {
        const char* text;
        bool held;
    };
    for (const Case& c : {Case{"ye", true}, Case{"Lcoupl", true}, Case{"YL", true}, Case{"raw_lower", true},
                          Case{"RAW_LOWER", false}, Case{"upper_only", true}, Case{"YD", false}, Case{"", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(accessor.contains(c.text), c.held);
        // Both forms are needed: raw_lower is found only by the text as given, since its normal
        // form RAW_LOWER is no key, while upper_only is found only by its normal form.
        EXPECT_EQ(accessor.contains_normalized(BlockAccessor::normalize(c.text), c.text), c.held);
    }
}

TEST(BlockAccessor, LookupFailuresCarryTheirMessages) {
    BlockAccessor accessor;
    accessor.Base::emplace("RAW", block_of(BlockName("RAW"), {}));
    EXPECT_NE(accessor.at(std::string_view("RAW")), nullptr) << "a block put in the base map is found by its key";
    EXPECT_NE(accessor.at(std::string_view("raw")), nullptr);
    // Lookup by BlockName goes through the registered aliases and does not fall back to the base
    // map's keys as the lookup by text does.
    expect_error<std::invalid_argument>([&] { accessor.at(BlockName("RAW")); }, "Block not found RAW");
    expect_error<std::invalid_argument>([&] { accessor.at(YU); }, "Block not found YU");
    expect_error<std::invalid_argument>([&] { accessor.at("Mass"); }, "Block not found Mass");
    // This message names the key the block would have, UCOUPL being the smaller alias, while at()
    // above prints YU, or the text just as the caller wrote it.
    expect_error<std::invalid_argument>(
        [&] { accessor.setParameter(YU, 1, std::make_shared<Parameter>(ParamId(YU, 1), 1.0, 0.0, 0.0)); },
        "Block not found : UCOUPL");
    expect_error<std::invalid_argument>([&] { accessor.getAllValues(YU); }, "Block not found : UCOUPL");
    expect_error<std::invalid_argument>([&] { accessor.setValue(MASS, 5, 1.0); }, "Block not found MASS");
    // For a missing block the overloads differ, so they can't be swapped freely. has_scale answers
    // false for a text but throws for a BlockName; remove_item does the reverse and ignores a
    // missing BlockName but throws for a text.
    EXPECT_FALSE(accessor.has_scale(std::string_view("MASS")));
    EXPECT_THROW(accessor.has_scale(MASS), std::invalid_argument);
    EXPECT_FALSE(accessor.has_param(MASS, 5));
    accessor.remove_item(MASS, 5);
    EXPECT_THROW(accessor.remove_item(std::string_view("MASS"), 5), std::invalid_argument);

    accessor.emplace(MASS, block_of(MASS, {{5, 4.18}}));
    // The block exists now, so what fails is the missing scale, with a logic_error from both
    // overloads.
    expect_error<std::logic_error>([&] { accessor.get_scale(MASS); }, "MASS has no scale");
    EXPECT_THROW(accessor.get_scale(std::string_view("MASS")), std::logic_error);
    // The braces make a list of names, from which a subset is built. A missing block is an
    // out_of_range here, so a handler for the invalid_argument of at() does not catch it.
    expect_error<std::out_of_range>([&] { accessor[{BlockName("FMASS")}]; }, "Block FMASS doesn't exist. Cannot extract.");
    expect_error<std::out_of_range>([&] { accessor.view({BlockName("FMASS")}); },
                                    "Block FMASS doesn't exist. Cannot extract.");
}

TEST(BlockAccessor, SetValueCreatesOrUpdatesEntries) {
    BlockAccessor accessor;
    const auto mass = block_of(MASS, {{5, 4.18}});
    accessor.emplace(MASS, mass);
    // Kept to show that an update changes the entry in place; whoever holds the pointer sees 4.2
    // without a new lookup.
    const auto stored = mass->retrieve(5);
    accessor.setValue(MASS, 5, 4.2);
    EXPECT_EQ(mass->retrieve(5), stored);
    EXPECT_EQ(accessor.getValue(MASS, 5), scalar_t(4.2));
    // Entry 6 does not exist yet, so it is created with zero deviations and bound to the block
    // that now holds it.
    accessor.setValue(std::string_view("mass"), 6, 172.5);
    const auto created = accessor.getParameter(MASS, 6);
    EXPECT_EQ(created->get_std(), (std::pair<scalar_t, scalar_t>(0.0, 0.0)));
    EXPECT_EQ(created->get_owner_block().lock(), mass);
    EXPECT_EQ(accessor.getValue(std::string_view("MASS"), 6), scalar_t(172.5));
    EXPECT_EQ(accessor.getAllValues(MASS), (std::map<LhaID, scalar_t>{{5, 4.2}, {6, 172.5}}));
    accessor.remove_item(MASS, 6);
    EXPECT_FALSE(accessor.has_param(MASS, 6));
}

TEST(BlockAccessor, EmplaceBindsBlockAndEntriesToTheirNewPlace) {
    BlockAccessor first;
    const auto mass = block_of(MASS, {{5, 4.18}});
    first.emplace(MASS, mass);
    // Copies the block member by member: the entries are shared pointers, so both blocks hold the
    // same entry 5.
    const auto copy = std::make_shared<Block>(*mass);
    BlockAccessor second;
    second.emplace(MASS, copy);
    EXPECT_EQ(copy->self_weak().lock(), copy);
    // An entry has one owner, so emplacing the copy moves the shared entry over to it, even when
    // the entry is reached through the original block.
    EXPECT_EQ(mass->retrieve(5)->get_owner_block().lock(), copy);
}

TEST(BlockAccessor, SubsetsShareTheBlocks) {
    BlockAccessor accessor;
    const auto mass = block_of(MASS, {{5, 4.18}});
    accessor.emplace(MASS, mass);
    accessor.emplace(SMINPUTS, block_of(SMINPUTS, {{3, 0.118}}));
    const auto subset = accessor[{BlockName("mass")}];
    EXPECT_EQ(subset->size(), 1U);
    // Writes through the subset reach the full accessor, because only the pointers to the blocks
    // were copied.
    subset->setValue(MASS, 5, 4.5);
    EXPECT_EQ(accessor.getValue(MASS, 5), scalar_t(4.5));
    EXPECT_TRUE(subset->contains(MASS)) << "stored under the block's own name";
}

TEST(BlockAccessor, ReadOnlyViewsLeaveTheBlocksBoundWhereTheyWere) {
    auto database = std::make_shared<BlockAccessor>();
    const auto mass = block_of(MASS, {{5, 4.18}});
    database->emplace(MASS, mass);
    // A member-wise copy stored elsewhere refers to the original's place.
    const auto copy = std::make_shared<Block>(*mass);
    const auto view = database->view({MASS});
    EXPECT_EQ(view->at(MASS), mass);
    EXPECT_EQ(mass->retrieve(5)->get_owner_block().lock(), mass);
    BlockAccessor other;
    // A plain emplace would make the copy the owner of the entry it shares with the database's
    // block, as the binding case above shows.
    other.emplace_unbound(MASS, copy);
    EXPECT_EQ(mass->retrieve(5)->get_owner_block().lock(), mass) << "unbound storage rebinds nothing";
    EXPECT_EQ(copy->self_weak().lock(), mass);
}

TEST(BlockAccessor, DeepClonePlainSharesNothingAndFreezesDependentValues) {
    auto accessor = std::make_shared<BlockAccessor>();
    const auto input = block_of(BlockName("IN"), {{1, 2.0}});
    accessor->emplace(BlockName("IN"), input);
    // The function receives its own block as an argument; capturing that shared pointer instead
    // would make the block keep itself alive.
    auto doubled = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"IN", input}}, [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            // This runs again when the source changes, so it must be able to overwrite: entry 1 is
            // first 2 * 2 = 4, then 2 * 3 = 6.
            self->store_or_assign(1, std::make_shared<Parameter>(ParamId("OUT", 1), 2.0 * src.get_val("IN", 1), 0.0, 0.0));
        });
    doubled->set_name("OUT");
    accessor->emplace(BlockName("OUT"), doubled);
    doubled->init();
    accessor->setValue(BlockName("IN"), 1, 3.0);

    const auto clone = accessor->deep_clone_plain();
    // The clone holds OUT as a plain block with the value it had when cloned. Setting IN to 10
    // there leaves OUT at 6 and does not make it 20.
    EXPECT_FALSE(clone->is_dependent_block(BlockName("OUT")));
    EXPECT_TRUE(accessor->is_dependent_block(BlockName("OUT")));
    EXPECT_EQ(clone->getValue(BlockName("OUT"), 1), scalar_t(6.0));
    EXPECT_NE(clone->getParameter(BlockName("IN"), 1), accessor->getParameter(BlockName("IN"), 1));
    clone->setValue(BlockName("IN"), 1, 10.0);
    EXPECT_EQ(clone->getValue(BlockName("OUT"), 1), scalar_t(6.0));
    EXPECT_EQ(accessor->getValue(BlockName("IN"), 1), scalar_t(3.0));
}

// The keys and names in the order the accessor's tables walk them.
std::vector<std::string> walk_order(const BlockAccessor& accessor) {
    // Keys come first and canonical names after them, so one comparison of the result covers both
    // tables.
    std::vector<std::string> order;
    for (const auto& [key, block] : static_cast<const BlockAccessor::Base&>(accessor)) {
        order.push_back(key);
    }
    for (const BlockName& name : accessor.get_block_names()) {
        order.push_back(name.canonical());
    }
    return order;
}

// A copy that keeps the order walks its blocks and names as its original
// does (a worker's database then walks as one cloned directly), holds
// entries of its own bound to its own blocks, and leaves the original as
// it was. Enough names, stored out of their order, for the tables to grow
// and for names to share buckets.
TEST(BlockAccessor, ACopyKeepingTheOrderWalksAsItsOriginalAndSharesNoEntry) {
    auto accessor = std::make_shared<BlockAccessor>();
    for (int k = 0; k < 60; ++k) {
        // 37 and 60 have no common factor, so k runs through every number from 0 to 59 once, in
        // the order B0, B37, B14, B51 and so on. A repeated name would merge into an existing
        // block instead of adding one.
        const BlockName name("B" + std::to_string((k * 37) % 60));
        accessor->emplace(name, block_of(name, {{1, static_cast<double>(k)}, {2, -1.0}}));
    }
    accessor->emplace(YE, block_of(YE, {{1, 0.5}}));
    // Adds an alias after the block was stored, so the copy must take over the names as they stand
    // now and not only those given at emplace.
    accessor->merge_name_into_key(accessor->key_for(BlockName("B7")), BlockName({"B7", "SEVEN"}));

    const auto copy = accessor->deep_clone_plain_keeping_order();
    EXPECT_EQ(walk_order(*copy), walk_order(*accessor));
    EXPECT_EQ(copy->key_for(BlockName("SEVEN")), accessor->key_for(BlockName("B7")));
    for (const auto& [key, block] : static_cast<const BlockAccessor::Base&>(*accessor)) {
        SCOPED_TRACE(key);
        const std::shared_ptr<Block>& copied = copy->at_key(key);
        ASSERT_NE(copied, block);
        EXPECT_EQ(copied->self_weak().lock(), copied);
        for (const LhaID& id : {LhaID(1), LhaID(2)}) {
            // The YE block has only entry 1.
            if (!block->contains(id)) {
                continue;
            }
            EXPECT_EQ(copied->retrieve(id)->get_val(), block->retrieve(id)->get_val());
            EXPECT_NE(copied->retrieve(id), block->retrieve(id));
            EXPECT_EQ(copied->retrieve(id)->get_owner_block().lock(), copied);
        }
    }
    copy->setValue(BlockName("B3"), 1, 99.0);
    EXPECT_EQ(copy->getValue(BlockName("B3"), 1), scalar_t(99.0));
    // B3 was stored at k = 39, since 39 * 37 = 1443 leaves 3 when divided by 60, so the original
    // still holds 39.
    EXPECT_NE(accessor->getValue(BlockName("B3"), 1), scalar_t(99.0));
}

TEST(BlockAccessor, DetachAndReattachReachDependentBlocksAndEntriesOnly) {
    BlockAccessor accessor;
    const auto input = block_of(BlockName("IN"), {{1, 2.0}});
    accessor.emplace(BlockName("IN"), input);
    const auto source = input->retrieve(1);
    auto holder = block_of(BlockName("H"), {});
    accessor.emplace(BlockName("H"), holder);
    // An entry computed from entry 1 of IN, placed in a block that is itself plain. The function
    // keeps only the id and reads the value through the sources it is handed.
    auto copy = std::make_shared<DependentParameter>(
        ParamId(ParameterType::SM, "H", 1), DependentParameter::Sources{{source->get_id(), source}},
        [id = source->get_id()](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            self->set_expected(src.get_val(id));
        });
    copy->init();
    holder->store(1, copy);
    EXPECT_EQ(accessor.get_parameter_sources(BlockName("H"), 1).size(), 1U);
    accessor.detach_parameter(BlockName("H"), 1);
    EXPECT_TRUE(copy->is_detached());
    // While detached the entry reports no sources, yet it must still know them for the reattach
    // below to work.
    EXPECT_TRUE(accessor.get_parameter_sources(BlockName("H"), 1).empty());
    accessor.reattach_parameter(BlockName("H"), 1);
    EXPECT_FALSE(copy->is_detached());
    // IN and its entry depend on nothing; detaching them has no effect and does not throw.
    accessor.detach_block(BlockName("IN"));
    accessor.detach_parameter(BlockName("IN"), 1);
    EXPECT_TRUE(accessor.get_block_sources(BlockName("IN")).empty());
}

TEST(BlockAccessor, PrintsEveryBlock) {
    std::ostringstream empty;
    empty << std::make_shared<BlockAccessor>();
    EXPECT_EQ(empty.str(), "");
    auto accessor = std::make_shared<BlockAccessor>();
    accessor->emplace(MASS, block_of(MASS, {{6, 173.0}, {5, 4.5}}));
    std::ostringstream one;
    one << accessor;
    // Entries are printed by ascending id although 6 was stored before 5. Values appear as complex
    // pairs, the deviations are left out, and a blank line ends the block.
    EXPECT_EQ(one.str(), "Block MASS:\n\t5: (4.5,0)\n\t6: (173,0)\n\n");
}

}  // namespace block_accessor_test
