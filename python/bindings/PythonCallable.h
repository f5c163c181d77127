#pragma once

#include "Core/domain/DatabaseChanges.h"

#include <pybind11/pybind11.h>

#include <utility>

// A Python callable kept by a C++ function object, which may be copied and
// destroyed on any thread: copies share one holder, and the last one drops
// the reference under the interpreter lock, or leaves it alone once the
// interpreter has shut down.
class PythonCallable {
public:
    explicit PythonCallable(pybind11::function function) : function_(std::move(function)) {}
    PythonCallable(const PythonCallable&) = delete;
    PythonCallable& operator=(const PythonCallable&) = delete;
    ~PythonCallable() {
        if (!Py_IsInitialized()) {
            function_.release();
            return;
        }
        pybind11::gil_scoped_acquire gil;
        function_ = pybind11::function();
    }

    // The caller holds the interpreter lock. Counted as a call into the
    // user's code, which a computation kept in place of this one would skip.
    const pybind11::function& get() const {
        DatabaseChanges::note_user_callback();
        return function_;
    }

private:
    pybind11::function function_;
};
