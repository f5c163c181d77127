#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "PhysicalModel/domain/LoopFunctions/SMLoopFunctions.h"

namespace sm_loop_functions_test {

namespace {

constexpr double kGammaStored = 0.5772156649015328;

// d/dx by the five-point central difference with step h = 1e-3 x.
double derivative(const std::function<double(double)>& g, double x) {
    const double h = 1e-3 * x;
    return (-g(x + 2 * h) + 8 * g(x + h) - 8 * g(x - h) + g(x - 2 * h)) / (12 * h);
}

const std::vector<double> kRatios = {0.05, 0.3, 0.8, 1.3, 2.5, 4.7, 9.0, 50.0};

}  // namespace

// The Inami-Lim combinations of the rare decays: Y0 = C0 - B0 + 1/4 and
// X0 = C0 - 4 B0 + 1, a check on five transcribed formulas at once.
TEST(SMLoopFunctions, X0AndY0AreTheBoxAndZPenguinCombinations) {
    for (double x : kRatios) {
        EXPECT_NEAR(Y0(x), C0t(x) - B0t(x) + 0.25, 1e-13 * (1 + std::fabs(Y0(x)))) << x;
        EXPECT_NEAR(X0(x), C0t(x) - 4 * B0t(x) + 1.0, 1e-13 * (1 + std::fabs(X0(x)))) << x;
    }
}

// The scale dependence of the NLO functions cancels that of m_t(mu) in the LO
// ones: their term in ln(mu^2/M^2) is 8x dX0/dx (8x dY0/dx).
TEST(SMLoopFunctions, ScaleTermsOfX1AndY1AreTheDerivativesOfX0AndY0) {
    const double M = 80.4;
    for (double x : kRatios) {
        for (double mu : {40.2, 163.0, 250.0}) {
            const double log_ratio = std::log(mu * mu / (M * M));
            const double x1_scale = (X1(x, mu, M) - X1(x, M, M)) / log_ratio;
            const double y1_scale = (Y1(x, mu, M) - Y1(x, M, M)) / log_ratio;
            const double dx0 = 8 * x * derivative(X0, x), dy0 = 8 * x * derivative(Y0, x);
            EXPECT_NEAR(x1_scale, dx0, 1e-8 * std::fabs(dx0)) << "x " << x << " mu " << mu;
            EXPECT_NEAR(y1_scale, dy0, 1e-8 * std::fabs(dy0)) << "x " << x << " mu " << mu;
        }
    }
}

TEST(SMLoopFunctions, GuardedFunctionsTakeTheirValueAt09999NearOne) {
    struct Case {
        std::string name;
        std::function<double(double)> g;
    };
    const std::vector<Case> cases = {
        {"F0t", F0t},
        {"S0", S0},
        {"B1t", [](double x) { return B1t(x, 0.7); }},
    };
    for (const Case& c : cases) {
        const double at_guard = c.g(0.9999);
        EXPECT_EQ(c.g(1.0), at_guard) << c.name;
        EXPECT_EQ(c.g(1.0 + 5e-6), at_guard) << c.name;
        EXPECT_EQ(c.g(1.0 - 9e-6), at_guard) << c.name;
        EXPECT_NE(c.g(1.0 + 2e-5), at_guard) << c.name << ": 2e-5 from 1 is computed as passed";
    }
    EXPECT_NEAR(S0(1.0), 0.75, 1e-3);  // the Inami-Lim limit
}

// Kept as the library has always had them: these have a finite limit at
// x = 1 that they do not compute.
TEST(SMLoopFunctions, UnguardedFunctionsAreNotFiniteAtOne) {
    const std::vector<std::pair<std::string, double>> values = {
        {"A0t", A0t(1.0)},           {"B0t", B0t(1.0)},           {"C0t", C0t(1.0)},
        {"D0t", D0t(1.0)},           {"E0t", E0t(1.0)},           {"A1t", A1t(1.0, 0.3)},
        {"C1t", C1t(1.0, 0.3)},      {"D1t", D1t(1.0, 0.3)},      {"E1t", E1t(1.0, 0.3)},
        {"F1t", F1t(1.0, 0.3)},      {"G1t", G1t(1.0, 0.3)},      {"X0", X0(1.0)},
        {"Y0", Y0(1.0)},             {"X1", X1(1.0, 100, 80.4)},  {"Y1", Y1(1.0, 100, 80.4)},
    };
    for (const auto& [name, value] : values) EXPECT_FALSE(std::isfinite(value)) << name;
}

TEST(SMLoopFunctions, CharmLoopFunctionAtItsThreshold) {
    // At x = 1/4 the square root and the Clausen function of pi both vanish.
    EXPECT_NEAR(T(0.25), (4.0 + 20.0 / 3.0) * std::log(0.25) + 8.0 + 112.0 / 9.0, 1e-14);
    EXPECT_TRUE(std::isnan(T(0.2)));
}

TEST(SMLoopFunctions, ThreeLoopFitsSwitchPiecesAtTheirThresholdWithoutSmoothing) {
    // sqrt(1/x) = 0.35 at x = 1/0.35^2: the polynomial in 1 - 1/x below, the
    // small-z expansion above, and the two do not meet.
    const double threshold = 1.0 / (0.35 * 0.35);
    const double below = C10Zt2mt(threshold * (1 - 1e-9)), above = C10Zt2mt(threshold * (1 + 1e-9));
    EXPECT_GT(std::fabs(below - above), 1e-3);
    // For x < 0 the square root is not a number and the polynomial is used.
    for (auto fit : {C7t2mt, C7c2MW, C8t2mt, C8c2MW, C10Wt2mt, C10Wc2MW, C10Zt2mt, C10Z2tri})
        EXPECT_TRUE(std::isfinite(fit(-2.0)));
}

TEST(SMLoopFunctions, FourPointFunctionsOnDegenerateArguments) {
    EXPECT_EQ(D0(1, 1, 1, 1), D0(0.9996, 0.9998, 1.0002, 1.0004));
    EXPECT_EQ(D0(2, 2, 3, 5), D0(0.9998 * 2, 2, 3, 5));
    EXPECT_EQ(D0(2, 3, 5, 3), D0(2, 3, 5, 0.9998 * 3));
    EXPECT_EQ(D2p(1, 1, 1, 1), D2p(0.9996, 0.9998, 1.0002, 1.0004));
    // -1 times the third divided difference of x ln x (of x^2 ln x / 4) at 1:
    // (1/x^2)/6 = 1/6 and -(2/x)/24 = -1/12.
    EXPECT_NEAR(D0(1, 1, 1, 1), 1.0 / 6.0, 1e-3);
    EXPECT_NEAR(D2p(1, 1, 1, 1), -1.0 / 12.0, 1e-3);
    // Symmetric in its arguments away from the moved points.
    EXPECT_NEAR(D0(0.3, 2.2, 3.7, 5.1), D0(5.1, 0.3, 3.7, 2.2), 1e-14);
}

TEST(SMLoopFunctions, AuxiliaryFunctionsReturnTheirLimitsAtOne) {
    struct Case {
        std::string name;
        double (*g)(double);
        double limit;
    };
    const std::vector<Case> cases = {{"h1", h1, 4.0 / 9.0}, {"h3", h3, -0.25}, {"f", f, 0.5}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.g(1.0), c.limit) << c.name;
        EXPECT_EQ(c.g(1.0 + 9e-6), c.limit) << c.name;
        EXPECT_NEAR(c.g(1.001), c.limit, 1e-3) << c.name << " is continuous there";
    }
    EXPECT_EQ(h4(1, 1), 1.0 / 6.0);
    EXPECT_EQ(h4(1, 3), h4(0.9999, 3));
    EXPECT_EQ(h4(3, 1), h4(3, 0.9999));
    EXPECT_EQ(h4(2, 2), h4(0.9998 * 2, 2));
    EXPECT_NEAR(h4(1.001, 0.999), 1.0 / 6.0, 1e-3);
}

