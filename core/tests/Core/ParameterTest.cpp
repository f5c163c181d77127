/*
 * Exercises a single Parameter on its own and as an entry of a Block: what a read returns, who is
 * told about a change, and what survives a copy or a rewrite. A read yields the mean, plus the
 * stored shift while the mode is SHIFTABLE, so many tests switch the mode to tell the two apart.
 * Changes travel from the entry to its observers and, through its owner block, to the observers of
 * that block. The last test ties the rewrite of an entry to the global DatabaseChanges counter.
 */
#include "Core/domain/Block.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/Parameter.h"
#include "Core/CountingObservers.h"
#include "support/ExpectError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace parameter_test {

namespace {

// Errors are plain doubles here, so a test that needs complex ones has to call set_std on the
// result.
std::shared_ptr<Parameter> entry(const BlockName& block, LhaID id, scalar_t value, double stat = 0.0,
                                 double syst = 0.0) {
    return std::make_shared<Parameter>(ParamId(ParameterType::SM, block, id), value, stat, syst);
}

}  // namespace

// A scale of -1 and a bin of (-1, -1) stand for "not set". Writing -1 explicitly is accepted and
// leaves the scale unset.
TEST(Parameter, NewEntryReadsItsMeanWithoutScaleOrBin) {
    const auto p = entry(MASS, 5, scalar_t(4.18, 0.5), 0.03, 0.01);
    EXPECT_EQ(p->get_val(), scalar_t(4.18, 0.5));
    EXPECT_EQ(p->get_std(), (std::pair<scalar_t, scalar_t>(0.03, 0.01)));
    EXPECT_EQ(p->get_scale(), -1.0);
    EXPECT_EQ(p->get_bin(), (std::pair<double, double>(-1.0, -1.0)));
    p->set_scale(-1.0);
    EXPECT_EQ(p->get_scale(), -1.0);
    p->set_scale(91.1876);
    p->set_bin({1.0, 6.0});
    EXPECT_EQ(p->get_scale(), 91.1876);
    EXPECT_EQ(p->get_bin(), (std::pair<double, double>(1.0, 6.0)));
}

// Fixing the entry hides the shift without erasing it: reads go 4.0 + 0.25 = 4.25, then 4.0, then
// 4.25 again with no new set_shift.
TEST(Parameter, ShiftIsReadOnlyWhileShiftable) {
    const auto p = entry(MASS, 5, 4.0);
    p->set_mode(ParameterMode::SHIFTABLE);
    p->set_shift(0.25);
    EXPECT_EQ(p->get_val(), scalar_t(4.25));
    p->set_mode(ParameterMode::FIXED);
    EXPECT_EQ(p->get_val(), scalar_t(4.0));
    p->set_mode(ParameterMode::SHIFTABLE);
    EXPECT_EQ(p->get_val(), scalar_t(4.25));
}

TEST(Parameter, ShiftOfFixedEntryFailsAndKeepsShift) {
    const auto p = entry(MASS, 5, 4.0);
    p->set_mode(ParameterMode::SHIFTABLE);
    p->set_shift(1.0);
    p->set_mode(ParameterMode::FIXED);
    expect_error<std::runtime_error>([&] { p->set_shift(2.0); },
                                     "Cannot change the value of immutable parameter MASS 5");
    // get_shift returns the stored shift in FIXED mode too, which shows that the refused 2.0 never
    // replaced the 1.0.
    EXPECT_EQ(p->get_shift(), scalar_t(1.0));
    // An id without parts still gives the message, not an indexing error.
    const auto bare = entry(MASS, LhaID(), 1.0);
    // With an empty LhaID the text ends right after the block name and its space.
    expect_error<std::runtime_error>([&] { bare->set_shift(2.0); },
                                     "Cannot change the value of immutable parameter MASS ");
}

