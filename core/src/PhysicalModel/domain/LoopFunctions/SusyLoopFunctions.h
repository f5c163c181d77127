#pragma once

// One-loop functions of the SUSY matching at the lowest order at which a
// coefficient receives its SUSY contribution. Arguments are squared mass
// ratios, meant to be positive. Each function first moves arguments at 1 or
// equal to each other to nearby values (degenerate_arguments::kSetA) and
// evaluates its closed form there. Pure functions: no state, no errors, no
// log lines.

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
// x ln x / (x - 1), exactly 1 within 1e-5 of x = 1.
double f80(double x);

// Divided differences of g1(u) = u ln u/(u - 1) and g2(u) = u^2 ln u/(u - 1):
// f30 = [x, y]g1, f40 = [x, y]g2, f50 = [x, y, z]g2, f60 = [x, y, z]g1,
// f90 = [x, y, z, w]g2, f100 = [x, y, z, w]g1. Symmetric in their arguments
// (away from the moved points).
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
