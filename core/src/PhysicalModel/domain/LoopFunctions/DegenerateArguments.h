#pragma once

// Moves the arguments of a loop function off its removable singularities
// (an argument at 1, two arguments equal) before the closed form is
// evaluated there. The closed forms have finite limits at these points but
// divide by zero on them; a nearby point is taken instead of the limit.
//
// Every rule changes only the copies it is handed. Comparisons are strict,
// so a NaN argument is neither near 1 nor close to anything and passes
// unchanged.
//
// Every rule ends: a move that rounding leaves where it was (u close to v
// becomes r·v, which for subnormal v rounds back to u) ends it, since the
// next pass would find the same pair close again for ever, and no rule runs
// more than kMaxPasses passes. Normal arguments never reach either stop.
namespace degenerate_arguments {

// Far more passes than arguments of normal size need (a handful).
inline constexpr int kMaxPasses = 64;

// Sets u to value and tells whether that changed it.
inline bool move(double& u, double value) {
    if (u == value) return false;
    u = value;
    return true;
}

struct Constants {
    double near_one;      // u is near 1 when |1 - u| < near_one
    double close;         // u is close to v when |1 - u/v| < close
    double single;        // value of one argument moved off 1
    double lo, hi;        // values of two arguments moved off 1
    double triple[3];     // values of three arguments moved off 1
    double quadruple[4];  // values of four arguments moved off 1
    double factor;        // u close to v becomes factor * v
};

// The charged-Higgs functions of two mass ratios and the Standard-Model
// four-point functions. (The SUSY functions take their limits instead.)
inline constexpr Constants kSetA{1e-5, 1e-5, 0.9999, 0.9998, 1.0002,
                                 {0.9996, 0.9998, 1.0002}, {0.9996, 0.9998, 1.0002, 1.0004}, 0.9998};
// A hundred and five hundred times wider.
inline constexpr Constants kSetB{0.001, 0.005, 0.99, 0.98, 1.02, {0.96, 0.98, 1.02}, {0.0, 0.0, 0.0, 0.0}, 0.98};

bool near_one(double u, const Constants& c);
bool close(double u, double v, const Constants& c);

// u near 1 becomes the single value.
void one(double& x, const Constants& c);

// Both near 1: the pair values, done. Otherwise x (else y) near 1 takes the
// single value; then x close to y becomes factor * y and the rule starts over.
void two(double& x, double& y, const Constants& c);

// The three-argument rule: arguments near 1 first, then x close to y moves
// x, y close to z moves y, x close to z moves z, each change starting over.
void three(double& x, double& y, double& z, const Constants& c);

// The four-argument rule (set A only): one pass moves the arguments near 1,
// then the first of the six pair tests that applies moves one argument.
void four(double& x, double& y, double& z, double& w);

// The Standard-Model four-point rule: all arguments near 1 are replaced at
// once by as many of the quadruple values as are needed, otherwise the first
// close pair is separated; repeated until neither applies.
void four_point(double& x1, double& x2, double& x3, double& x4);

}  // namespace degenerate_arguments
