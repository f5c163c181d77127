#pragma once

#include <atomic>

// Lets one call at a time change or compute with an observable facade. A
// computation calls back into scripts (decays defined by callables), which
// may, on the same thread or by letting another thread run, try to change
// the selection the computation walks or to compute again with the decays
// it is using: such a call is refused with a RuntimeError instead of
// corrupting the computation. Never blocks, so a callback holding the Python
// interpreter lock cannot deadlock on it.
//
// Safe to use from any thread.
class FacadeGuard {
public:
    // Holds the facade for one call; releases it when destroyed.
    class Scope {
    public:
        explicit Scope(std::atomic<int>& state) : state(&state) {}
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
        ~Scope();

    private:
        std::atomic<int>* state;
    };

    // For a call that changes the selection, the decays or the Wilson
    // builder. std::runtime_error while the facade computes or another
    // change runs.
    [[nodiscard]] Scope change(const char* operation);
    // For a call that enables decays or computes. std::runtime_error while
    // the facade computes (a callback computing again) or a change runs.
    [[nodiscard]] Scope compute(const char* operation);

    bool computing() const { return state.load(std::memory_order_acquire) == kComputing; }

private:
    static constexpr int kIdle = 0;
    static constexpr int kComputing = 1;
    static constexpr int kChanging = 2;

    Scope take(int wanted, const char* operation);

    std::atomic<int> state{kIdle};
};
