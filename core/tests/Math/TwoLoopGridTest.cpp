// The grid route of the two-loop functions: the nodes return the published
// values, the published low-range rows agree with the low series, and run on
// the columns whose functions are fully published (Im F27, Im F29 everywhere;
// Re F27, Re F29 in the high range) the interpolation meets its accuracy bands
// against those functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Math/domain/twoloop/TwoLoopFunctions.h"
#include "Math/domain/twoloop/TwoLoopInterface.h"
#include "Math/domain/twoloop/TwoLoopGrid.h"
#include "Math/domain/twoloop/TwoLoopGridData.h"

namespace two_loop_grid_test {

using namespace twoloop_grid;

const GridRow& node(std::size_t i, std::size_t j) { return kSlice[i * kSNodes + j]; }

TEST(TwoLoopGrid, SliceIsTheFullMeshAtMuEqualMb) {
    for (std::size_t i = 0; i < kZNodes; ++i)
        for (std::size_t j = 0; j < kSNodes; ++j) {
            EXPECT_NEAR(node(i, j).z, 0.05 + 0.01 * i, 1e-12);
            EXPECT_NEAR(node(i, j).s, 0.03 * j, 1e-12);
        }
}

// The grid-served functions at L = 0 return the stored values at the middle
// nodes (0.42 ... 0.90), exactly; so does the interpolation of every column.
TEST(TwoLoopGrid, MiddleNodesReturnTheStoredValues) {
    for (std::size_t i = 0; i < kZNodes; ++i) {
        for (std::size_t j = 14; j <= 30; ++j) {
            const GridRow& r = node(i, j);
            for (std::size_t c = 0; c < kColumns; ++c)
                EXPECT_EQ(grid_middle(static_cast<Column>(c), r.s, r.z), node_value(static_cast<Column>(c), i, j));
            EXPECT_EQ(f_27_re(r.s, 0.0, r.z, 20), r.value[kReF27]);
            EXPECT_EQ(f_19_re(r.s, 0.0, r.z, 20), r.value[kSReF19] / r.s);
            EXPECT_EQ(f_19_im(r.s, 0.0, r.z, 20), r.value[kSImF19] / r.s);
            EXPECT_EQ(f_29_re(r.s, 0.0, r.z, 20), r.value[kSReF29] / r.s);
            EXPECT_EQ(f_17_re(r.s, 0.0, r.z, 20), r.value[kReF27] / -6.0);
        }
    }
}

// The published low-range rows (s = 0 ... 0.39, the s = 0 rows computed at
// s = 1e-16) equal the library's low series to half a unit of their 6th digit.
TEST(TwoLoopGrid, LowRowsEqualTheLowSeriesToSixDigits) {
    for (std::size_t i = 0; i < kZNodes; ++i) {
        for (std::size_t j = 0; j < 14; ++j) {
            const GridRow& r = node(i, j);
            const double s = j == 0 ? 1e-16 : r.s, z = r.z;
            const double mine[kColumns] = {f_17_re(s, 0, z, 20),     f_17_im(s, z, 20),
                                           s * f_19_re(s, 0, z, 20), s * f_19_im(s, 0, z, 20),
                                           f_27_re(s, 0, z, 20),     f_27_im(s, z, 20),
                                           s * f_29_re(s, 0, z, 20), s * f_29_im(s, 0, z, 20)};
            for (std::size_t c = 0; c < kColumns; ++c) {
                const double stored = r.value[c];
                const double half_unit = 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(stored))) - 5);
                EXPECT_NEAR(mine[c], stored, half_unit) << "column " << c << " z=" << z << " s=" << s;
            }
        }
    }
}

// Accuracy bands of the route, as a fraction of the largest |F| of the middle
// range at that z. Below the first node (0.42) the route extrapolates, and its
// error grows fast with z: 2e-3 holds up to z = 0.1, and at z = 0.1025 it
// reaches 2.5e-3 (Im F27 at s = 0.4), so the wider band starts at z = 0.1.
int band_index(double s, double z) {
    if (s >= 0.900001) return 0;
    if (s >= 0.6) return 1;
    if (s >= 0.5) return 2;
    if (s >= 0.42) return z < 0.105 ? 3 : 4;
    return z < 0.1 ? 5 : 6;
}
constexpr double kBand[] = {1.4e-5, 7e-5, 1e-4, 3e-4, 1.5e-3, 2e-3, 3e-2};
constexpr const char* kBandName[] = {"high",          "0.6-0.900001",      "0.5-0.6",          "0.42-0.5 z<0.105",
                                     "0.42-0.5 z>=0.105", "0.4-0.42 z<0.1", "0.4-0.42 z>=0.1"};

struct Column_case {
    const char* name;
    Column column;
    std::function<double(double s, double z)> exact;
    bool middle;
};

