/*
 * Evaluates iterated integrals with index vectors of length 2 to 4 by moving z to a point v where
 * the base series apply, then recovering the value at z from tables of identities. evaluate picks
 * the region of z, forms v, has basisAt compute the basis there, and hands it to weight2, weight3
 * or weight4 through applyIdentity. basisAt runs the same tables recursively when v itself still
 * needs a move. The tables read their arguments at v, not at z, so region, v and basis must come
 * from the same point. Nothing is kept between calls.
 */
#include "Math/domain/functions/Hpl.h"

#include <cmath>
#include <numbers>
#include <complex>

#include "Math/domain/functions/HplBase.h"

namespace {

constexpr double zeta2 = 1.6449340668482264;
constexpr double zeta3 = 1.2020569031595942;
constexpr double zeta4 = 1.082323233711138;

// i pi, i pi zeta2 and i pi zeta3 are built inside each function rather than
// at namespace scope, so no caller can meet them before static initialisation.
constexpr double piZeta2 = std::numbers::pi * zeta2;
constexpr double piZeta3 = 3.7763731361630786;

// Names the move from z to v: 1/z, 1 - z, or none. The tables test for Inversion, then Reflection,
// and treat anything else as Base, so a further enumerator would silently get the base formulas.
enum class Region { Inversion, Reflection, Base };

Region regionOf(const scalar_t& z) {
    // Strict tests: |z| = 1 stays in the disc, Re z = 1/2 in the base region;
    // a NaN fails both and falls through to the base region.
    if (std::abs(z) > 1.0) return Region::Inversion;
    // Comes second, so |z| <= 1 holds here and |1 - z| < |z|: the reflected point has real part
    // below 1/2 and lands in the base region. With the tests swapped, z = 3 would be reflected to
    // -2, outside the disc.
    if (z.real() > 0.5) return Region::Reflection;
    return Region::Base;
}

scalar_t regionVariable(Region region, const scalar_t& z) {
    switch (region) {
        case Region::Inversion:
            // On the real axis the identities are written for 1/z with imaginary
            // part -0, the limit from above. The quotient alone gives +0 for
            // z = x - 0i with x < -1, which would put ln(1/z) on the wrong side
            // and give Li2 of a negative real number an imaginary part.
            if (z.imag() == 0.0) return scalar_t(1.0 / z.real(), -0.0);
            return 1.0 / z;
        case Region::Reflection: return scalar_t(1.0, 0.0) - z;
        case Region::Base: break;
    }
    return z;
}

// The eight values every identity is written in, at one point v, with the
// powers the formulas use.
struct Basis {
    // The digits are the index vector, so H0101 is H(0,1,0,1; v). Members longer than the
    // requested weight are not filled, and they enter none of that weight's formulas.
    scalar_t H0, H1, H01, H001, H011, H0001, H0101, H0111;
};

// The suffix p and a digit mark a power: H01p2 is H01 squared. Member order matters: withPowers
// fills the first eight by position and the tables unpack all fifteen by position, so swapping two
// members would mix up values without a compile error.
struct Terms {
    scalar_t H0, H1, H01, H001, H011, H0001, H0101, H0111;
    scalar_t H0p2, H0p3, H0p4, H1p2, H1p3, H1p4, H01p2;
};

Terms withPowers(const Basis& b) {
    Terms t{b.H0, b.H1, b.H01, b.H001, b.H011, b.H0001, b.H0101, b.H0111, {}, {}, {}, {}, {}, {}, {}};
    t.H0p2 = b.H0 * b.H0;
    t.H0p3 = t.H0p2 * b.H0;
    t.H0p4 = t.H0p3 * b.H0;
    t.H1p2 = b.H1 * b.H1;
    t.H1p3 = t.H1p2 * b.H1;
    t.H1p4 = t.H1p3 * b.H1;
    t.H01p2 = b.H01 * b.H01;
    return t;
}

// Reads the indices as a binary number, first index highest: code(0,1,0,1) = 5. It is constexpr so
// that it can serve as a case label. A code is unique only within one weight, since (0,1) and
// (0,0,1) both give 1, so it must reach the table of its own weight.
constexpr int code(int a, int b) { return 2 * a + b; }
constexpr int code(int a, int b, int c) { return 4 * a + 2 * b + c; }
constexpr int code(int a, int b, int c, int d) { return 8 * a + 4 * b + 2 * c + d; }

bool isBinary(int a) { return a == 0 || a == 1; }

// ---------------------------------------------------------------- weight 2

scalar_t weight2(Region r, int index, const Terms& t) {
    const scalar_t ipi(0.0, std::numbers::pi);
    const auto& [H0, H1, H01, H001, H011, H0001, H0101, H0111, H0p2, H0p3, H0p4, H1p2, H1p3, H1p4,
                 H01p2] = t;
    switch (index) {
        case code(0, 0):
            if (r == Region::Inversion) return 0.5 * H0p2;
            if (r == Region::Reflection) return 0.5 * H1p2;
            return 0.5 * H0p2;
        case code(0, 1):
            // For z = 2, v = 0.5 gives H0 = -0.6931 and H01 = 0.5822, so the result is 2.4674 +
            // 2.1776i. The sign in front of ipi selects the limit from above the cut, with
            // imaginary part pi ln 2.
            if (r == Region::Inversion) return -H01 - 0.5 * H0p2 - ipi * H0 + 2.0 * zeta2;
            if (r == Region::Reflection) return -H01 + H0 * H1 + zeta2;
            return H01;
        case code(1, 0):
            if (r == Region::Inversion) return H01 - 0.5 * H0p2 - H0 * H1 - 2.0 * zeta2;
            if (r == Region::Reflection) return H01 - zeta2;
            // In the base region v is z, and the product H0 * H1 expands into H(0,1) + H(1,0);
            // solving for the second leaves only basis values.
            return -H01 + H0 * H1;
        case code(1, 1):
            // Half the square of H0 + H1 + i pi, which is the continued H(1; z) written at v; the
            // constant -pi^2/2 appears as -3 zeta2.
            if (r == Region::Inversion)
                return 0.5 * H0p2 + H0 * H1 + 0.5 * H1p2 + ipi * H0 + ipi * H1 - 3.0 * zeta2;
            if (r == Region::Reflection) return 0.5 * H0p2;
            return 0.5 * H1p2;
    }
    return scalar_t(0.0, 0.0);
}

// ---------------------------------------------------------------- weight 3

scalar_t weight3(Region r, int index, const Terms& t) {
    const scalar_t ipi(0.0, std::numbers::pi), ipiZeta2(0.0, piZeta2);
    const auto& [H0, H1, H01, H001, H011, H0001, H0101, H0111, H0p2, H0p3, H0p4, H1p2, H1p3, H1p4,
                 H01p2] = t;
    switch (index) {
        case code(0, 0, 0):
            // ln(1/z) = -ln z, so odd powers change sign between z and v while even ones, as in
            // weight 2, do not.
            if (r == Region::Inversion) return -H0p3 / 6.0;
            if (r == Region::Reflection) return -H1p3 / 6.0;
            return H0p3 / 6.0;
        case code(0, 0, 1):
            // For z = 2, H001 is 0.5372 at v = 0.5, the cubic term adds -0.0555 and the last one
            // 2.2804, so the real part is 2.7621; the imaginary part is pi ln^2(2)/2 = 0.7547.
            if (r == Region::Inversion)
                return H001 + H0p3 / 6.0 + 0.5 * ipi * H0p2 - 2.0 * zeta2 * H0;
            if (r == Region::Reflection)
                return -H011 + H01 * H1 - 0.5 * H0 * H1p2 - zeta2 * H1 + zeta3;
            return H001;
        case code(0, 1, 0):
            if (r == Region::Inversion) return -2.0 * H001 + H0 * H01 + H0p3 / 6.0 + 2.0 * zeta2 * H0;
            if (r == Region::Reflection) return 2.0 * H011 - H01 * H1 + zeta2 * H1 - 2.0 * zeta3;
            // Inserting a 0 at every place in (0,1) gives (0,0,1) twice and (0,1,0) once, so H0 *
            // H01 = 2 H001 + H(0,1,0).
            return -2.0 * H001 + H0 * H01;
        case code(0, 1, 1):
            if (r == Region::Inversion)
                return H001 - H011 - H0 * H01 - H0p3 / 6.0 - ipi * H01 - 0.5 * ipi * H0p2
                       + 3.0 * zeta2 * H0 + ipiZeta2 + zeta3;
            if (r == Region::Reflection) return -H001 + H0 * H01 - 0.5 * H0p2 * H1 + zeta3;
            return H011;
        case code(1, 0, 0):
            if (r == Region::Inversion) return H001 - H0 * H01 + 0.5 * H0p2 * H1 + H0p3 / 6.0;
            if (r == Region::Reflection) return -H011 + zeta3;
            return H001 - H0 * H01 + 0.5 * H0p2 * H1;
        case code(1, 0, 1):
            if (r == Region::Inversion)
                return -2.0 * H001 + 2.0 * H011 - H01 * H1 + H0 * H01 - 0.5 * H0p2 * H1 - H0p3 / 6.0
                       + ipi * H01 - 0.5 * ipi * H0p2 - ipi * H0 * H1 + 2.0 * zeta2 * H0
                       + 2.0 * zeta2 * H1 - 2.0 * zeta3;
            if (r == Region::Reflection) return 2.0 * H001 - H0 * H01 - zeta2 * H0 - 2.0 * zeta3;
            return -2.0 * H011 + H01 * H1;
        case code(1, 1, 0):
            if (r == Region::Inversion)
                return H001 - H011 + H01 * H1 - 0.5 * H0p2 * H1 - H0p3 / 6.0 - 0.5 * H0 * H1p2
                       - 2.0 * zeta2 * H0 - 2.0 * zeta2 * H1 + zeta3 - ipiZeta2;
            if (r == Region::Reflection) return -H001 + zeta2 * H0 + zeta3;
            return H011 - H01 * H1 + 0.5 * H0 * H1p2;
        case code(1, 1, 1):
            // H(1,1,1) is the cube of H(1) over 6, here (H0 + H1 + i pi)^3 / 6: the terms in pi^2
            // become -3 zeta2 and the one in pi^3 becomes -ipiZeta2.
            if (r == Region::Inversion)
                return 0.5 * H0p2 * H1 + H0p3 / 6.0 + 0.5 * H0 * H1p2 + H1p3 / 6.0
                       + 0.5 * ipi * H0p2 + ipi * H0 * H1 + 0.5 * ipi * H1p2 - 3.0 * zeta2 * H0
                       - 3.0 * zeta2 * H1 - ipiZeta2;
            if (r == Region::Reflection) return -H0p3 / 6.0;
            return H1p3 / 6.0;
    }
    return scalar_t(0.0, 0.0);
}

// ---------------------------------------------------------------- weight 4

scalar_t weight4(Region r, int index, const Terms& t) {
    const scalar_t ipi(0.0, std::numbers::pi), ipiZeta2(0.0, piZeta2), ipiZeta3(0.0, piZeta3);
    const auto& [H0, H1, H01, H001, H011, H0001, H0101, H0111, H0p2, H0p3, H0p4, H1p2, H1p3, H1p4,
                 H01p2] = t;
    // A cross-check for edits at each weight: apart from zeta terms, the reflection line of a
    // vector equals the base line of the vector with 0 and 1 exchanged, times (-1)^weight. The
    // reflection of (0,0,0,1), for instance, repeats the base line of (1,1,1,0), while weight 3
    // flips all signs.
    switch (index) {
        case code(0, 0, 0, 0):
            if (r == Region::Inversion) return H0p4 / 24.0;
            if (r == Region::Reflection) return H1p4 / 24.0;
            return H0p4 / 24.0;
        case code(0, 0, 0, 1):
            if (r == Region::Inversion)
                return -H0001 - H0p4 / 24.0 - ipi * H0p3 / 6.0 + zeta2 * H0p2 + 2.0 * zeta4;
            if (r == Region::Reflection)
                return -H0111 + H011 * H1 - 0.5 * H01 * H1p2 + H0 * H1p3 / 6.0 + 0.5 * zeta2 * H1p2
                       - zeta3 * H1 + zeta4;
            return H0001;
        case code(0, 0, 1, 0):
            if (r == Region::Inversion)
                return 3.0 * H0001 - H0 * H001 - H0p4 / 24.0 - zeta2 * H0p2 - 6.0 * zeta4;
            if (r == Region::Reflection)
                return 3.0 * H0111 - 2.0 * H011 * H1 + 0.5 * H01 * H1p2 - 0.5 * zeta2 * H1p2
                       + 2.0 * zeta3 * H1 - 3.0 * zeta4;
            return -3.0 * H0001 + H0 * H001;
        case code(0, 0, 1, 1):
            if (r == Region::Inversion)
                return -2.0 * H0001 - 0.5 * H0101 + H0 * H001 + 0.25 * H01p2 + H0p4 / 24.0
                       + ipi * H001 + ipi * H0p3 / 6.0 - 1.5 * zeta2 * H0p2 - ipiZeta2 * H0
                       - zeta3 * H0 + 2.0 * zeta4 - ipiZeta3;
            if (r == Region::Reflection)
                return 0.5 * H0101 + H001 * H1 + H0 * H011 - 0.25 * H01p2 - H0 * H01 * H1
                       + 0.25 * H0p2 * H1p2 - zeta3 * H1 + 0.25 * zeta4;
            // The square of H01 expands into 2 H(0,1,0,1) + 4 H(0,0,1,1), so this vector needs no
            // series of its own.
            return -0.5 * H0101 + 0.25 * H01p2;
        case code(0, 1, 0, 0):
            if (r == Region::Inversion)
                return -3.0 * H0001 + 2.0 * H0 * H001 - 0.5 * H0p2 * H01 - H0p4 / 24.0 + 6.0 * zeta4;
            if (r == Region::Reflection) return -3.0 * H0111 + H011 * H1 - zeta3 * H1 + 3.0 * zeta4;
            return 3.0 * H0001 - 2.0 * H0 * H001 + 0.5 * H0p2 * H01;
        case code(0, 1, 0, 1):
            if (r == Region::Inversion)
                return 4.0 * H0001 + H0101 - 2.0 * H0 * H001 + 0.5 * H0p2 * H01 + H0p4 / 24.0
                       - 2.0 * ipi * H001 + ipi * H0 * H01 + ipi * H0p3 / 6.0 - 2.0 * zeta2 * H01
                       - zeta2 * H0p2 + 2.0 * zeta3 * H0 + 2.0 * ipiZeta3 + zeta4;
            if (r == Region::Reflection)
                return -H0101 - 2.0 * H001 * H1 - 2.0 * H0 * H011 + H01p2 + H0 * H01 * H1
                       - zeta2 * H01 + zeta2 * H0 * H1 + 2.0 * zeta3 * H1 + 0.75 * zeta4;
            return H0101;
        case code(0, 1, 1, 0):
            if (r == Region::Inversion)
                return -H0 * H001 + H0 * H011 - 0.5 * H01p2 + 0.5 * H0p2 * H01 + H0p4 / 24.0
                       + 2.0 * zeta2 * H01 + zeta2 * H0p2 + ipiZeta2 * H0 - zeta3 * H0 - 5.0 * zeta4;
            if (r == Region::Reflection)
                return H001 * H1 - 0.5 * H01p2 + zeta2 * H01 - zeta2 * H0 * H1 - zeta3 * H1
                       - 1.25 * zeta4;
            return H0 * H011 - 0.5 * H01p2;
        case code(0, 1, 1, 1):
            if (r == Region::Inversion)
                return -H0001 - 0.5 * H0101 - H0111 + H0 * H001 - H0 * H011 + 0.25 * H01p2
                       - 0.5 * H0p2 * H01 - H0p4 / 24.0 + ipi * H001 - ipi * H011 - ipi * H0 * H01
                       - ipi * H0p3 / 6.0 + 3.0 * zeta2 * H01 + 1.5 * zeta2 * H0p2 + ipiZeta2 * H0
                       - 4.75 * zeta4;
            if (r == Region::Reflection)
                return -H0001 + H0 * H001 - 0.5 * H0p2 * H01 + H0p3 * H1 / 6.0 + zeta4;
            return H0111;
        case code(1, 0, 0, 0):
            if (r == Region::Inversion)
                return H0001 - H0 * H001 + 0.5 * H0p2 * H01 - H0p3 * H1 / 6.0 - H0p4 / 24.0
                       - 2.0 * zeta4;
            if (r == Region::Reflection) return H0111 - zeta4;
            return -H0001 + H0 * H001 - 0.5 * H0p2 * H01 + H0p3 * H1 / 6.0;
        case code(1, 0, 0, 1):
            if (r == Region::Inversion)
                return H001 * H1 + H0 * H001 - 0.5 * H01p2 - 0.5 * H0p2 * H01 + H0p3 * H1 / 6.0
                       + H0p4 / 24.0 + ipi * H001 - ipi * H0 * H01 + 0.5 * ipi * H0p2 * H1
                       + ipi * H0p3 / 6.0 + 2.0 * zeta2 * H01 - zeta2 * H0p2 - 2.0 * zeta2 * H0 * H1
                       - 5.0 * zeta4;
            if (r == Region::Reflection)
                return H0 * H011 - 0.5 * H01p2 + zeta2 * H01 - zeta3 * H0 - 1.25 * zeta4;
            return H001 * H1 - 0.5 * H01p2;
        case code(1, 0, 1, 0):
            if (r == Region::Inversion)
                return -4.0 * H0001 - H0101 - 2.0 * H001 * H1 + 2.0 * H0 * H001 - 2.0 * H0 * H011
                       + H01p2 - 0.5 * H0p2 * H01 + H0 * H01 * H1 + H0p3 * H1 / 6.0 + H0p4 / 24.0
                       - 2.0 * zeta2 * H01 + zeta2 * H0p2 + 2.0 * zeta2 * H0 * H1 + 9.0 * zeta4
                       - 2.0 * ipiZeta3;
            if (r == Region::Reflection) return H0101 - zeta2 * H01 + 2.0 * zeta3 * H0 + 1.75 * zeta4;
            return -H0101 - 2.0 * H001 * H1 - 2.0 * H0 * H011 + H01p2 + H0 * H01 * H1;
        case code(1, 0, 1, 1):
            if (r == Region::Inversion)
                return 3.0 * H0001 + 1.5 * H0101 + 3.0 * H0111 + H001 * H1 - H011 * H1
                       - 2.0 * H0 * H001 + 2.0 * H0 * H011 - 0.75 * H01p2 + 0.5 * H0p2 * H01
                       - H0 * H01 * H1 - H0p3 * H1 / 6.0 - H0p4 / 24.0 - 2.0 * ipi * H001
                       + 2.0 * ipi * H011 - ipi * H01 * H1 + ipi * H0 * H01 - 0.5 * ipi * H0p2 * H1
                       - ipi * H0p3 / 6.0 - 3.0 * zeta2 * H01 + 1.5 * zeta2 * H0p2
                       + 3.0 * zeta2 * H0 * H1 + ipiZeta2 * H0 + zeta3 * H0 + ipiZeta2 * H1
                       + zeta3 * H1 + ipiZeta3 - 0.75 * zeta4;
            if (r == Region::Reflection)
                return 3.0 * H0001 - 2.0 * H0 * H001 + 0.5 * H0p2 * H01 - zeta3 * H0 - 3.0 * zeta4;
            return -3.0 * H0111 + H011 * H1;
        case code(1, 1, 0, 0):
            if (r == Region::Inversion)
                return 2.0 * H0001 + 0.5 * H0101 + H001 * H1 - H0 * H001 + H0 * H011 - 0.25 * H01p2
                       - H0 * H01 * H1 + 0.25 * H0p2 * H1p2 + H0p3 * H1 / 6.0 + H0p4 / 24.0
                       + ipiZeta3 - 2.0 * zeta4;
            if (r == Region::Reflection) return -0.5 * H0101 + 0.25 * H01p2 - zeta3 * H0 - 0.25 * zeta4;
            return 0.5 * H0101 + H001 * H1 + H0 * H011 - 0.25 * H01p2 - H0 * H01 * H1
                   + 0.25 * H0p2 * H1p2;
        case code(1, 1, 0, 1):
            if (r == Region::Inversion)
                return -3.0 * H0001 - 1.5 * H0101 - 3.0 * H0111 - 2.0 * H001 * H1 + 2.0 * H011 * H1
                       + H0 * H001 - H0 * H011 + 0.75 * H01p2 - 0.5 * H01 * H1p2 + H0 * H01 * H1
                       - 0.25 * H0p2 * H1p2 - H0p3 * H1 / 6.0 - H0p4 / 24.0 + ipi * H001
                       - ipi * H011 + ipi * H01 * H1 - 0.5 * ipi * H0p2 * H1 - ipi * H0p3 / 6.0
                       - 0.5 * ipi * H0 * H1p2 + zeta2 * H0p2 + 2.0 * zeta2 * H0 * H1
                       + zeta2 * H1p2 - 2.0 * zeta3 * H0 - 2.0 * zeta3 * H1 + 0.75 * zeta4
                       - 2.0 * ipiZeta3;
            if (r == Region::Reflection)
                return -3.0 * H0001 + H0 * H001 + 0.5 * zeta2 * H0p2 + 2.0 * zeta3 * H0 + 3.0 * zeta4;
            return 3.0 * H0111 - 2.0 * H011 * H1 + 0.5 * H01 * H1p2;
        case code(1, 1, 1, 0):
            if (r == Region::Inversion)
                return H0001 + 0.5 * H0101 + H0111 + H001 * H1 - H011 * H1 - 0.25 * H01p2
                       + 0.5 * H01 * H1p2 - 0.25 * H0p2 * H1p2 - H0p3 * H1 / 6.0 - H0 * H1p3 / 6.0
                       - H0p4 / 24.0 - zeta2 * H0p2 - 2.0 * zeta2 * H0 * H1 - zeta2 * H1p2
                       + zeta3 * H0 - ipiZeta2 * H0 + zeta3 * H1 - ipiZeta2 * H1 + 4.75 * zeta4
                       + ipiZeta3;
            if (r == Region::Reflection) return H0001 - 0.5 * zeta2 * H0p2 - zeta3 * H0 - zeta4;
            return -H0111 + H011 * H1 - 0.5 * H01 * H1p2 + H0 * H1p3 / 6.0;
        case code(1, 1, 1, 1):
            // The fourth power of H0 + H1 + i pi over 24: pi^2/4 is 1.5 zeta2, pi^3/6 is pi zeta2
            // and pi^4/24 is 3.75 zeta4. The weight 2 and 3 cases expand the same sum, so all
            // three must use one sign of i pi.
            if (r == Region::Inversion)
                return 0.25 * H0p2 * H1p2 + H0p3 * H1 / 6.0 + H0 * H1p3 / 6.0 + H0p4 / 24.0
                       + H1p4 / 24.0 + 0.5 * ipi * H0p2 * H1 + ipi * H0p3 / 6.0
                       + 0.5 * ipi * H0 * H1p2 + ipi * H1p3 / 6.0 - 1.5 * zeta2 * H0p2
                       - 3.0 * zeta2 * H0 * H1 - 1.5 * zeta2 * H1p2 - ipiZeta2 * H0
                       - ipiZeta2 * H1 + 3.75 * zeta4;
            if (r == Region::Reflection) return H0p4 / 24.0;
            return H1p4 / 24.0;
    }
    return scalar_t(0.0, 0.0);
}

using Formula = scalar_t (*)(Region, int, const Terms&);

// Applies one identity to the basis at v. At v = 0 (z = 0 or z = 1) every
// basis value but H0 = ln v vanishes like v, faster than any power of ln v
// grows, so each product with one of them tends to zero; the identity then
// reduces to its constant plus its pure powers of ln v, which diverge. Taking
// ln v as a large finite stand-in gives exactly those terms without the
// 0 * infinity that would make the whole sum NaN.
scalar_t applyIdentity(Formula formula, Region region, int index, Basis basis, bool atZero) {
    if (!atZero) return formula(region, index, withPowers(basis));
    // Large enough to dwarf the constants, yet its fourth power, 1e300, still fits in a double;
    // 1e80 would overflow there. basis is a by-value copy, so the caller's H0 is untouched.
    basis.H0 = scalar_t(-1e75, 0.0);
    const scalar_t limit = formula(region, index, withPowers(basis));
    // Finite limits are small multiples of zeta values, around 10 at most, so 1e50 separates them
    // from any surviving power of 1e75. The sign comes from that power: H(0,0,0; 0) gives
    // -1e225/6, hence -infinity. A diverging value gets imaginary part 0.
    if (std::abs(limit.real()) > 1e50) return scalar_t(std::copysign(INFINITY, limit.real()), 0.0);
    return limit;
}

Basis seriesBasis(const scalar_t& z, int weight) {
    const hpl_detail::BaseSeries series = hpl_detail::baseSeries(z, weight);
    Basis b;
    // At z = 0 this is minus infinity, which applyIdentity replaces before any product is formed.
    b.H0 = hpl_base1(0, z);
    b.H1 = series.H1;
    b.H01 = series.H01;
    b.H001 = series.H001;
    b.H011 = series.H011;
    b.H0001 = series.H0001;
    b.H0101 = series.H0101;
    b.H0111 = series.H0111;
    return b;
}

// The basis values at an arbitrary point z, each obtained by its own identity
// from the basis at the region variable (one further level at most, since
// 1/z and 1 - z land in the reflection or base region). The basis is computed
// once per level instead of once per basis vector.
Basis basisAt(const scalar_t& z, int weight) {
    const Region region = regionOf(z);
    // Ends the recursion. For z = 0.8 the call below works at 1 - 0.8 = 0.2, which is in the base
    // region, and the identities then carry the values back to 0.8.
    if (region == Region::Base) return seriesBasis(z, weight);
    const scalar_t v = regionVariable(region, z);
    const Basis inner = basisAt(v, weight);
    const bool atZero = (v == scalar_t(0.0, 0.0));
    Basis b;
    b.H0 = hpl1(0, z);
    b.H1 = hpl1(1, z);
    b.H01 = applyIdentity(weight2, region, code(0, 1), inner, atZero);
    if (weight >= 3) {
        b.H001 = applyIdentity(weight3, region, code(0, 0, 1), inner, atZero);
        b.H011 = applyIdentity(weight3, region, code(0, 1, 1), inner, atZero);
    }
    // The same weight goes down the recursion, because the weight 4 identities mix in shorter
    // basis values, for example H01 and H011 in the reflection of H(0,0,0,1).
    if (weight >= 4) {
        b.H0001 = applyIdentity(weight4, region, code(0, 0, 0, 1), inner, atZero);
        b.H0101 = applyIdentity(weight4, region, code(0, 1, 0, 1), inner, atZero);
        b.H0111 = applyIdentity(weight4, region, code(0, 1, 1, 1), inner, atZero);
    }
    return b;
}

// The basis is taken at v rather than z because the formula makes the last step back to z itself.
// For z = 1.25, v = 0.8, basisAt reflects that to 0.2 and returns values at 0.8, and the inversion
// formula turns them into the value at 1.25. formula and weight must belong together: a weight
// below the formula's would leave members it reads unfilled.
scalar_t evaluate(Formula formula, int weight, int index, const scalar_t& z) {
    const Region region = regionOf(z);
    const scalar_t v = regionVariable(region, z);
    // Holds for z = 0 in the base region, z = 1 under reflection, and an infinite real z under
    // inversion, whose 1/z is zero.
    const bool atZero = (v == scalar_t(0.0, 0.0));
    return applyIdentity(formula, region, index, basisAt(v, weight), atZero);
}

}  // namespace

scalar_t hpl2(int a, int b, scalar_t z) {
    // Keeps foreign indices out of code: (0, 2) would pack to 2 and be answered as (1, 0).
    if (!isBinary(a) || !isBinary(b)) return scalar_t(0.0, 0.0);
    return evaluate(weight2, 2, code(a, b), z);
}

scalar_t hpl3(int a, int b, int c, scalar_t z) {
    if (!isBinary(a) || !isBinary(b) || !isBinary(c)) return scalar_t(0.0, 0.0);
    return evaluate(weight3, 3, code(a, b, c), z);
}

scalar_t hpl4(int a, int b, int c, int d, scalar_t z) {
    if (!isBinary(a) || !isBinary(b) || !isBinary(c) || !isBinary(d)) return scalar_t(0.0, 0.0);
    return evaluate(weight4, 4, code(a, b, c, d), z);
}
