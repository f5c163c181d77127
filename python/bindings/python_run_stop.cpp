// Ctrl-C during the long calls, which run without the interpreter lock and
// so never let Python's own signal handling run. A handler of SIGINT put in
// front of Python's notes the signal in a flag and hands it on; the
// computations poll the flag between their steps, without the interpreter
// lock (a poll that waited for it could wait for ever on a thread that holds
// it and waits for the computation), and end with KeyboardInterrupt.
#include "PythonRunStop.h"

#include <pybind11/pybind11.h>

#include <atomic>
#include <csignal>

namespace py = pybind11;

namespace {

// Python runs signal handlers in the main thread of the main interpreter
// only, and raises KeyboardInterrupt there: a computation of another thread
// goes on. The identity is the threading module's.
unsigned long main_thread_ident = 0;

std::atomic<bool> sigint_seen{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

// Python's own handler of SIGINT, which this one hands the signal to. Written
// only while this handler is not installed.
struct sigaction python_sigint {};

void note_sigint(int signal_number) {
    sigint_seen.store(true, std::memory_order_relaxed);
    python_sigint.sa_handler(signal_number);
}

// The stop of a run on Ctrl-C; raised in Python by Python's handler.
class SigintStop : public RunStopped {
public:
    SigintStop() : RunStopped("KeyboardInterrupt") {}
};

void poll_sigint() {
    if (!sigint_seen.load(std::memory_order_relaxed) || PyThread_get_thread_ident() != main_thread_ident) {
        return;
    }
    sigint_seen.store(false, std::memory_order_relaxed);
    throw SigintStop();
}

}  // namespace

void watch_sigint() {
    if (PyThread_get_thread_ident() != main_thread_ident) {
        return;
    }
    // A Ctrl-C before this call has been handled by Python already.
    sigint_seen.store(false, std::memory_order_relaxed);
    struct sigaction current {};
    if (sigaction(SIGINT, nullptr, &current) != 0 || current.sa_handler == &note_sigint) {
        return;
    }
    // Only Python's handler with the default reaction (KeyboardInterrupt) is
    // watched: a script's own handler, or none, decides for itself.
    const py::object handler = py::module_::import("signal").attr("getsignal")(SIGINT);
    const py::object default_handler = py::module_::import("signal").attr("default_int_handler");
    if (!handler.is(default_handler) || (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler == SIG_DFL ||
        current.sa_handler == SIG_IGN) {
        return;
    }
    python_sigint = current;
    struct sigaction mine = current;
    mine.sa_handler = &note_sigint;
    sigaction(SIGINT, &mine, nullptr);
}

void install_python_run_stop() {
    main_thread_ident = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
    watch_sigint();
    run_stop::set_poller(&poll_sigint);
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure) std::rethrow_exception(failure);
        } catch (const PythonRunStop& stop) {
            stop.restore();
        } catch (const SigintStop&) {
            // Python's handler raises the KeyboardInterrupt of the signal.
            if (PyErr_CheckSignals() == 0) {
                PyErr_SetNone(PyExc_KeyboardInterrupt);
            }
        } catch (const RunStopped& stop) {
            PyErr_SetString(PyExc_KeyboardInterrupt, stop.what());
        }
    });
}
