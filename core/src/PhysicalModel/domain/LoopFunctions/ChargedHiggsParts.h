#pragma once

#include <array>
#include <cstddef>

// The parts of the charged-Higgs loop functions that depend on y alone,
// one per coupling structure (a_u^2, a_u a_d) and per power of the scale
// logarithm. Their closed forms divide by powers of v = y - 1 up to v^6 and
// cancel to their finite value at y = 1; near y = 1 they are summed from
// their Taylor series about 1 instead.
namespace charged_higgs_parts {

enum Part : int {
    kF7_1,
    kF7_2,
    kF8_1,
    kF8_2,
    kG7H_uu,
    kG7H_ud,
    kDelta7H_uu,
    kDelta7H_ud,
    kG8H_uu,
    kG8H_ud,
    kDelta8H_uu,
    kDelta8H_ud,
    kEH,
    kG4H,
    kDelta4H,
    kG3H,
    kDelta3H,
    kC9llH0,    // C9llH0 / (x a_u^2)
    kD9H0,      // D9H0 / a_u^2
    kC9llH1_0,  // C9llH1 / (x a_u^2) at L = 0
    kC9llH1_L,  // the coefficient of L in C9llH1 / (x a_u^2)
    kD9H1_0,
    kD9H1_L,
    kC7H2_P1,  // coefficient of a_u a_d L^2 in C7H2
    kC7H2_P2,  // of a_u a_d L
    kC7H2_P3,  // of a_u^2 L^2
    kC7H2_P4,  // of a_u^2 L
    kC8H2_Q1,
    kC8H2_Q2,
    kC8H2_Q3,
    kC8H2_Q4,
    kPartCount
};

// |y - 1| below this takes the series. Outside it the closed forms keep
// about ten digits or more; inside it the series (radius of convergence 1,
// from the logarithm at y = 0) has converged to rounding.
inline constexpr double kSeriesRadius = 0.4;
inline constexpr int kSeriesTerms = 48;

// c_k of sum_k c_k (y - 1)^k, per part; generated, see its file.
extern const double kSeriesCoefficients[kPartCount][kSeriesTerms];

double closed_form(Part part, double y);

// The part at y: its Taylor series within kSeriesRadius of 1, its closed
// form elsewhere.
double value(Part part, double y);

// Several parts at one y, sharing the logarithm and dilogarithm of their
// closed forms: out[i] = value(parts[i], y).
void values(const Part* parts, std::size_t n, double y, double* out);

template <std::size_t N>
std::array<double, N> values(const std::array<Part, N>& parts, double y) {
    std::array<double, N> out;
    values(parts.data(), N, y, out.data());
    return out;
}

}  // namespace charged_higgs_parts
