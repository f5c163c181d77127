// The store of the values a decay keeps from one load to the next (grids,
// bin integrals): a value is found only under its own key, and when the
// store is full the value used longest ago goes, or, under MET_ONCE_FIRST,
// the one used longest ago among those never found again.
#include "Common/KeptValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kept_values_test {

namespace {

using Store = KeptValues<std::string>;
using Key = Store::Key;

const Key a{1}, b{2}, c{3}, d{4}, e{5};

// Which of the keys a ... e the store holds, in that order.
std::string held(Store& store) {
    std::string out;
    const std::vector<std::pair<Key, char>> keys{{a, 'a'}, {b, 'b'}, {c, 'c'}, {d, 'd'}, {e, 'e'}};
    for (const auto& [key, name] : keys) {
        // Looking must not reorder the store: `latest` reads without using.
        if (store.latest([&](const Key& k, const std::string&) { return k == key; }) != nullptr) out += name;
    }
    return out;
}

TEST(KeptValues, AValueIsFoundOnlyUnderItsOwnKey) {
    Store store(4, Store::Eviction::OLDEST);
    store.keep({1, 2, 3}, "grid");
    ASSERT_NE(store.find({1, 2, 3}), nullptr);
    EXPECT_EQ(*store.find({1, 2, 3}), "grid");
    for (const Key& other : {Key{1, 2, 2}, Key{1, 2}, Key{1, 2, 3, 0}, Key{}}) {
        EXPECT_EQ(store.find(other), nullptr) << other.size();
    }
}

// Three kept, one found again, then more kept into a store of three.
TEST(KeptValues, AFullStoreDropsTheValueItsPolicyNames) {
    struct Case {
        Store::Eviction eviction;
        const char* after_d;
        const char* after_e;
    };
    // OLDEST: a is used again after b and c, so b goes first, then c.
    // MET_ONCE_FIRST: b and c were never found again, so they go, oldest
    // first, and a stays however old it is.
    for (const Case& t : {Case{Store::Eviction::OLDEST, "acd", "ade"},
                          Case{Store::Eviction::MET_ONCE_FIRST, "acd", "ade"}}) {
        Store store(3, t.eviction);
        store.keep(a, "a");
        store.keep(b, "b");
        store.keep(c, "c");
        ASSERT_NE(store.find(a), nullptr);
        store.keep(d, "d");
        EXPECT_EQ(held(store), t.after_d) << static_cast<int>(t.eviction);
        store.keep(e, "e");
        EXPECT_EQ(held(store), t.after_e) << static_cast<int>(t.eviction);
        EXPECT_EQ(store.size(), 3u);
    }
    // Where the two differ: the value found again is the oldest when the
    // store fills up.
    for (const auto& [eviction, expected] :
         std::vector<std::pair<Store::Eviction, std::string>>{{Store::Eviction::OLDEST, "bcd"},
                                                              {Store::Eviction::MET_ONCE_FIRST, "acd"}}) {
        Store store(3, eviction);
        store.keep(a, "a");
        ASSERT_NE(store.find(a), nullptr);
        store.keep(b, "b");
        store.keep(c, "c");
        store.keep(d, "d");
        EXPECT_EQ(held(store), expected) << static_cast<int>(eviction);
    }
    // Every value found again: the one used longest ago goes.
    Store store(2, Store::Eviction::MET_ONCE_FIRST);
    store.keep(a, "a");
    store.keep(b, "b");
    ASSERT_NE(store.find(b), nullptr);
    ASSERT_NE(store.find(a), nullptr);
    store.keep(c, "c");
    EXPECT_EQ(held(store), "ac");
}

// `latest` reads the most recently used value it accepts and uses none.
TEST(KeptValues, TheLatestAcceptedValueIsReadWithoutUsingIt) {
    Store store(2, Store::Eviction::OLDEST);
    store.keep({1, 7}, "first");
    store.keep({2, 7}, "second");
    const auto ends_in_seven = [](const Key& k, const std::string&) { return k.back() == 7; };
    ASSERT_NE(store.latest(ends_in_seven), nullptr);
    EXPECT_EQ(*store.latest(ends_in_seven), "second");
    EXPECT_EQ(store.latest([](const Key& k, const std::string&) { return k.front() == 3; }), nullptr);
    // Reading {1, 7} did not make it recent: it is still the one to go.
    EXPECT_NE(store.latest([](const Key& k, const std::string&) { return k.front() == 1; }), nullptr);
    store.keep({3, 7}, "third");
    EXPECT_EQ(store.find({1, 7}), nullptr);
    EXPECT_NE(store.find({2, 7}), nullptr);
}

// A value whose cheap key moved while what it was computed from stands is
// filed under the new key: found there, no longer under the old one, and
// counted as used.
TEST(KeptValues, TheLatestAcceptedValueIsKeptUnderANewKey) {
    Store store(2, Store::Eviction::OLDEST);
    store.keep({1, 7}, "first");
    store.keep({2, 7}, "second");
    const auto ends_in_seven = [](const Key& k, const std::string&) { return k.back() == 7; };
    EXPECT_EQ(store.keep_latest_under({9}, [](const Key& k, const std::string&) { return k.front() == 5; }), nullptr);
    EXPECT_NE(store.find({2, 7}), nullptr) << "nothing accepted: nothing moved";
    std::string* moved = store.keep_latest_under({9}, ends_in_seven);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(*moved, "second");
    EXPECT_EQ(store.find({2, 7}), nullptr);
    ASSERT_NE(store.find({9}), nullptr);
    EXPECT_EQ(*store.find({9}), "second");
    EXPECT_EQ(store.size(), 2u);
    // {1, 7} was used longest ago: the next value kept takes its place.
    EXPECT_NE(store.keep_latest_under({8}, [](const Key& k, const std::string&) { return k == Key{9}; }), nullptr);
    store.keep({3}, "third");
    EXPECT_EQ(store.find({1, 7}), nullptr);
    EXPECT_NE(store.find({8}), nullptr);
}

}  // namespace

}  // namespace kept_values_test
