#pragma once

// Small loop functions of the matching calculations. No domain checks.

// b/(a - b) (ln b/(b - 1) - ln a/(a - 1)); divides by zero at a = b, a = 1 or b = 1.
double Bplus(double a, double b);

// x ln x / (1 - x), with its limits 0 at x -> 0 and -1 at x -> 1 (within 1e-5).
double D3(double x);

// Divided difference (D3(x) - D3(y))/(x - y); the derivative of D3 when x and y
// are within 1e-5, and -1/2 at x = y = 1.
double D2(double x, double y);
