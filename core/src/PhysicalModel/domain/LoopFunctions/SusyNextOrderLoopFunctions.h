#pragma once

// One-loop functions of the SUSY matching at the order after the lowest one
// at which a coefficient receives its SUSY contribution. Their closed forms
// divide by x - 1 for each argument x and by the differences of the
// arguments; the functions are finite where mass ratios coincide or equal 1,
// and are computed so: f151, f161 and the h family from their Taylor series
// about x = 1 within susy_series::kSeriesRadius of it (SusySeries.h); the q
// family, near a coincidence, as divided differences of the logarithm, exact
// there (LogDividedDifferences.h); the other f functions, near one, from the
// mean of their closed form over a circle in the complex plane or, for the
// three-argument ones, as divided differences of the two-argument ones
// (CircleMean.h), ten digits or more up to the exactly degenerate point.
// Elsewhere each function is its closed form. Pure functions: no state, no
// errors, no log lines. D(u) below is Li2(1 - 1/u).

namespace susy_next_order {

// An argument within this of 1, or two within this relative distance of
// each other, take the circle mean: outside these windows the closed forms
// keep ten digits or more.
inline constexpr double kTwoArgumentWindow = 0.05;
inline constexpr double kThreeArgumentWindow = 0.12;
// The q family's window, within which they are divided differences of the
// logarithm: outside it their closed forms keep eleven digits or more.
inline constexpr double kQWindow = 0.1;

}  // namespace susy_next_order

// h family: A(x) + y B(x), x = m(squark)^2 / m(chargino)^2 and the scale
// logarithm y = ln(mu^2 / m(squark)^2), in which they are linear: y is no
// mass ratio, and its value 1 is no special point.
double h11(double x, double y);
double h21(double x, double y);
double h31(double x, double y);
double h41(double x, double y);
double h51(double x, double y);
double h61(double x, double y);
double h71(double x, double y);

// q family: a polynomial part plus a divided difference in x and y, two
// squark-to-chargino mass ratios of the same chargino; symmetric in x, y.
double q11(double x, double y);
double q21(double x, double y);
double q31(double x, double y);
double q41(double x, double y);
double q51(double x, double y);
double q61(double x, double y);

// f family, squared mass ratios.
double f151(double x);
double f161(double x);
double f31(double x, double y);
double f41(double x, double y);
// Includes 4 ln x times a central difference (relative step 1e-4) of
// (1 + x d/dx + y d/dy) f40.
double f51(double x, double y);
double f111(double x, double y);  // also divides by y
double f141(double x, double y);
double f171(double x, double y);
double f181(double x, double y);
double f191(double x, double y);
// Divided differences in the first argument, symmetric in x and z:
// f81(x, y, z) = (f41(x, y) - f41(z, y))/(x - z); f91 likewise from f31,
// f121 from f191, f131 from f181.
double f81(double x, double y, double z);
double f91(double x, double y, double z);
double f121(double x, double y, double z);
double f131(double x, double y, double z);
