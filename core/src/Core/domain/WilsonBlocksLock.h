#pragma once

#include "Common/Logger.h"
#include "Common/WriterPriorityMutex.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/ParameterServices.h"
#include "Core/domain/ReadOnlyComputedValues.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>

// The process-wide lock of the WILSON blocks that Wilson builds compose.
// Facades share these blocks by name, so composing, removing and moving
// the scales they are computed from (EXCLUSIVE) exclude one another and
// every coefficient read (SHARED) in the whole process, whichever facade
// makes them. Reads share the lock and only read computed values; a read
// that meets a stale value computes it under the exclusive lock. A
// statistics model's commit to the shared database (one used outside the
// copy a statistics workflow runs on) and the evaluation that follows take it
// EXCLUSIVE as well, and the snapshot that workers copy reads as a read does.
//
// Re-entrant per thread: an operation nested in one that holds the lock
// takes nothing (a build's manager removes its blocks while the build holds
// the lock). Asking for EXCLUSIVE while the thread only reads fails, since
// waiting would never end.
//
// A thread with its own parameter runtime context (a Monte Carlo worker)
// reads, recomputes, builds and removes the blocks of its private database
// copy, which no other thread sees: it takes no lock in either mode, so
// workers whose draws move the scales rebuild their groups side by side.
// What a build also writes beyond the copy has a lock of its own: the
// composers' claims (per set of parameters) and the group and observable
// name registries. Whether a thread has a context is asked when the lock is
// taken: a context installed or removed while a lock object lives does not
// change what that object holds.
class WilsonBlocksLock {
public:
    enum class Mode { SHARED, EXCLUSIVE };
    // How a thread that must wait for the lock waits: `wait(state)` blocks
    // until the lock is taken. The Python module installs one that waits
    // without the interpreter lock; by default the thread just waits.
    using Waiter = void (*)(void (*wait)(void*), void* state);

    explicit WilsonBlocksLock(Mode mode) : WilsonBlocksLock(mode, private_blocks()) {}

    ~WilsonBlocksLock() {
        if (!owner) {
            return;
        }
        Held& held = held_here();
        if (taken == Mode::EXCLUSIVE) {
            held.exclusive = false;
            mutex().unlock();
        } else {
            held.shared = false;
            mutex().unlock_shared();
        }
    }

    WilsonBlocksLock(const WilsonBlocksLock&) = delete;
    WilsonBlocksLock& operator=(const WilsonBlocksLock&) = delete;

private:
    WilsonBlocksLock(Mode mode, bool private_database) {
        if (private_database) {
            return;
        }
        Held& held = held_here();
        if (held.exclusive || (held.shared && mode == Mode::SHARED)) {
            return;
        }
        if (held.shared) {
            TOLVARIN_FAIL(std::logic_error, "LogicError",
                          "Wilson coefficients cannot be built or removed while the same thread reads them.");
        }
        if (mode == Mode::EXCLUSIVE) {
            if (!mutex().try_lock()) {
                wait_with([](void*) { mutex().lock(); });
            }
            held.exclusive = true;
        } else {
            if (!mutex().try_lock_shared()) {
                wait_with([](void*) { mutex().lock_shared(); });
            }
            held.shared = true;
        }
        taken = mode;
        owner = true;
    }

public:
    // Whether the calling thread holds the lock exclusively (here or in an
    // enclosing operation).
    static bool held_exclusively() { return held_here().exclusive; }

    static void set_waiter(Waiter waiter) { waiter_slot().store(waiter); }

    // After a read that recomputed, how many reads in a row that recompute
    // nothing bring the thread back to the shared lock before the next change.
    static constexpr std::uint64_t clean_reads_before_sharing = std::uint64_t{1} << 16;

    // `read()` under the shared lock, reading computed values only; when one
    // is stale, again under the exclusive lock, which computes it. Nested in
    // an operation that holds the lock, `read()` runs as that one allows.
    template <class Read>
    static auto reading(Read read) -> decltype(read()) {
        if (private_blocks()) {
            return read();
        }
        return reading_shared(read);
    }

