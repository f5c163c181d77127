// The published values of the two-loop functions, their 1S corrections and the
// complex interface, one table of cases per function. Values read from fewer
// digits are met to half a unit of their last digit; values that the grid of
// the full functions serves (middle range of the real parts, F19 from 0.4 on)
// to 1e-5 relative, 2e-3 at s = 0.4 where the grid has no node.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Math/domain/twoloop/TwoLoopFunctions.h"
#include "Math/domain/twoloop/TwoLoopInterface.h"

namespace two_loop_edge_case_test {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The largest depth the type can hold: depth + 1 would wrap to 0, so these rows also catch a
// counter that runs past its limit.
constexpr unsigned long kMaxDepth = std::numeric_limits<unsigned long>::max();
constexpr double kGrid = 1e-5;      // grid-served, depth 20
constexpr double kGridAt04 = 2e-3;  // grid-served at s = 0.4 (extrapolated)

using Part = std::function<double(double s, double L, double z, unsigned long depth)>;

// One row of a table. The rows are filled by position, so the field order is part of their
// meaning. A NaN in expected means the function must return NaN, and then neither digits nor
// relative is used.
struct Case {
    double s, L, z;
    unsigned long depth;
    double expected;
    int digits;         // significant digits printed; 0: use relative instead
    double relative;    // relative tolerance when digits == 0
};

// Half a unit of the last of `digits` significant digits of v.
double half_unit(double v, int digits) {
    // For v = -0.660644 with 6 digits the logarithm is about -0.18, its floor -1, and the result
    // 0.5 * 10^(-1-6+1) = 5e-7. For 143.72906 with 8 digits it is 5e-6. v must not be 0: the
    // logarithm would be -inf and the tolerance 0.
    return 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - digits + 1);
}

// Runs one table against one function. Failures do not stop the loop, so a single run reports
// every row that is off, each with its arguments.
void check(const char* name, const Part& f, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const double got = f(c.s, c.L, c.z, c.depth);
        // std::to_string prints six decimals, so in a failure message 1e-300 appears as 0.000000
        // and 0.3999999 as 0.400000. Depth and expected value help to tell such rows apart.
        const std::string where = std::string(name) + " s=" + std::to_string(c.s) + " L=" + std::to_string(c.L) +
                                  " z=" + std::to_string(c.z) + " depth=" + std::to_string(c.depth);
        // NaN has to be handled first: it compares false with everything, so the tolerance check
        // below could not pass even when both values are NaN.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << where << " gave " << got;
            continue;
        }
        // The relative form scales with the expected value: kGrid on -30.95 allows about 3.1e-4.
        // An expected value of 0 would leave no tolerance at all.
        const double tol = c.digits > 0 ? half_unit(c.expected, c.digits) : c.relative * std::fabs(c.expected);
        EXPECT_NEAR(got, c.expected, tol) << where;
    }
}

const Part re17 = [](double s, double L, double z, unsigned long d) { return f_17_re(s, L, z, d); };
// This function has no logarithm argument, so the adapter drops L to fit the common signature; the
// L column of its table has no effect. The same holds for im27.
const Part im17 = [](double s, double, double z, unsigned long d) { return f_17_im(s, z, d); };
const Part re19 = [](double s, double L, double z, unsigned long d) { return f_19_re(s, L, z, d); };
const Part im19 = [](double s, double L, double z, unsigned long d) { return f_19_im(s, L, z, d); };
const Part dre19 = [](double s, double L, double z, unsigned long d) { return delta_f_19_re(s, L, z, d); };
const Part dim19 = [](double s, double L, double z, unsigned long d) { return delta_f_19_im(s, L, z, d); };
const Part re27 = [](double s, double L, double z, unsigned long d) { return f_27_re(s, L, z, d); };
const Part im27 = [](double s, double, double z, unsigned long d) { return f_27_im(s, z, d); };
const Part re29 = [](double s, double L, double z, unsigned long d) { return f_29_re(s, L, z, d); };
const Part im29 = [](double s, double L, double z, unsigned long d) { return f_29_im(s, L, z, d); };
const Part dre29 = [](double s, double L, double z, unsigned long d) { return delta_f_29_re(s, L, z, d); };
const Part dim29 = [](double s, double L, double z, unsigned long d) { return delta_f_29_im(s, L, z, d); };

