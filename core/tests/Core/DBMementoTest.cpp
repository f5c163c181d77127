/*
 * Drives a stack of shared accessors in which index 0 is the latest push. The tests push
 * accessors, call restore(n), then look both at the stack and inside the accessor left on top.
 * Going back n steps drops the n snapshots under the top and writes the content of the last one
 * dropped into the top object, so pointers held to that object stay valid. Requests outside the
 * stack throw std::logic_error and leave it as it was. Checks that read printed text capture
 * stdout around the call.
 */
#include "Core/domain/DBMemento.h"

#include "Core/ParametersTestDoubles.h"
#include "Common/Logger.h"
#include "Core/domain/BlockAccessor.h"
#include "Core/domain/DependentBlock.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <unordered_set>

namespace db_memento_test {

namespace {

// Keys each block by its own name and shares the pointer, so a later write to a block passed in
// shows through the accessor; the live-database test at the end depends on this.
std::shared_ptr<BlockAccessor> accessor(std::vector<std::shared_ptr<Block>> blocks) {
    auto result = std::make_shared<BlockAccessor>();
    for (const auto& block : blocks) {
        result->emplace(block->get_name(), block);
    }
    return result;
}

// Three stages as the database builds them: each one holds everything of the
// one before, with some values replaced and entries added.
struct Stages {
    // Entry 1 of X carries the stage number (1, 2, 3), so reading it tells whose content an
    // accessor holds. An entry or block added later starts with the number of the stage that added
    // it, while X entry 2 stays 1.0 throughout.
    std::shared_ptr<BlockAccessor> a = accessor({input_block(BlockName("X"), {{1, 1.0}, {2, 1.0}})});
    std::shared_ptr<BlockAccessor> b =
        accessor({input_block(BlockName("X"), {{1, 2.0}, {2, 1.0}, {3, 2.0}}), input_block(BlockName("Y"), {{1, 2.0}})});
    std::shared_ptr<BlockAccessor> c = accessor({input_block(BlockName("X"), {{1, 3.0}, {2, 1.0}, {3, 2.0}, {4, 3.0}}),
                                                 input_block(BlockName("Y"), {{1, 2.0}}),
                                                 input_block(BlockName("Z"), {{1, 3.0}})});

