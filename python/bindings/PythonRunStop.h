#pragma once

#include "Common/RunStop.h"

#include <pybind11/pybind11.h>

#include <memory>
#include <utility>

// A Python exception that ends the whole run in which it was raised rather
// than failing one draw or one evaluation: KeyboardInterrupt (Ctrl-C, seen
// by the signal poller or raised inside a user's callable), SystemExit and
// MemoryError. Once the run has ended it is raised again in Python as it was.
class PythonRunStop : public RunStopped {
public:
    // The caller holds the interpreter lock.
    explicit PythonRunStop(pybind11::error_already_set error)
        : RunStopped(error.what()), error_(std::make_shared<pybind11::error_already_set>(std::move(error))) {}

    // Sets the Python error again; once only, with the interpreter lock held.
    void restore() const { error_->restore(); }

private:
    // Shared, since a thrown exception may be copied; the error releases its
    // Python objects under the interpreter lock wherever it is dropped.
    std::shared_ptr<pybind11::error_already_set> error_;
};

// Whether a Python exception ends the run instead of failing one draw. The
// caller holds the interpreter lock.
inline bool ends_the_run(const pybind11::error_already_set& error) {
    return error.matches(PyExc_KeyboardInterrupt) || error.matches(PyExc_SystemExit) ||
           error.matches(PyExc_MemoryError);
}

// Installs the poller through which the long computations see Ctrl-C, and the
// translation of a stopped run back into its Python exception.
void install_python_run_stop();

// Puts the watch of SIGINT in front of Python's handler again if the script
// has set that handler anew since, and forgets a Ctrl-C that Python has
// handled already. Called, with the interpreter lock, before each long call
// of the main thread; a script's own handler of SIGINT is left alone.
void watch_sigint();
