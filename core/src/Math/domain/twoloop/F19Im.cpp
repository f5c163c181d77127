#include <cmath>

#include "Math/domain/twoloop/TwoLoopConstants.h"
#include "Math/domain/twoloop/TwoLoopFunctions.h"
#include "Math/domain/twoloop/TwoLoopGrid.h"
#include "Math/domain/twoloop/TwoLoopSeries.h"

// Imaginary part of F19 = F_1^(9) in the pole scheme. From s = 0.4 on the
// published grid of the full function at mu = m_b serves the middle and the
// high range; the exact scale terms c_j L z^j/s^j are added (in the high range
// as degree-4 Taylor polynomials in u = 1 - s). Depth has no effect there.
namespace f19_im_detail {

using twoloop::LowTerm;

// Low range: s^i z^j (ln z)^a (ln s)^b, decimals as published; the L term
// (16 pi/243) is added separately.
// 65 terms
constexpr LowTerm kLow[] = {
    {-0.00295505, 3, 0, -6, 0},
    {-0.0199466, 2, 0, -4, 0},
    {0.00369382, 3, 0, -4, 0},
    {-0.186168, 1, 0, -2, 0},
    {0.0620562, 2, 0, -2, 0},
    {0.0871741, 3, 0, -2, 0},
    {3.67166, 0, 0, 0, 0},
    {0.93084, 0, 0, 0, 1},
    {-0.103427, 0, 1, 0, 0},
    {-0.310281, 1, 0, 0, 0},
    {-0.93084, 1, 0, 0, 1},
    {-1.36524, 2, 0, 0, 0},
    {-0.93084, 2, 0, 0, 1},
    {-1.72206, 3, 0, 0, 0},
    {-0.93084, 3, 0, 0, 1},
    {-16.2155, 0, 0, 2, 0},
    {-5.58505, 0, 0, 2, 1},
    {-1.861685, 0, 0, 2, 2},
    {-30.7987, 1, 0, 2, 0},
    {-16.75515, 1, 0, 2, 1},
    {-1.861685, 1, 0, 2, 2},
    {-1.86168, 1, 1, 2, 0},
    {-52.2081, 2, 0, 2, 0},
    {-26.0636, 2, 0, 2, 1},
    {-1.861685, 2, 0, 2, 2},
    {-3.72337, 2, 1, 2, 0},
    {-76.6479, 3, 0, 2, 0},
    {-34.75145, 3, 0, 2, 1},
    {-1.861685, 3, 0, 2, 2},
    {-5.58505, 3, 1, 2, 0},
    {26.7517, 0, 0, 4, 0},
    {-7.44675, 0, 0, 4, 1},
    {-7.44675, 0, 0, 4, 2},
    {-1.86168, 0, 1, 4, 0},
    {-3.72337, 0, 1, 4, 1},
    {66.1439, 1, 0, 4, 0},
    {-33.5103, 1, 0, 4, 1},
    {-20.478525, 1, 0, 4, 2},
    {-7.44674, 1, 1, 4, 0},
    {-14.8935, 1, 1, 4, 1},
    {108.713, 2, 0, 4, 0},
    {-81.914, 2, 0, 4, 1},
    {-39.0955, 2, 0, 4, 2},
    {-22.3402, 2, 1, 4, 0},
    {-33.5103, 2, 1, 4, 1},
    {148.481, 3, 0, 4, 0},
    {-155.761, 3, 0, 4, 1},
    {-63.29725, 3, 0, 4, 2},
    {-49.6449, 3, 1, 4, 0},
    {-59.574, 3, 1, 4, 1},
    {-23.6892, 0, 0, 6, 0},
    {17.3757, 0, 0, 6, 1},
    {-1.65483, 0, 1, 6, 0},
    {4.96449, 0, 1, 6, 1},
    {-63.7828, 1, 0, 6, 0},
    {67.0205, 1, 0, 6, 1},
    {-3.72337, 1, 1, 6, 0},
    {22.3402, 1, 1, 6, 1},
    {-106.832, 2, 0, 6, 0},
    {165.0695, 2, 0, 6, 1},
    {59.574, 2, 1, 6, 1},
    {-135.118, 3, 0, 6, 0},
    {326.4155, 3, 0, 6, 1},
    {18.6168, 3, 1, 6, 0},
    {124.1125, 3, 1, 6, 1},
};

double middle_scale(double s, double L, double z) {
    double sum = twoloop::kF19ImScale[0];
    double x_j = z / s;
    for (int j = 2; j <= 10; ++j) {
        x_j *= z / s;
        sum += twoloop::kF19ImScale[j] * x_j;
    }
    return L * sum;
}

double high_scale(double s, double L, double z) {
    const double u = 1.0 - s;
    double sum = twoloop::kF19ImScale[0];
    double z_j = z;
    for (int j = 2; j <= 10; ++j) {
        z_j *= z;
        double coeff[5];
        for (int n = 0; n < 5; ++n) coeff[n] = twoloop::kF19ImScale[j] * twoloop::binomial(j + n - 1, n);
        sum += z_j * twoloop::polynomial(coeff, u);
    }
    return L * sum;
}

}  // namespace f19_im_detail

double f_19_im(double s, double L, double z, unsigned long /*depth: the grid holds depth 20*/) {
    if (s < twoloop::kLowMax)
        return 0.20685383727340204 * L +
               twoloop::sum_low_terms(f19_im_detail::kLow, s, z, std::log(s), std::log(z));
    if (s < twoloop::kMiddleMax)
        return twoloop_grid::grid_middle(twoloop_grid::kSImF19, s, z) + f19_im_detail::middle_scale(s, L, z);
    return twoloop_grid::grid_high(twoloop_grid::kSImF19, s, z) + f19_im_detail::high_scale(s, L, z);
}
