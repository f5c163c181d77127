#include <cmath>

#include "Math/domain/twoloop/TwoLoopConstants.h"
#include "Math/domain/twoloop/TwoLoopFunctions.h"
#include "Math/domain/twoloop/TwoLoopGrid.h"
#include "Math/domain/twoloop/TwoLoopSeries.h"

// Real part of F19 = F_1^(9) in the pole scheme. From s = 0.4 on the
// published grid of the full function at mu = m_b serves both the middle and
// the high range (their coefficient tables are not available); the exact scale
// terms are added, in the high range as their degree-4 Taylor polynomials in
// u = 1 - s. Depth has no effect there.
namespace f19_re_detail {

using twoloop::LowTerm;

// Low range, scale-independent part: z^j (ln z)^a s^i (ln s)^b, decimals as published.
// 105 terms
constexpr LowTerm kLow[] = {
    {-0.0759415, 3, 0, -6, 0},
    {-0.403158, 2, 0, -4, 0},
    {-0.00480894, 3, 0, -4, 0},
    {-2.48507, 1, 0, -2, 0},
    {-0.0613169, 2, 0, -2, 0},
    {-1.81002, 3, 0, -2, 0},
    {-0.4597295, 3, 0, -2, 1},
    {-0.04938275, 3, 0, -2, 2},
    {7.79821, 3, 0, -1, 0},
    {-4.61812, 0, 0, 0, 0},
    {4.47441, 1, 0, 0, 0},
    {37.1282, 2, 0, 0, 0},
    {79.7475, 3, 0, 0, 0},
    {-0.0493827, 0, 1, 0, 0},
    {0.0164609, 2, 1, 0, 0},
    {0.0219479, 3, 1, 0, 0},
    {2.814815, 0, 0, 0, 1},
    {0.74074, 1, 0, 0, 1},
    {11.03105, 2, 0, 0, 1},
    {28.65855, 3, 0, 0, 1},
    {1.3333325, 2, 0, 0, 2},
    {2.814825, 3, 0, 0, 2},
    {0.098765375, 2, 0, 0, 3},
    {0.29629625, 3, 0, 0, 3},
    {-23.3946, 1, 0, 1, 0},
    {-140.368, 2, 0, 1, 0},
    {-319.726, 3, 0, 1, 0},
    {14.4621, 0, 0, 2, 0},
    {71.3855, 1, 0, 2, 0},
    {212.74, 2, 0, 2, 0},
    {425.579, 3, 0, 2, 0},
    {-0.592593, 0, 1, 2, 0},
    {-2.66667, 1, 1, 2, 0},
    {-5.33333, 2, 1, 2, 0},
    {-8.2963, 3, 1, 2, 0},
    {4.796605, 0, 0, 2, 1},
    {4.238385, 1, 0, 2, 1},
    {-10.96075, 2, 0, 2, 1},
    {-34.4008, 3, 0, 2, 1},
    {-0.592595, 1, 1, 2, 1},
    {-1.185185, 2, 1, 2, 1},
    {-1.77778, 3, 1, 2, 1},
    {-0.2962975, 0, 0, 2, 2},
    {3.134725, 1, 0, 2, 2},
    {14.2931, 2, 0, 2, 2},
    {32.33925, 3, 0, 2, 2},
    {-0.098765375, 0, 0, 2, 3},
    {-0.098765375, 1, 0, 2, 3},
    {-0.29629625, 2, 0, 2, 3},
    {-0.6913575, 3, 0, 2, 3},
    {0.0493826875, 1, 0, 2, 4},
    {0.148148125, 2, 0, 2, 4},
    {0.29629625, 3, 0, 2, 4},
    {3.8991, 0, 0, 3, 0},
    {-16.0864, 0, 0, 4, 0},
    {-18.1301, 1, 0, 4, 0},
    {-44.6829, 2, 0, 4, 0},
    {-87.8946, 3, 0, 4, 0},
    {4.95977, 0, 1, 4, 0},
    {18.6539, 1, 1, 4, 0},
    {40.786, 2, 1, 4, 0},
    {70.2698, 3, 1, 4, 0},
    {27.12195, 0, 0, 4, 1},
    {74.798, 1, 0, 4, 1},
    {136.0075, 2, 0, 4, 1},
    {208.806, 3, 0, 4, 1},
    {-0.592595, 0, 1, 4, 1},
    {-2.37037, 1, 1, 4, 1},
    {-7.1111, 2, 1, 4, 1},
    {-15.80245, 3, 1, 4, 1},
    {-3.85185, 0, 0, 4, 2},
    {-12.2963, 1, 0, 4, 2},
    {-29.77775, 2, 0, 4, 2},
    {-56.79, 3, 0, 4, 2},
    {-0.5925925, 0, 1, 4, 2},
    {-2.37037, 1, 1, 4, 2},
    {-5.333325, 2, 1, 4, 2},
    {-9.481475, 3, 1, 4, 2},
    {-0.4938275, 0, 0, 4, 3},
    {-1.3827125, 1, 0, 4, 3},
    {-2.6666625, 2, 0, 4, 3},
    {-4.345675, 3, 0, 4, 3},
    {-14.73, 0, 0, 6, 0},
    {-72.89, 1, 0, 6, 0},
    {-137.203, 2, 0, 6, 0},
    {-279.268, 3, 0, 6, 0},
    {-9.20287, 0, 1, 6, 0},
    {-41.6104, 1, 1, 6, 0},
    {-111.356, 2, 1, 6, 0},
    {-231.893, 3, 1, 6, 0},
    {-14.28805, 0, 0, 6, 1},
    {-34.0675, 1, 0, 6, 1},
    {-49.7185, 2, 0, 6, 1},
    {-73.4265, 3, 0, 6, 1},
    {-0.52675, 0, 1, 6, 1},
    {-1.185185, 1, 1, 6, 1},
    {5.92595, 3, 1, 6, 1},
    {5.037025, 0, 0, 6, 2},
    {15.901225, 1, 0, 6, 2},
    {42.22225, 2, 0, 6, 2},
    {82.81475, 3, 0, 6, 2},
    {0.7901225, 0, 1, 6, 2},
    {3.55555, 1, 1, 6, 2},
    {9.481475, 2, 1, 6, 2},
    {19.753075, 3, 1, 6, 2},
};

double low(double s, double L, double z) {
    const double ln_s = std::log(s), ln_z = std::log(z);
    const double scale =
        L * (-1424.0 / 729.0 + 32.0 / 27.0 * ln_z - 16.0 / 243.0 * ln_s + (16.0 / 1215.0 - 32.0 / (135.0 * z)) * s +
             (4.0 / 2835.0 - 8.0 / (315.0 * z * z)) * s * s + (16.0 / 76545.0 - 32.0 / (8505.0 * z * z * z)) * s * s * s) -
        256.0 / 243.0 * L * L;
    return scale + twoloop::sum_low_terms(kLow, s, z, ln_s, ln_z);
}

// Scale terms of the middle range, all orders (the grid holds depth 20).
double middle_scale(double s, double L, double z) {
    const double ln_s = std::log(s), ln_z = std::log(z);
    const double root_s = std::sqrt(s);
    double sum = -928.0 / 243.0 + 272.0 / 243.0 * ln_s + 64.0 / (243.0 * s) -
                 32.0 / 243.0 * (1.0 / root_s + 2.0 / (s * root_s)) * std::sqrt(4.0 - s) * std::asin(root_s / 2.0);
    double x_m = 1.0;
    for (int m = 1; m <= 10; ++m) {
        x_m *= z / s;
        sum += x_m * (twoloop::kF19ReScaleA[m] + twoloop::kF19ReScaleB[m] * (ln_z - ln_s));
    }
    return L * sum - 256.0 / 243.0 * L * L;
}

// The same terms in the high range: each coefficient function of s replaced
// by its Taylor polynomial of degree 4 in u = 1 - s.
double high_scale(double s, double L, double z) {
    const double u = 1.0 - s;
    const double ln_z = std::log(z);
    double sum = twoloop::polynomial(twoloop::kF19ReScaleHigh0, u);
    double z_m = 1.0;
    for (int m = 1; m <= 10; ++m) {
        z_m *= z;
        const double a = twoloop::kF19ReScaleA[m], b = twoloop::kF19ReScaleB[m];
        double coeff[5];
        for (int k = 0; k < 5; ++k) coeff[k] = twoloop::inverse_power_log_taylor(m, a + b * ln_z, -b, k);
        sum += z_m * twoloop::polynomial(coeff, u);
    }
    return L * sum - 256.0 / 243.0 * L * L;
}

}  // namespace f19_re_detail

double f_19_re(double s, double L, double z, unsigned long /*depth: the grid holds depth 20*/) {
    if (s < twoloop::kLowMax) return f19_re_detail::low(s, L, z);
    if (s < twoloop::kMiddleMax)
        return twoloop_grid::grid_middle(twoloop_grid::kSReF19, s, z) + f19_re_detail::middle_scale(s, L, z);
    return twoloop_grid::grid_high(twoloop_grid::kSReF19, s, z) + f19_re_detail::high_scale(s, L, z);
}
