/*
 * Nudges loop-function arguments off 1 and apart from each other, in place through references, so
 * that a closed form can then be evaluated on them. The rules for two or more arguments work in
 * passes of two stages: arguments near 1 take fixed values from a Constants set, then at most one
 * close pair is separated. A change calls for another look because it can create a new
 * coincidence: with set A, x = y = 1.0002 puts x at 0.9998 * 1.0002 = 0.99999996, which is near 1
 * and becomes 0.9999 in the next pass.
 */
#include "PhysicalModel/domain/LoopFunctions/DegenerateArguments.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace degenerate_arguments {

bool near_one(double u, const Constants& c) { return std::fabs(1.0 - u) < c.near_one; }

// The gap is relative to v, so swapping the arguments can change the answer at the edge of the
// window. With v = 0 the quotient is infinite or NaN and the test is false.
bool close(double u, double v, const Constants& c) { return std::fabs(1.0 - u / v) < c.close; }

void one(double& x, const Constants& c) {
    if (near_one(x, c)) x = c.single;
}

void two(double& x, double& y, const Constants& c) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        // The pair values can end the rule at once: they lie outside the near-1 window and farther
        // apart than the close window, 4e-4 against 1e-5 in set A.
        if (near_one(x, c) && near_one(y, c)) {
            x = c.lo;
            y = c.hi;
            return;
        }
        if (near_one(x, c)) {
            x = c.single;
        } else if (near_one(y, c)) {
            y = c.single;
        }
        // With set A, x = 1 and y = 0.9999 first give x = 0.9999, equal to y, so x becomes 0.9998
        // * 0.9999 = 0.99970002; the second pass finds nothing to change and returns.
        if (!close(x, y, c) || !move(x, c.factor * y)) return;
    }
}

void three(double& x, double& y, double& z, const Constants& c) {
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const bool nx = near_one(x, c);
        const bool ny = near_one(y, c);
        const bool nz = near_one(z, c);
        // Cleared only when x and y are both replaced in this pass, since their new values are
        // already apart.
        bool test_x_against_y = true;
        if (nx && ny) {
            if (nz) {
                x = c.triple[0];
                y = c.triple[1];
                z = c.triple[2];
            } else {
                x = c.lo;
                y = c.hi;
            }
            test_x_against_y = false;
        } else if (nx) {
            // Provisional: if z is near 1 too, x and z take the pair values instead. Either way
            // the pass runs on to the pair tests, because x may now sit next to y.
            x = c.single;
            if (nz) {
                x = c.lo;
                z = c.hi;
            }
        } else if (ny) {
            if (nz) {
                y = c.lo;
                z = c.hi;
            } else {
                y = c.single;
            }
            // Control returns to the near-1 tests before any pair is compared, unlike the branches
            // where x was near 1.
            continue;
        } else if (nz) {
            z = c.single;
            continue;
        }
        bool moved = false;
        if (test_x_against_y && close(x, y, c)) {
            moved = move(x, c.factor * y);
        } else if (close(y, z, c)) {
            moved = move(y, c.factor * z);
        } else if (close(x, z, c)) {
            // Here z moves rather than x, so x keeps its distance from y. The new z may land close
            // to y, which the next pass checks.
            moved = move(z, c.factor * x);
        }
        if (!moved) return;
    }
}

