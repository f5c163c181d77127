// Fits of the three-loop matching of C7, C8 and C10 in z = 1/x: an expansion
// in small z below the threshold on sqrt(z), a polynomial in w = 1 - z at and
// above it. The two pieces do not join continuously; nothing smooths the
// step, so the fitted values are reproduced as published.
#include <cmath>

#include "PhysicalModel/domain/LoopFunctions/Polynomial.h"
#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

namespace sm_three_loop {

// sqrt(z) < threshold, false for z < 0 (a NaN compares false).
bool small_z(double z, double threshold) { return std::sqrt(z) < threshold; }

}  // namespace sm_three_loop

// Large x means small z, so the series tends to its constant 12.06, while x = 1 gives w = 0 and
// exactly 11.74. x must be positive and finite: at z = 0 the product z * Lz would be 0 times minus
// infinity.
double C7t2mt(double x) {
    using loop_polynomial::ascending;
    const double z = 1.0 / x, w = 1.0 - z;
    // The threshold 0.4 means z < 0.16, that is x > 6.25. The polynomial therefore never sees w
    // above 0.84 for positive x.
    if (sm_three_loop::small_z(z, 0.4)) {
        const double Lz = std::log(z);
        return 12.06 + 12.93 * z + 3.013 * z * Lz + 96.71 * z * z + 52.73 * z * z * Lz + 147.9 * std::pow(z, 3) +
               187.7 * std::pow(z, 3) * Lz - 144.9 * std::pow(z, 4) + 236.1 * std::pow(z, 4) * Lz;
    }
    // For x below 1, w is negative and the same polynomial is used. At the edge w = 0.84 the last
    // term is still about -0.005, so the tail cannot be dropped there.
    return ascending(w, {11.74, 0.3642, 0.1155, -0.003145, -0.03263, -0.03528, -0.03076, -0.02504, -0.01985});
}

// Tends to 1.525 for large x and equals 1.432 at x = 1.
double C7c2MW(double x) {
    using loop_polynomial::ascending;
    const double z = 1.0 / x, w = 1.0 - z;
    if (sm_three_loop::small_z(z, 0.4)) {
        const double Lz = std::log(z), z2 = z * z, z3 = z2 * z, z4 = z3 * z;
        // Squares of the logarithm enter at z2 and z3 only; the z4 order stops at a single
        // logarithm.
        return 1.525 - 0.1165 * z + 0.01975 * z * Lz + 0.06283 * z2 + 0.005349 * z2 * Lz + 0.01005 * z2 * Lz * Lz -
               0.04202 * z3 + 0.01535 * z3 * Lz - 0.00329 * z3 * Lz * Lz + 0.002372 * z4 - 0.000791 * z4 * Lz;
    }
    return ascending(w, {1.432, 0.06709, 0.01257, 0.00471, 0.002373, 0.001406, 0.0009216, 0.0006473, 0.0004779});
}

double C8t2mt(double x) {
    using loop_polynomial::ascending;
    const double z = 1.0 / x, w = 1.0 - z;
    // The threshold here is 0.35, so z < 0.1225 or x > 8.16. At x = 7, where sqrt(z) is about
    // 0.378, C7t2mt takes its series while this function takes its polynomial.
    if (sm_three_loop::small_z(z, 0.35)) {
        const double Lz = std::log(z), z2 = z * z, z3 = z2 * z, z4 = z3 * z;
        // The logarithms start at z2; there is no z * Lz term, unlike in C7t2mt.
        return -0.8954 - 7.043 * z - 98.34 * z2 - 46.21 * z2 * Lz - 127.1 * z3 - 181.6 * z3 * Lz + 535.8 * z4 -
               76.76 * z4 * Lz;
    }
    // The coefficients fall off slowly, so the sum runs to w^16: at the edge w = 0.8775 the last
    // term still adds about 0.0014.
    return ascending(w, {-0.614093, -0.897491, -0.0349242, 0.0679089, 0.0796552, 0.0722587, 0.0613235, 0.0509632,
                         0.0421555, 0.0349448, 0.0291171, 0.0244182, 0.020619, 0.0175317, 0.015007, 0.0129285,
                         0.0112057});
}

// Tends to -1.87 for large x and equals -1.676 at x = 1.
double C8c2MW(double x) {
    using loop_polynomial::ascending;
    const double z = 1.0 / x, w = 1.0 - z;
    if (sm_three_loop::small_z(z, 0.35)) {
        const double Lz = std::log(z), z2 = z * z, z3 = z2 * z, z4 = z3 * z;
        return -1.87 + 0.101 * z - 0.1218 * z * Lz + 0.1045 * z2 - 0.03748 * z2 * Lz + 0.01151 * z2 * Lz * Lz -
               0.01023 * z3 + 0.004342 * z3 * Lz + 0.0003031 * z3 * Lz * Lz - 0.001537 * z4 + 0.0007532 * z4 * Lz;
    }
    return ascending(w, {-1.676, -0.1179, -0.02926, -0.01297, -0.007296, -0.004672, -0.003248, -0.002389, -0.001831});
}

