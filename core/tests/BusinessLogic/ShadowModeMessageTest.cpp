#include "BusinessLogic/ShippedSmDatabase.h"
#include "Common/KeptValues.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using observable_test::ShippedSmDatabase;

// A value kept under a key that leaves out an input it reads, found after
// that input moved: the shadow mode ends the run naming the value and the
// entries set last, where the value keeps no record of its own reads. The
// switch is read once per process, so the run goes on in a child started
// afresh with the switch set.
class ShadowModeMessage : public ShippedSmDatabase {};

TEST_F(ShadowModeMessage, AStaleValueNamesTheEntriesSetBeforeItWasFound) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ASSERT_EQ(setenv("TOLVARIN_SHADOW_KEPT", "1", 1), 0);
    const auto found_stale = [] {
        KeptValues<double> kept{1, KeptEviction::OLDEST};
        const KeptValues<double>::Key key{1};
        const double m_t = value(ParameterType::SM, "SMINPUTS", {6}).real();
        kept.keep(key, m_t);
        set(ParameterType::SM, "MASS", {5}, 4.2);
        set(ParameterType::SM, "SMINPUTS", {6}, m_t + 1.0);
        kept.find(key, "a top-mass value keyed by nothing",
                  [] { return value(ParameterType::SM, "SMINPUTS", {6}).real(); });
    };
    EXPECT_DEATH(found_stale(),
                 "the kept value \"a top-mass value keyed by nothing\" differs from its fresh computation.*"
                 "the entries set last, the latest first: SMINPUTS 6, MASS 5");
    unsetenv("TOLVARIN_SHADOW_KEPT");
}

}  // namespace
