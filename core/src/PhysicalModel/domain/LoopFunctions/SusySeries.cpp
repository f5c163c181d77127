#include "PhysicalModel/domain/LoopFunctions/SusySeries.h"

namespace susy_series {

static_assert(kSeriesTerms % 2 == 0, "the series is summed in pairs of terms");

double sum(Part part, double x) {
    // Even and odd powers in two Horner chains in v^2.
    const double* c = kSeriesCoefficients[part];
    const double v = x - 1.0, v2 = v * v;
    double even = 0.0, odd = 0.0;
    for (int k = kSeriesTerms - 2; k >= 0; k -= 2) {
        even = even * v2 + c[k];
        odd = odd * v2 + c[k + 1];
    }
    return even + v * odd;
}

}  // namespace susy_series
