#pragma once

#include <complex>

// The closed forms of A(s, L) and B(s, L) without their series windows, shared
// by the effective-coefficient functions and the up-quark two-loop functions.
// The caller supplies the dilogarithm of s: the complex one for A and B, the
// real one for the up-quark functions (which then have no dilogarithm in their
// imaginary parts above s = 1).
namespace BV {

std::complex<double> seidel_A_closed_form(double s, double L, std::complex<double> li2_of_s);

std::complex<double> seidel_B_closed_form(double s, double L, std::complex<double> li2_of_s);

}  // namespace BV
