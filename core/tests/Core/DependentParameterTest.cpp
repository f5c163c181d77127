/*
 * Exercises a single computed entry directly, mostly without a block around it. An entry holds a
 * map of sources and a function; `init` links it to those sources, a write to one marks it dirty,
 * and the next read runs the function and stores the result. Notices travel down through observers
 * at once, whereas values are pulled up on reading. The tests tell the two apart with a call
 * counter for computations and a counting observer for notices. Freezing, detaching and rebinding
 * are then checked against the same source, along with cycles, failures and lifetime.
 */
#include "Core/domain/Block.h"
#include "Core/domain/DependentParameter.h"
#include "Core/CountingObservers.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace dependent_parameter_test {

// The two ids serve as keys of the source maps. No IN block is built, since entries receive their
// source objects directly.
const ParamId A_ID(ParameterType::SM, "IN", 1);
const ParamId B_ID(ParameterType::SM, "IN", 2);

std::shared_ptr<Parameter> source(const ParamId& id, double v) {
    return std::make_shared<Parameter>(id, v, 0.0, 0.0);
}

// Stores factor times the source `from` and counts its calls.
struct Scaled {
    // The id is the key used to look the source up, so it must match a key in the map given with
    // this function.
    ParamId from;
    double factor;
    // The count sits behind a pointer because the functor is copied into the entry; a plain member
    // would count in the copy. The pointed-to int must outlive the last read.
    int* calls;
    void operator()(const ParamSrc& src, const std::shared_ptr<DependentParameter>& self) const {
        ++*calls;
        // Storing the result this way also notifies the entry's observers, so a recomputation adds
        // one to the count of a reader below.
        self->set_expected(factor * src.get_val(from));
    }
};

std::shared_ptr<DependentParameter> dependent(const ParamId& id, const std::shared_ptr<Parameter>& from,
                                              double factor, int* calls, bool initialise = true) {
    auto p = std::make_shared<DependentParameter>(id, DependentParameter::Sources{{from->get_id(), from}},
                                                  Scaled{from->get_id(), factor, calls});
    // `init` registers the entry as an observer of its sources. It is a separate step, and passing
    // false leaves an entry that can compute but hears no changes.
    if (initialise) {
        p->init();
    }
    return p;
}

// A source A of value 2 and an entry computing twice A.
class TwiceA : public ::testing::Test {
protected:
    std::shared_ptr<Parameter> a = source(A_ID, 2.0);
    int calls = 0;
    // The initialiser uses `a` and the address of `calls`, so both have to stay declared above it.
    std::shared_ptr<DependentParameter> twice = dependent(ParamId(ParameterType::SM, "OUT", 1), a, 2.0, &calls);
    std::shared_ptr<CountingParameter> below = std::make_shared<CountingParameter>();
};

TEST_F(TwiceA, ComputesLazilyAndFollowsItsSource) {
    EXPECT_EQ(calls, 0) << "nothing is computed before the first read";
    EXPECT_EQ(twice->get_val(), scalar_t(4.0));
    EXPECT_EQ(twice->get_val(), scalar_t(4.0));
    EXPECT_EQ(calls, 1);
    // The write marks the entry dirty without running its function: the count stays at 1 until the
    // read that yields 2 * 3 = 6.
    a->set_expected(3.0);
    EXPECT_TRUE(twice->is_dirty());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(twice->get_val(), scalar_t(6.0));
    EXPECT_EQ(calls, 2);
}

TEST(DependentParameter, WithoutInitItComputesOnceAndHearsNothing) {
    const auto a = source(A_ID, 2.0);
    int calls = 0;
    const auto twice = dependent(ParamId(ParameterType::SM, "OUT", 1), a, 2.0, &calls, false);
    // The entry starts dirty, so the first read computes 4 even without registration. The later
    // write to the source reaches nobody, and the stored 4 stays.
    EXPECT_EQ(twice->get_val(), scalar_t(4.0));
    a->set_expected(3.0);
    EXPECT_EQ(twice->get_val(), scalar_t(4.0));
}

