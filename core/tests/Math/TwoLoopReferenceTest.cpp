// The fully published parts of the two-loop functions against a second,
// independent transcription of their series evaluated in 40-digit arithmetic
// (TwoLoopReferenceValues.h), on a mesh of s, L, z and depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Math/TwoLoopReferenceValues.h"
#include "Math/domain/twoloop/TwoLoopFunctions.h"

namespace two_loop_reference_test {

using two_loop_reference::Case;

double evaluate(const Case& c) {
    using namespace two_loop_reference;
    switch (c.function) {
        case kReF17Low: return f_17_re(c.s, c.L, c.z, c.depth);
        case kImF17Low: return f_17_im(c.s, c.z, c.depth);
        case kReF19Low: return f_19_re(c.s, c.L, c.z, c.depth);
        case kImF19Low: return f_19_im(c.s, c.L, c.z, c.depth);
        case kReF27: return f_27_re(c.s, c.L, c.z, c.depth);
        case kImF27: return f_27_im(c.s, c.z, c.depth);
        case kReF29: return f_29_re(c.s, c.L, c.z, c.depth);
        case kImF29: return f_29_im(c.s, c.L, c.z, c.depth);
        case kDeltaReF19: return delta_f_19_re(c.s, c.L, c.z, c.depth);
        case kDeltaImF19: return delta_f_19_im(c.s, c.L, c.z, c.depth);
        case kDeltaReF29: return delta_f_29_re(c.s, c.L, c.z, c.depth);
        case kDeltaImF29: return delta_f_29_im(c.s, c.L, c.z, c.depth);
    }
    return NAN;
}

// Relative accuracy the double sums keep: full below s = 0.75; towards the top
// of the middle range the terms of one order cancel poles up to (s - 1)^-12.
double tolerance(double s) {
    if (s < 0.4 || s >= 0.900001 || s <= 0.75) return 1e-12;
    if (s <= 0.85) return 1e-9;
    return 2e-6;
}

TEST(TwoLoopReference, PublishedPartsMatchTheSecondTranscriptionOnTheMesh) {
    int checked = 0;
    for (const Case& c : two_loop_reference::kCases) {
        const double got = evaluate(c);
        const double scale = std::max(std::fabs(c.value), 0.1);
        EXPECT_NEAR(got, c.value, tolerance(c.s) * scale)
            << "function " << c.function << " s=" << c.s << " L=" << c.L << " z=" << c.z << " depth=" << c.depth;
        ++checked;
    }
    EXPECT_GT(checked, 10000);
}

// From s = 0.4 on F17 is -F27/6 at every depth, so Im F17 there meets the
// second transcription of Im F27 divided by -6.
TEST(TwoLoopReference, ImF17AboveTheLowRangeIsMinusASixthOfImF27) {
    for (const Case& c : two_loop_reference::kCases) {
        if (c.function != two_loop_reference::kImF27 || c.s < 0.4) continue;
        const double expected = c.value / -6.0;
        EXPECT_NEAR(f_17_im(c.s, c.z, c.depth), expected, tolerance(c.s) * std::max(std::fabs(expected), 0.1))
            << "s=" << c.s << " z=" << c.z << " depth=" << c.depth;
    }
}

}  // namespace two_loop_reference_test
