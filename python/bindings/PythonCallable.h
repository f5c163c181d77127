#pragma once

#include "Core/domain/DatabaseChanges.h"
#include "PythonRunStop.h"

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

    // Calls the function (the caller holds the interpreter lock). An
    // exception that is no ordinary failure of this call (Ctrl-C, an exit, an
    // exhausted memory) ends the whole computation around it, as a
    // PythonRunStop; any other stays the error of this call.
    template <class... Args>
    pybind11::object call(Args&&... args) const {
        try {
            return get()(std::forward<Args>(args)...);
        } catch (pybind11::error_already_set& error) {
            if (ends_the_run(error)) {
                throw PythonRunStop(std::move(error));
            }
            throw;
        }
    }

private:
    pybind11::function function_;
};