TEST(TwoLoopEdgeCases, ReF17) {
    // Equal to DBL_EPSILON. This row and the one at 1e-300 show that the function tends to a
    // finite value for small s, although s = 0 itself gives NaN.
    const double eps = 0x1p-52;
    // The rows sit on both sides of the two range limits. Below 0.4 a low series applies, from
    // 0.900001 on a high one, and between them the middle form. The value jumps at the first
    // limit, from -0.746361 at 0.399999 to -0.833011 at 0.4, so the comparison must stay strict on
    // the right side.
    check("Re F17", re17,
          {
              {eps, 0, 0.09, 0, -0.660644, 6, 0},     {eps, 0, 0.09, 20, -0.660644, 6, 0},
              {1e-300, 0, 0.09, 20, -0.660644, 6, 0}, {0.1, 0, 0.09, 7, -0.684957, 6, 0},
              {0.2, 0, 0.09, 20, -0.708269, 6, 0},    {0.399999, 0, 0.09, 20, -0.746361, 6, 0},
              {0.4, 0, 0.09, 20, -0.833011, 0, kGridAt04}, {0.6, 0, 0.09, 20, -0.892903, 0, kGrid},
              {0.6, 0.5, 0.09, 20, -1.32089, 0, kGrid},   {0.8, 0, 0.09, 20, -0.879375, 0, kGrid},
              {0.9, 0, 0.09, 20, -0.865477, 0, kGrid},    {0.900001, 0, 0.09, 20, -0.865479, 6, 0},
              {0.95, 0, 0.09, 1, -0.762023, 6, 0},    {0.95, 0, 0.09, 20, -0.857782, 6, 0},
              {1, 0, 0.09, 20, -0.849781, 6, 0},      {5, 0, 0.09, 1, -3.47065, 6, 0},
              // Inverse powers of z in the low series.
              {0.2, 0, 0.01, 20, -0.995856, 6, 0},    {0.2, 0, 1e-4, 20, -23.9658, 6, 0},
              {0, 0, 0.09, 20, kNaN, 0, 0},           {-0.1, 0, 0.09, 20, kNaN, 0, 0},
              {0.2, 0, 0, 20, kNaN, 0, 0},
              // z <= 0 in the high range: order 1 holds no z, order 2 brings ln z.
              {0.95, 0, 0, 1, -0.762023, 6, 0},       {0.95, 0, -0.1, 0, -0.762023, 6, 0},
              {0.95, 0, 0, 2, kNaN, 0, 0},            {0.95, 0, -0.1, 2, kNaN, 0, 0},
          });
    // At s = 1 the first order is its constant term alone.
    for (double L : {0.0, 0.5, -1.25})
        EXPECT_NEAR(f_17_re(1.0, L, 0.09, 1), -0.7509911973035993 - 208.0 / 243.0 * L, 4e-16) << L;
}

TEST(TwoLoopEdgeCases, ImF17) {
    const double z = 0.0841;
    // In the middle range the result moves only at even depths: -0.7695 for 0 and 1, -0.2820 for 2
    // and 3, -0.2786 at 4. Depths 21 and 40 repeat depth 20. With z = 0 the leading term survives
    // up to depth 3, and depth 4 gives NaN.
    check("Im F17", im17,
          {
              {0.1, 0, z, 0, -0.09394038138952, 13, 0},    {0.1, 0, z, 20, -0.09394038138952, 13, 0},
              {0.2, 0, z, 3, -0.1145636984944, 13, 0},     {0.3999999, 0, z, 20, -0.1687432114349, 13, 0},
              {0.4, 0, z, 20, -0.09775325210761, 13, 0},   {0.4, 0, z, 0, -0.7267965974570, 13, 0},
              {0.4, 0, z, 1, -0.7267965974570, 13, 0},     {0.4, 0, z, 2, -0.1039840337800, 13, 0},
              {0.6, 0, z, 0, -0.7694868420677, 13, 0},     {0.6, 0, z, 1, -0.7694868420677, 13, 0},
              {0.6, 0, z, 2, -0.2819649895834, 13, 0},     {0.6, 0, z, 3, -0.2819649895834, 13, 0},
              {0.6, 0, z, 4, -0.2786484817100, 13, 0},     {0.6, 0, z, 20, -0.2802581232948, 13, 0},
              {0.6, 0, z, 21, -0.2802581232948, 13, 0},    {0.6, 0, z, 40, -0.2802581232948, 13, 0},
              {0.9, 0, z, 20, -0.43690617, 8, 0},          {0.900001, 0, z, 20, -0.4369079067490, 13, 0},
              {0.95, 0, z, 0, -0.8214578339138, 13, 0},    {0.95, 0, z, 2, -0.4572859151884, 13, 0},
              {0.95, 0, z, 20, -0.4563142767621, 13, 0},   {1, 0, z, 20, -0.4744107970040, 13, 0},
              {0.6, 0, 0, 0, -0.7694868420677, 13, 0},     {0.6, 0, 0, 3, -0.7694868420677, 13, 0},
              {0.6, 0, 0, 4, kNaN, 0, 0},                  {0.95, 0, 0, 3, -0.8214578339138, 13, 0},
              {0.95, 0, 0, 4, kNaN, 0, 0},                 {0, 0, z, 20, kNaN, 0, 0},
              {-0.2, 0, z, 20, kNaN, 0, 0},                {0.2, 0, 0, 20, kNaN, 0, 0},
          });
}

