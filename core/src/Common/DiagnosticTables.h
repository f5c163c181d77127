#pragma once

#include <atomic>
#include <cstddef>

// A statistics workflow reloads a decay thousands of times, and a decay
// that writes a diagnostic table at each load (the B -> K* l l angular
// table) would replace it thousands of times before anyone reads it. While
// a DeferScope lives on a thread, the decays evaluated on it leave their
// tables out and count them here; the workflow then writes them once, from
// its central inputs, by one prediction under a WriteScope.
namespace diagnostic_tables {

namespace detail {
inline thread_local std::size_t defer_depth = 0;
inline thread_local std::size_t write_depth = 0;
inline std::atomic<std::size_t> left_out{0};
}  // namespace detail

// Whether the decays on this thread leave their tables out.
inline bool deferred() { return detail::defer_depth > 0; }

// Whether a prediction on this thread must write the tables of the decays
// it evaluates even when their loads are kept (nothing changed since).
inline bool write_requested() { return detail::write_depth > 0 && detail::defer_depth == 0; }

// Counts a table a decay left out (on any thread: the workers of a
// workflow leave theirs out too).
inline void note_left_out() { detail::left_out.fetch_add(1, std::memory_order_relaxed); }

// The tables left out so far in this process.
inline std::size_t left_out_count() { return detail::left_out.load(std::memory_order_relaxed); }

class DeferScope {
public:
    DeferScope() { ++detail::defer_depth; }
    ~DeferScope() { --detail::defer_depth; }
    DeferScope(const DeferScope&) = delete;
    DeferScope& operator=(const DeferScope&) = delete;
};

class WriteScope {
public:
    WriteScope() { ++detail::write_depth; }
    ~WriteScope() { --detail::write_depth; }
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;
};

}  // namespace diagnostic_tables
