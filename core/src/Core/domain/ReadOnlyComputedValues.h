#pragma once

#include <cstdint>

// Lets a thread read computed values without computing them. Inside such a
// scope a dependent block or parameter that would have to recompute throws
// StaleComputedValue before it changes anything, so several threads may read
// shared values together; the one that meets a stale value computes it once
// it holds the values alone. Scopes nest; each thread has its own.
class ReadOnlyComputedValues {
public:
    // Not a std::exception: no handler for errors may take it for one.
    struct StaleComputedValue {};

    ReadOnlyComputedValues() : previous(active_flag()) { active_flag() = true; }
    ~ReadOnlyComputedValues() { active_flag() = previous; }
    ReadOnlyComputedValues(const ReadOnlyComputedValues&) = delete;
    ReadOnlyComputedValues& operator=(const ReadOnlyComputedValues&) = delete;

    // Called where a value is about to be recomputed.
    static void before_recomputing() {
        if (active_flag()) {
            throw StaleComputedValue{};
        }
        ++recomputed_count();
    }

    // How many recomputations this thread has begun: a reader compares two
    // counts to know whether a read had to recompute.
    static std::uint64_t recomputations() { return recomputed_count(); }

private:
    static std::uint64_t& recomputed_count() {
        static thread_local std::uint64_t count = 0;
        return count;
    }
    static bool& active_flag() {
        static thread_local bool active = false;
        return active;
    }

    bool previous;
};