TEST(TwoLoopEdgeCases, ReF19) {
    const double z = 0.0841;
    // The row with s = -0.0 makes sure a negative zero is rejected like a positive one. At s = 0.2
    // the value changes with L, from -20.83 to -23.86, so this real part does depend on the
    // logarithm argument.
    check("Re F19", re19,
          {
              {0.1, 0, z, 0, -15.31883680829, 13, 0},    {0.2, 0, z, 20, -20.82806663244, 13, 0},
              {0.2, 0.5, z, 20, -23.85986868097, 13, 0}, {0.6, 0, z, 20, 5.758540131131, 0, kGrid},
              {0.95, 0, z, 20, 10.19822637498, 0, kGrid}, {0, 0, z, 20, kNaN, 0, 0},
              {-0.0, 0, z, 20, kNaN, 0, 0},              {-0.3, 0, z, 20, kNaN, 0, 0},
              {0.2, 0, 0, 20, kNaN, 0, 0},
          });
    // s = 1 and beyond: finite values of the high form.
    for (double s : {1.0, 2.0, 4.5}) EXPECT_TRUE(std::isfinite(f_19_re(s, 0.3, z, 20))) << s;
    // The middle form just below 0.900001 and the high form at it differ by
    // about 1e-4 relative or less for z near 0.09, whatever L.
    const double below = std::nextafter(0.900001, 0.0);
    // Two values of z and three of L are crossed, so the small gap at the range limit is shown to
    // hold for the L part as well as for the constant part.
    for (double zz : {0.0841, 0.09})
        for (double L : {0.0, 0.5, -0.7}) {
            // The high form serves as both reference and scale: for a value near 10 the two forms
            // may differ by about 1e-3.
            const double high = f_19_re(0.900001, L, zz, 20);
            EXPECT_NEAR(f_19_re(below, L, zz, 20), high, 1e-4 * std::fabs(high)) << zz << ' ' << L;
        }
}

TEST(TwoLoopEdgeCases, ImF19) {
    const double z = 0.0841;
    // The rows at 0.900001, 0.95 and 1 need the relative tolerance as well, unlike those of Im
    // F17, which are met to 13 digits there. At s = 0.4 the allowance is 2e-3 * 50.65, about 0.1,
    // while just below the limit the low series is held to 13 digits.
    check("Im F19", im19,
          {
              {0.2, 0, z, 0, 0.1471705405931, 13, 0},      {0.2, 0, z, 20, 0.1471705405931, 13, 0},
              {0.1, 0, z, 20, 0.2604018093891, 13, 0},     {0.3999999, 0, z, 20, -0.1947826913938, 13, 0},
              {0.4, 0, z, 20, -50.64934211032, 0, kGridAt04}, {0.6, 0, z, 20, -30.95121301859, 0, kGrid},
              {0.6, 0, z, 21, -30.95121301859, 0, kGrid},  {0.9, 0, z, 20, -20.290801, 0, kGrid},
              {0.900001, 0, z, 20, -20.29045959932, 0, kGrid}, {0.95, 0, z, 20, -19.26084074136, 0, kGrid},
              {1, 0, z, 20, -18.34735131165, 0, kGrid},    {0.2, 0.5, z, 20, 0.2505974592298, 13, 0},
              {0.6, 0.5, z, 20, -32.42775375980, 0, kGrid}, {0, 0, z, 20, kNaN, 0, 0},
          });
}