TEST(DependentParameter, ChainsRecomputeFromTheTop) {
    const auto a = source(A_ID, 1.0);
    int callsY = 0;
    int callsX = 0;
    const auto y = dependent(ParamId(ParameterType::SM, "OUT", 1), a, 3.0, &callsY);
    const auto x = dependent(ParamId(ParameterType::SM, "OUT", 2), y, 5.0, &callsX);
    EXPECT_EQ(x->get_val(), scalar_t(15.0));
    // With y = 3a and x = 5y, the value of x goes from 15 to 30. The one read of x brings y up to
    // date on the way, so each function has run twice in total.
    a->set_expected(2.0);
    EXPECT_TRUE(y->is_dirty());
    EXPECT_TRUE(x->is_dirty()) << "the notice travels down the whole chain";
    EXPECT_EQ(x->get_val(), scalar_t(30.0));
    EXPECT_EQ(callsY, 2);
    EXPECT_EQ(callsX, 2);
}

TEST_F(TwiceA, FrozenKeepsItsValueAndReplaysTheNoticeOnUnfreeze) {
    EXPECT_EQ(twice->get_val(), scalar_t(4.0));
    // The observer is added after the first read, so the notice sent by that computation is not
    // counted. The counts below then start from zero.
    twice->addObserver(below);
    twice->freeze();
    a->set_expected(5.0);
    EXPECT_TRUE(twice->has_pending_update());
    EXPECT_EQ(below->updates, 1) << "a frozen entry still passes notices on";
    EXPECT_EQ(twice->get_val(), scalar_t(4.0));
    twice->unfreeze();
    EXPECT_FALSE(twice->has_pending_update());
    // The second notice is the one held back during the freeze, replayed by `unfreeze`. The third
    // comes from the read that follows, when the function stores 2 * 5 = 10.
    EXPECT_EQ(below->updates, 2);
    EXPECT_EQ(twice->get_val(), scalar_t(10.0));
    EXPECT_EQ(below->updates, 3) << "storing the result notifies too";
    a->set_expected(1.0);
    // No read happens between these two writes, so the second finds the entry already dirty. Both
    // are still passed on, taking the count from 3 to 5.
    a->set_expected(1.5);
    EXPECT_EQ(below->updates, 5) << "an entry already dirty still passes every notice on";
}

TEST_F(TwiceA, DetachKeepsTheValueAndReattachRestoresTheLinks) {
    a->set_expected(3.0);
    // The entry is due when it is detached, so 2 * 3 = 6 is computed while the source is still
    // linked. That 6 is what survives the later write of 7.
    twice->detach();
    EXPECT_EQ(calls, 1) << "detaching computes a due value first";
    EXPECT_FALSE(twice->dependsOn(A_ID));
    EXPECT_TRUE(twice->get_source_parameters().empty());
    EXPECT_TRUE(a->getObservers().empty());
    a->set_expected(7.0);
    EXPECT_EQ(twice->get_val(), scalar_t(6.0));
    // A second detach must leave the remembered binding alone; otherwise the reattachment below
    // would have nothing to restore.
    twice->detach();
    EXPECT_TRUE(twice->is_detached());

    twice->reattach();
    EXPECT_TRUE(twice->dependsOn(A_ID));
    EXPECT_EQ(a->getObservers().size(), 1U);
    // Reattaching makes the entry due again, so it picks up the 7 written while it was detached
    // and gives 14.
    EXPECT_EQ(twice->get_val(), scalar_t(14.0));
    twice->reattach();
    EXPECT_EQ(a->getObservers().size(), 1U) << "reattaching an attached entry changes nothing";
}

TEST_F(TwiceA, DirtyWhileDetachedFailsOnRead) {
    twice->detach();
    // A detached entry has no function to run, so marking it dirty leaves it with a due value it
    // cannot compute. The read is repeated to show that the failure does not clear the dirty
    // state.
    twice->mark_dirty();
    expect_error<std::runtime_error>([&] { twice->get_val(); }, "DependentParameter has no recalculateLambda");
    expect_error<std::runtime_error>([&] { twice->get_val(); }, "DependentParameter has no recalculateLambda");
}

