#include "Math/domain/special/HplBase.h"

#include <complex>

#include "Math/domain/special/HplSeriesCoefficients.h"

namespace {

// u = -ln((1 + 0i) - z); the explicit complex difference keeps the sign of
// the zero imaginary part that picks the side of the cut.
scalar_t baseVariable(const scalar_t& z) {
    return -scalar_t(std::log(scalar_t(1.0, 0.0) - z));
}

template <std::size_t N>
scalar_t sumSeries(const hpl_tables::SeriesTerm (&terms)[N], const scalar_t& u) {
    // Successive powers of u, one product per power up to the highest kept.
    scalar_t sum(0.0, 0.0);
    scalar_t power(1.0, 0.0);
    int reached = 0;
    for (const auto& term : terms) {
        while (reached < term.power) {
            power = power * u;
            ++reached;
        }
        sum = sum + term.coefficient * power;
    }
    return sum;
}

}  // namespace

scalar_t cd(double re, double im) { return scalar_t(re, im); }

scalar_t hpl1(int a, scalar_t z) {
    if (a == 0) return scalar_t(std::log(z));
    if (a == 1) return baseVariable(z);
    return scalar_t(0.0, 0.0);
}

scalar_t hpl_base1(int a, scalar_t z) { return hpl1(a, z); }

scalar_t hpl_base2(int a1, int a2, scalar_t z) {
    if (a1 == 0 && a2 == 1) return sumSeries(hpl_tables::kSeries01, baseVariable(z));
    return scalar_t(0.0, 0.0);
}

scalar_t hpl_base3(int a1, int a2, int a3, scalar_t z) {
    if (a1 != 0 || a3 != 1) return scalar_t(0.0, 0.0);
    if (a2 == 0) return sumSeries(hpl_tables::kSeries001, baseVariable(z));
    if (a2 == 1) return sumSeries(hpl_tables::kSeries011, baseVariable(z));
    return scalar_t(0.0, 0.0);
}

scalar_t hpl_base4(int a1, int a2, int a3, int a4, scalar_t z) {
    if (a1 != 0 || a4 != 1) return scalar_t(0.0, 0.0);
    if (a2 == 0 && a3 == 0) return sumSeries(hpl_tables::kSeries0001, baseVariable(z));
    if (a2 == 1 && a3 == 0) return sumSeries(hpl_tables::kSeries0101, baseVariable(z));
    if (a2 == 1 && a3 == 1) return sumSeries(hpl_tables::kSeries0111, baseVariable(z));
    return scalar_t(0.0, 0.0);
}