TEST(TwoLoopEdgeCases, SchemeCorrectionOfF19) {
    const double z = 0.0841;
    // Below 0.4 the depth plays no role: 0 and 20 give the same 33.34. In the middle range the
    // first contribution arrives at depth 2, stays for depth 3, grows at 4, and depth 25 repeats
    // depth 20. The sign flips at the limit, from 71.25 to -42.64.
    check("delta Re F19", dre19,
          {
              {0.2, 0, z, 0, 33.33646135463, 13, 0},       {0.2, 0, z, 20, 33.33646135463, 13, 0},
              {0.3999999, 0, z, 20, 71.24676147008, 13, 0}, {0.4, 0, z, 20, -42.64463183817, 13, 0},
              {0.6, 0, z, 2, -15.18666903764, 13, 0},      {0.6, 0, z, 3, -15.18666903764, 13, 0},
              {0.6, 0, z, 4, -23.55199417165, 13, 0},      {0.6, 0, z, 20, -25.42982013418, 13, 0},
              {0.6, 0, z, 25, -25.42982013418, 13, 0},     {0.95, 0, z, 20, -14.27790849438, 13, 0},
          });
    // The imaginary part starts two orders later than the real one, so depth 4 is the first row
    // with a value.
    check("delta Im F19", dim19,
          {
              {0.6, 0, z, 4, 13.37479524935, 13, 0},
              {0.6, 0, z, 20, 20.14934214755, 13, 0},
              {0.6, 0, z, 21, 20.14934214755, 13, 0},
              {0.95, 0, z, 20, 6.638240924842, 13, 0},
          });
    // Exact equality is right here: with no term to add the sum keeps its starting 0, and no
    // rounding can occur.
    for (unsigned long d : {0ul, 1ul}) EXPECT_EQ(delta_f_19_re(0.6, 0, z, d), 0.0) << d;
    for (unsigned long d : {0ul, 1ul, 2ul, 3ul}) EXPECT_EQ(delta_f_19_im(0.6, 0, z, d), 0.0) << d;
    // Below 0.4 the correction is purely real. The zero holds even at s = -1, although f_19_re
    // gives NaN for negative s.
    for (double s : {-1.0, 0.0, 0.1, 0.3999999})
        for (unsigned long d : {0ul, 4ul, 20ul}) EXPECT_EQ(delta_f_19_im(s, 0.4, z, d), 0.0) << s;
    // The low form has no logarithm of s: s = 0 gives (256/27) F.
    EXPECT_NEAR(delta_f_19_re(0.0, 0, z, 20), 256.0 / 27.0 * (2.0 / 3.0 - 0.5 * std::log(z)), 1e-13);
}

