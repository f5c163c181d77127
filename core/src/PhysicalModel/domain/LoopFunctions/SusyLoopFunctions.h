#pragma once

// One-loop functions of the SUSY matching at the lowest order at which a
// coefficient receives its SUSY contribution. Arguments are squared mass
// ratios, meant to be positive. Their closed forms divide by x - 1 and by
// the differences of their arguments; where mass ratios coincide or equal 1
// the functions are finite, and they are computed so, to rounding: the
// functions of one argument from their Taylor series about 1 within
// susy_series::kSeriesRadius of it (SusySeries.h), those of several near a
// coincidence as divided differences of the logarithm
// (LogDividedDifferences.h), exact where arguments coincide. A zero,
// negative or NaN argument gives NaN.
// Pure functions: no state, no errors, no log lines.

namespace susy_lowest_order {

// The functions of several arguments are their closed forms unless an
// argument lies within this of 1 or two within this relative distance of
// each other: there the closed forms keep eleven digits or more.
inline constexpr double kWindow = 0.1;

}  // namespace susy_lowest_order

// Chargino contributions to C7 and C7' (x = squark / chargino mass squared).
double h10(double x);
double h20(double x);
// Photon penguin of C9'.
double h30(double x);
// Gluon penguin of the four-quark coefficients.
double h40(double x);
// Chargino contributions to C8 and C8'.
double h50(double x);
double h60(double x);
// Z penguin.
double f20(double x);
// x ln x / (x - 1), 1 at x = 1.
double f80(double x);

// Divided differences of g1(u) = u ln u/(u - 1) and g2(u) = u^2 ln u/(u - 1):
// f30 = [x, y]g1, f40 = [x, y]g2, f50 = [x, y, z]g2, f60 = [x, y, z]g1,
// f90 = [x, y, z, w]g2, f100 = [x, y, z, w]g1. Symmetric in their arguments.
double f30(double x, double y);
double f40(double x, double y);
double f50(double x, double y, double z);
double f60(double x, double y, double z);
double f90(double x, double y, double z, double w);
double f100(double x, double y, double z, double w);

// x (ln x/((x - 1)(x - y)) + ln y/((y - 1)(y - x))): the prefactor is the
// first argument for both terms.
double f70(double x, double y);
// x (ln x - ln y)/(x - y).
double f110(double x, double y);
