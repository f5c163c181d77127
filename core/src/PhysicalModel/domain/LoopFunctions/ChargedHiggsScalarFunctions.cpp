// Scalar-operator functions of the charged-Higgs and Higgs contributions.
// Functions of two mass ratios (a, b) take d = b - a; near a = b they are
// interpolated, near a = 1 or b = 1 moved off it (see evaluate).
#include <array>
#include <cmath>
#include <cstddef>

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "PhysicalModel/domain/LoopFunctions/DegenerateArguments.h"

namespace charged_higgs_scalar {

// Every function of (a, b) has a finite limit at a = b (M_H+ = m_t for the
// two-Higgs-doublet callers, a physical point), but its closed form divides
// by (b - a) up to four times: in double precision CPc_2HDM keeps six
// digits at |a/b - 1| = 3e-3, none at 1e-6. The closed forms are therefore
// taken in long double (three more digits where it has a 64-bit mantissa),
// and within kWindow of a = b the value is the polynomial through the closed
// form at a = b (1 + k kWindow), k = +-1, +-2, +-3. Its own error, about
// (3 kWindow / R)^6 for a distance R (relative to b) from a to the next
// singularity of the function (a = 0 or a = 1), is smaller than that of the
// nodes. At the window's edge it gives the closed form's value, so the
// function is continuous there.
constexpr double kWindow = 3e-3;
constexpr std::array<long double, 6> kNodes{-3.0L, -2.0L, -1.0L, 1.0L, 2.0L, 3.0L};

// The weights of the nodes' values at s = (a/b - 1) / kWindow.
std::array<long double, 6> lagrange_weights(long double s) {
    std::array<long double, 6> w{};
    for (std::size_t k = 0; k < kNodes.size(); ++k) {
        long double product = 1.0L;
        for (std::size_t j = 0; j < kNodes.size(); ++j) {
            if (j != k) product *= (s - kNodes[j]) / (kNodes[k] - kNodes[j]);
        }
        w[k] = product;
    }
    return w;
}

// The closed form `closed`, a function of two long doubles, at (a, b), or
// near a = b the interpolation above. Where a ratio lies so close to 1 that
// the nodes would approach a = 1 or b = 1, the ratios are moved off 1 and off
// each other by the rule of degenerate_arguments::two, set A (both at 1 become
// 0.9998, 1.0002; one at 1 becomes 0.9999; a within 1e-5 of b becomes
// 0.9998 b). A NaN reaches the closed form.
template <class Closed>
double evaluate(double a, double b, const Closed& closed) {
    if (std::fabs(1.0 - a) < 4.0 * kWindow || std::fabs(1.0 - b) < 4.0 * kWindow) {
        degenerate_arguments::two(a, b, degenerate_arguments::kSetA);
        return static_cast<double>(closed(a, b));
    }
    const double t = a / b - 1.0;
    if (!(std::fabs(t) < kWindow)) return static_cast<double>(closed(a, b));
    const std::array<long double, 6> w = lagrange_weights(static_cast<long double>(t) / kWindow);
    long double sum = 0.0L;
    for (std::size_t k = 0; k < kNodes.size(); ++k) {
        sum += w[k] * closed(static_cast<long double>(b) * (1.0L + kNodes[k] * kWindow), static_cast<long double>(b));
    }
    return static_cast<double>(sum);
}

// The closed forms of F1SP ... F12SP.
template <class T>
T F1SP_closed(T a, T b) {
    const T d = b - a;
    return (a * std::log(a) / (a - 1.0) - b * std::log(b) / (b - 1.0)) / (4.0 * d);
}

template <class T>
T F2SP_closed(T a, T b) {
    const T d = b - a;
    return (a * a * std::log(a) / ((a - 1.0) * d) + b / (b - 1.0) -
            b * (a * b + b - 2.0 * a) * std::log(b) / ((b - 1.0) * (b - 1.0) * d)) /
           (8.0 * d);
}

template <class T>
T F3SP_closed(T a, T b) {
    const T d = b - a;
    return ((a - 2.0) * a * std::log(a) / ((a - 1.0) * (a - 1.0)) + d / ((b - 1.0) * (a - 1.0)) -
            b * (b - 2.0) * std::log(b) / ((b - 1.0) * (b - 1.0))) /
           (8.0 * d);
}

template <class T>
T F4SP_closed(T a, T b) {
    const T d = b - a;
    return (a / d) * (1.0 - (b / d) * std::log(b / a));
}

template <class T>
T F5SP_closed(T a, T b) {
    const T d = b - a;
    return (a / (2.0 * d * d)) * ((a + b) / 2.0 - (a * b / d) * std::log(b / a));
}

template <class T>
T F6SP_closed(T a, T b) {
    const T d = b - a;
    return (a - b + b * std::log(b) - a * std::log(a)) / (2.0 * d);
}

template <class T>
T F7SP_closed(T a, T b) {
    const T d = b - a;
    return (a - (a * b / d) * std::log(b / a)) / (2.0 * d);
}

template <class T>
T F8SP_closed(T a, T b) {
    const T d = b - a;
    return ((2.0 * b - a) * a * std::log(a) / d + b - b * b * std::log(b) / d) / (2.0 * d);
}

template <class T>
T F9SP_closed(T a, T b) {
    const T d = b - a;
    return ((3.0 * b - a) * a / 2.0 - (a * b * b / d) * std::log(b / a)) / (4.0 * d * d);
}

template <class T>
T F10SP_closed(T a, T b) {
    const T d = b - a;
    return ((b - 3.0 * a) * a / 2.0 - (a * b * (b - 2.0 * a) / d) * std::log(b / a)) / (4.0 * d * d);
}

// The last term of the bracket is a^2 (2a^3 - 3a^2 + 3a + 1): then at b = a
// the parts of the two logarithms in 1/d^2 add up to a^2 ln a ((a - 1)^3 -
// a^3 + 3a^2 - 3a + 1) / (2 (a - 1)^3) = 0, and F11SP is finite at a = b.
// With the published 2a^3 - 2a^2 + 3a + 1 they leave a double pole,
// -a^4 ln a / (4 (a - 1)^3 d^2).
template <class T>
T F11SP_closed(T a, T b) {
    const T d = b - a;
    const T am1 = a - 1.0;
    const T bracket = (((-2.0 * a + 6.0) * a - 9.0) * a + 2.0) * b * b + 3.0 * a * a * ((a - 2.0) * a + 3.0) * b -
                      a * a * (((2.0 * a - 3.0) * a + 3.0) * a + 1.0);
    return (bracket * std::log(a) / (2.0 * am1 * am1 * am1 * d) +
            (a * a - 3.0 * a * b + 9.0 * b - 5.0 * a - 2.0) * a / (4.0 * am1 * am1) +
            (a * b - 3.0 * b + 2.0 * a) * b * std::log(b) / (2.0 * (b - 1.0) * d)) /
           (2.0 * d);
}

template <class T>
T F12SP_closed(T a, T b) {
    const T d = b - a;
    const T am1 = a - 1.0;
    return (((((a - 3.0) * a + 3.0) * a + 2.0) * b + 3.0 * (a - 2.0) * a * a) * std::log(a) / (2.0 * am1 * am1 * am1) +
            (a * a + a - 8.0) * d / (4.0 * am1 * am1) - (b + 2.0) * b * std::log(b) / (2.0 * (b - 1.0))) /
           (2.0 * d);
}

// The two brackets shared by CSc_2HDM and CPc_2HDM, D = a - b.
template <class T>
struct Brackets {
    T D, P, Q, de_bracket;
    Brackets(T a, T b) {
        D = a - b;
        const T la = std::log(a), lb = std::log(b);
        P = a * lb / (D * (b - 1.0)) + 1.0 / (a - 1.0) - (2.0 * a - b - 1.0) * a * la / (D * (a - 1.0) * (a - 1.0));
        Q = (b - a) / ((a - 1.0) * (b - 1.0)) + b * lb / ((b - 1.0) * (b - 1.0)) - a * la / ((a - 1.0) * (a - 1.0));
        de_bracket = la / (a - 1.0) - lb / (b - 1.0);
    }
};

template <class T>
T CSc_closed(T a, T b, T c, T d, T e) {
    const Brackets<T> k(a, b);
    return (b / (8.0 * k.D)) * (c * e * k.P + 2.0 * d * e * k.de_bracket - c * e * k.Q);
}

// In the term in g the bracket of c^2 is (4a^3 - 12a^2 b + 9ab^2 + 3b^3)
// rho/D - (17a^2 - 64ab + 71b^2)/6: it vanishes at a = b, and the term tends
// to g c^2/18 there. The published ab^2 in place of 9ab^2 leaves -8b^2 at
// a = b, a pole -8 g c^2 b^3 / (36 D^3).
template <class T>
T CPc_closed(T a, T b, T c, T d, T e, T g) {
    const Brackets<T> k(a, b);
    const T D = k.D, rho = std::log(a / b);
    const T first = -(b / (8.0 * D)) * (2.0 * d * e * k.de_bracket + c * e * k.P + c * e * k.Q);
    const T second =
        (b / (4.0 * D * D)) *
        ((c * c / (6.0 * D)) * ((a * a - 8.0 * a * b - 17.0 * b * b) / 6.0 + b * b * (3.0 * a + b) * rho / D) -
         c * d * (a * b * rho / D - (a + b) / 2.0));
    const T third =
        (g * b / (6.0 * D * D)) *
        ((c * c / (6.0 * D)) * ((4.0 * a * a * a - 12.0 * a * a * b + 9.0 * a * b * b + 3.0 * b * b * b) * rho / D -
                                (17.0 * a * a - 64.0 * a * b + 71.0 * b * b) / 6.0) -
         c * d * ((2.0 * a - 3.0 * b) * a * rho / D + (5.0 * b - 3.0 * a) / 2.0));
    const T fourth = (1.0 - g) * c * c * b * b * (b + a * rho - a) / (4.0 * D * D);
    return first + second + third + fourth;
}

}  // namespace charged_higgs_scalar

