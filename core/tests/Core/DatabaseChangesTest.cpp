// The count of database changes is what a kept computation trusts to tell
// whether any number it read may have moved: every write that can change what
// a reader gets must move it, and a write of the very bits an entry holds
// must not, or whoever writes a value back (a load setting a scale to the
// number it already has) would make every kept computation read again.
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/DependentBlock.h"
#include "Core/domain/DependentParameter.h"
#include "Core/domain/ParameterServices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace database_changes_test {

namespace {

std::shared_ptr<Parameter> entry(const std::string& block, double v) {
    return std::make_shared<Parameter>(ParamId(ParameterType::SM, block, 1), v, 0.1, 0.2);
}

// A plain block A (entry 1 = 1, SHIFTABLE), B = 2 A computed from it, both
// stored in one accessor, and a dependent entry D = A + 1.
struct Database {
    Database() {
        a->set_name("A");
        a->store(1, entry("A", 1.0));
        a->entry(1)->set_mode(ParameterMode::SHIFTABLE);
        b->set_name("B");
        accessor.emplace(BlockName("A"), a);
        accessor.emplace(BlockName("B"), b);
        b->init();
        b->update();
        b->retrieve(1);
        const ParamId source(ParameterType::SM, "A", 1);
        d = std::make_shared<DependentParameter>(
            ParamId(ParameterType::SM, "D", 1), DependentParameter::Sources{{source, a->entry(1)}},
            [source](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
                self->set_expected(src.get_val(source) + scalar_t(1.0));
            });
        d->init();
        d->get_val();
    }

    std::shared_ptr<Block> a = std::make_shared<Block>();
    std::shared_ptr<DependentBlock> b = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"A", a}}, [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            self->store_or_assign(1, entry("B", 2.0 * src.get_val("A", 1).real()));
        });
    std::shared_ptr<DependentParameter> d;
    BlockAccessor accessor;
};

struct Write {
    const char* what;
    std::function<void(Database&)> act;
    bool moves;
    // Done before the count is taken.
    std::function<void(Database&)> prepare = [](Database&) {};
};

// Whether each write moves the count, as a reader of the block needs it to.
const Write kWrites[] = {
    {"a new central value", [](Database& t) { t.a->assign(1, scalar_t(1.5)); }, true},
    {"the central value it holds", [](Database& t) { t.a->assign(1, scalar_t(1.0)); }, false},
    {"-0 over 0", [](Database& t) { t.a->assign(1, scalar_t(-0.0)); }, true,
     [](Database& t) { t.a->assign(1, scalar_t(0.0)); }},
    {"a silent write of a new value", [](Database& t) { t.a->entry(1)->set_expected_silent(scalar_t(3.0)); }, true},
    {"a silent write of the value it holds", [](Database& t) { t.a->entry(1)->set_expected_silent(scalar_t(1.0)); }, false},
    // A NaN equals nothing, itself included: taken for a change.
    {"a NaN over a NaN", [](Database& t) { t.a->assign(1, scalar_t(std::nan(""))); }, true,
     [](Database& t) { t.a->assign(1, scalar_t(std::nan(""))); }},
    {"a shift", [](Database& t) { t.a->entry(1)->set_shift(scalar_t(0.5)); }, true},
    {"the mode (a SHIFTABLE entry reads with its shift)", [](Database& t) { t.a->entry(1)->set_mode(ParameterMode::FIXED); }, true},
    {"the errors", [](Database& t) { t.a->entry(1)->set_std(scalar_t(0.3), scalar_t(0.2)); }, true},
    {"the errors it holds", [](Database& t) { t.a->entry(1)->set_std(scalar_t(0.1), scalar_t(0.2)); }, false},
    {"a payload with other bits", [](Database& t) { t.a->assign(1, entry("A", 1.0 + 1e-16 * 2)); }, true},
    {"a scale", [](Database& t) { t.a->entry(1)->set_scale(4.8); }, true},
    {"a sum into the entry", [](Database& t) { *t.a->entry(1) += *entry("A", 0.0); }, true},
    {"a new entry", [](Database& t) { t.a->store(2, entry("A", 1.0)); }, true},
    {"an entry taken out", [](Database& t) { t.a->remove(2); }, true,
     [](Database& t) { t.a->store(2, entry("A", 1.0)); }},
    {"a block stored", [](Database& t) { t.accessor.emplace(BlockName("C"), std::make_shared<Block>()); }, true},
    {"a block replaced under its name", [](Database& t) { t.accessor.emplace(BlockName("A"), std::make_shared<Block>()); }, true},
    {"a block erased", [](Database& t) { t.accessor.erase_block(BlockName("A")); }, true},
    {"a dependent block asked to recompute", [](Database& t) { t.b->update(); }, true},
    {"a dependent block marked dirty", [](Database& t) { t.b->mark_dirty(); }, true},
    {"a dependent block detached", [](Database& t) { t.b->detach(); }, true},
    {"a dependent entry marked dirty", [](Database& t) { t.d->mark_dirty(); }, true},
    {"a dependent entry detached", [](Database& t) { t.d->detach(); }, true},
    {"a block frozen and released, nothing written meanwhile", [](Database& t) { t.b->freeze(); t.b->unfreeze(); t.b->retrieve(1); }, false},
    {"a recomputation to the numbers held", [](Database& t) { t.a->assign(1, scalar_t(1.0)); t.b->retrieve(1); t.d->get_val(); }, false},
    {"a runtime context put in place", [](Database&) {
         IParameterRuntimeContext* held = ParameterServices::current_context();
         ParameterServices::set_current_context(held);
     }, true},
};