TEST_F(TwiceA, RebindMovesItToNewSources) {
    const auto b = source(B_ID, 10.0);
    const auto& p = twice;
    EXPECT_EQ(p->get_val(), scalar_t(4.0));
    p->addObserver(below);
    // Rebinding drops the link to the old source, registers with the new one and notifies
    // observers once. The value is still computed on the next read, as 3 * 10 = 30.
    p->rebind({{B_ID, b}}, Scaled{B_ID, 3.0, &calls});
    EXPECT_TRUE(a->getObservers().empty());
    ASSERT_EQ(b->getObservers().size(), 1U);
    EXPECT_EQ(below->updates, 1);
    EXPECT_EQ(p->get_val(), scalar_t(30.0));
    // The round trip checks which binding is remembered: it must be the rebound one, not the one
    // given at construction.
    p->detach();
    p->reattach();
    EXPECT_TRUE(p->dependsOn(B_ID));
    EXPECT_FALSE(p->dependsOn(A_ID));
}

// A frozen entry given a new definition (another facade composing the same
// coefficient anew) follows its new sources; the freeze of the old one does
// not carry over.
TEST_F(TwiceA, RebindingAFrozenEntryReleasesIt) {
    const auto b = source(B_ID, 10.0);
    twice->freeze();
    a->set_expected(5.0);
    ASSERT_TRUE(twice->has_pending_update());
    // The pending notice concerned the old source, so it is discarded with the freeze. If the
    // freeze survived, the later write of 2.0 would not show up as 3 * 2 = 6.
    twice->rebind({{B_ID, b}}, Scaled{B_ID, 3.0, &calls});
    EXPECT_FALSE(twice->has_pending_update());
    EXPECT_EQ(twice->get_val(), scalar_t(30.0));
    b->set_expected(2.0);
    EXPECT_EQ(twice->get_val(), scalar_t(6.0));
}

TEST(DependentParameter, MissingSourcesNameTheirKey) {
    auto p = std::make_shared<DependentParameter>(ParamId(ParameterType::SM, "OUT", 1),
                                                  DependentParameter::Sources{{ParamId(ParameterType::SM, "IN", LhaID{4, 2}), nullptr}},
                                                  [](const ParamSrc&, std::shared_ptr<DependentParameter>) {});
    // Registration tolerates a null source; the error appears at the first read and names the
    // key's code, 4_2.
    p->init();
    expect_error<std::runtime_error>([&] { p->get_val(); }, "Null source param for 4_2");
}

TEST(DependentParameter, FailingFormulaKeepsFailingUntilTheInputIsFixed) {
    const auto a = source(A_ID, -1.0);
    int calls = 0;
    auto p = std::make_shared<DependentParameter>(
        ParamId(ParameterType::SM, "OUT", 1), DependentParameter::Sources{{A_ID, a}},
        [&calls](const ParamSrc& src, std::shared_ptr<DependentParameter> self) {
            // Counting comes before the check, so failed attempts are included in the total.
            ++calls;
            const scalar_t v = src.get_val(A_ID);
            if (v.real() < 0.0) {
                throw std::domain_error("negative input");
            }
            self->set_expected(v * 2.0);
        });
    p->init();
    expect_error<std::domain_error>([&] { p->get_val(); }, "negative input");
    expect_error<std::domain_error>([&] { p->get_val(); }, "negative input");
    EXPECT_EQ(calls, 2) << "every read retries";
    a->set_expected(4.0);
    EXPECT_EQ(p->get_val(), scalar_t(8.0));
}

