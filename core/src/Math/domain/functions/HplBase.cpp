/*
 * Evaluates functions as polynomials in u = -ln(1 - z), with tables that list a coefficient and a
 * power per term. The single-vector functions choose one table by index and build the powers it
 * needs, while baseSeries takes one logarithm and one full set of powers and runs the tables up to
 * the requested weight over them.
 */
#include "Math/domain/functions/HplBase.h"

#include <complex>

#include "Math/domain/functions/HplSeriesCoefficients.h"

namespace {

// u = -ln((1 + 0i) - z); the explicit complex difference keeps the sign of
// the zero imaginary part that picks the side of the cut.
scalar_t baseVariable(const scalar_t& z) {
    return -scalar_t(std::log(scalar_t(1.0, 0.0) - z));
}

// Must be at least the highest term.power in the tables: sumSeries indexes of[] without a check,
// so a longer series needs this raised first.
constexpr int kHighestPower = 21;

// u, u^2, ..., u^21 (index 0 holds 1).
struct Powers {
    std::complex<double> of[kHighestPower + 1];
    explicit Powers(const std::complex<double>& u, int highest = kHighestPower) {
        of[0] = 1.0;
        for (int k = 1; k <= highest; ++k) of[k] = of[k - 1] * u;
    }
};

template <std::size_t N>
scalar_t sumSeries(const hpl_tables::SeriesTerm (&terms)[N], const Powers& powers) {
    std::complex<double> sum = 0.0;
    for (const auto& term : terms) sum += term.coefficient * powers.of[term.power];
    return scalar_t(sum);
}

// Relies on the last term holding the highest power: entries of of[] past it stay zero, so a
// higher power placed earlier would drop out of the sum.
template <std::size_t N>
scalar_t sumSeries(const hpl_tables::SeriesTerm (&terms)[N], const scalar_t& u) {
    return sumSeries(terms, Powers(u, terms[N - 1].power));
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
    // Both vectors handled here begin with 0 and end with 1, so a2 alone selects the table.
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

namespace hpl_detail {

BaseSeries baseSeries(const scalar_t& z, int weight) {
    BaseSeries s;
    s.H1 = baseVariable(z);
    const Powers powers(s.H1);
    s.H01 = sumSeries(hpl_tables::kSeries01, powers);
    // Below this weight the longer members are left unassigned, so a caller must not use them.
    if (weight >= 3) {
        s.H001 = sumSeries(hpl_tables::kSeries001, powers);
        s.H011 = sumSeries(hpl_tables::kSeries011, powers);
    }
    if (weight >= 4) {
        s.H0001 = sumSeries(hpl_tables::kSeries0001, powers);
        s.H0101 = sumSeries(hpl_tables::kSeries0101, powers);
        s.H0111 = sumSeries(hpl_tables::kSeries0111, powers);
    }
    return s;
}

}  // namespace hpl_detail
