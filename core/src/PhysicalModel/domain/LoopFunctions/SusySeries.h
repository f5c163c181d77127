#pragma once

// The SUSY loop functions of one squared mass ratio x about x = 1, where
// their closed forms divide by powers of x - 1 up to the fifth and cancel to
// a finite value: within kSeriesRadius of 1 they are summed from their
// Taylor series instead, exact at x = 1 and continuous with the closed form
// at the edge (where the closed forms keep thirteen digits or more).
namespace susy_series {

enum Part : int {
    kH10,
    kH20,
    kH30,
    kH40,
    kH50,
    kH60,
    kF20,
    kF151,
    kF161,
    // h11 ... h71 = A(x) + y B(x), y the scale logarithm.
    kH11_A,
    kH11_B,
    kH21_A,
    kH21_B,
    kH31_A,
    kH31_B,
    kH41_A,
    kH41_B,
    kH51_A,
    kH51_B,
    kH61_A,
    kH61_B,
    kH71_A,
    kH71_B,
    kPartCount
};

// |x - 1| below this takes the series; its radius of convergence is 1 (from
// ln x and Li2(1 - 1/x) at x = 0), so 48 terms have converged to rounding.
inline constexpr double kSeriesRadius = 0.4;
inline constexpr int kSeriesTerms = 48;

// c_k of sum_k c_k (x - 1)^k, per part; generated, see its file.
extern const double kSeriesCoefficients[kPartCount][kSeriesTerms];

inline bool in_window(double x) { return x - 1.0 < kSeriesRadius && 1.0 - x < kSeriesRadius; }

// The part's series at x, meant for x within kSeriesRadius of 1.
double sum(Part part, double x);

}  // namespace susy_series