double C10Wt2mt(double x) {
    using loop_polynomial::ascending;
    const double z = 1.0 / x, w = 1.0 - z;
    if (sm_three_loop::small_z(z, 0.35)) {
        // Here the logarithm is that of sqrt(z), half the Lz of the C7 and C8 fits. Putting log(z)
        // in its place would double the terms linear in lz.
        const double lz = std::log(std::sqrt(z));
        // Both lists open with 0.0 to hold the place of the constant, so the result vanishes as x
        // grows. Without these zeros every coefficient would move down one power of z.
        return ascending(z, {0.0, 2.7096, -8.15633, -0.539366, 35.3187, 103.909, 207.722}) +
               lz * ascending(z, {0.0, 6.00974, -1.13112, -13.9722, 15.6381, 149.164, 454.776});
    }
    return ascending(w, {-0.449493, -0.584517, 0.132958, 0.156329, 0.123277, 0.0933327, 0.0713398, 0.0556133,
                         0.044254, 0.0358898, 0.0296021, 0.0247807, 0.0210161, 0.018028, 0.0156213, 0.0136572,
                         0.0120353});
}

double C10Wc2MW(double x) {
    using loop_polynomial::ascending;
    const double z = 1.0 / x, w = 1.0 - z;
    if (sm_three_loop::small_z(z, 0.35)) {
        const double lz = std::log(std::sqrt(z));
        // Three series for the powers 0, 1 and 2 of lz. Only the first has a constant, so large x
        // gives -5.22222.
        return ascending(z, {-5.22222, -0.221454, 0.04146, -0.00109247, -4.28586e-5, -3.10949e-6, -3.00894e-7}) +
               lz * ascending(z, {0.0, 0.124444, -0.0295465, 0.000634921, 3.20667e-5, 2.64286e-6, 2.775e-7}) +
               lz * lz * ascending(z, {0.0, -0.0888889, 0.00952381});
    }
    return ascending(w, {-5.40335, 0.0942163, 0.0278556, 0.0135525, 0.00812898, 0.00546931, 0.00395656, 0.0030088,
                         0.00237313, 0.00192462, 0.00159554, 0.00134643, 0.00115299, 0.000999582, 0.000875719,
                         0.000774173, 0.000689814});
}

double C10Zt2mt(double x) {
    using loop_polynomial::ascending;
    const double z = 1.0 / x, w = 1.0 - z;
    if (sm_three_loop::small_z(z, 0.35)) {
        const double lz = std::log(std::sqrt(z));
        // The 1/z term makes the function grow linearly in x: at x = 100 it gives 18.97 against a
        // constant of 2.14. It stands outside ascending, whose list begins at the power zero.
        return 0.189707 / z +
               ascending(z, {2.13944, 28.593, 28.0108, -31.409, -166.975, -387.429, -697.854}) +
               lz * ascending(z, {0.0, 33.8492, 97.9845, 106.223, -78.5852, -618.344, -1688.32});
    }
    // The coefficients level off instead of dying out, as an expansion of 1/z = 1/(1 - w) does.
    // This matches the 1/z term of the other branch and is why the polynomial must not be used
    // close to w = 1.
    return ascending(w, {-1.93409, 0.896643, 0.739905, 0.605819, 0.511284, 0.443902, 0.394799, 0.358192, 0.330311,
                         0.30866, 0.291553, 0.277824, 0.266654, 0.257453, 0.249788, 0.243341, 0.237868});
}

double C10Z2tri(double x) {
    using loop_polynomial::ascending;
    const double z = 1.0 / x, w = 1.0 - z;
    if (sm_three_loop::small_z(z, 0.35)) {
        const double lz = std::log(std::sqrt(z));
        // Besides the 1/z term, the lz series has a constant of its own, -1.5, so a bare logarithm
        // survives at large x. At x = 100 the two give -98.7 and +3.45.
        return -0.987062 / z +
               ascending(z, {-1.13764, -1.09363, -1.94448, -2.0342, -2.20973, -2.35256, -2.47336}) +
               lz * ascending(z, {-1.5, -3.79364, -6.87688, -10.8345, -15.0857, -19.6523, -24.4813}) +
               lz * lz * ascending(z, {0.0, 0.222222, -0.0277778});
    }
    // At x = 1 only the first coefficient, -0.746008, remains.
    return ascending(w, {-0.746008, -0.800433, -0.836781, -0.861648, -0.879561, -0.893037, -0.903527, -0.911919,
                         -0.918783, -0.924499, -0.929333, -0.933474, -0.937061, -0.940198, -0.942964, -0.945422,
                         -0.947621});
}
