#include "Common/Logger.h"
#include "Core/ScaledBlocks.h"
#include "Core/domain/Block.h"
#include "Core/domain/CoefficientReadRecord.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/DependentBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

namespace coefficient_read_record_test {

using scaled_blocks::plain_block;
using scaled_blocks::scaled_block;

// A plain; B = 2 A; C = 3 B, and E = 5 D, G = 7 D apart. A read of one coefficient
// reads entry 1 of the blocks given, as a summed read reads its coupling and
// its run block.
class ReadRecord : public ::testing::Test {
public:
    std::shared_ptr<Block> a = plain_block("A", 1.0);
    std::shared_ptr<DependentBlock> b = scaled_block("B", a, "A", 2.0);
    std::shared_ptr<DependentBlock> c = scaled_block("C", b, "B", 3.0);
    std::shared_ptr<Block> d = plain_block("D", 1.0);
    std::shared_ptr<DependentBlock> e = scaled_block("E", d, "D", 5.0);
    std::shared_ptr<DependentBlock> g = scaled_block("G", d, "D", 7.0);

    static void read_one(std::initializer_list<std::shared_ptr<Block>> blocks) {
        CoefficientReadRecord::note_read_begun();
        for (const std::shared_ptr<Block>& block : blocks) {
            read_entry(block, block->retrieve(1));
        }
        CoefficientReadRecord::note_read_answered();
    }
    static void read_entry(const std::shared_ptr<Block>& block, const std::shared_ptr<Parameter>& entry) {
        block->ensure_up_to_date();
        (void)entry->get_val_in(block);
        const Parameter* read = entry.get();
        CoefficientReadRecord::note_entries(block, std::span<const Parameter* const>(&read, 1));
    }
};

// What moves between the reads that filled a record and the question
// whether it stands, and the answer a later read implies: the record stands
// exactly when the same reads would find the same numbers.
TEST_F(ReadRecord, StandsExactlyWhileItsBlocksHoldTheNumbersRead) {
    const struct Case {
        const char* what;
        std::function<void(ReadRecord&)> move;
        bool stands;
    } cases[] = {
        {"nothing", [](ReadRecord&) {}, true},
        {"an input of another block, brought up to date",
         [](ReadRecord& t) {
             t.d->assign(1, scalar_t(2.0));
             t.e->ensure_up_to_date();
         },
         true},
        {"an input of a block read, not yet recomputed", [](ReadRecord& t) { t.a->assign(1, scalar_t(2.0)); },
         false},
        {"an input of a block read, recomputed to other numbers",
         [](ReadRecord& t) {
             t.a->assign(1, scalar_t(2.0));
             t.c->ensure_up_to_date();
         },
         false},
        {"an input of a block read, moved and put back, recomputed between",
         [](ReadRecord& t) {
             t.a->assign(1, scalar_t(2.0));
             t.c->ensure_up_to_date();
             t.a->assign(1, scalar_t(1.0));
             t.c->ensure_up_to_date();
         },
         false},
        {"an input of a block read, moved and put back before a recomputation to the same numbers",
         [](ReadRecord& t) {
             t.a->assign(1, scalar_t(2.0));
             t.a->assign(1, scalar_t(1.0));
             t.c->ensure_up_to_date();
         },
         true},
        {"a block read asked to recompute whatever its sources hold (it may store entries)",
         [](ReadRecord& t) {
             t.c->update();
             t.c->ensure_up_to_date();
         },
         false},
        {"an entry written into a block read",
         [](ReadRecord& t) { t.c->assign(1, scalar_t(7.0)); },
         false},
        {"the structure of the databases", [](ReadRecord&) { DatabaseChanges::note(); }, false},
    };
    for (const Case& k : cases) {
        a->assign(1, scalar_t(1.0));
        d->assign(1, scalar_t(1.0));
        c->update();
        e->update();
        c->ensure_up_to_date();
        e->ensure_up_to_date();
        CoefficientReadRecord record;
        {
            const CoefficientReadRecord::Recording recording(record);
            read_one({c});
            read_one({b, c});
        }
        ASSERT_TRUE(record.complete()) << k.what;
        k.move(*this);
        EXPECT_EQ(record.stands(), k.stands) << "after a move of " << k.what;
    }
}

// Reads a record cannot follow leave it incomplete, so that it never
// stands: each case is one such read among followed ones.
TEST_F(ReadRecord, ReadsItCannotFollowLeaveItIncomplete) {
    const struct Case {
        const char* what;
        std::function<void(ReadRecord&)> read;
    } cases[] = {
        {"an entry of a plain block", [](ReadRecord& t) { t.read_one({t.a}); }},
        {"an entry of another block read through a dependent one",
         [](ReadRecord& t) { t.read_entry(t.c, t.b->retrieve(1)); }},
        {"an entry a shift may move", [](ReadRecord& t) { t.read_one({t.g}); }},
        {"a read after a line was logged",
         [](ReadRecord& t) {
             TOLVARIN_LOG(DEBUG, "", "a line no decay may hide");
             t.read_one({t.e});
         }},
        {"a read begun and answered from elsewhere", [](ReadRecord&) { CoefficientReadRecord::note_read_begun(); }},
        {"a read the record cannot follow",
         [](ReadRecord& t) {
             t.read_one({t.e});
             CoefficientReadRecord::note_unfollowed();
         }},
        {"a block read again after it was recomputed to other numbers",
         [](ReadRecord& t) {
             t.read_one({t.c});
             t.a->assign(1, scalar_t(3.0));
             t.read_one({t.c});
         }},
        {"a record of its own opened within",
         [](ReadRecord& t) {
             CoefficientReadRecord inner;
             const CoefficientReadRecord::Recording recording(inner);
             t.read_one({t.e});
         }},
        {"a change of the structure while reading",
         [](ReadRecord& t) {
             t.read_one({t.c});
             DatabaseChanges::note();
         }},
    };
    g->ensure_up_to_date();
    g->retrieve(1)->set_mode(ParameterMode::SHIFTABLE);
    for (const Case& k : cases) {
        a->assign(1, scalar_t(1.0));
        c->ensure_up_to_date();
        e->ensure_up_to_date();
        CoefficientReadRecord record;
        {
            const CoefficientReadRecord::Recording recording(record);
            read_one({c});
            k.read(*this);
            read_one({e});
        }
        EXPECT_FALSE(record.complete()) << k.what;
        EXPECT_FALSE(record.stands()) << k.what;
    }
}

// Outside a recording nothing is noted; a record made with no read at all
// is not complete (there is nothing it could stand for), nor one whose
// reads computed a block for the first time (its entries were stored).
TEST_F(ReadRecord, OnlyReadsWithinARecordingAreNoted) {
    CoefficientReadRecord record;
    {
        const CoefficientReadRecord::Recording recording(record);
        read_one({c});
    }
    EXPECT_FALSE(record.complete()) << "the first computation stored the blocks' entries";
    {
        const CoefficientReadRecord::Recording recording(record);
    }
    read_one({a});
    EXPECT_FALSE(record.complete());
    {
        const CoefficientReadRecord::Recording recording(record);
        read_one({c});
    }
    read_one({a});
    CoefficientReadRecord::note_unfollowed();
    EXPECT_TRUE(record.complete()) << "reads after the recording closed are not the record's";
    EXPECT_TRUE(record.stands());
}

// A block recomputed during a recorded read reads its own inputs; those
// reads are not the record's (the block's value revision answers for
// them), even where they could not be followed.
TEST_F(ReadRecord, ARecomputationsOwnReadsAreNotNoted) {
    const std::shared_ptr<Block> input = a;
    auto h = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"D", d}}, [input](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            const Parameter* read = input->retrieve(1).get();
            CoefficientReadRecord::note_entries(input, std::span<const Parameter* const>(&read, 1));
            self->store_or_assign(
                1, std::make_shared<Parameter>(ParamId(ParameterType::SM, "H", 1), 11.0 * src.get_val("D", 1), 0.0, 0.0));
        });
    h->set_name("H");
    h->init();
    h->update();
    h->ensure_up_to_date();
    d->assign(1, scalar_t(2.0));
    ASSERT_TRUE(h->is_dirty());
    CoefficientReadRecord record;
    {
        const CoefficientReadRecord::Recording recording(record);
        read_one({h});
    }
    EXPECT_TRUE(record.complete()) << "the plain block H's function read is not the record's";
    EXPECT_TRUE(record.stands());
    d->assign(1, scalar_t(3.0));
    EXPECT_FALSE(record.stands()) << "H is stale";
}

}  // namespace coefficient_read_record_test