    // Pushes oldest first, so c is snapshot 0, b is 1 and a is 2. The memento shares these
    // accessors with the Stages object, which is why the tests can see the effect of a restore
    // through s.c.
    DBMemento pushed() const {
        DBMemento memento;
        memento.takeSnapshot(a);
        memento.takeSnapshot(b);
        memento.takeSnapshot(c);
        return memento;
    }
};

// Compares real parts only, as EXPECT_DOUBLE_EQ needs a plain double.
double value(const std::shared_ptr<BlockAccessor>& blocks, const char* block, int id) {
    return blocks->getValue(BlockName(block), id).real();
}

TEST(DBMemento, RestoreOneGivesTheTopObjectTheContentBelow) {
    Stages s;
    DBMemento memento = s.pushed();
    // Kept as a pointer so that the later comparison is of identity: a fresh entry with the same
    // value 2.0 would not pass.
    const auto b_entry = s.b->getParameter(BlockName("X"), 3);

    memento.restore(1);

    EXPECT_EQ(memento.stack_size(), 2u);
    EXPECT_EQ(memento.snapshot(0), s.c) << "the same object stays on top";
    // b, the snapshot gone back to, has left the stack, so a moves up from index 2 to index 1.
    EXPECT_EQ(memento.snapshot(1), s.a);
    EXPECT_DOUBLE_EQ(value(s.c, "X", 1), 2.0);
    EXPECT_EQ(s.c->getParameter(BlockName("X"), 3), b_entry) << "the older snapshot's own entry object";
    EXPECT_FALSE(s.c->has_param(BlockName("X"), 4)) << "an entry only the top had is removed";
    EXPECT_FALSE(s.c->contains(BlockName("Z"))) << "a block only the top had is erased";
    EXPECT_TRUE(s.c->contains(BlockName("Y")));
}

TEST(DBMemento, RestoreTwoGoesBackToTheBottom) {
    Stages s;
    DBMemento memento = s.pushed();
    // With three stored, 2 is the largest n accepted. Both b and a leave the stack, and c takes
    // the content of a: block X alone, with entries 1 and 2.
    memento.restore(2);
    EXPECT_EQ(memento.stack_size(), 1u);
    EXPECT_EQ(memento.snapshot(0), s.c);
    EXPECT_EQ(s.c->get_block_names().size(), 1u);
    EXPECT_EQ(s.c->at(BlockName("X"))->getAllIDs().size(), 2u);
    EXPECT_DOUBLE_EQ(value(s.c, "X", 1), 1.0);
}

TEST(DBMemento, OverwriteAddsNothingAndKeepsEmptiedBlocks) {
    auto target = accessor({input_block(BlockName("X"), {{1, 1.0}}), input_block(BlockName("Y"), {{5, 1.0}})});
    // Each block shows one case: X shares entry 1 and so takes its 2.0, but does not gain entry 2;
    // Y shares no id (5 against 6) and ends empty; W exists in the source alone and is not
    // created.
    const auto source = accessor({input_block(BlockName("X"), {{1, 2.0}, {2, 2.0}}), input_block(BlockName("Y"), {{6, 2.0}}),
                                  input_block(BlockName("W"), {{1, 2.0}})});
    DBMemento::Overwrite(target, source);
    EXPECT_DOUBLE_EQ(value(target, "X", 1), 2.0);
    EXPECT_FALSE(target->has_param(BlockName("X"), 2));
    ASSERT_TRUE(target->contains(BlockName("Y")));
    EXPECT_TRUE(target->at(BlockName("Y"))->getAllIDs().empty()) << "a block none of whose entries survive stays, empty";
    EXPECT_FALSE(target->contains(BlockName("W")));
}

// Going back needs the snapshots it drops and the one it keeps; a short
// stack fails under "LogicError" and is left as it was.
TEST(DBMemento, RestoreOutsideTheStackFailsAndChangesNothing) {
    struct Case {
        std::size_t pushed;
        std::size_t n;
    };
    // With 0 or 1 stored no n is valid. The empty stack matters most for the bound: in an unsigned
    // type 0 - 1 wraps to the largest value, so a bare n <= size - 1 would let n = 1 through. With
    // three stored, 0 and 3 sit just outside the range 1 to 2.
    const std::vector<Case> cases = {{0, 1}, {1, 1}, {3, 0}, {3, 3}, {3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pushed) + " pushed, restore " + std::to_string(c.n));
        Stages s;
        DBMemento memento;
        // Oldest first, so one push stores a alone and three pushes leave c on top.
        const std::shared_ptr<BlockAccessor> all[] = {s.a, s.b, s.c};
        for (std::size_t i = 0; i < c.pushed; ++i) {
            memento.takeSnapshot(all[i]);
        }
        // The capture must start before the failing call, because the error is also logged to
        // stdout. GoogleTest allows one stdout capture at a time, so each must be collected before
        // the next loop pass starts another.
        testing::internal::CaptureStdout();
        expect_error<std::logic_error>([&] { memento.restore(c.n); },
                                       "Cannot restore " + std::to_string(c.n) + " snapshots back with " +
                                           std::to_string(c.pushed) +
                                           " stored: restore needs 1 <= n <= (number stored - 1).");
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_NE(output.find("[LogicError]"), std::string::npos) << output;
        EXPECT_EQ(memento.stack_size(), c.pushed);
        // Entry 4 of X exists in c alone, so an overwrite begun before the check of n would have
        // removed it. With fewer pushes c is not on the stack and the check would say nothing.
        if (c.pushed == 3) {
            EXPECT_DOUBLE_EQ(value(s.c, "X", 4), 3.0) << "the top is untouched";
        }
    }
}

TEST(DBMemento, PrintingNeedsAnExistingSnapshot) {
    Stages s;
    DBMemento memento = s.pushed();
    // Valid indices run from 0 to 2 here, so 3 is the first one refused; on the empty stack even 0
    // is.
    expect_error<std::logic_error>([&] { memento.print_snapshot_content(3); },
                                   "Please specify an existing snapshot (only 3 stored, asked 3");
    DBMemento empty;
    expect_error<std::logic_error>([&] { empty.print_snapshot_content(0); },
                                   "Please specify an existing snapshot (only 0 stored, asked 0");
    testing::internal::CaptureStdout();
    // Index 2 is the first push, a, which holds X alone.
    memento.print_snapshot_content(2);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Block X:"), std::string::npos) << output;
    EXPECT_EQ(output.find("Block Z:"), std::string::npos) << "the bottom snapshot, not the top";
    EXPECT_EQ(memento.stack_size(), 3u);
    EXPECT_EQ(memento.snapshot(0), s.c);
}

// A snapshot is the accessor pushed, not a copy: one accessor pushed twice is
// one object seen twice, and going back from it to itself keeps everything.
TEST(DBMemento, SameAccessorPushedTwiceIsOneObjectAndRestoresToItself) {
    Stages s;
    DBMemento memento;
    EXPECT_EQ(memento.stack_size(), 0u);
    memento.takeSnapshot(s.b);
    memento.takeSnapshot(s.b);
    // Written after both pushes: had a push copied the accessor, its snapshot would still read
    // 2.0.
    s.b->getParameter(BlockName("X"), 1)->set_expected(5.0);
    EXPECT_DOUBLE_EQ(value(memento.snapshot(0), "X", 1), 5.0);
    EXPECT_DOUBLE_EQ(value(memento.snapshot(1), "X", 1), 5.0);

    // Target and source are one object here, so an overwrite that cleared the target before
    // reading the source would lose every entry.
    memento.restore(1);
    EXPECT_EQ(memento.stack_size(), 1u);
    EXPECT_EQ(memento.snapshot(0), s.b);
    EXPECT_EQ(s.b->at(BlockName("X"))->getAllIDs(), (std::unordered_set<LhaID>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(value(s.b, "X", 1), 5.0);
    EXPECT_DOUBLE_EQ(value(s.b, "Y", 1), 2.0);
}

// Two views over the same blocks, as a script gets from two extractions of
// the live database: going back from one to the other loses no entry.
TEST(DBMemento, RestoreBetweenViewsOfTheSameBlocksLosesNothing) {
    Stages s;
    auto older = std::make_shared<BlockAccessor>();
    auto newer = std::make_shared<BlockAccessor>();
    // The two accessors are distinct objects, but each name leads to the same block in both. A
    // check for equal accessors would not notice this, and removing an entry from one view removes
    // it from the other.
    for (const BlockName& name : s.c->get_block_names()) {
        older->emplace(name, s.c->at(name));
        newer->emplace(name, s.c->at(name));
    }
    const auto entry = s.c->getParameter(BlockName("X"), 4);
    DBMemento memento;
    memento.takeSnapshot(older);
    memento.takeSnapshot(newer);
    memento.restore(1);
    EXPECT_EQ(s.c->at(BlockName("X"))->getAllIDs(), (std::unordered_set<LhaID>{1, 2, 3, 4}));
    EXPECT_EQ(s.c->getParameter(BlockName("X"), 4), entry) << "the very entry object stays";
    EXPECT_DOUBLE_EQ(value(newer, "Z", 1), 3.0);
}

TEST(DBMemento, NullSnapshotIsRefused) {
    DBMemento memento;
    testing::internal::CaptureStdout();
    // The refusal must come before anything is stored, hence the size of 0 checked at the end.
    expect_error<std::logic_error>([&] { memento.takeSnapshot(nullptr); },
                                   "Cannot take a snapshot of a null BlockAccessor.");
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("[LogicError]"), std::string::npos) << output;
    EXPECT_EQ(memento.stack_size(), 0u);
}

// Snapshot 0 is the most recent, printed in the accessor's text form; with
// the logger above INFO nothing is printed, while a wrong n still fails.
TEST(DBMemento, PrintingFollowsTheLoggerLevelButCheckingDoesNot) {
    Stages s;
    DBMemento memento = s.pushed();
    testing::internal::CaptureStdout();
    memento.print_snapshot_content(0);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find("Block Z:\n\t1: "), std::string::npos) << output;

    // The logger is one shared instance, so a level left at WARN would silence output that other
    // tests look for. The destructor sets INFO back however the test ends, including by an
    // exception.
    struct LevelGuard {
        ~LevelGuard() { Logger::getInstance()->setLevel(Logger::INFO); }
    } guard;
    Logger::getInstance()->setLevel(Logger::WARN);
    testing::internal::CaptureStdout();
    memento.print_snapshot_content(0);
    output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(output, "");
    // The index is checked even when the level suppresses the text, so a wrong call does not pass
    // unnoticed in a quiet run.
    expect_error<std::logic_error>([&] { memento.print_snapshot_content(3); },
                                   "Please specify an existing snapshot (only 3 stored, asked 3");
    EXPECT_EQ(memento.stack_size(), 3u);
}

// A script's snapshot of the live database, put back after a change: the
// block computed from the changed input must survive and follow the values
// put back, and later changes too.
TEST(DBMemento, RestoreOntoLiveBlocksKeepsTheBlocksComputedFromThem) {
    const auto input = input_block(BlockName("X"), {{1, 1.0}});
    // D entry 1 is twice X entry 1, which gives the numbers traced below: inputs 1, 5, 1 again and
    // 3 give 2, 10, 2 and 6.
    auto twice = std::make_shared<DependentBlock>(
        DependentBlock::Sources{{"X", input}}, [](const BlockSrc& src, std::shared_ptr<DependentBlock> self) {
            self->store_or_assign(1, std::make_shared<Parameter>(ParamId(BlockName("D"), 1),
                                                                 2.0 * src.get_val("X", 1), 0.0, 0.0));
        });
    twice->set_name(BlockName("D"));
    twice->init();
    twice->update();
    const auto live = accessor({input, twice});
    ASSERT_DOUBLE_EQ(value(live, "D", 1), 2.0);

    DBMemento memento;
    // The copy is essential: pushing live itself would store the very blocks changed next, and the
    // snapshot would follow the input to 5.0.
    memento.takeSnapshot(live->deep_clone_plain());
    input->assign(1, scalar_t(5.0));
    ASSERT_DOUBLE_EQ(value(live, "D", 1), 10.0);
    // live goes on top because the top is what restore writes into; the clone beneath it supplies
    // the values.
    memento.takeSnapshot(live);
    memento.restore(1);

    EXPECT_DOUBLE_EQ(value(live, "X", 1), 1.0);
    ASSERT_TRUE(twice->contains(1)) << "the computed block is not torn down";
    EXPECT_DOUBLE_EQ(value(live, "D", 1), 2.0);
    // A D merely copied from the snapshot would also have read 2.0 above; only a block still tied
    // to its input moves to 6.0.
    input->assign(1, scalar_t(3.0));
    EXPECT_DOUBLE_EQ(value(live, "D", 1), 6.0) << "and still follows its input";
}

}  // namespace

}  // namespace db_memento_test
