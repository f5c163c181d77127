#pragma once

// The two-loop functions rely on IEEE arithmetic as it stands: the sign of a
// zero imaginary part picks the side of a branch cut, NaN and infinities
// propagate and NaN never counts as zero, and decimal coefficients are used as
// written. Fast-math options break each of these, so their sources refuse them.
#if defined(__FAST_MATH__)
#error "The two-loop functions must be compiled without -ffast-math"
#endif
#if defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "The two-loop functions must be compiled without -ffinite-math-only"
#endif
