#pragma once

#include <exception>
#include <functional>

// What a GSL trampoline needs besides the caller's function: a place to keep
// an exception thrown by it. C++ exceptions must not unwind through GSL's C
// frames, so a trampoline catches, stores the exception here, returns NaN to
// GSL (and skips further calls), and the caller rethrows once GSL has
// returned and its objects are freed.
template <typename Function>
struct GslCallback {
    const Function* function;
    std::exception_ptr error;

    bool failed() const { return static_cast<bool>(error); }
    void rethrow_if_failed() const {
        if (error) std::rethrow_exception(error);
    }
};

using UnidimCallback = GslCallback<std::function<double(double)>>;

// GSL's gsl_function entry point; params is an UnidimCallback.
double unwrap_lambda_unidim(double x, void* params);