TEST(Parameter, ObserversAreHeldOnceAndRemovedByIdentity) {
    const auto p = entry(MASS, 5, 4.0);
    const auto observer = std::make_shared<CountingParameter>();
    p->addObserver(observer);
    p->addObserver(observer);
    ASSERT_EQ(p->getObservers().size(), 1U);
    // A second observer of the same class is another object, so removing it must leave the
    // registered one in place.
    p->removeObserver(std::make_shared<CountingParameter>());
    EXPECT_EQ(p->getObservers().size(), 1U);
    p->removeObserver(observer);
    EXPECT_TRUE(p->getObservers().empty());
}

TEST(Parameter, SetExpectedReachesObserversAndOwnerBlockSilentSetDoesNot) {
    auto block = std::make_shared<Block>();
    block->set_name(MASS);
    const auto p = entry(MASS, 5, 4.0);
    block->store(5, p);
    // Observes the block and not the entry, so its count can rise only if the change passes from
    // the entry through its owner block.
    auto dependentBlock = std::make_shared<CountingBlock>();
    block->addObserver(dependentBlock);
    const auto observer = std::make_shared<CountingParameter>();
    p->addObserver(observer);
    p->addObserver(nullptr);

    p->set_expected(4.2);
    EXPECT_EQ(observer->updates, 1);
    EXPECT_EQ(dependentBlock->updates, 1);
    EXPECT_EQ(p->getObservers().size(), 1U) << "the empty observer is dropped after the walk";

    // None of these four setters notifies anybody, so both counts stay at the 1 left by
    // set_expected. Code that needs dependents to follow has to use set_expected.
    p->set_expected_silent(4.3);
    p->set_std(1.0, 2.0);
    p->set_mode(ParameterMode::SHIFTABLE);
    p->set_shift(0.1);
    EXPECT_EQ(observer->updates, 1);
    EXPECT_EQ(dependentBlock->updates, 1);
}

TEST(Parameter, CopiesTakeThePayloadButNotTheLinks) {
    auto block = std::make_shared<Block>();
    block->set_name(MASS);
    const auto p = entry(MASS, 5, 4.0, 0.1, 0.2);
    block->store(5, p);
    const auto observer = std::make_shared<CountingParameter>();
    p->addObserver(observer);
    p->set_mode(ParameterMode::SHIFTABLE);
    p->set_shift(0.5);
    p->set_scale(2.0);
    p->set_bin({1.0, 2.0});

    // Copy construction gives a detached entry with neither observers nor owner block. Reading 4.0
    // + 0.5 = 4.5 shows that mode and shift both came along.
    const Parameter copy(*p);
    EXPECT_TRUE(copy.getObservers().empty());
    EXPECT_TRUE(copy.get_owner_block().expired());
    EXPECT_EQ(copy.get_val(), scalar_t(4.5));
    EXPECT_EQ(copy.get_std(), p->get_std());
    EXPECT_EQ(copy.get_scale(), 2.0);
    EXPECT_EQ(copy.get_bin(), p->get_bin());
    EXPECT_EQ(copy.get_id(), p->get_id());

    // Assignment differs from copy construction in that the target already has links, and it keeps
    // them. The id is part of the payload, so the target ends up as MASS 5 while still owned by
    // the block that stored it under 1.
    const auto target = entry(SMINPUTS, 1, 0.0);
    auto otherBlock = std::make_shared<Block>();
    otherBlock->store(1, target);
    const auto targetObserver = std::make_shared<CountingParameter>();
    target->addObserver(targetObserver);
    *target = *p;
    EXPECT_EQ(target->get_id(), p->get_id());
    EXPECT_EQ(target->get_val(), scalar_t(4.5));
    EXPECT_EQ(target->getObservers(), (std::vector<std::shared_ptr<Parameter>>{targetObserver}));
    EXPECT_EQ(target->get_owner_block().lock(), otherBlock);
}

TEST(Parameter, ReadAfterItsBlockIsGoneReturnsTheStoredValue) {
    const auto p = entry(MASS, 5, 4.0);
    {
        // The block dies at the end of this scope while p lives on, which leaves p with an expired
        // owner link. A read has to cope with that.
        auto block = std::make_shared<Block>();
        block->store(5, p);
    }
    EXPECT_EQ(p->get_val(), scalar_t(4.0));
}