TEST(TwoLoopEdgeCases, ReF27) {
    const double z = 0.08;
    // 0.39999999999999997 is the last double below 0.4 and must still take the low series (4.677,
    // not 5.319); 0.9000009999999999 likewise stays in the middle range. A negative s gives NaN
    // even at depth 1, so the domain check does not depend on depth.
    check("Re F27", re27,
          {
              {0.1, 0, z, 1, 4.334897565, 10, 0},        {0.1, 0, z, 20, 4.334897565, 10, 0},
              {0.3, 0, z, 2, 4.594960024, 10, 0},        {0.4, 0, z, 20, 5.319206714, 0, kGridAt04},
              {0.6, 0, z, 20, 5.462003502, 0, kGrid},    {0.900001, 0, z, 1, 4.640458981, 10, 0},
              {0.900001, 0, z, 2, 5.948054912, 10, 0},   {0.900001, 0, z, 20, 5.209877361, 10, 0},
              {0.95, 0, z, 1, 4.572139222, 10, 0},       {0.95, 0, z, 2, 5.858579715, 10, 0},
              {0.95, 0, z, 20, 5.156589816, 10, 0},      {1, 0, z, 1, 4.505947184, 10, 0},
              {1, 0, z, 2, 5.772279716, 10, 0},          {1, 0, z, 20, 5.102502088, 10, 0},
              {2, 0, z, 1, 3.516712721, 10, 0},          {2, 0, z, 2, 4.529351687, 10, 0},
              {2, 0, z, 20, 3.720909423, 10, 0},         {2, 0, z, 21, 3.720909423, 10, 0},
              {2, 0, z, kMaxDepth, 3.720909423, 10, 0},  {0.39999999999999997, 0, z, 20, 4.677026332, 10, 0},
              {0.9000009999999999, 0, z, 20, 5.209867752, 0, kGrid},
              {0, 0, z, 20, kNaN, 0, 0},                 {-0.1, 0, z, 20, kNaN, 0, 0},
              {-0.1, 0, z, 1, kNaN, 0, 0},               {kNaN, 0, z, 20, kNaN, 0, 0},
          });
    for (double L : {0.0, 0.7, -2.0}) {
        // At s = 1 the lowest order is a constant plus 416/81 times L. For L = -2 that is 4.506 -
        // 10.272 = -5.766, and the tolerance grows with L because the rounding error does.
        EXPECT_NEAR(f_27_re(1.0, L, z, 1), 4.505947183821596 + 416.0 / 81.0 * L, 1e-15 * (1 + std::fabs(L)));
        // Depths 0 and 1 must agree bit for bit: the first order is included from the start and is
        // not a step of its own.
        EXPECT_EQ(f_27_re(1.0, L, z, 0), f_27_re(1.0, L, z, 1));
    }
    // Depth 3 adds only the z^(3/2) step to depth 2 (high range: its printed row).
    const double t = 0.05, z32 = std::pow(z, 1.5);
    // With t = 1 - s = 0.05 the sum in t is 0.05263, the bracket -36.323 and z^(3/2) 0.02263, so
    // the step is about -0.822.
    const double step3 = z32 * (-35.09192675942883 - 23.39461783961922 * (t + t * t + t * t * t + t * t * t * t));
    // Taking the difference removes the lower orders, leaving the single step. Both values are
    // near 5 or 6, so their rounding is larger than that of the step, hence the wider 1e-13.
    EXPECT_NEAR(f_27_re(0.95, 0, z, 3) - f_27_re(0.95, 0, z, 2), step3, 1e-13);
}

TEST(TwoLoopEdgeCases, ImF27) {
    const double z = 0.08;
    // Depth matters only from 0.4 on: at 0.2 depths 0 and 20 agree, at 0.6 the value falls from
    // 4.617 to 1.834 at depth 2. Rows at 0.900001 and 0.9 carry fewer digits, which the digits
    // column has to match.
    check("Im F27", im27,
          {
              {0.2, 0, z, 0, 0.740092734738, 12, 0},      {0.2, 0, z, 20, 0.740092734738, 12, 0},
              {0.6, 0, z, 0, 4.61692105241, 12, 0},       {0.6, 0, z, 2, 1.83439442705, 12, 0},
              {0.6, 0, z, 8, 1.82209894346, 12, 0},       {0.6, 0, z, 20, 1.82838314595, 12, 0},
              {2, 0, z, 0, 5.40331773506, 12, 0},         {2, 0, z, 20, 3.83033651958, 12, 0},
              {0.399999, 0, z, 20, 1.08295342625, 12, 0}, {0.4, 0, z, 20, 0.789403891522, 12, 0},
              {0.900001, 0, z, 20, 2.7340375210, 11, 0},  {0.9, 0, z, 20, 2.734028, 7, 0},
              {0, 0, z, 20, kNaN, 0, 0},                  {-0.5, 0, z, 20, kNaN, 0, 0},
          });
    // At the lowest order z does not enter, so four very different values must all give 128 pi/81,
    // about 4.964.
    for (double zz : {0.01, 0.08, 0.15, 3.0})
        for (unsigned long d : {0ul, 1ul}) EXPECT_NEAR(f_27_im(1.0, zz, d), 128.0 * M_PI / 81.0, 1e-15) << zz;
    // An odd depth adds nothing to this imaginary part, so each even depth must equal the next one
    // exactly. The pair 20 and 21 also shows that the sum ends at 20.
    for (unsigned long d : {2ul, 4ul, 6ul, 20ul}) EXPECT_EQ(f_27_im(0.6, z, d + 1), f_27_im(0.6, z, d)) << d;
    EXPECT_EQ(f_27_im(0.6, z, kMaxDepth), f_27_im(0.6, z, 20));
}

