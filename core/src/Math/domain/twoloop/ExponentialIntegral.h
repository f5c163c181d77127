#pragma once

// Exponential integral of a real argument, Ei(x) = -PV int_{-x}^inf e^(-t)/t dt,
// for the inverse moment of the B-meson distribution amplitude. Three methods,
// each accurate (relative 1e-10) where Ei uses it:
//   Ei1  continued fraction of E1(-x) = -Ei(x), for x < -5 and x >= 50;
//   Ei2  power series, for -5 <= x < 6.8;
//   Ei3  table of Ei(7) ... Ei(50) and an expansion about the nearest integer,
//        for 6.8 <= x < 50 (defined for 6.5 <= x < 50.5).
// Pure functions: no state, no allocation, no exceptions; safe on any thread.
//
// Every call ends: a NaN argument, +infinity and x above ln(DBL_MAX) (about
// 709.78, where e^x overflows) give NaN; below about -745.13 (e^x = 0,
// -infinity included) the value is a zero. Called directly, Ei2 gives NaN where
// its series overflows (|x| in the hundreds) and Ei3 gives NaN outside its
// table's range. Ei(0) is -infinity.
double Ei(double x);
double Ei1(double x);
double Ei2(double x);
double Ei3(double x);
