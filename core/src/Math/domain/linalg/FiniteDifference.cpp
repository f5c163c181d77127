/*
 * Differentiates a scalar function by central differences, working in scaled coordinates where a
 * single step size serves every variable. The overloads taking a plain function wrap it in a
 * ScaledForm, differentiate at the scaled origin, which stands for x, and use the chain rule to
 * return to the caller's coordinates.
 */
#include "Math/domain/linalg/FiniteDifference.h"

#include <cmath>
#include <stdexcept>

namespace {

constexpr double kGradientStep = 6.0554544523933395e-06;
// Twice kGradientStep, the distance between the two sample points, so both constants must change
// together.
constexpr double kGradientTwoSteps = 1.2110908904786679e-05;
constexpr double kHessianStep = 0.0001220703125;         // 2^-13
// Both factors are written out from kHessianStep and must follow any change to it; as powers of
// two they scale without rounding.
constexpr double kInverseStepSquared = 67108864.0;      // 2^26 = 1/h²
constexpr double kInverseFourStepsSquared = 16777216.0;  // 2^24 = 1/(4h²)

double checked(double value) {
    if (!std::isfinite(value)) throw std::runtime_error("Invalid value found in hessian");
    return value;
}

}  // namespace

std::vector<double> gradient(const ScaledForm& form, const std::vector<double>& y) {
    std::vector<double> g(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        std::vector<double> plus = y, minus = y;
        plus[i] += kGradientStep;
        minus[i] -= kGradientStep;
        const double f_plus = form(plus);
        const double f_minus = form(minus);
        g[i] = (f_plus - f_minus) / kGradientTwoSteps;
    }
    return g;
}

std::vector<double> gradient(const std::function<double(std::vector<double>)>& f, const std::vector<double>& x,
                             const std::vector<double>& s) {
    const ScaledForm form(f, x, s);
    std::vector<double> g = gradient(form, std::vector<double>(x.size(), 0.0));
    // One unit of y_i is s_i units of x_i: with s_i = 10 a scaled slope of 5 becomes 0.5.
    for (std::size_t i = 0; i < g.size(); ++i) g[i] /= s[i];
    return g;
}

// Takes the diagonal from (f(-h) + f(+h) - 2 f(0)) / h² and each pair i < j from the four corners
// of a square, mirrored so that H is exactly symmetric. This costs 2n² + 1 evaluations, 19 for n =
// 3.
RealMatrix hessian(const ScaledForm& form, const std::vector<double>& y) {
    const std::size_t n = y.size();
    const double h = kHessianStep;
    RealMatrix H(n, n);
    const double f0 = form(y);
    auto moved = [&](std::size_t i, double di, std::size_t j, double dj) {
        std::vector<double> p = y;
        p[i] += di;
        p[j] += dj;
        return form(p);
    };
    for (std::size_t i = 0; i < n; ++i) {
        double sum = 0.0;
        sum += moved(i, -h, i, 0.0);
        sum += moved(i, +h, i, 0.0);
        H.unchecked_at(i, i) = checked((sum - (f0 + f0)) * kInverseStepSquared);
        for (std::size_t j = i + 1; j < n; ++j) {
            double cross = 0.0;
            cross += moved(i, +h, j, +h);
            cross -= moved(i, +h, j, -h);
            cross -= moved(i, -h, j, +h);
            cross += moved(i, -h, j, -h);
            const double hij = checked(kInverseFourStepsSquared * cross);
            H.unchecked_at(i, j) = hij;
            H.unchecked_at(j, i) = hij;
        }
    }
    return H;
}

RealMatrix hessian(const std::function<double(std::vector<double>)>& f, const std::vector<double>& x,
                   const std::vector<double>& s) {
    RealMatrix H = hessian(ScaledForm(f, x, s), std::vector<double>(x.size(), 0.0));
    for (std::size_t i = 0; i < H.rows(); ++i)
        for (std::size_t j = 0; j < H.cols(); ++j) H.unchecked_at(i, j) /= (s[j] * s[i]);
    return H;
}

RealMatrix inverse_hessian(const std::function<double(std::vector<double>)>& f, const std::vector<double>& x,
                           const std::vector<double>& s) {
    RealMatrix K = hessian(ScaledForm(f, x, s), std::vector<double>(x.size(), 0.0)).inv();
    // The Hessian's elements would be divided by s_i s_j, so those of its inverse are multiplied
    // by it.
    for (std::size_t i = 0; i < K.rows(); ++i)
        for (std::size_t j = 0; j < K.cols(); ++j) K.unchecked_at(i, j) = (s[j] * s[i]) * K.unchecked_at(i, j);
    return K;
}