TEST(TwoLoopEdgeCases, ReF29) {
    const double z = 0.09;
    // Depths 21 and 1000 repeat the value of depth 20, and s = 4 and 5 check the high form far
    // outside the unit interval, where it grows to 143.7 and 562.1. With z = 0, depth 2 gives NaN
    // even at s = 1.
    check("Re F29", re29,
          {
              {0.2, 0, z, 0, 5.4774148, 8, 0},           {0.2, 0, z, 20, 5.4774148, 8, 0},
              {0.3999999, 0, z, 20, 5.326353, 7, 0},     {0.4, 0, z, 20, 18.602486, 0, kGridAt04},
              {0.6, 0, z, 20, 17.330816, 0, kGrid},      {0.6, 0, z, 21, 17.330816, 0, kGrid},
              {0.6, 0, z, 1000, 17.330816, 0, kGrid},    {0.9000009, 0, z, 20, 9.541563, 0, kGrid},
              {0.900001, 0, z, 20, 9.541599, 7, 0},      {1, 0, z, 20, 7.644035, 7, 0},
              {4, 0, z, 20, 143.72906, 8, 0},            {5, 0, z, 20, 562.11275, 8, 0},
              {0x1p-52, 0, z, 20, -11.568303, 8, 0},     {0.2, -0.5, z, 20, -3.785047, 7, 0},
              {0.6, -0.5, z, 20, 6.248679, 0, kGrid},    {1, -0.5, z, 20, 0.349383, 6, 0},
              {0.6, 0.3, 0.08, 20, 23.908827, 0, kGrid}, {0, 0, z, 20, kNaN, 0, 0},
              {-0.1, 0, z, 20, kNaN, 0, 0},              {0.2, 0, 0, 20, kNaN, 0, 0},
              {1, 0, 0, 2, kNaN, 0, 0},                  {kNaN, 0, z, 20, kNaN, 0, 0},
          });
    // At s = 1 and L = 0 only the stored constant is left, so it can be compared exactly. The next
    // line repeats it with z = 0, which is harmless at depth 1 because no power or logarithm of z
    // has entered yet.
    EXPECT_EQ(f_29_re(1.0, 0, z, 1), -4.256813794434612);
    EXPECT_EQ(f_29_re(1.0, 0, 0.0, 1), -4.256813794434612);
}

TEST(TwoLoopEdgeCases, ImF29) {
    const double z = 0.08;
    // The depth rows at 0.6 follow the sum through 21.13, 21.02, 11.46, 9.65 and 9.12 to 8.78.
    // With z = 0 the depth 2 step vanishes, so depth 3 returns 21.13 again, and depth 4 gives NaN.
    // The row one small step below s = 1 must agree with s = 1, so approaching that point loses no
    // digits.
    check("Im F29", im29,
          {
              {0.2, 0, z, 0, -0.720881328183, 12, 0},     {0.2, 0, z, 20, -0.720881328183, 12, 0},
              {0.2, 1, z, 20, -1.96200435182, 12, 0},     {0.3, 0, 0.09, 20, -0.388199315948, 12, 0},
              {0.39999999, 0, z, 20, 1.75268365824, 12, 0}, {0.4, 0, z, 20, -6.29261756792, 12, 0},
              {0.6, 0, z, 0, 21.1307439314, 12, 0},       {0.6, 0, z, 1, 21.1307439314, 12, 0},
              {0.6, 0, z, 2, 21.0180879590, 12, 0},       {0.6, 0, z, 3, 21.0180879590, 12, 0},
              {0.6, 0, z, 4, 11.4578628667, 12, 0},       {0.6, 0, z, 5, 11.4578628667, 12, 0},
              {0.6, 0, z, 6, 9.64815935384, 12, 0},       {0.6, 0, z, 8, 9.12242500616, 12, 0},
              {0.6, 0, z, 20, 8.78316908084, 12, 0},      {0.6, 0, z, 21, 8.78316908084, 12, 0},
              {0.6, 0, z, kMaxDepth, 8.78316908084, 12, 0}, {0.6, 1, z, 20, 26.8735185127, 12, 0},
              {0.6, 0.3, z, 20, 14.2102739104, 12, 0},    {0.6, 0, 0.09, 20, 5.39444251586, 12, 0},
              {0.9000009, 0, z, 20, 12.774722, 7, 0},     {0.900001, 0, z, 20, 12.7750485722, 12, 0},
              {0.95, 0, z, 0, 17.4858482204, 12, 0},      {0.95, 0, z, 1, 17.4858482204, 12, 0},
              {0.95, 0, z, 2, 17.8989629599, 12, 0},      {0.95, 0, z, 4, 13.6084741301, 12, 0},
              {0.95, 0, z, 20, 12.9150473460, 12, 0},     {0.95, 1, z, 20, 32.9305974725, 12, 0},
              {1, 0, z, 20, 12.9898720796, 12, 0},        {1, 1, z, 20, 33.1185172653, 12, 0},
              {2, 0, z, 20, -2.14464536295, 12, 0},       {5, 0, z, 20, -4794.82604915, 12, 0},
              {0x1p-52, 0, z, 20, -14.4277946772, 12, 0}, {0.9999999999999998, 0, z, 20, 12.9898720796, 12, 0},
              {0, 0, z, 20, kNaN, 0, 0},                  {-0.1, 0, z, 20, kNaN, 0, 0},
              {kNaN, 0, z, 20, kNaN, 0, 0},               {0.2, 0, 0, 20, kNaN, 0, 0},
              {0.6, 0, 0, 3, 21.1307439314, 12, 0},       {0.6, 0, 0, 4, kNaN, 0, 0},
          });
    // The slope in L is checked along with the constant: for L = 0.4 the sum is 17.065 + 8.440 =
    // 25.505, whatever z is.
    for (double zz : {0.05, 0.08, 2.0})
        for (double L : {0.0, 0.4})
            EXPECT_NEAR(f_29_im(1.0, L, zz, 1), 440.0 * M_PI / 81.0 + 544.0 * M_PI / 81.0 * L, 1e-14) << zz;
}