double F0SP(double x) {
    if (std::fabs(1.0 - x) < 1e-5) x = 0.9999;
    const double v = x - 1.0;
    return ((x - 3.0) / 2.0 - x * (x - 2.0) * std::log(x) / v) / (8.0 * v * v);
}

double F1SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F1SP_closed<long double>); }

double F2SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F2SP_closed<long double>); }

double F3SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F3SP_closed<long double>); }

double F4SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F4SP_closed<long double>); }

double F5SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F5SP_closed<long double>); }

double F6SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F6SP_closed<long double>); }

double F7SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F7SP_closed<long double>); }

double F8SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F8SP_closed<long double>); }

double F9SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F9SP_closed<long double>); }

double F10SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F10SP_closed<long double>); }

double F11SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F11SP_closed<long double>); }

double F12SP(double a, double b) { return charged_higgs_scalar::evaluate(a, b, charged_higgs_scalar::F12SP_closed<long double>); }

double CSc_2HDM(double a, double b, double c, double d, double e) {
    return charged_higgs_scalar::evaluate(
        a, b, [&](long double x, long double y) { return charged_higgs_scalar::CSc_closed<long double>(x, y, c, d, e); });
}

double CPc_2HDM(double a, double b, double c, double d, double e, double g) {
    return charged_higgs_scalar::evaluate(
        a, b, [&](long double x, long double y) { return charged_higgs_scalar::CPc_closed<long double>(x, y, c, d, e, g); });
}
