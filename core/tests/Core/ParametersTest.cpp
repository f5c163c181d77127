/*
 * Tests how Parameters::GetInstance finds an instance, either process-wide or in the runtime
 * context of the calling thread, and how that instance then takes, reads and changes its blocks.
 * Input blocks are added to the fake database before the instance is requested, since they are
 * claimed at creation. Process-wide instances share their Block objects with the database, whereas
 * a FakeContext works on deep copies, and several tests rest on that difference. The later tests
 * cover single entries: lookup, shifts, modes and freezing.
 */
#include "Core/domain/Parameters.h"

#include "Common/KeyLookupError.h"
#include "Core/CountingObservers.h"
#include "Core/ParametersTestDoubles.h"
#include "Core/domain/ModelStrategy.h"
#include "Core/domain/ParameterBlockRepartition.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace parameters_test {

namespace {

using PT = ParameterType;

// Turns an unordered set of names into sorted plain strings, so that a whole set can be compared
// with a literal list whatever the hash order or the aliases of a name.
std::set<std::string> canonical_names(const std::unordered_set<BlockName>& names) {
    std::set<std::string> texts;
    for (const BlockName& name : names) {
        texts.insert(name.canonical());
    }
    return texts;
}

class ParametersTest : public ParametersFixture {};

TEST_F(ParametersTest, ProcessWideInstanceIsCreatedOnceAndSharesTheInputBlocks) {
    database->add(input_block(FMASS, {{531, 5.36693}}));
    const auto first = Parameters::GetInstance(PT::FLAVOR);
    EXPECT_EQ(Parameters::GetInstance(PT::FLAVOR), first);
    // The same Block object as the database: a write is seen by both.
    EXPECT_EQ(first->get_accessor()->at(FMASS), database->input->at(FMASS));
    // The entry goes from 5.36693 to 5.0 through the instance and is read back through the
    // database.
    first->setBlockValue(FMASS, 531, 5.0);
    EXPECT_EQ(database->input->getValue(FMASS, 531), scalar_t(5.0));
    // Entries carry the type of the instance that claimed them.
    EXPECT_EQ(first->get_parameter(FMASS, 531)->get_id().parameter_type(), PT::FLAVOR);
}

TEST_F(ParametersTest, UnservedTypesAndAnUnreadyDatabaseFail) {
    // BSM is not in the default type list of FakeDatabase, which is what makes it unserved here.
    expect_error<std::out_of_range>([] { Parameters::GetInstance(PT::BSM); }, "Parameter type undefined: BSM");
    // FLAVOR is a served type, so from here on the failure can come only from the database not
    // being ready.
    database->ready = false;
    expect_error<std::runtime_error>([] { Parameters::GetInstance(PT::FLAVOR); },
                                     "Please init the memory manager before using it.");
    // No database installed yet: the same readiness failure.
    ParameterServices::install_database(nullptr);
    expect_error<std::runtime_error>([] { Parameters::GetInstance(PT::FLAVOR); },
                                     "Please init the memory manager before using it.");
}

TEST_F(ParametersTest, RuntimeContextServesItsOwnInstancesOnly) {
    database->add(input_block(FMASS, {{531, 5.36693}}));
    const auto global = Parameters::GetInstance(PT::FLAVOR);
    {
        // The constructor clones the input and installs the context for this thread, and the
        // destructor uninstalls it. The braces therefore mark exactly the stretch in which
        // GetInstance answers from the context.
        FakeContext context(*database->input, {PT::FLAVOR, PT::DECAY});
        const auto local = Parameters::GetInstance(PT::FLAVOR);
        EXPECT_NE(local, global);
        // The context keeps its own instances, so a second request returns the same local one.
        EXPECT_EQ(Parameters::GetInstance(PT::FLAVOR), local);
        local->setBlockValue(FMASS, 531, 1.0);
        EXPECT_EQ(global->operator()(FMASS, 531), scalar_t(5.36693)) << "a worker never writes the shared blocks";
        // The database does list WILSON, so this refusal shows that the type list of the context
        // decides while it is installed.
        expect_error<std::out_of_range>([] { Parameters::GetInstance(PT::WILSON); },
                                        "Parameter type undefined in runtime context: WILSON");
    }
    // With the context gone, the lookup falls back to the process-wide instance, which is still
    // cached.
    EXPECT_EQ(Parameters::GetInstance(PT::FLAVOR), global);
}

// The current context belongs to the thread that installed it: a worker's
// context never answers the driving thread, and each worker writes only its
// own copies.
TEST_F(ParametersTest, WorkerContextsAreInvisibleToOtherThreads) {
    database->add(input_block(FMASS, {{531, 5.36693}}));
    const auto global = Parameters::GetInstance(PT::FLAVOR);
    // Sized before the threads start. Each worker writes only its own element, so no lock is
    // needed, and the vector is read after the joins.
    std::vector<double> seen(4, 0.0);
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        // The index is captured by value because the loop changes `w` while workers are already
        // running.
        workers.emplace_back([&, w] {
            // Being a local of the worker, the context is uninstalled on the same thread that
            // installed it, before that thread ends.
            FakeContext context(*database->input, {PT::FLAVOR});
            const auto local = Parameters::GetInstance(PT::FLAVOR);
            local->setBlockValue(FMASS, 531, static_cast<double>(w));
            seen[w] = local->operator()(FMASS, 531).real();
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(seen, (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    // The driving thread never installed a context, and the four workers must not have left one
    // visible here.
    EXPECT_EQ(ParameterServices::current_context(), nullptr);
    EXPECT_EQ(Parameters::GetInstance(PT::FLAVOR), global);
    EXPECT_EQ(global->operator()(FMASS, 531), scalar_t(5.36693));
}

TEST_F(ParametersTest, InitBlocksTakesTheOwnedInputBlocksAndReportsTheRest) {
    database->add(input_block(SMINPUTS, {{1, 127.9}}));
    database->add(input_block(MASS, {{24, 80.3692}}));
    database->add(input_block(VCKMIN, {{1, 0.22501}}));
    database->add(input_block(FMASS, {{531, 5.36693}}));
    // The FLAVOR instance starts out holding FMASS, which gives the refill on the next line
    // something to replace.
    const auto p = ParametersFactory::CreateUncached(PT::FLAVOR);
    const auto missing = p->init_blocks(PT::SM);
    // The return value names the blocks of the SM type that the input does not have. GAUGE, UPMNS,
    // UPMNSIN and VCKM were not added above.
    EXPECT_EQ(canonical_names(missing), (std::set<std::string>{"GAUGE", "UPMNS", "UPMNSIN", "VCKM"}));
    // FMASS is no longer listed: a refill replaces the earlier blocks instead of adding to them.
    EXPECT_EQ(canonical_names(p->get_blocks_list()), (std::set<std::string>{"MASS", "SMINPUTS", "VCKMIN"}));
    // The entry takes the type passed to init_blocks, SM, and not the FLAVOR type the instance was
    // created with.
    EXPECT_EQ(p->get_parameter(MASS, 24)->get_id().parameter_type(), PT::SM);
}

TEST_F(ParametersTest, InputBlockKeepsItsOwnAliases) {
    database->types.push_back(PT::BSM);
    // One block under two names. It must be reachable as UCOUPL, and it must also count as YU when
    // the missing blocks are worked out.
    database->add(input_block(BlockName{"YU", "UCOUPL"}, {{LhaID{3, 3}, 0.99}}));
    const auto p = Parameters::GetInstance(PT::BSM);
    EXPECT_TRUE(p->exist(BlockName("UCOUPL"), LhaID{3, 3}));
    EXPECT_FALSE(ParameterBlockRepartition::holds(p->get_strategy()->missing_blocks, YU));
}

TEST_F(ParametersTest, ObservableInstanceTakesEveryFobsFamilyBlock) {
    // The family is FOBS itself and names that begin with FOBS_, even with nothing after the
    // underscore. FOBSX has no underscore, so it is left out and four of the five blocks remain.
    for (const char* name : {"FOBS", "FOBS_BR", "FOBS_AFB", "FOBS_", "FOBSX"}) {
        database->add(input_block(BlockName(name), {{1, 1.0}}));
    }
    const auto p = Parameters::GetInstance(PT::OBSERVABLE);
    EXPECT_EQ(canonical_names(p->get_blocks_list()),
              (std::set<std::string>{"FOBS", "FOBS_", "FOBS_AFB", "FOBS_BR"}));
    // Set only after the instance exists, since the same flag makes filling an OBSERVABLE instance
    // throw.
    database->flags[DatabaseFlag::HAS_TH_OBSERVABLE_INPUT] = true;
    expect_error<std::logic_error>([&] { p->init_blocks(PT::OBSERVABLE); },
                                   "Theoretical observable input is not implemented");
    EXPECT_EQ(p->get_blocks_list().size(), 4u) << "a refused refill keeps the blocks";
}

TEST_F(ParametersTest, CoefficientInputIsLeftOutUnlessFlagged) {
    database->add(input_block(FWCOEF, {{LhaID{5, 7}, 0.1}}));
    database->add(input_block(BlockName("EW_SCALE"), {{1, 80.0}}));
    const auto p = ParametersFactory::CreateUncached(PT::WILSON);
    EXPECT_FALSE(p->exist(FWCOEF, LhaID{5, 7}));
    // FWCOEF is in the input but was skipped on purpose, so it must not be reported as missing.
    // IMFWCOEF is absent from the input and is reported.
    EXPECT_FALSE(ParameterBlockRepartition::holds(p->get_strategy()->missing_blocks, FWCOEF));
    EXPECT_TRUE(ParameterBlockRepartition::holds(p->get_strategy()->missing_blocks, IMFWCOEF));
    // FakeDatabase answers nullopt for a flag that was never set, so a stored false shows that
    // creating the instance wrote the default.
    EXPECT_EQ(database->flag(DatabaseFlag::HAS_WILSON_INPUT), std::optional<bool>(false));
}

TEST_F(ParametersTest, ExistAnswersWithoutFailing) {
    database->add(input_block(FMASS, {{531, 5.36693}}));
    const auto p = Parameters::GetInstance(PT::FLAVOR);
    EXPECT_TRUE(p->exist(FMASS, 531));
    // Two kinds of absence give false: here the block is there but the entry is not, and on the
    // next line the whole block is absent.
    EXPECT_FALSE(p->exist(FMASS, 511));
    EXPECT_FALSE(p->exist(FLIFE, 531));
}

TEST_F(ParametersTest, FindValueAnswersExistAndTheReadInOne) {
    database->add(input_block(FMASS, {{531, 5.36693}}));
    const auto p = Parameters::GetInstance(PT::FLAVOR);
    EXPECT_EQ(p->find_value(FMASS, 531), std::optional<scalar_t>(scalar_t(5.36693)));
    p->setBlockValue(FMASS, 531, 5.0);
    EXPECT_EQ(p->find_value(FMASS, 531), std::optional<scalar_t>(scalar_t(5.0))) << "a write is seen at once";
    // A missing entry and a missing block both give an empty optional, not an exception.
    EXPECT_EQ(p->find_value(FMASS, 511), std::nullopt);
    EXPECT_EQ(p->find_value(FLIFE, 531), std::nullopt);
}

TEST_F(ParametersTest, ShiftMovesTheCentralValueAndNotifiesEachTime) {
    database->add(input_block(FMASS, {{531, 1.0}}));
    const auto p = Parameters::GetInstance(PT::FLAVOR);
    auto observer = std::make_shared<CountingParameter>();
    p->get_parameter(FMASS, 531)->addObserver(observer);
    const ParamId pid(PT::BSM, FMASS, 531);  // the type part is ignored
    p->shiftParameter(pid, 0.1);
    p->shiftParameter(pid, 0.1);
    // 1.0 + 0.1 + 0.1 = 1.2, compared with a tolerance because the sum is not exact in binary.
    EXPECT_NEAR(p->operator()(FMASS, 531).real(), 1.2, 1e-15);
    EXPECT_EQ(observer->updates, 2);
}

// A shift moves the central value only: an entry's own shift, which reading
// adds in SHIFTABLE mode, is counted once. Expected values by hand:
// central + delta, plus the entry's shift while SHIFTABLE.
TEST_F(ParametersTest, ShiftCountsTheEntryShiftOnce) {
    struct Case {
        ParameterMode mode;
        double own_shift;
        double delta;
        double central_after;
        double read_after;
    };
    // Third row: the central value becomes 80.3692 + 0.5 = 80.8692 and reads as 81.8692 with the
    // entry's shift of 1.0. Had the delta been added to the value as read, the central value would
    // already be 81.8692 and the read 82.8692.
    const std::vector<Case> cases = {
        {ParameterMode::FIXED, 0.0, 0.5, 80.8692, 80.8692},
        {ParameterMode::SHIFTABLE, 0.0, 0.5, 80.8692, 80.8692},
        {ParameterMode::SHIFTABLE, 1.0, 0.5, 80.8692, 81.8692},
        {ParameterMode::SHIFTABLE, -0.25, -1.0, 79.3692, 79.1192},
    };
    for (const Case& c : cases) {
        // A shift writes into the Block shared with the database, so each row needs a new block
        // that starts at 80.3692, and an uncached instance to claim it.
        database->add(input_block(FMASS, {{531, 80.3692}}));
        const auto p = ParametersFactory::CreateUncached(PT::FLAVOR);
        const ParamId pid(PT::FLAVOR, FMASS, 531);
        const auto entry = p->get_parameter(FMASS, 531);
        entry->set_mode(c.mode);
        // A shift can be set only on an entry in SHIFTABLE mode, so the FIXED row skips this.
        if (c.mode == ParameterMode::SHIFTABLE) {
            entry->set_shift(c.own_shift);
        }
        p->shiftParameter(pid, c.delta);
        EXPECT_NEAR(p->operator()(FMASS, 531).real(), c.read_after, 1e-12) << c.own_shift << " " << c.delta;
        // In FIXED mode a read leaves out the entry's own shift, which exposes the central value
        // alone.
        entry->set_mode(ParameterMode::FIXED);
        EXPECT_NEAR(p->operator()(FMASS, 531).real(), c.central_after, 1e-12) << c.own_shift << " " << c.delta;
    }
}

// A switch to SHIFTABLE must reach the entry, or the next shift of it fails.
TEST_F(ParametersTest, ChangeParameterModeSetsTheEntryMode) {
    database->add(input_block(FMASS, {{531, 5.0}}));
    const auto p = Parameters::GetInstance(PT::FLAVOR);
    const ParamId pid(PT::FLAVOR, FMASS, 531);
    p->changeParameterMode(pid, ParameterMode::SHIFTABLE);
    const auto entry = p->get_parameter(FMASS, 531);
    EXPECT_EQ(entry->get_mode(), ParameterMode::SHIFTABLE);
    entry->set_shift(0.5);
    // 5.0 + 0.5 = 5.5 while SHIFTABLE. Going back to FIXED below gives 5.0 again, so the shift
    // never reached the central value.
    EXPECT_EQ(p->operator()(FMASS, 531), scalar_t(5.5));
    p->changeParameterMode(pid, ParameterMode::FIXED);
    EXPECT_EQ(p->operator()(FMASS, 531), scalar_t(5.0));
    // Entry 511 is not in the block, and a mode change on it must fail instead of being ignored.
    EXPECT_THROW(p->changeParameterMode(ParamId(PT::FLAVOR, FMASS, 511), ParameterMode::SHIFTABLE),
                 std::exception);
}

TEST_F(ParametersTest, FreezeChecksNameWhatIsMissing) {
    database->add(input_block(FMASS, {{531, 5.0}}));
    const auto p = Parameters::GetInstance(PT::FLAVOR);
    // Logged under KeyError, the message saying what is missing.
    expect_error<KeyLookupError>([&] { p->freeze_block(FLIFE); }, "Cannot freeze non-existing block FLIFE");
    expect_error<KeyLookupError>([&] { p->freeze_param(FLIFE, 1); },
                                 "Cannot freeze dependent parameter in non-existing block FLIFE");
    // The block exists this time, so the message names the entry, with the two parts of its id
    // joined by an underscore.
    expect_error<KeyLookupError>([&] { p->freeze_param(FMASS, LhaID{1, 2}); },
                                 "Cannot freeze non-existing dependent parameter 1_2 in block FMASS");
    p->freeze_param(FMASS, 531);  // a plain entry: nothing to freeze
    // Writing afterwards shows that the freeze call left the plain entry writable.
    p->setBlockValue(FMASS, 531, 6.0);
    EXPECT_EQ(p->operator()(FMASS, 531), scalar_t(6.0));
}

}  // namespace

}  // namespace parameters_test
