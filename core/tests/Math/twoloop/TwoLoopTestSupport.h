#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <string>

namespace two_loop_test_support {

// Half a unit of the last digit of a decimal as printed ("-1.91028164527",
// "4.836e-12"): the accuracy a printed value promises.
inline long double half_unit_of_last_digit(const char* printed) {
    const char* mantissa_end = std::strpbrk(printed, "eE");
    const std::string mantissa(printed, mantissa_end ? mantissa_end : printed + std::strlen(printed));
    const std::size_t point = mantissa.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
    const int exponent = mantissa_end ? std::atoi(mantissa_end + 1) : 0;
    return 0.5L * std::pow(10.0L, static_cast<long double>(exponent - decimals));
}

// The double lies within half a unit of the last printed digit of the decimal,
// compared in long double so that a value printed to 17 digits is met only by
// the double nearest to it. A value printed to 17 digits is itself a double
// evaluation of the formula, which may round apart from this one by up to the
// rounding bound of the formula at that point: rounding_bound widens the test
// to that (the bound comes with the reference tables).
inline ::testing::AssertionResult MatchesPrinted(double actual, const char* printed, double rounding_bound = 0) {
    const long double expected = std::strtold(printed, nullptr);
    const long double bound = std::fmax(half_unit_of_last_digit(printed), static_cast<long double>(rounding_bound));
    const long double error = std::fabs(static_cast<long double>(actual) - expected);
    if (error <= bound) return ::testing::AssertionSuccess();
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%.17g differs from the printed %s by %.3Lg (allowed %.3Lg)", actual,
                  printed, error, bound);
    return ::testing::AssertionFailure() << buffer;
}

// A printed complex value: both parts to half a unit of their last digits, or
// within twice the rounding bound of the formula there (this evaluation and
// the printed one each carry up to one bound).
struct PrintedValue {
    const char* what;
    std::complex<double> actual;
    const char* re;
    const char* im;
    double rounding_bound = 0;
};

inline void ExpectPrinted(const PrintedValue& c) {
    EXPECT_TRUE(MatchesPrinted(c.actual.real(), c.re, 2 * c.rounding_bound)) << c.what << ", real part";
    EXPECT_TRUE(MatchesPrinted(c.actual.imag(), c.im, 2 * c.rounding_bound)) << c.what << ", imaginary part";
}

// The rounding bound of the reference row at exactly these arguments.
template <class Row, std::size_t N, class... Args>
double BoundAt(const Row (&table)[N], Args... args) {
    static_assert(sizeof...(Args) >= 1 && sizeof...(Args) <= 3);
    const double a[] = {static_cast<double>(args)...};
    for (const Row& row : table) {
        bool same = row.x == a[0];
        if constexpr (sizeof...(Args) >= 2) same = same && row.y == a[1];
        if constexpr (sizeof...(Args) == 3) same = same && row.z == a[2];
        if (same) return row.tol;
    }
    ADD_FAILURE() << "no reference row at these arguments";
    return 0;
}

// Both parts within an absolute tolerance of a reference value.
inline ::testing::AssertionResult Near(std::complex<double> actual, double re, double im, double tol) {
    if (std::fabs(actual.real() - re) <= tol && std::fabs(actual.imag() - im) <= tol) {
        return ::testing::AssertionSuccess();
    }
    char buffer[240];
    std::snprintf(buffer, sizeof buffer, "(%.17g, %.17g) differs from (%.17g, %.17g) by (%.3g, %.3g), allowed %.3g",
                  actual.real(), actual.imag(), re, im, actual.real() - re, actual.imag() - im, tol);
    return ::testing::AssertionFailure() << buffer;
}

inline bool SameBits(std::complex<double> a, std::complex<double> b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The n-th multiple of the smallest subnormal, 2^-1074.
inline double subnormals(int n) { return n * std::ldexp(1.0, -1074); }

}  // namespace two_loop_test_support