TEST(TwoLoopEdgeCases, SchemeCorrectionOfF29) {
    const double z = 0.08;
    // Unlike f_29_re, the correction is defined at s = 0, with the value 13.72. Rows with L = 1
    // are larger in size, -27.53 against -18.13 at s = 0.6, so the correction carries L as well.
    check("delta Re F29", dre29,
          {
              {0.3, 0, z, 0, 39.1725418207, 12, 0},     {0.3, 0, z, 20, 39.1725418207, 12, 0},
              {0.3, 1, z, 20, 59.4741291223, 12, 0},    {0.39999999, 0, z, 20, 58.4780585644, 12, 0},
              {0.4, 0, z, 20, -30.4511839940, 12, 0},   {0.6, 0, z, 2, -10.9768874031, 12, 0},
              {0.6, 0, z, 4, -16.8748510256, 12, 0},    {0.6, 0, z, 20, -18.1297707681, 12, 0},
              {0.6, 0, z, 21, -18.1297707681, 12, 0},   {0.6, 0, z, kMaxDepth, -18.1297707681, 12, 0},
              {0.6, 1, z, 20, -27.5257176967, 12, 0},   {0.95, 0, z, 20, -10.2012735432, 12, 0},
              {0, 0, z, 20, 13.7211092538, 12, 0},
          });
    // The first row sits exactly on the range limit: s = 0.4 already belongs to the middle range
    // and gives 44.04, whereas smaller s give 0.
    check("delta Im F29", dim29,
          {
              {0.4, 0, z, 20, 44.0438386365, 12, 0},
              {0.6, 0, z, 4, 9.19597568660, 12, 0},
              {0.6, 0, z, 20, 13.4494063212, 12, 0},
              {0.6, 0, z, kMaxDepth, 13.4494063212, 12, 0},
              {0.6, 1, z, 20, 20.4197044916, 12, 0},
              {0.95, 0, z, 20, 4.50442377390, 12, 0},
          });
    for (unsigned long d : {0ul, 1ul}) EXPECT_EQ(delta_f_29_re(0.6, 0, z, d), 0.0);
    for (unsigned long d : {0ul, 1ul, 2ul, 3ul}) EXPECT_EQ(delta_f_29_im(0.6, 0, z, d), 0.0);
    for (double s : {-0.5, 0.0, 0.3}) EXPECT_EQ(delta_f_29_im(s, 0, z, 20), 0.0);
    // z = 0: an empty high-range sum stays 0, any term makes it not finite.
    EXPECT_EQ(delta_f_29_re(0.6, 0, 0.0, 1), 0.0);
    EXPECT_EQ(delta_f_29_im(0.6, 0, 0.0, 3), 0.0);
    EXPECT_FALSE(std::isfinite(delta_f_29_re(0.6, 0, 0.0, 2)));
    // The low range ignores depth, as the equal rows at s = 0.3 show, so a small depth cannot keep
    // z = 0 out of its terms.
    EXPECT_FALSE(std::isfinite(delta_f_29_re(0.3, 0, 0.0, 2)));
}

