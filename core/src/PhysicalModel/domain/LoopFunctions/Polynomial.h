#pragma once

#include <initializer_list>
#include <iterator>

namespace loop_polynomial {

// c[0] x^n + c[1] x^(n-1) + ... + c[n], by Horner's rule: the coefficients
// are listed from the highest power down, as the formulas are written.
inline double descending(double x, std::initializer_list<double> c) {
    double sum = 0.0;
    for (double coefficient : c) sum = sum * x + coefficient;
    return sum;
}

// c[0] + c[1] w + c[2] w^2 + ...: the coefficients from the lowest power up.
inline double ascending(double w, std::initializer_list<double> c) {
    double sum = 0.0;
    for (auto it = std::rbegin(c); it != std::rend(c); ++it) sum = sum * w + *it;
    return sum;
}

}  // namespace loop_polynomial