TEST(SMLoopFunctions, DigammaAtIntegersWithTheStoredEulerConstant) {
    EXPECT_EQ(psi(1), -kGammaStored);
    EXPECT_EQ(psi(0), -kGammaStored);
    EXPECT_EQ(psi(-7), -kGammaStored);
    EXPECT_EQ(psi(2), 1.0 - kGammaStored);
    EXPECT_EQ(psi(3), 1.5 - kGammaStored);
    // psi(n + 1) = psi(n) + 1/n
    for (int n = 1; n < 40; ++n) EXPECT_NEAR(psi(n + 1), psi(n) + 1.0 / n, 1e-14) << n;
}

TEST(SMLoopFunctions, TwoPointFunctionsAndTheirLimits) {
    const double m = 250.0, Q = 91.1876;
    EXPECT_EQ(B(m, m, Q), -std::log(m * m / (Q * Q)) / 2.0);
    EXPECT_NEAR(B(m, m * (1 + 1e-3), Q), B(m, m, Q), 2e-3) << "continuous through m1 = m2";
    EXPECT_EQ(H2(1.0, 1.0), -0.5);
    EXPECT_NEAR(H2(0.3, 2.5), H2(2.5, 0.3), 1e-15);
    // H2(x, x) is the derivative of x ln x/(1 - x).
    for (double x : {0.3, 2.5}) EXPECT_NEAR(H2(x, x), H2(x, x * (1 + 1e-4)), 1e-4) << x;
}