TEST(TwoLoopEdgeCases, ComplexInterface) {
    const std::complex<double> at_zero = BV::f_27(0.0, 0.1, 0.09, 20);
    EXPECT_NEAR(at_zero.real(), 4.477451983920345, 4e-15);
    EXPECT_NEAR(at_zero.imag(), 0.39986318630357925, 1e-16);
    // At s = 0 the depth has no influence, so all four depths must return the same pair, the
    // largest one included.
    for (unsigned long d : {0ul, 1ul, 20ul, kMaxDepth}) {
        const std::complex<double> v = BV::f_27(0.0, 0.0, 0.1, d);
        EXPECT_NEAR(v.real(), 3.757737286361232, 4e-15) << d;
        EXPECT_NEAR(v.imag(), 0.3256655472093749, 1e-16) << d;
    }
    // z = 0 in the s = 0 polynomial: 0 * ln 0 in both parts.
    const std::complex<double> z0 = BV::f_27(0.0, 0.0, 0.0, 20);
    EXPECT_TRUE(std::isnan(z0.real()) && std::isnan(z0.imag()));

    // The zero test: up to 10 * 2^-1074 the polynomial, from 11 * 2^-1074 the parts.
    // At z = 1e-300 the parts' s^3/z^2 term is 0 * inf, the polynomial is finite.
    const double tiny = std::numeric_limits<double>::denorm_min();
    // Small multiples of the smallest subnormal number are exact, so the limit can be tested one
    // step at a time. The sign does not matter, as -10 * tiny is still taken as zero. For z =
    // 1e-300 the square underflows to 0 and its inverse is infinite, which separates the two
    // routes.
    for (double s : {0.0, -0.0, tiny, 10 * tiny, -10 * tiny})
        EXPECT_TRUE(std::isfinite(BV::f_27(s, 0.0, 1e-300, 20).real())) << s;
    // On the negative side the part functions return NaN for any z, because they reject negative
    // s.
    for (double s : {11 * tiny, -11 * tiny}) EXPECT_TRUE(std::isnan(BV::f_27(s, 0.0, 1e-300, 20).real())) << s;
    // NaN must not pass the zero test: it has to reach the part functions, which hand it on.
    EXPECT_TRUE(std::isnan(BV::f_27(kNaN, 0.0, 0.09, 20).real()));

    // The first point of the inclusive decay's grid goes to the part functions.
    const std::complex<double> at_eps = BV::f_27(DBL_EPSILON, 0.2, 0.09, 20);
    // Exact equality is meant: the wrapper has to return the part functions' own results, not a
    // nearby value.
    EXPECT_EQ(at_eps.real(), f_27_re(DBL_EPSILON, 0.2, 0.09, 20));
    EXPECT_EQ(at_eps.imag(), f_27_im(DBL_EPSILON, 0.09, 20));

    // Each wrapper pairs its parts; the imaginary parts of F17 and F27 take z, not L.
    for (double s : {0.2, 0.6, 0.95}) {
        // L and z differ clearly, so a wrapper that swapped them, or passed L to an imaginary part
        // that expects z, would not match. The three values of s cover the low, middle and high
        // ranges.
        const double L = 0.35, z = 0.0841;
        EXPECT_EQ(BV::f_17(s, L, z, 20), std::complex<double>(f_17_re(s, L, z, 20), f_17_im(s, z, 20))) << s;
        EXPECT_EQ(BV::f_27(s, L, z, 20), std::complex<double>(f_27_re(s, L, z, 20), f_27_im(s, z, 20))) << s;
        // The pair holds the plain parts alone; the scheme correction delta_f_19 is not added
        // here, nor is delta_f_29 in the next check.
        EXPECT_EQ(BV::f_19_PS(s, L, z, 20), std::complex<double>(f_19_re(s, L, z, 20), f_19_im(s, L, z, 20))) << s;
        EXPECT_EQ(BV::f_29_PS(s, L, z, 20), std::complex<double>(f_29_re(s, L, z, 20), f_29_im(s, L, z, 20))) << s;
    }
}

}  // namespace two_loop_edge_case_test
