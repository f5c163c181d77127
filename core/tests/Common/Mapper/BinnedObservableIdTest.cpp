/*
 * Checks a key made of an observable name and two bounds. Equality, hash and order have to agree
 * that letter case and the sign of zero do not matter, or containers would split one key into
 * several. A small builder makes the keys that the hash, sort and map checks use.
 */
#include "Common/Mapper/BinnedObservableId.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

namespace binned_observable_id_test {

namespace {

BinnedObservableId binned(const char* name, double lo, double hi) {
    return BinnedObservableId{SymbolId<ObservableTag>(name), lo, hi};
}

}  // namespace

TEST(BinnedObservableId, EqualKeysHashAlike) {
    struct Case {
        BinnedObservableId a, b;
    };
    const Case same[] = {
        {binned("BR_Bs__mu_mu", 1.1, 6.0), binned("br_bs__MU_MU", 1.1, 6.0)},
        {binned("x", 0.0, 1.0), binned("x", -0.0, 1.0)},
        {binned("x", 2.0, -0.0), binned("X", 2.0, 0.0)},
    };
    const std::hash<BinnedObservableId> hash;
    for (const Case& c : same) {
        EXPECT_TRUE(c.a == c.b);
        EXPECT_FALSE(c.a < c.b);
        EXPECT_FALSE(c.b < c.a);
        EXPECT_EQ(hash(c.a), hash(c.b));
    }
    // The next double above 2.0 already makes a different key: bounds are compared exactly, with
    // no tolerance.
    EXPECT_FALSE(binned("x", 1.0, 2.0) == binned("x", 1.0, std::nextafter(2.0, 3.0)));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN is unequal to itself, so a key with a NaN bound cannot be found again in a hash map.
    EXPECT_FALSE(binned("x", nan, 1.0) == binned("x", nan, 1.0));
}

TEST(BinnedObservableId, OrderIsByNameThenBoundsAndStrictWeakWithNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<BinnedObservableId> keys{binned("b", 0.0, 0.0), binned("A", 2.0, 0.0), binned("a", 1.0, 6.0),
                                         binned("a", nan, 1.0), binned("a", 1.0, 2.0)};
    // Sorted, the keys are a(1, 2), a(1, 6), A(2, 0), a(NaN, 1), b(0, 0). Plain < on the NaN bound
    // would break the strict weak order std::sort requires.
    std::sort(keys.begin(), keys.end());
    ASSERT_EQ(keys.size(), 5u);
    EXPECT_EQ(keys[0].q2_max, 2.0);
    EXPECT_EQ(keys[1].q2_max, 6.0);
    EXPECT_EQ(keys[2].q2_min, 2.0);
    EXPECT_TRUE(std::isnan(keys[3].q2_min));  // the NaN pattern lies above every positive double
    EXPECT_EQ(keys[4].id.name, "b");
    for (const auto& k : keys) EXPECT_FALSE(k < k);
}

TEST(BinnedObservableId, KeysAnUnorderedMap) {
    std::unordered_map<BinnedObservableId, double> values;
    values[binned("R_D", 0.0, 0.0)] = 1.0;
    // Finds the entry made above, so 1.0 + 1.0 gives 2.0; a second entry would start from 0.0.
    values[binned("r_d", -0.0, 0.0)] += 1.0;
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values.begin()->second, 2.0);
}

}  // namespace binned_observable_id_test