TEST(SMLoopFunctions, MassInsertionsOfARotatedSquarkMassMatrix) {
    // R unitary: a complex rotation in the (0, 3) plane (a left-right mixing)
    // and one in the (1, 2) plane; then N = R diag(m^2) R^+ is hermitian with
    // trace sum m^2, and Delta = N/M^2 - 1.
    scalar_t R[6][6] = {};
    for (int i = 0; i < 6; ++i) R[i][i] = 1.0;
    const double c = std::cos(0.4), s = std::sin(0.4);
    const scalar_t phase = std::polar(1.0, 0.7);
    R[0][0] = c, R[0][3] = s * phase, R[3][0] = -s * std::conj(phase), R[3][3] = c;
    R[1][1] = c, R[1][2] = s, R[2][1] = -s, R[2][2] = c;
    double m[6] = {500, 600, 700, 800, 900, 1000};
    const double M = 750.0;
    scalar_t Delta[6][6], LL[3][3], LR[3][3], RL[3][3], RR[3][3];
    getDelta(Delta, R, m, M, LL, LR, RL, RR);

    scalar_t trace = 0.0;
    for (int i = 0; i < 6; ++i) trace += Delta[i][i];
    double sum_m2 = 0.0;
    for (double mi : m) sum_m2 += mi * mi;
    EXPECT_NEAR(trace.real(), sum_m2 / (M * M) - 6.0, 1e-13);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) {
            const std::complex<double> d_ij = Delta[i][j], d_ji = Delta[j][i];
            EXPECT_NEAR(std::abs(d_ij - std::conj(d_ji)), 0.0, 1e-14);
        }
    // Only the (0, 3) mixing feeds LR: (m_3^2 - m_0^2) c s e^{i phase} / M^2.
    const std::complex<double> lr03 = (m[3] * m[3] - m[0] * m[0]) * c * s * std::complex<double>(phase) / (M * M);
    EXPECT_NEAR(std::abs(static_cast<std::complex<double>>(LR[0][0]) - lr03), 0.0, 1e-14);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(LL[i][j], Delta[i][j]);
            EXPECT_EQ(LR[i][j], Delta[i][j + 3]);
            EXPECT_EQ(RL[i][j], Delta[i + 3][j]);
            EXPECT_EQ(RR[i][j], Delta[i + 3][j + 3]);
        }
}

TEST(SMLoopFunctions, MassInsertionsVanishForDegenerateMassesAndAreNotFiniteForZeroReference) {
    scalar_t R[6][6] = {};
    for (int i = 0; i < 6; ++i) R[i][i] = 1.0;
    double m[6] = {800, 800, 800, 800, 800, 800};
    scalar_t Delta[6][6], LL[3][3], LR[3][3], RL[3][3], RR[3][3];
    getDelta(Delta, R, m, 800.0, LL, LR, RL, RR);
    for (auto& row : Delta)
        for (const scalar_t& d : row) EXPECT_EQ(std::abs(d), 0.0);
    getDelta(Delta, R, m, 0.0, LL, LR, RL, RR);
    EXPECT_FALSE(std::isfinite(Delta[0][0].real()));
    EXPECT_FALSE(std::isfinite(std::abs(RR[2][2])));
}

}  // namespace sm_loop_functions_test