TEST(DependentParameter, CyclesAreRefusedWhenRegistered) {
    const auto a = source(A_ID, 1.0);
    int calls = 0;
    const auto y = dependent(ParamId(ParameterType::SM, "OUT", 1), a, 2.0, &calls);
    const auto x = dependent(ParamId(ParameterType::SM, "OUT", 2), y, 2.0, &calls);
    // Here x already reads y, so making y read x would close a loop. The check has to precede any
    // change of links, which is why y still depends on the first source and x still gives 2 * 2 *
    // 1 = 4.
    expect_error<std::logic_error>([&] { y->rebind({{x->get_id(), x}}, Scaled{x->get_id(), 1.0, &calls}); },
                                   "Dependent parameter OUT 1 cannot depend on itself: its sources already read it.");
    EXPECT_TRUE(y->dependsOn(A_ID)) << "a refused rebind changes nothing";
    EXPECT_EQ(x->get_val(), scalar_t(4.0));

    auto self = std::make_shared<DependentParameter>(ParamId(ParameterType::SM, "OUT", 3), DependentParameter::Sources{},
                                                     Scaled{A_ID, 1.0, &calls});
    self->init();
    // This is the shortest cycle, an entry listed as its own source. It starts with no sources, so
    // nothing else could trigger the refusal.
    expect_error<std::logic_error>([&] { self->rebind({{self->get_id(), self}}, Scaled{self->get_id(), 1.0, &calls}); },
                                   "Dependent parameter OUT 3 cannot depend on itself: its sources already read it.");

    // A cycle through an entry of another kind, whose sources only its own
    // get_source_parameters tells.
    struct Linked : Parameter {
        explicit Linked(const ParamId& id) : Parameter(id, 0.0, 0.0, 0.0) {}
        // The cycle search has to go through this virtual method. A search limited to dependent
        // entries would stop at this type and miss the loop y, linked, x, y.
        DependentParameter::Sources get_source_parameters() const override { return links; }
        DependentParameter::Sources links;
    };
    const auto linked = std::make_shared<Linked>(ParamId(ParameterType::SM, "LINK", 1));
    linked->links.emplace(x->get_id(), x);
    expect_error<std::logic_error>([&] { y->rebind({{linked->get_id(), linked}}, Scaled{linked->get_id(), 1.0, &calls}); },
                                   "Dependent parameter OUT 1 cannot depend on itself: its sources already read it.");
    EXPECT_TRUE(y->dependsOn(A_ID));
    linked->links.clear();
    y->rebind({{linked->get_id(), linked}}, Scaled{linked->get_id(), 1.0, &calls});
    EXPECT_TRUE(y->dependsOn(linked->get_id())) << "without the link there is no cycle";
}

TEST(DependentParameter, ClearBelowLeavesBlockAndSourcesAndCleansDependents) {
    const auto a = source(A_ID, 1.0);
    int calls = 0;
    auto block = std::make_shared<Block>();
    block->set_name("OUT");
    const auto y = dependent(ParamId(ParameterType::SM, "OUT", 1), a, 2.0, &calls);
    const auto x = dependent(ParamId(ParameterType::SM, "OUT", 2), y, 2.0, &calls);
    block->store(1, y);
    block->store(2, x);
    // Clearing starts at the source and follows the observers: y goes, then x, which is reached
    // through y. Both leave the block that stores them.
    a->clear_below();
    EXPECT_TRUE(a->getObservers().empty());
    EXPECT_TRUE(y->getObservers().empty());
    EXPECT_FALSE(block->contains(1));
    EXPECT_FALSE(block->contains(2));
}

TEST_F(TwiceA, WrittenDirectlyItKeepsTheValueUntilTheNextNotice) {
    EXPECT_EQ(twice->get_val(), scalar_t(4.0));
    twice->addObserver(below);
    // A direct write is treated like a computed result: observers are told and the entry stays
    // clean, so 100 is read back. It lasts until the source moves, when 2 * 2.5 = 5 replaces it.
    twice->set_expected(100.0);
    EXPECT_EQ(below->updates, 1);
    EXPECT_EQ(twice->get_val(), scalar_t(100.0));
    a->set_expected(2.5);
    EXPECT_EQ(twice->get_val(), scalar_t(5.0));
}

TEST(DependentParameter, UntypedIdIsRefusedAtConstruction) {
    EXPECT_THROW(DependentParameter(ParamId("OUT", 1), {}, nullptr), std::bad_optional_access);
}

TEST(DependentParameter, OneThatNobodyStoresIsNotKeptAliveByItsSources) {
    const auto a = source(A_ID, 2.0);
    int calls = 0;
    auto block = std::make_shared<Block>();
    block->set_name("OUT");
    // The block receives the sole lasting owner of the entry, since the helper's returned pointer
    // is a temporary. Keeping another shared pointer here would defeat the expiry check.
    block->store(1, dependent(ParamId(ParameterType::SM, "OUT", 1), a, 2.0, &calls));
    const std::weak_ptr<Parameter> stored = block->retrieve(1);
    EXPECT_EQ(stored.lock()->get_val(), scalar_t(4.0));
    block.reset();
    EXPECT_TRUE(stored.expired()) << "dropping the block releases its dependent entry";
    // The observer has expired, so this notice finds nobody to mark and the count stays at 1. The
    // same pass removes the dead link from the source's list.
    a->set_expected(3.0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(a->getObservers().empty()) << "the expired observer is dropped at the next notice";
}

}  // namespace dependent_parameter_test