// Expected numbers: 3-4-5 triangle; |2i| = 2.
TEST(Parameter, ErrorsCombineInQuadratureAndScaleWithTheModulus) {
    EXPECT_EQ(entry(MASS, 5, 1.0, 3.0, 4.0)->get_combined_std(), scalar_t(5.0, 0.0));

    // Means and shifts add up separately: (1+i) + (2-i) = 3 and 0.5 + 0.25 = 0.75, which reads as
    // 3.75. Each kind of error combines with its own kind, sqrt(3^2 + 4^2) = 5 and sqrt(6^2 + 8^2)
    // = 10.
    const auto a = entry(MASS, 5, scalar_t(1.0, 1.0), 3.0, 6.0);
    a->set_mode(ParameterMode::SHIFTABLE);
    a->set_shift(0.5);
    const auto b = entry(MASS, 5, scalar_t(2.0, -1.0), 4.0, 8.0);
    b->set_mode(ParameterMode::SHIFTABLE);
    b->set_shift(0.25);
    *a += *b;
    EXPECT_EQ(a->get_val(), scalar_t(3.75, 0.0));
    EXPECT_EQ(a->get_std(), (std::pair<scalar_t, scalar_t>(5.0, 10.0)));

    // The factor 2i rotates mean and shift but only stretches the errors: (1+2i) * 2i = -4+2i, 1 *
    // 2i = 2i, 3 * 2 = 6 and 4 * 2 = 8.
    const auto c = entry(MASS, 5, scalar_t(1.0, 2.0), 3.0, 4.0);
    c->set_mode(ParameterMode::SHIFTABLE);
    c->set_shift(1.0);
    *c *= scalar_t(0.0, 2.0);
    EXPECT_EQ(c->get_std(), (std::pair<scalar_t, scalar_t>(6.0, 8.0)));
    // Fixing the entry takes the shift out of the read, so the mean can be checked alone; while
    // shiftable it would read -4+4i.
    c->set_mode(ParameterMode::FIXED);
    EXPECT_EQ(c->get_val(), scalar_t(-4.0, 2.0));
    EXPECT_EQ(c->get_shift(), scalar_t(0.0, 2.0));
}

TEST(Parameter, PrintsSystematicBeforeStatisticalAndTheBinOnlyWhenSet) {
    // The two errors differ so that their order shows: the systematic 0.5 is printed before the
    // statistical 0.25, the reverse of the argument order.
    const auto p = entry(MASS, 5, scalar_t(4.5, 0.0), 0.25, 0.5);
    std::ostringstream plain;
    plain << *p;
    EXPECT_EQ(plain.str(), "Parameter MASS,5=(4.5,0)+-(0.5,0)+-(0.25,0)\n");
    p->set_bin({1.0, 6.0});
    std::ostringstream binned;
    binned << *p;
    EXPECT_EQ(binned.str(), "Parameter MASS,5 [1,6] =(4.5,0)+-(0.5,0)+-(0.25,0)\n");
}

