// The store behind the grid parts that the copies of a facade share: a value
// is computed once per key whoever asks, a thread asking while another
// computes waits for that value, a computation given up leaves the key to the
// next, and a value dropped to make room stays whole for those holding it.
#include "BusinessLogic/domain/Decays/SharedKeptStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace shared_kept_store_test {

namespace {

using Store = SharedKeptStore<std::vector<double>>;

std::shared_ptr<const std::vector<double>> value_of(double x) { return std::make_shared<const std::vector<double>>(3, x); }

TEST(SharedKeptStore, AKeyIsFoundOnlyAfterItsValueIsPublishedAndOnlyUnderItsOwnBits) {
    Store store(4);
    const Store::Key key{1, 2, 3};
    Store::Claim claim;
    EXPECT_EQ(store.find_or_claim(key, claim), nullptr);
    ASSERT_TRUE(claim.held());
    claim.publish(value_of(7.0));
    EXPECT_FALSE(claim.held());
    Store::Claim again;
    const auto found = store.find_or_claim(key, again);
    ASSERT_NE(found, nullptr);
    EXPECT_FALSE(again.held());
    EXPECT_EQ(*found, std::vector<double>(3, 7.0));
    // A key differing in one bit of one number, shorter or longer, finds nothing.
    for (const Store::Key& other : {Store::Key{1, 2, 2}, Store::Key{1, 2}, Store::Key{1, 2, 3, 0}, Store::Key{}}) {
        EXPECT_EQ(store.find(other), nullptr) << other.size();
    }
}

// A claim dropped unpublished (its computation threw) releases the key: the
// next caller claims it rather than finding a value or waiting forever.
TEST(SharedKeptStore, AClaimGivenUpLeavesTheKeyToTheNextCaller) {
    Store store(4);
    const Store::Key key{42};
    try {
        Store::Claim claim;
        ASSERT_EQ(store.find_or_claim(key, claim), nullptr);
        throw std::runtime_error("fill failed");
    } catch (const std::runtime_error&) {
    }
    Store::Claim next;
    EXPECT_EQ(store.find_or_claim(key, next), nullptr);
    EXPECT_TRUE(next.held());
    EXPECT_EQ(store.claimed(), 2u);
}

// Beyond its capacity the store forgets the value kept longest, while a
// holder of that value still reads it whole.
TEST(SharedKeptStore, AValueDroppedToMakeRoomStaysWholeForItsHolder) {
    Store store(2);
    const auto publish = [&](std::uint64_t k, double x) {
        Store::Claim claim;
        ASSERT_EQ(store.find_or_claim({k}, claim), nullptr);
        claim.publish(value_of(x));
    };
    publish(1, 1.0);
    const std::shared_ptr<const std::vector<double>> held = store.find({1});
    ASSERT_NE(held, nullptr);
    publish(2, 2.0);
    publish(3, 3.0);
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(store.find({1}), nullptr);
    EXPECT_NE(store.find({2}), nullptr);
    EXPECT_NE(store.find({3}), nullptr);
    EXPECT_EQ(*held, std::vector<double>(3, 1.0));
}

// Eight threads ask for one key at once, the computing one slowly: one
// claims it, the seven others wait and receive the very value it published;
// none computes it a second time. Then a computation given up while others
// wait: one of them computes instead, and the rest get its value.
TEST(SharedKeptStore, ThreadsAskingForAKeyBeingComputedWaitForItsValue) {
    for (const bool give_up_first : {false, true}) {
        Store store(4);
        const Store::Key key{5, 6};
        std::atomic<int> computed{0};
        std::atomic<bool> gave_up{false};
        std::vector<std::shared_ptr<const std::vector<double>>> seen(8);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < seen.size(); ++t) {
            threads.emplace_back([&, t] {
                Store::Claim claim;
                auto value = store.find_or_claim(key, claim);
                if (!value) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    if (give_up_first && !gave_up.exchange(true)) {
                        return;  // the claim is released unpublished
                    }
                    ++computed;
                    value = value_of(static_cast<double>(t));
                    claim.publish(value);
                }
                seen[t] = value;
            });
        }
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(computed.load(), 1) << give_up_first;
        const std::shared_ptr<const std::vector<double>> kept = store.find(key);
        ASSERT_NE(kept, nullptr);
        std::size_t holders = 0;
        for (const auto& value : seen) {
            if (value) {
                EXPECT_EQ(value, kept);
                ++holders;
            }
        }
        EXPECT_EQ(holders, give_up_first ? 7u : 8u);
        EXPECT_GE(store.waited(), 1u) << give_up_first;
    }
}

}  // namespace

}  // namespace shared_kept_store_test