TEST(DatabaseChangeCount, EveryWriteThatCanChangeAReadMovesItAndNoOtherDoes) {
    for (const Write& write : kWrites) {
        // Each case on a fixture of its own.
        Database fresh;
        write.prepare(fresh);
        const std::uint64_t before = DatabaseChanges::current();
        write.act(fresh);
        EXPECT_EQ(DatabaseChanges::current() != before, write.moves) << write.what;
    }
}

// What a write moves is seen by a reader whatever it reads: the dependent
// block and entry follow the plain entry, and the count moved before they
// were read again.
TEST(DatabaseChangeCount, StandsWhileReadsGiveWhatTheyGave) {
    Database t;
    auto& a = t.a;
    auto& b = t.b;
    auto& d = t.d;
    const std::uint64_t before = DatabaseChanges::current();
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(2.0));
    EXPECT_EQ(d->get_val(), scalar_t(2.0));
    EXPECT_EQ(DatabaseChanges::current(), before) << "reading computes nothing new";
    a->assign(1, scalar_t(4.0));
    const std::uint64_t after_write = DatabaseChanges::current();
    EXPECT_NE(after_write, before);
    EXPECT_EQ(b->retrieve(1)->get_val(), scalar_t(8.0));
    EXPECT_EQ(d->get_val(), scalar_t(5.0));
}

// A block `name` holding entry 1 = 1 of `type` (none: an untyped id, as a
// value written into a new entry gets), and, when asked, a dependent entry
// or block reading it (one dropped before the write reads nothing).
struct HadronicWrite {
    const char* what;
    std::optional<ParameterType> type;
    const char* block;
    enum Reader { NONE, DEPENDENT_ENTRY, DEPENDENT_BLOCK, DROPPED_DEPENDENT_BLOCK } reader;
    bool reaches_coefficients;
};

const HadronicWrite kHadronicWrites[] = {
    {"a decay constant", ParameterType::FLAVOR, "FCONST", HadronicWrite::NONE, false},
    {"a lifetime", ParameterType::FLAVOR, "FLIFE", HadronicWrite::NONE, false},
    {"a form-factor input", ParameterType::DECAY, "B_Ks", HadronicWrite::NONE, false},
    {"an SM input", ParameterType::SM, "SMINPUTS", HadronicWrite::NONE, true},
    {"a Wilson coefficient given as input", ParameterType::WILSON, "FWCOEF", HadronicWrite::NONE, true},
    {"a flavour entry a dependent entry reads", ParameterType::FLAVOR, "FCONST", HadronicWrite::DEPENDENT_ENTRY,
     true},
    {"a flavour entry of a block a dependent block reads", ParameterType::FLAVOR, "FCONST",
     HadronicWrite::DEPENDENT_BLOCK, true},
    {"a flavour entry of a block a dropped dependent block read", ParameterType::FLAVOR, "FCONST",
     HadronicWrite::DROPPED_DEPENDENT_BLOCK, false},
    {"a flavour-typed entry in an SM block", ParameterType::FLAVOR, "MASS", HadronicWrite::NONE, true},
    {"an untyped entry in a flavour block", std::nullopt, "FCONST", HadronicWrite::NONE, true},
};

// A reader of Wilson coefficients keeps them while the second count stands:
// only a value written into a flavour or decay entry that nothing computed
// reads may leave it, as the coefficients read the SM, BSM and Wilson
// databases alone. Every such write still moves the first count.
TEST(DatabaseChangeCount, OnlyWritesOfHadronicInputsNothingComputedReadsLeaveTheCoefficientCount) {
    for (const HadronicWrite& write : kHadronicWrites) {
        auto block = std::make_shared<Block>();
        block->set_name(write.block);
        ParamId id(BlockName(write.block), LhaID{1});
        if (write.type) id.set_parameter_type(*write.type);
        block->store(1, std::make_shared<Parameter>(id, 1.0, 0.0, 0.0));
        std::shared_ptr<DependentParameter> dependent_entry;
        std::shared_ptr<DependentBlock> dependent_block;
        if (write.reader == HadronicWrite::DEPENDENT_ENTRY) {
            dependent_entry = std::make_shared<DependentParameter>(
                ParamId(ParameterType::SM, "D", 1), DependentParameter::Sources{{id, block->entry(1)}},
                [id](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
                    self->set_expected(src.get_val(id) + scalar_t(1.0));
                });
            dependent_entry->init();
            dependent_entry->get_val();
        } else if (write.reader != HadronicWrite::NONE) {
            dependent_block = std::make_shared<DependentBlock>(
                DependentBlock::Sources{{write.block, block}},
                [name = std::string(write.block)](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
                    self->store_or_assign(1, entry("W", 2.0 * src.get_val(name, 1).real()));
                });
            dependent_block->init();
            dependent_block->update();
            dependent_block->retrieve(1);
            if (write.reader == HadronicWrite::DROPPED_DEPENDENT_BLOCK) {
                dependent_block.reset();
            }
        }
        const std::uint64_t all_before = DatabaseChanges::current();
        const std::uint64_t coefficients_before = DatabaseChanges::coefficient_inputs();
        block->assign(1, scalar_t(2.0));
        EXPECT_NE(DatabaseChanges::current(), all_before) << write.what;
        EXPECT_EQ(DatabaseChanges::coefficient_inputs() != coefficients_before, write.reaches_coefficients)
            << write.what;
    }
}

// Every other change moves both counts: the table of writes above, again.
TEST(DatabaseChangeCount, EveryOtherWriteMovesTheCoefficientCountAsWell) {
    for (const Write& write : kWrites) {
        Database fresh;
        write.prepare(fresh);
        const std::uint64_t before = DatabaseChanges::coefficient_inputs();
        write.act(fresh);
        EXPECT_EQ(DatabaseChanges::coefficient_inputs() != before, write.moves) << write.what;
    }
}

}  // namespace

}  // namespace database_changes_test
