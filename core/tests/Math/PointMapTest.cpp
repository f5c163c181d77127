// The table of integration points: every kept point is found with its own
// value across growth, keyed by its exact bit pattern (the two zeros apart, a
// NaN found again), and a point never kept is absent. A cleared table, which
// keeps its array for the next integral, finds none of the earlier points.
#include "Math/domain/table/PointMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace point_map_test {

namespace {

TEST(PointMap, FindsEveryKeptPointByItsBitsAcrossGrowth) {
    PointMap<double> map;
    EXPECT_EQ(map.find(0.5), nullptr);
    const double special[] = {0.0, -0.0, std::numeric_limits<double>::denorm_min(), 1.0,
                              std::nextafter(1.0, 0.0), std::numeric_limits<double>::quiet_NaN()};
    for (std::size_t i = 0; i < std::size(special); ++i) {
        EXPECT_EQ(map.insert(special[i], 100.0 + static_cast<double>(i)), 100.0 + static_cast<double>(i));
    }
    // Points of an adaptive rule on [0, 1]: many share their exponent bits.
    for (int k = 1; k <= 2000; ++k) {
        map.insert(static_cast<double>(k) / 2048.0 + 1e-9, static_cast<double>(k));
    }
    EXPECT_EQ(map.size(), std::size(special) + 2000);
    for (std::size_t i = 0; i < std::size(special); ++i) {
        const double* found = map.find(special[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*found, 100.0 + static_cast<double>(i)) << i;
    }
    for (int k = 1; k <= 2000; ++k) {
        const double* found = map.find(static_cast<double>(k) / 2048.0 + 1e-9);
        ASSERT_NE(found, nullptr) << k;
        EXPECT_EQ(*found, static_cast<double>(k)) << k;
    }
    EXPECT_EQ(map.find(2001.0 / 2048.0 + 1e-9), nullptr);
    EXPECT_EQ(map.find(std::nextafter(0.5, 1.0)), nullptr);
}

TEST(PointMap, ClearedTableFindsOnlyThePointsKeptSinceTheClear) {
    PointMap<double> map;
    for (int round = 0; round < 300; ++round) {
        // Rounds of different sizes: a large one grows the array, which the
        // smaller ones after it reuse with its earlier slots still written.
        const int n = round % 3 == 0 ? 500 : 40;
        for (int k = 0; k < n; ++k) {
            map.insert(static_cast<double>(k) / 1024.0, static_cast<double>(round * 1000 + k));
        }
        ASSERT_EQ(map.size(), static_cast<std::size_t>(n)) << round;
        for (int k = 0; k < 500; ++k) {
            const double* found = map.find(static_cast<double>(k) / 1024.0);
            if (k < n) {
                ASSERT_NE(found, nullptr) << round << " " << k;
                EXPECT_EQ(*found, static_cast<double>(round * 1000 + k)) << round << " " << k;
            } else {
                EXPECT_EQ(found, nullptr) << round << " " << k;
            }
        }
        map.clear();
        EXPECT_EQ(map.size(), 0u);
        EXPECT_EQ(map.find(0.0), nullptr) << round;
    }
}

// find_or_insert computes a value only for a point not kept, and keeps it
// exactly where insert would: each row fills a map to the size given (the
// rows straddle the sizes at which the array grows, 48 and 96 of 64 and 128
// slots), then asks again for every point, kept or new. The expected values
// are those of a second map filled through insert alone.
TEST(PointMap, FindOrInsertComputesOnlyWhatIsNotKept) {
    struct Row {
        int filled;  // points kept before the second round
        int asked;   // points asked for in the second round, from the first
    };
    const Row rows[] = {{0, 1}, {1, 1}, {47, 49}, {48, 48}, {48, 49}, {95, 97}, {96, 200}, {300, 10}};
    for (const Row& row : rows) {
        PointMap<double> map;
        PointMap<double> reference;
        int computed = 0;
        const auto point = [](int k) { return static_cast<double>(k) / 1024.0 + 1e-9; };
        for (int k = 0; k < row.filled; ++k) {
            EXPECT_EQ(map.find_or_insert(point(k), [&] { ++computed; return 2.0 * k; }), 2.0 * k);
            reference.insert(point(k), 2.0 * k);
        }
        ASSERT_EQ(computed, row.filled) << row.filled;
        computed = 0;
        for (int k = 0; k < row.asked; ++k) {
            // A kept point returns its first value, not the new one offered.
            const double value = map.find_or_insert(point(k), [&] { ++computed; return 3.0 * k; });
            if (reference.find(point(k)) == nullptr) {
                reference.insert(point(k), 3.0 * k);
            }
            EXPECT_EQ(value, *reference.find(point(k))) << row.filled << " " << k;
        }
        EXPECT_EQ(computed, std::max(0, row.asked - row.filled)) << row.filled;
        ASSERT_EQ(map.size(), reference.size()) << row.filled;
        for (int k = 0; k < std::max(row.filled, row.asked) + 5; ++k) {
            const double* found = map.find(point(k));
            const double* expected = reference.find(point(k));
            ASSERT_EQ(found == nullptr, expected == nullptr) << row.filled << " " << k;
            if (found != nullptr) {
                EXPECT_EQ(*found, *expected) << row.filled << " " << k;
            }
        }
    }
}

TEST(PointMap, FindOrInsertKeepsZerosAndNaNApartAndForgetsOnClear) {
    PointMap<double> map;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(map.find_or_insert(0.0, [] { return 1.0; }), 1.0);
    EXPECT_EQ(map.find_or_insert(-0.0, [] { return 2.0; }), 2.0);
    EXPECT_EQ(map.find_or_insert(nan, [] { return 3.0; }), 3.0);
    EXPECT_EQ(map.find_or_insert(0.0, [] { return 9.0; }), 1.0);
    EXPECT_EQ(map.find_or_insert(-0.0, [] { return 9.0; }), 2.0);
    EXPECT_EQ(map.find_or_insert(nan, [] { return 9.0; }), 3.0);
    EXPECT_EQ(map.size(), 3u);
    map.clear();
    EXPECT_EQ(map.find_or_insert(0.0, [] { return 4.0; }), 4.0);
    EXPECT_EQ(map.find(-0.0), nullptr);
    EXPECT_EQ(map.size(), 1u);
}

}  // namespace

}  // namespace point_map_test