TEST(TwoLoopGrid, RouteMeetsItsBandsOnTheFullyPublishedColumns) {
    const Column_case cases[] = {
        {"Im F27", kImF27, [](double s, double z) { return f_27_im(s, z, 20); }, true},
        {"Im F29", kSImF29, [](double s, double z) { return f_29_im(s, 0.0, z, 20); }, true},
        {"Re F27", kReF27, [](double s, double z) { return f_27_re(s, 0.0, z, 20); }, false},
        {"Re F29", kSReF29, [](double s, double z) { return f_29_re(s, 0.0, z, 20); }, false},
    };
    for (const auto& c : cases) {
        double worst[7] = {};
        for (double z = 0.05; z <= 0.150001; z += 0.0025) {
            const double zz = std::min(z, 0.15);
            double scale = 0.0;
            for (double s = 0.4; s < 0.9; s += 0.005) scale = std::max(scale, std::fabs(c.exact(s, zz)));
            if (!c.middle) scale = std::max(scale, std::fabs(c.exact(0.8999, zz)));
            for (double s = 0.4; s <= 1.5; s += 0.0037) {
                const bool high = s >= 0.900001;
                if (!high && !c.middle) continue;
                const double route = high ? grid_high(c.column, s, zz) : grid_middle(c.column, s, zz);
                const double error = std::fabs(route - c.exact(s, zz)) / scale;
                const int b = band_index(s, zz);
                EXPECT_LE(error, kBand[b]) << c.name << " s=" << s << " z=" << zz;
                worst[b] = std::max(worst[b], error);
            }
        }
        std::cout << "[ grid route ] " << c.name << ", largest error over max|F| by band:";
        for (int b = 0; b < 7; ++b)
            if (worst[b] > 0) std::cout << ' ' << kBandName[b] << ' ' << worst[b] << ';';
        std::cout << '\n';
    }
}

// The grid spans 0.05 <= z <= 0.15 (m_c/m_b from 0.22 to 0.39); a z beyond it,
// such as a Monte Carlo draw of m_c reaches, is refused with a message that
// names z and the range, never answered with a silent NaN.
TEST(TwoLoopGrid, GridServedPartsIgnoreDepthAndRefuseAZOutsideTheGrid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Part = double (*)(double, double, double, unsigned long);
    const auto expect_refused = [](const std::function<void()>& call, const std::string& z_text, const std::string& where) {
        try {
            call();
            ADD_FAILURE() << where << ": no exception";
        } catch (const std::domain_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "z = " + z_text + " is outside the grid of the two-loop functions (0.05 <= z <= 0.15)")
                << where;
        }
    };
    const std::vector<std::pair<double, std::string>> outside = {
        {0.0, "0"}, {0.049, "0.049"}, {0.1501, "0.1501"}, {-0.08, "-0.08"}, {nan, "nan"}};
    const Part parts[] = {&f_17_re, &f_19_re, &f_19_im, &f_27_re, &f_29_re};
    for (Part f : parts) {
        for (double s : {0.4, 0.6, 0.89}) {
            for (unsigned long d : {0ul, 1ul, 5ul, 20ul, 99ul}) EXPECT_EQ(f(s, 0.3, 0.0841, d), f(s, 0.3, 0.0841, 20));
            for (const auto& [z, text] : outside)
                expect_refused([&, z = z] { f(s, 0.3, z, 20); }, text, "s=" + std::to_string(s));
            for (double z : {0.05, 0.15}) EXPECT_TRUE(std::isfinite(f(s, 0.3, z, 20))) << s << ' ' << z;
        }
    }
    for (double s : {0.900001, 0.95, 1.0, 1.4}) {
        for (const auto& [z, text] : outside) {
            expect_refused([&, z = z] { f_19_re(s, 0.0, z, 20); }, text, "Re F19 s=" + std::to_string(s));
            expect_refused([&, z = z] { f_19_im(s, 0.0, z, 20); }, text, "Im F19 s=" + std::to_string(s));
        }
        EXPECT_EQ(f_19_im(s, 0.0, 0.0841, 2), f_19_im(s, 0.0, 0.0841, 20));
    }
    // Through the complex interface that tabulating callers use, in both schemes.
    using Complex = std::complex<double> (*)(double, double, double, unsigned long);
    for (Complex f : {&BV::f_17, &BV::f_27, &BV::f_19_PS, &BV::f_19_1S, &BV::f_29_PS, &BV::f_29_1S})
        expect_refused([f] { f(0.6, 0.0, 0.049, 20); }, "0.049", "interface");
    // Below s = 0.4 the series in z serve the value: no grid, no refusal.
    EXPECT_TRUE(std::isfinite(BV::f_29_1S(0.2, 0.0, 0.049, 20).real()));
}

}  // namespace two_loop_grid_test