    // `reading` of the shared database itself, whatever context the thread
    // has installed: the snapshot that workers' contexts copy, which brings
    // stale values up to date as it copies them.
    template <class Read>
    static auto reading_shared_database(Read read) -> decltype(read()) {
        return reading_shared(read);
    }

private:
    template <class Read>
    static auto reading_shared(Read read) -> decltype(read()) {
        // A number moved since this thread's last read: a value read now is
        // most likely stale, and the shared attempt would only meet it and
        // start over under the exclusive lock.
        const Held& held = held_here();
        if (!held.shared && !held.exclusive && read_after_change()) {
            WilsonBlocksLock lock(Mode::EXCLUSIVE, false);
            const NoteRead noted;
            return read();
        }
        {
            WilsonBlocksLock lock(Mode::SHARED, false);
            if (!lock.owner) {
                return read();
            }
            try {
                ReadOnlyComputedValues computed_only;
                const NoteRead noted;
                return read();
            } catch (const ReadOnlyComputedValues::StaleComputedValue&) {
            }
        }
        WilsonBlocksLock lock(Mode::EXCLUSIVE, false);
        const NoteRead noted;
        return read();
    }

    struct Held {
        bool shared = false;
        bool exclusive = false;
    };

    // The change count after this thread's last completed read.
    static std::uint64_t& last_read_at() {
        static thread_local std::uint64_t count = ~std::uint64_t{0};
        return count;
    }
    static bool read_after_change() { return last_read_at() != DatabaseChanges::current(); }
    // Records the count when the read it guards completes without throwing
    // and no read of this thread has had to recompute since the count last
    // moved. Once one has, the values a change made stale are being met one
    // read at a time, each needing a recomputation: the thread's reads take
    // the exclusive lock at once rather than meet a stale value under the
    // shared lock and start over (an exception per read). That lasts until
    // the next change or until `clean_reads_before_sharing` reads in a row
    // found nothing stale, so that a thread which stops meeting stale values
    // does not keep other readers of the shared database waiting.
    struct NoteRead {
        int unwinding = std::uncaught_exceptions();
        std::uint64_t recomputed_before = ReadOnlyComputedValues::recomputations();
        ~NoteRead() {
            if (std::uncaught_exceptions() != unwinding) {
                return;
            }
            const std::uint64_t now = DatabaseChanges::current();
            if (ReadOnlyComputedValues::recomputations() != recomputed_before) {
                recomputed_at() = now;
                clean_reads() = 0;
                // A shared attempt that met a stale value ends here too: the
                // next reads go exclusive again.
                last_read_at() = ~std::uint64_t{0};
            } else if (recomputed_at() != now || ++clean_reads() >= clean_reads_before_sharing) {
                last_read_at() = now;
            }
        }
    };
    // The change count at which a read of this thread last recomputed.
    static std::uint64_t& recomputed_at() {
        static thread_local std::uint64_t count = ~std::uint64_t{0};
        return count;
    }
    // Reads in a row since then that recomputed nothing.
    static std::uint64_t& clean_reads() {
        static thread_local std::uint64_t count = 0;
        return count;
    }

    // The calling thread works on its own copy of the database.
    static bool private_blocks() { return ParameterServices::current_context() != nullptr; }

    static Held& held_here() {
        static thread_local Held held;
        return held;
    }

    // Never destroyed: managers that die at process exit still take it.
    static WriterPriorityMutex& mutex() {
        static WriterPriorityMutex* const instance = new WriterPriorityMutex();
        return *instance;
    }

    static std::atomic<Waiter>& waiter_slot() {
        static std::atomic<Waiter> waiter{nullptr};
        return waiter;
    }

    static void wait_with(void (*wait)(void*)) {
        if (const Waiter waiter = waiter_slot().load()) {
            waiter(wait, nullptr);
        } else {
            wait(nullptr);
        }
    }

    Mode taken = Mode::SHARED;
    bool owner = false;
};