namespace {

// Which pair test a pass of the four-argument rule begins with.
enum class FourArgumentTests { from_first, from_second, next_pass };

// Replaces all arguments near 1 in one go, handing out values in the order x, y, z, w, and tells
// four how to go on. from_second is returned only when x and y were both replaced; next_pass when
// x was not near 1 but another argument was; from_first also covers the case where nothing was
// near 1.
FourArgumentTests move_four_off_one(double& x, double& y, double& z, double& w) {
    const Constants& c = kSetA;
    const bool nx = near_one(x, c), ny = near_one(y, c), nz = near_one(z, c), nw = near_one(w, c);
    if (nx && ny) {
        if (nz && nw) {
            x = c.quadruple[0], y = c.quadruple[1], z = c.quadruple[2], w = c.quadruple[3];
            return FourArgumentTests::from_second;
        }
        if (nz) {
            x = c.triple[0], y = c.triple[1], z = c.triple[2];
            // x and y are now 0.9996 and 0.9998, so the x-y test that follows finds them apart and
            // falls through to the others.
            return FourArgumentTests::from_first;
        }
        if (nw) {
            x = c.triple[0], y = c.triple[1], w = c.triple[2];
        } else {
            x = c.lo, y = c.hi;
        }
        return FourArgumentTests::from_second;
    }
    if (nx) {
        if (nz && nw) {
            x = c.triple[0], z = c.triple[1], w = c.triple[2];
        } else if (nz) {
            x = c.lo, z = c.hi;
        } else if (nw) {
            x = c.lo, w = c.hi;
        } else {
            x = c.single;
        }
        return FourArgumentTests::from_first;
    }
    if (ny) {
        if (nz && nw) {
            y = c.triple[0], z = c.triple[1], w = c.triple[2];
        } else if (nz) {
            y = c.lo, z = c.hi;
        } else if (nw) {
            y = c.lo, w = c.hi;
        } else {
            y = c.single;
        }
        return FourArgumentTests::next_pass;
    }
    if (nz) {
        if (nw) {
            z = c.lo, w = c.hi;
        } else {
            z = c.single;
        }
        return FourArgumentTests::next_pass;
    }
    if (nw) {
        w = c.single;
        return FourArgumentTests::next_pass;
    }
    return FourArgumentTests::from_first;
}

}  // namespace

void four(double& x, double& y, double& z, double& w) {
    const Constants& c = kSetA;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        const FourArgumentTests tests = move_four_off_one(x, y, z, w);
        if (tests == FourArgumentTests::next_pass) continue;
        bool moved = false;
        if (tests == FourArgumentTests::from_first && close(x, y, c)) {
            moved = move(x, c.factor * y);
        } else if (close(x, z, c)) {
            moved = move(x, c.factor * z);
        } else if (close(x, w, c)) {
            moved = move(x, c.factor * w);
        } else if (close(y, z, c)) {
            moved = move(y, c.factor * z);
        } else if (close(z, w, c)) {
            moved = move(z, c.factor * w);
        } else if (close(y, w, c)) {
            // The five tests above move the earlier argument of the pair; this one moves w, which
            // leaves the spacing of y from x and z as it was.
            moved = move(w, c.factor * y);
        }
        if (!moved) return;
    }
}

void four_point(double& x1, double& x2, double& x3, double& x4) {
    const Constants& c = kSetA;
    const std::array<double*, 4> args{&x1, &x2, &x3, &x4};
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        std::array<double*, 4> at_one{};
        std::size_t n = 0;
        for (double* a : args)
            if (near_one(*a, c)) at_one[n++] = a;
        if (n > 0) {
            // Slots beyond n are zero-filled and not read, as the loop below stops at n. For
            // example, x2 and x4 near 1 give n = 2, so x2 = 0.9998 and x4 = 1.0002.
            const std::array<double, 4> values = n == 1   ? std::array<double, 4>{c.single}
                                                 : n == 2 ? std::array<double, 4>{c.lo, c.hi}
                                                 : n == 3 ? std::array<double, 4>{c.triple[0], c.triple[1], c.triple[2]}
                                                          : std::array<double, 4>{c.quadruple[0], c.quadruple[1],
                                                                                  c.quadruple[2], c.quadruple[3]};
            for (std::size_t i = 0; i < n; ++i) *at_one[i] = values[i];
            // Pairs are compared only in a pass that found nothing near 1, whereas four can go on
            // to them right after a replacement.
            continue;
        }
        bool moved = false;
        if (close(x1, x2, c)) {
            moved = move(x1, c.factor * x2);
        } else if (close(x1, x3, c)) {
            moved = move(x1, c.factor * x3);
        } else if (close(x1, x4, c)) {
            moved = move(x1, c.factor * x4);
        } else if (close(x2, x3, c)) {
            moved = move(x2, c.factor * x3);
        } else if (close(x3, x4, c)) {
            moved = move(x3, c.factor * x4);
        } else if (close(x2, x4, c)) {
            moved = move(x4, c.factor * x2);
        }
        if (!moved) return;
    }
}

}  // namespace degenerate_arguments
