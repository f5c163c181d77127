#include "Math/domain/functions/Bessel.h"

#include <cmath>
#include <cstddef>

namespace {

// Polynomial coefficients, lowest power first, of Abramowitz and Stegun (1964)
// 9.8.1-9.8.8, with t = x/3.75, y = x/2, w = 2/x.

// 9.8.1: I0 for |x| <= 3.75, in t^2.
constexpr double kI0Small[] = {1.0, 3.5156229, 3.0899424, 1.2067492, 0.2659732, 0.0360768, 0.0045813};
// 9.8.2: sqrt(x) e^{-x} I0 for x >= 3.75, in 1/t.
constexpr double kI0Large[] = {0.39894228,  0.01328592, 0.00225319,  -0.00157565, 0.00916281,
                               -0.02057706, 0.02635537, -0.01647633, 0.00392377};
// 9.8.3: I1/x for |x| <= 3.75, in t^2.
constexpr double kI1Small[] = {0.5, 0.87890594, 0.51498869, 0.15084934, 0.02658733, 0.00301532, 0.00032411};
// 9.8.4: sqrt(x) e^{-x} I1 for x >= 3.75, in 1/t.
constexpr double kI1Large[] = {0.39894228, -0.03988024, -0.00362018, 0.00163801, -0.01031555,
                               0.02282967, -0.02895312, 0.01787654,  -0.00420059};
// 9.8.5 without its logarithmic term: K0 + ln(x/2) I0 for x <= 2, in y^2.
constexpr double kK0Small[] = {-0.57721566, 0.42278420, 0.23069756, 0.03488590, 0.00262698, 0.00010750, 0.00000740};
// 9.8.6: sqrt(x) e^x K0 for x >= 2, in w.
constexpr double kK0Large[] = {1.25331414, -0.07832358, 0.02189568, -0.01062446, 0.00587872, -0.00251540, 0.00053208};
// 9.8.7 without its logarithmic term: x K1 - x ln(x/2) I1 for x <= 2, in y^2.
constexpr double kK1Small[] = {1.0, 0.15443144, -0.67278579, -0.18156897, -0.01919402, -0.00110404, -0.00004686};
// 9.8.8: sqrt(x) e^x K1 for x >= 2, in w.
constexpr double kK1Large[] = {1.25331414, 0.23498619, -0.03655620, 0.01504268, -0.00780353, 0.00325614, -0.00068245};

template <std::size_t N>
double horner(const double (&c)[N], double x) {
    double sum = c[N - 1];
    for (std::size_t k = N - 1; k-- > 0;) sum = sum * x + c[k];
    return sum;
}

double k0Small(double x) { return -std::log(x / 2.0) * I0(x) + horner(kK0Small, x * x / 4.0); }

double k1Small(double x) { return std::log(x / 2.0) * I1(x) + horner(kK1Small, x * x / 4.0) / x; }

}  // namespace

double I0(double x) {
    const double a = std::fabs(x);
    if (a < 3.75) {
        const double t = x / 3.75;
        return horner(kI0Small, t * t);
    }
    return std::exp(a) / std::sqrt(a) * horner(kI0Large, 3.75 / a);
}

double I1(double x) {
    const double a = std::fabs(x);
    double value;
    if (a < 3.75) {
        const double t = x / 3.75;
        value = a * horner(kI1Small, t * t);
    } else {
        value = std::exp(a) / std::sqrt(a) * horner(kI1Large, 3.75 / a);
    }
    return x < 0.0 ? -value : value;
}

double K0(double x) {
    if (x <= 2.0) return k0Small(x);
    return std::exp(-x) / std::sqrt(x) * horner(kK0Large, 2.0 / x);
}

double K1(double x) {
    if (x <= 2.0) return k1Small(x);
    return std::exp(-x) / std::sqrt(x) * horner(kK1Large, 2.0 / x);
}

double K2(double x) { return K0(x) + (2.0 / x) * K1(x); }

double K3(double x) { return K1(x) + (4.0 / x) * K2(x); }

double K4(double x) { return K2(x) + (6.0 / x) * K3(x); }

double Lbessel(double x) { return K2(x) / x; }

double Mbessel(double x) { return (0.75 * K3(x) + 0.25 * K1(x)) / x; }

double Nbessel(double x) { return (0.5 * K4(x) + 0.5 * K2(x)) / x; }

double K0exp(double x, double t) {
    if (x <= 2.0) return k0Small(x) * std::exp(t) * std::sqrt(t);
    return std::exp(t - x) / std::sqrt(x / t) * horner(kK0Large, 2.0 / x);
}

double K1exp(double x, double t) {
    if (x <= 2.0) return k1Small(x) * std::exp(t) * std::sqrt(t);
    return std::exp(t - x) / std::sqrt(x / t) * horner(kK1Large, 2.0 / x);
}

double K2exp(double x, double t) { return K0exp(x, t) + (2.0 / x) * K1exp(x, t); }
