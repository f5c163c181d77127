// The exponential integral Ei: its three methods against mpmath, the joins of
// the method ranges, and an answer (not a hang) for every argument.
#include "Math/domain/twoloop/ExponentialIntegral.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>

namespace exponential_integral_test {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ei(x) from mpmath.ei at 30 significant digits.
struct Value {
    double x, ei;
};
constexpr Value kMpmath[] = {
    {-700, -1.406518766234033e-307}, {-40, -1.036773261451657e-19}, {-10, -4.156968929685325e-06},
    {-5.0001, -0.001148160840420548}, {-5, -0.0011482955912753257}, {-1, -0.21938393439552029},
    {-0.1, -1.8229239584193906},     {0.1, -1.6228128139692766},    {1, 1.8951178163559368},
    {3, 9.933832570625416},          {6.7999, 162.69388449786928},  {6.8, 162.7070875714314},
    {7.5, 289.3883982001446},        {12.3, 19643.400946538313},    {30, 368973209407.2742},
    {49.99, 1.0482449231276931e+20}, {50, 1.058563689713169e+20},   {80, 7.0146000049048e+32},
    {300, 6.496482508088665e+127},   {700, 1.4509787360525608e+301},
};

TEST(ExponentialIntegral, AgreesWithMpmathOverEveryMethod) {
    for (const Value& v : kMpmath) {
        // The series loses digits to cancellation towards -5 (2e-8 there).
        const double tol = (v.x >= -5 && v.x < 0) ? 2e-8 : 2e-10;
        EXPECT_NEAR(Ei(v.x), v.ei, tol * std::fabs(v.ei)) << v.x;
    }
}

TEST(ExponentialIntegral, PublishedValues) {
    EXPECT_EQ(Ei(0.0), -kInf);
    EXPECT_EQ(Ei(7.0), 191.5047433355014);      // the table entry: every expansion term is zero
    EXPECT_EQ(Ei(10.0), 2492.2289762418777);    // a table entry
    EXPECT_NEAR(Ei(1.0), 1.8951178163559, 1e-10 * 1.9);
    EXPECT_NEAR(Ei(-1.0), -0.2193839343955, 1e-10 * 0.22);
    // 50 goes to the continued fraction, which meets the table's Ei(50).
    EXPECT_NEAR(Ei(50.0), 1.058563689713169e+20, 1e-11 * 1.06e20);
    EXPECT_EQ(Ei(50.0), Ei1(50.0));
    EXPECT_EQ(Ei(-5.0), Ei2(-5.0));
    EXPECT_EQ(Ei(-5.0001), Ei1(-5.0001));
    EXPECT_EQ(Ei(6.8), Ei3(6.8));
}

// Where Ei changes method, and where Ei3 changes its expansion point (at each
// half-integer), the value is continuous to about 1e-10 and still increases.
TEST(ExponentialIntegral, JoinsOfTheMethodsAreContinuous) {
    auto check_join = [](double at, double tol = 2e-10) {
        const double below = std::nextafter(at, -kInf);
        EXPECT_NEAR(Ei(below), Ei(at), tol * std::fabs(Ei(at))) << at;
    };
    check_join(-5.0, 4e-8);  // the series keeps about 2e-8 at -5
    check_join(6.8);
    check_join(50.0);
    for (double h = 7.5; h < 50.0; h += 1.0) {
        check_join(h);
        EXPECT_LT(Ei(h - 1e-7), Ei(h)) << h;
        EXPECT_LE(Ei(std::nextafter(h, -kInf)), Ei(h) * (1 + 1e-10)) << h;
    }
}

// Every argument gets an answer: NaN, +inf and overflowing e^x give NaN
// (before: the continued fraction never met its stopping test), an underflowing
// e^x gives zero.
TEST(ExponentialIntegral, EveryArgumentEnds) {
    auto answer = std::async(std::launch::async, [] {
        bool ok = true;
        ok &= std::isnan(Ei(kNaN)) && std::isnan(Ei(kInf)) && std::isnan(Ei(800.0)) && std::isnan(Ei(709.79));
        ok &= std::isfinite(Ei(709.7));
        ok &= Ei(-800.0) == 0.0 && Ei(-kInf) == 0.0 && Ei(-745.2) == 0.0 && std::signbit(Ei(-800.0));
        ok &= std::isnan(Ei1(kNaN)) && std::isnan(Ei1(kInf)) && Ei1(-kInf) == 0.0;
        // Called directly: the series where it overflows, the table outside 6.5 <= x < 50.5.
        ok &= std::isnan(Ei2(kNaN)) && std::isnan(Ei2(kInf)) && std::isnan(Ei2(-kInf));
        ok &= std::isnan(Ei2(1000.0)) && std::isnan(Ei2(-1000.0));
        ok &= std::isnan(Ei3(kNaN)) && std::isnan(Ei3(6.49)) && std::isnan(Ei3(50.5)) && std::isnan(Ei3(-3.0)) &&
              std::isnan(Ei3(1e300));
        ok &= std::isfinite(Ei3(6.5)) && std::isfinite(Ei3(50.49));
        return ok;
    });
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "an Ei call does not end";
    EXPECT_TRUE(answer.get());
}

}  // namespace exponential_integral_test
