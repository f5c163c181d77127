/*
 * Claims the facade by one atomic exchange from idle, which the returned Scope undoes when
 * destroyed.
 */
#include "BusinessLogic/domain/FacadeGuard.h"

#include "Common/Logger.h"

#include <stdexcept>

// Pairs with the acquire in take, so the next holder sees this one's writes.
FacadeGuard::Scope::~Scope() { state->store(kIdle, std::memory_order_release); }

FacadeGuard::Scope FacadeGuard::change(const char* operation) { return take(kChanging, operation); }

FacadeGuard::Scope FacadeGuard::compute(const char* operation) { return take(kComputing, operation); }

FacadeGuard::Scope FacadeGuard::take(int wanted, const char* operation) {
    int expected = kIdle;
    if (!state.compare_exchange_strong(expected, wanted, std::memory_order_acq_rel, std::memory_order_acquire)) {
        // The failed exchange has stored the state it found in expected.
        if (expected == kComputing) {
            TOLVARIN_FAIL(std::runtime_error, "RuntimeError", operation,
                          "is refused: the facade is computing. Change or compute with it once compute_all or "
                          "compute_observable has returned.");
        }
        TOLVARIN_FAIL(std::runtime_error, "RuntimeError", operation,
                      "is refused: another call is changing the facade.");
    }
    // Built directly in the caller's object, with no temporary whose destructor would free the
    // facade early.
    return Scope(state);
}
