#pragma once

#include <atomic>
#include <cstdint>

// One process-wide count of the changes of any number a parameter database
// could hand to a reader: a payload written with other bits, an entry or a
// block added, taken out or replaced, a dependent value asked to recompute
// whatever its sources hold, a database or runtime context installed. A
// reader that kept what it computed from the databases may keep it while the
// count stands where it stood before its reads; a write that moved no bit
// leaves the count alone, so writing a value back as it was keeps every kept
// result.
//
// Deliberately coarse: every database of every runtime context moves the same
// count, so a worker's write makes other threads' readers read again (the
// same numbers, their own databases being untouched). It never lets a reader
// miss a change. Relaxed atomics: a reader on another thread only ever reads
// a database that its own thread, or a hand-over that synchronised with the
// writer, last changed.
//
// Beside it runs a second count that leaves out the writes no Wilson
// coefficient can read: a value written into a flavour or decay entry (the
// hadronic inputs: masses, lifetimes, decay constants, form factors) that no
// dependent value reads. The matching and running read the SM, BSM and
// Wilson databases only, so a reader of coefficients may keep what it read
// while this count stands, although a hadronic input moved. Any write not
// known to be such moves both counts.
//
// A third count moves only for the changes of which entry an identifier
// names: an entry or block stored, taken out or replaced, a dependent value
// asked to recompute (it may store new entries), a database or runtime
// context installed. A value written into an entry in place leaves it: a
// reader that found an entry may read it again directly while this count
// stands.
//
// Also counts, per thread, the calls made into a user's callbacks (a Python
// function computing a dependent value or a Wilson coefficient): a
// computation whose reads went through one must read again next time, so
// that the user sees the callback run as often as before.
class DatabaseChanges {
public:
    DatabaseChanges() = delete;

    static std::uint64_t current() noexcept { return changes.load(std::memory_order_relaxed); }
    static void note() noexcept {
        note_value();
        structure_changes.fetch_add(1, std::memory_order_relaxed);
    }
    // A value written into an entry in place.
    static void note_value() noexcept {
        changes.fetch_add(1, std::memory_order_relaxed);
        coefficient_changes.fetch_add(1, std::memory_order_relaxed);
    }
    // A value written in place that reaches no Wilson coefficient (see above).
    static void note_hadronic_input() noexcept { changes.fetch_add(1, std::memory_order_relaxed); }
    // The count of changes that may reach a Wilson coefficient.
    static std::uint64_t coefficient_inputs() noexcept {
        return coefficient_changes.load(std::memory_order_relaxed);
    }
    // The count of changes of which entry an identifier names.
    static std::uint64_t structure() noexcept { return structure_changes.load(std::memory_order_relaxed); }

    static std::uint64_t user_callbacks() noexcept { return callbacks_on_thread; }
    static void note_user_callback() noexcept { ++callbacks_on_thread; }

private:
    static inline std::atomic<std::uint64_t> changes{0};
    static inline std::atomic<std::uint64_t> coefficient_changes{0};
    static inline std::atomic<std::uint64_t> structure_changes{0};
    static inline thread_local std::uint64_t callbacks_on_thread = 0;
};