// A recomputation rewrites its entries with the payload of a plain entry; a
// rewrite is a change (reported, counted) exactly when some bit of the
// payload moves. The bits decide: -0 is not 0, and a NaN holds no number,
// so a NaN written over a NaN is a change too.
TEST(Parameter, APlainRewriteReportsAChangeExactlyWhenABitOfThePayloadMoves) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each case starts from the entry built in the loop, lets before alter it, then rewrites it
    // with mean, stat and syst. The flag changed is expected both as the return value and as a
    // move of the change counter.
    const struct Case {
        const char* name;
        std::function<void(Parameter&)> before;
        scalar_t mean;
        scalar_t stat;
        scalar_t syst;
        bool changed;
    } cases[] = {
        {"the same numbers", [](Parameter&) {}, scalar_t(1.5, -0.5), 0.25, 0.125, false},
        {"another value", [](Parameter&) {}, scalar_t(1.5, -0.25), 0.25, 0.125, true},
        {"-0 over 0", [](Parameter& p) { p.set_expected_silent(scalar_t(0.0, 0.0)); }, scalar_t(-0.0, 0.0), 0.25,
         0.125, true},
        {"0 over -0", [](Parameter& p) { p.set_expected_silent(scalar_t(0.0, -0.0)); }, scalar_t(0.0, 0.0), 0.25,
         0.125, true},
        {"a NaN over a NaN", [&](Parameter& p) { p.set_expected_silent(scalar_t(nan, 0.0)); }, scalar_t(nan, 0.0),
         0.25, 0.125, true},
        {"another statistical error", [](Parameter&) {}, scalar_t(1.5, -0.5), scalar_t(0.25, 1.0), 0.125, true},
        {"another systematic error", [](Parameter&) {}, scalar_t(1.5, -0.5), 0.25, 0.0, true},
        {"a shift dropped",
         [](Parameter& p) {
             // A shift can be set only while shiftable. Going back to FIXED leaves a hidden shift
             // as the sole difference: the value reads 1.5-0.5i before and after the rewrite, yet
             // a change must be reported.
             p.set_mode(ParameterMode::SHIFTABLE);
             p.set_shift(0.5);
             p.set_mode(ParameterMode::FIXED);
         },
         scalar_t(1.5, -0.5), 0.25, 0.125, true},
        {"a shiftable entry made fixed", [](Parameter& p) { p.set_mode(ParameterMode::SHIFTABLE); },
         scalar_t(1.5, -0.5), 0.25, 0.125, true},
        {"a scale dropped", [](Parameter& p) { p.set_scale(4.8); }, scalar_t(1.5, -0.5), 0.25, 0.125, true},
        {"a bin dropped", [](Parameter& p) { p.set_bin({1.0, 6.0}); }, scalar_t(1.5, -0.5), 0.25, 0.125, true},
    };
    for (const Case& c : cases) {
        const auto p = entry(MASS, 5, scalar_t(1.5, -0.5), 0.25, 0.125);
        c.before(*p);
        // Taken after before has run, so that a change made by the preparation itself is not
        // counted as one made by the rewrite.
        const std::uint64_t count = DatabaseChanges::current();
        EXPECT_EQ(p->overwrite_plain_payload(c.mean, c.stat, c.syst), c.changed) << c.name;
        EXPECT_EQ(DatabaseChanges::current() != count, c.changed) << c.name;
        const auto plain = entry(MASS, 5, c.mean);
        // Set separately because one case has the complex statistical error 0.25+1i, which the
        // helper's double arguments cannot carry.
        plain->set_std(c.stat, c.syst);
        // A NaN written over a NaN counts as a change, so equal payloads are not demanded for that
        // case.
        if (!std::isnan(c.mean.real())) {
            EXPECT_TRUE(p->same_payload(*plain)) << c.name << ": the payload of a plain entry";
        }
        // 0.0 == -0.0 holds for doubles, so an equality check would miss a lost sign; comparing
        // sign bits does not.
        EXPECT_EQ(std::signbit(p->get_val().real()), std::signbit(c.mean.real())) << c.name;
        EXPECT_EQ(std::signbit(p->get_val().imag()), std::signbit(c.mean.imag())) << c.name;
        // Whatever mode, shift, scale or bin was there before, the rewrite must leave the
        // defaults, including in the case that reports no change.
        EXPECT_EQ(p->get_mode(), ParameterMode::FIXED) << c.name;
        EXPECT_EQ(p->get_shift(), scalar_t(0.0)) << c.name;
        EXPECT_EQ(p->get_scale(), -1.0) << c.name;
        EXPECT_EQ(p->get_bin(), (std::pair<double, double>(-1.0, -1.0))) << c.name;
    }
}

}  // namespace parameter_test
