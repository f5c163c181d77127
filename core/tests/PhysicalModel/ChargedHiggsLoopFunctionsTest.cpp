#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PhysicalModel/domain/LoopFunctions/ChargedHiggsLoopFunctions.h"
#include "support/CsvRows.h"

namespace charged_higgs_loop_functions_test {

namespace {

struct Named {
    std::string name;
    std::function<double(double)> of_y;
};

// Every function that cancels at y = 1, at fixed couplings and logarithms;
// the L and L^2 terms of C7H2 and C8H2 enter through the fitless a_d = 0,
// L = +-1 combinations below.
std::vector<Named> functions_of_y() {
    const double au = 0.8, ad = -1.3, x = 4.6, L = 0.4;
    return {
        {"F7_1", F7_1},
        {"F7_2", F7_2},
        {"F8_1", F8_1},
        {"F8_2", F8_2},
        {"G7H", [=](double y) { return G7H(y, au, ad); }},
        {"Delta7H", [=](double y) { return Delta7H(y, au, ad); }},
        {"G8H", [=](double y) { return G8H(y, au, ad); }},
        {"Delta8H", [=](double y) { return Delta8H(y, au, ad); }},
        {"EH", [=](double y) { return EH(y, au); }},
        {"G4H", [=](double y) { return G4H(y, au); }},
        {"Delta4H", [=](double y) { return Delta4H(y, au); }},
        {"G3H", [=](double y) { return G3H(y, au); }},
        {"Delta3H", [=](double y) { return Delta3H(y, au); }},
        {"C9llH0", [=](double y) { return C9llH0(x, y, au); }},
        {"D9H0", [=](double y) { return D9H0(y, au); }},
        {"C9llH1", [=](double y) { return C9llH1(x, y, au, L); }},
        {"D9H1", [=](double y) { return D9H1(y, au, L); }},
        {"C7H2 L^2 term", [](double y) { return (C7H2(y, 1, 0, 1) + C7H2(y, 1, 0, -1) - 2 * C7H2(y, 1, 0, 0)) / 2; }},
        {"C8H2 L term", [](double y) { return (C8H2(y, 1, 1, 1) - C8H2(y, 1, 1, -1)) / 2; }},
    };
}

}  // namespace

// M_H+ = m_t(mu_W) is a physical point; the closed forms divide by up to
// (y - 1)^6 there.
TEST(ChargedHiggsLoopFunctions, FiniteAndSmoothThroughYEqualOne) {
    for (const Named& g : functions_of_y()) {
        const double at_one = g.of_y(1.0);
        EXPECT_TRUE(std::isfinite(at_one)) << g.name;
        // The slope on either side from steps of 1e-3 and 1e-6 agrees.
        const double slope = (g.of_y(1.001) - g.of_y(0.999)) / 0.002;
        const double fine = (g.of_y(1.0 + 1e-6) - g.of_y(1.0 - 1e-6)) / 2e-6;
        EXPECT_NEAR(fine, slope, 1e-5 * (1.0 + std::fabs(slope))) << g.name;
        for (double h : {1e-12, 1e-8, 1e-5, 2e-5, 1e-4})
            EXPECT_NEAR(g.of_y(1.0 + h), at_one + slope * h, 1e-6 * (std::fabs(at_one) + std::fabs(slope)))
                << g.name << " at 1 + " << h;
    }
}

// Values the closed forms lost: G4H(1 + 2e-5) came out -8192, D9H1 at the
// 0.9999 guard 20.0, the L^2 term of C7H2 at the guard 1.05e6.
TEST(ChargedHiggsLoopFunctions, ValuesNearOneThatTheClosedFormsLost) {
    EXPECT_NEAR(G4H(1.0 + 2e-5, 1.0), 0.314, 5e-4);
    EXPECT_NEAR(D9H1(1.0, 1.0, -1.0), -0.150, 5e-4);
    EXPECT_NEAR(D9H1(1.0 - 5e-6, 1.0, -1.0), -0.150, 5e-4);
    const auto c7_l2 = [](double y) { return (C7H2(y, 1, 0, 1) + C7H2(y, 1, 0, -1) - 2 * C7H2(y, 1, 0, 0)) / 2; };
    EXPECT_NEAR(c7_l2(0.9999), -2.26, 5e-3);
    EXPECT_NEAR(c7_l2(1.0), -2.26, 5e-3);
}

// The series near y = 1 hands over to the closed forms 0.4 away from 1.
TEST(ChargedHiggsLoopFunctions, NoStepWhereTheSeriesHandsOver) {
    for (const Named& g : functions_of_y())
        for (double edge : {0.6, 1.4}) {
            const double below = g.of_y(std::nextafter(edge, 0.0)), above = g.of_y(std::nextafter(edge, 2.0));
            EXPECT_NEAR(below, above, 1e-10 * std::fabs(below)) << g.name << " at " << edge;
        }
}

// The fitted parts of C7H2 and C8H2 are taken at y near 1 as well: at y = 1
// the fits give their published constant terms c0 of the piece 0.16 <= y <= 1
// (C7: 12.8225 for a_u a_d, 1.2835 for a_u^2; C8: -0.610999 and 1.18809),
// and the sum has no step where |1 - y| reaches 1e-5, where moving only the
// fits to 0.9999 made it jump by 1e-4 of its size.
TEST(ChargedHiggsLoopFunctions, ThreeLoopFunctionsAreContinuousNearOne) {
    const double au = 0.8, ad = -1.3;
    EXPECT_NEAR(C7H2(1.0, au, ad, 0.0), au * ad * 12.8225 + au * au * 1.2835, 1e-12);
    EXPECT_NEAR(C8H2(1.0, au, ad, 0.0), au * ad * -0.610999 + au * au * 1.18809, 1e-12);
    const std::vector<std::pair<std::string, std::function<double(double)>>> functions = {
        {"C7H2", [=](double y) { return C7H2(y, au, ad, 0.4); }},
        {"C8H2", [=](double y) { return C8H2(y, au, ad, 0.4); }},
    };
    for (const auto& [name, g] : functions)
        for (double edge : {1.0 - 1e-5, 1.0 + 1e-5}) {
            // Steps of 1e-9 on either side of where the guard began.
            const double inside = g(edge + (edge < 1.0 ? 1e-9 : -1e-9));
            const double outside = g(edge + (edge < 1.0 ? -1e-9 : 1e-9));
            EXPECT_NEAR(inside, outside, 1e-8 * std::fabs(outside)) << name << " at " << edge;
        }
}

TEST(ChargedHiggsLoopFunctions, FitsJumpAtTheirPieceBoundariesAndMeetAtOne) {
    struct Fit {
        std::string name;
        double (*g)(double);
    };
    const std::vector<Fit> fits = {
        {"C7H2lulumt", C7H2lulumt}, {"C7H2ldlumt", C7H2ldlumt}, {"C8H2lulumt", C8H2lulumt}, {"C8H2ldlumt", C8H2ldlumt}};
    for (const Fit& fit : fits) {
        for (double edge : {0.16, 10.5})
            EXPECT_GT(std::fabs(fit.g(edge) - fit.g(std::nextafter(edge, 0.0))), 1e-3) << fit.name << " at " << edge;
        EXPECT_NEAR(fit.g(1.0 + 1e-9), fit.g(1.0), 1e-8) << fit.name;
        EXPECT_NEAR(fit.g(1e-30), 0.0, 1e-20) << fit.name << " has no constant term below 0.16";
    }
    // The jumps of C8H2lulumt change its sign.
    for (double edge : {0.16, 10.5})
        EXPECT_LT(C8H2lulumt(edge) * C8H2lulumt(std::nextafter(edge, 0.0)), 0.0) << edge;
}

// Ratios at 1 are moved off it; equal ratios away from 1 are evaluated at
// equality (ScalarFunctionsAreRegularWhereTheRatiosMeet).
TEST(ChargedHiggsLoopFunctions, ScalarFunctionsMoveDegenerateRatios) {
    const std::vector<std::function<double(double, double)>> scalar = {F1SP, F2SP, F3SP, F4SP, F5SP, F6SP,
                                                                        F7SP, F8SP, F9SP, F10SP, F11SP, F12SP};
    for (std::size_t k = 0; k < scalar.size(); ++k) {
        const auto& g = scalar[k];
        EXPECT_EQ(g(1, 1), g(0.9998, 1.0002)) << "F" << k + 1 << "SP";
        EXPECT_EQ(g(1, 3), g(0.9999, 3)) << "F" << k + 1 << "SP";
        EXPECT_EQ(g(1, 0.9999), g(0.9998 * 0.9999, 0.9999)) << "F" << k + 1 << "SP";
    }
    EXPECT_EQ(CPc_2HDM(1, 4.6, 0.8, -1.3, 0.4, 0.23), CPc_2HDM(0.9999, 4.6, 0.8, -1.3, 0.4, 0.23));
    EXPECT_EQ(F0SP(1.0), F0SP(0.9999));
    EXPECT_EQ(F0SP(1.0 - 9e-6), F0SP(0.9999));
}

// M_H+ = m_t is a physical point, where every scalar-operator function of
// (x_t, x_H+) is finite although its closed form cancels poles in the
// difference of the ratios: there the published F11SP keeps a double pole and
// CPc_2HDM a triple one, each from one misprinted coefficient. The table
// holds a second transcription with the two coefficients mended, at 100
// digits, at x (1 + eps) against x for three x and at eps = 0, +-1e-6, +-1e-3
// (data/charged_higgs_scalar_degenerate.csv, written by
// tools/checks/charged_higgs_scalar_degenerate.py). Each side of a = b and
// the point itself agree with it to 1e-9, so each function is continuous
// across a = b.
TEST(ChargedHiggsLoopFunctions, ScalarFunctionsAreRegularWhereTheRatiosMeet) {
    const std::map<std::string, std::function<double(double, double)>> functions = {
        {"F1SP", F1SP},   {"F2SP", F2SP},   {"F3SP", F3SP},   {"F4SP", F4SP},   {"F5SP", F5SP},
        {"F6SP", F6SP},   {"F7SP", F7SP},   {"F8SP", F8SP},   {"F9SP", F9SP},   {"F10SP", F10SP},
        {"F11SP", F11SP}, {"F12SP", F12SP},
        {"CSc_2HDM", [](double a, double b) { return CSc_2HDM(a, b, 0.8, -1.3, 0.4); }},
        {"CPc_2HDM", [](double a, double b) { return CPc_2HDM(a, b, 0.8, -1.3, 0.4, 0.23); }}};
    const auto table = test_support::csv_rows("charged_higgs_scalar_degenerate.csv");
    ASSERT_FALSE(table.empty()) << "data/charged_higgs_scalar_degenerate.csv";
    std::map<std::string, int> rows;
    for (const auto& fields : table) {
        ASSERT_EQ(fields.size(), 4u);
        const double x = std::stod(fields[1]), eps = std::stod(fields[2]), expected = std::stod(fields[3]);
        const double got = functions.at(fields[0])(x * (1.0 + eps), x);
        EXPECT_NEAR(got, expected, 1e-9 * std::fabs(expected)) << fields[0] << " at x = " << x << ", eps = " << eps;
        ++rows[fields[0]];
    }
    for (const auto& [name, unused] : functions) EXPECT_EQ(rows[name], 15) << name;
}

// What CPc_2HDM shares with CSc_2HDM: at c = 0 (and g = 1) only the d e terms
// remain, with opposite signs.
TEST(ChargedHiggsLoopFunctions, PseudoscalarAndScalarShareTheirBrackets) {
    for (auto [a, b] : {std::pair{0.7, 4.6}, std::pair{12.0, 4.6}}) {
        const double d = -1.3, e = 0.4;
        EXPECT_NEAR(CPc_2HDM(a, b, 0.0, d, e, 1.0), -CSc_2HDM(a, b, 0.0, d, e), 1e-14);
        // Linear in e.
        EXPECT_NEAR(CSc_2HDM(a, b, 0.8, d, 2 * e), 2 * CSc_2HDM(a, b, 0.8, d, e), 1e-14);
    }
}

}  // namespace charged_higgs_loop_functions_test
