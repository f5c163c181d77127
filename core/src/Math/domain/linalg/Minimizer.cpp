/*
 * Minimises functions of one or several variables with GSL's bracketing, simplex and BFGS
 * routines. Each run wraps the objective in a callback, hands GSL a trampoline, and steps the
 * minimiser until a test passes, a step fails or the iteration limit is reached. After the set
 * call and after every step the callback is checked first, because a stored exception outranks the
 * status GSL derives from the NaN it was given. The overloads taking scales start from the origin
 * of the scaled coordinates and convert only the final point.
 */
#include "Math/domain/linalg/Minimizer.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_min.h>
#include <gsl/gsl_multimin.h>

#include "Math/domain/linalg/FiniteDifference.h"
#include "Math/domain/linalg/GslCallback.h"
#include "Math/domain/linalg/GslErrorHandler.h"

namespace {

using FormCallback = GslCallback<ScaledForm>;

// The deleters release GSL's objects on every way out, including an exception rethrown in the
// middle of a run.
struct MinDeleter {
    void operator()(gsl_min_fminimizer* m) const { gsl_min_fminimizer_free(m); }
};
struct FMinDeleter {
    void operator()(gsl_multimin_fminimizer* m) const { gsl_multimin_fminimizer_free(m); }
};
struct FdfMinDeleter {
    void operator()(gsl_multimin_fdfminimizer* m) const { gsl_multimin_fdfminimizer_free(m); }
};
struct VectorDeleter {
    void operator()(gsl_vector* v) const { gsl_vector_free(v); }
};
using VectorPtr = std::unique_ptr<gsl_vector, VectorDeleter>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::vector<double> to_std(const gsl_vector* v) {
    std::vector<double> out(v->size);
    for (std::size_t i = 0; i < v->size; ++i) out[i] = gsl_vector_get(v, i);
    return out;
}

// With GSL's error handler off a failed allocation comes back as a null pointer, hence the check.
VectorPtr to_gsl(const std::vector<double>& v) {
    VectorPtr out(gsl_vector_alloc(v.size()));
    if (!out) throw std::runtime_error("gsl_vector_alloc failed");
    for (std::size_t i = 0; i < v.size(); ++i) gsl_vector_set(out.get(), i, v[i]);
    return out;
}

void require_variables(const std::vector<double>& y0) {
    if (y0.empty()) throw std::invalid_argument("minimisation needs at least one variable");
}

double unwrap_lambda_multidim(const gsl_vector* v, void* params) {
    auto* callback = static_cast<FormCallback*>(params);
    if (callback->failed()) return kNaN;
    try {
        return (*callback->function)(to_std(v));
    } catch (...) {
        callback->error = std::current_exception();
        return kNaN;
    }
}

// Differentiates by finite differences, so one gradient in n variables costs 2n objective calls.
// After a failure, earlier or in this call, the whole vector becomes NaN, which leaves GSL no
// half-filled or stale gradient to step along.
void unwrap_lambda_gradient(const gsl_vector* v, void* params, gsl_vector* g) {
    auto* callback = static_cast<FormCallback*>(params);
    if (!callback->failed()) {
        try {
            const std::vector<double> grad = gradient(*callback->function, to_std(v));
            for (std::size_t i = 0; i < grad.size(); ++i) gsl_vector_set(g, i, grad[i]);
            return;
        } catch (...) {
            callback->error = std::current_exception();
        }
    }
    gsl_vector_set_all(g, kNaN);
}

void unwrap_lambda_func_and_gradient(const gsl_vector* v, void* params, double* f, gsl_vector* g) {
    *f = unwrap_lambda_multidim(v, params);
    // If the value has just thrown, this call sees the stored exception and fills g with NaN
    // without evaluating again.
    unwrap_lambda_gradient(v, params, g);
}

// The line every multidimensional run prints: "converged" only when it did.
void report(const char* method, std::size_t iterations, int status) {
    if (status == GSL_SUCCESS)
        std::cout << method << " minimization converged in " << iterations << " iterations." << std::endl;
    else
        std::cout << method << " minimization stopped after " << iterations << " iterations with status " << status
                  << " (" << gsl_strerror(status) << ")." << std::endl;
}

// f_min needs no conversion: scaling changes the coordinates, not the function's value.
MinimizationResult to_caller_coordinates(const ScaledForm& form, MinimizationResult r) {
    r.x = form.unscale(r.x);
    return r;
}

}  // namespace

ScalarMinimizationResult minimize_scalar(std::function<double(double)> f, const ScalarMinimizationContext& c) {
    std::unique_ptr<gsl_min_fminimizer, MinDeleter> minimizer(gsl_min_fminimizer_alloc(gsl_min_fminimizer_quad_golden));
    if (!minimizer) throw std::runtime_error("gsl_min_fminimizer_alloc failed");
    UnidimCallback callback{&f, nullptr};
    // GSL keeps a pointer to gsl_f, and through it to callback and f, so all three must stay in
    // place until the last step.
    gsl_function gsl_f{&unwrap_lambda_unidim, &callback};
    const int set_status = gsl_min_fminimizer_set(minimizer.get(), &gsl_f, c.x_guess, c.x_lower, c.x_upper);
    callback.rethrow_if_failed();
    if (set_status != GSL_SUCCESS)
        throw std::runtime_error(std::string("gsl_min_fminimizer_set: ") + gsl_strerror(set_status));

    // Before the first step succeeds, the starting bracket and estimate stand.
    ScalarMinimizationResult result{GSL_CONTINUE, c.x_lower, c.x_guess};
    std::size_t iterations = 0;
    // The body runs before the limit is tested, so a max_iter of 0 still takes one step.
    do {
        ++iterations;
        const int step = gsl_min_fminimizer_iterate(minimizer.get());
        callback.rethrow_if_failed();
        // A failed step leaves the bracket and estimate of the last good one in the result.
        if (step != GSL_SUCCESS) {
            result.status = step;
            break;
        }
        result.x_lower = gsl_min_fminimizer_x_lower(minimizer.get());
        const double upper = gsl_min_fminimizer_x_upper(minimizer.get());
        result.x_minimum = gsl_min_fminimizer_x_minimum(minimizer.get());
        // With a relative tolerance of 0 only the bracket's width counts: abs_tol = 0.01 accepts
        // [1.000, 1.004] and goes on with [1.00, 1.05].
        result.status = gsl_min_test_interval(result.x_lower, upper, c.abs_tol, 0.0);
    } while (result.status == GSL_CONTINUE && iterations < c.max_iter);
    return result;
}

// The form is taken by value, so the callback points to this function's own copy for the whole
// run. Convergence is judged by the size of the simplex, not by the change in the function's
// value.
MinimizationResult minimize_NM(ScaledForm form, const std::vector<double>& y0, const MinimizationContext& c) {
    require_variables(y0);
    const std::size_t n = y0.size();
    std::unique_ptr<gsl_multimin_fminimizer, FMinDeleter> minimizer(
        gsl_multimin_fminimizer_alloc(gsl_multimin_fminimizer_nmsimplex2, n));
    if (!minimizer) throw std::runtime_error("gsl_multimin_fminimizer_alloc failed");
    FormCallback callback{&form, nullptr};
    gsl_multimin_function gsl_f{&unwrap_lambda_multidim, n, &callback};
    VectorPtr start = to_gsl(y0);
    VectorPtr steps = to_gsl(std::vector<double>(n, c.nm_step));
    const int set_status = gsl_multimin_fminimizer_set(minimizer.get(), &gsl_f, start.get(), steps.get());
    callback.rethrow_if_failed();
    if (set_status != GSL_SUCCESS)
        throw std::runtime_error(std::string("gsl_multimin_fminimizer_set: ") + gsl_strerror(set_status));

    int status = GSL_CONTINUE;
    std::size_t iterations = 0;
    do {
        ++iterations;
        const int step = gsl_multimin_fminimizer_iterate(minimizer.get());
        callback.rethrow_if_failed();
        if (step != GSL_SUCCESS) {
            status = step;
            break;
        }
        status = gsl_multimin_test_size(gsl_multimin_fminimizer_size(minimizer.get()), c.nm_size_tol);
    } while (status == GSL_CONTINUE && iterations < c.nm_max_iter);
    report("NM", iterations, status);
    // Also reached after a failed step or at the iteration limit: the minimiser's current point is
    // returned and the status tells the caller how the run ended.
    return {status, to_std(gsl_multimin_fminimizer_x(minimizer.get())),
            gsl_multimin_fminimizer_minimum(minimizer.get())};
}

// Runs on the finite-difference gradient and reports success only when the gradient's norm passes
// its bound and the last step hardly changed the value. One condition without the other keeps the
// loop going.
MinimizationResult minimize_BFGS(ScaledForm form, const std::vector<double>& y0, const MinimizationContext& c) {
    require_variables(y0);
    const std::size_t n = y0.size();
    std::unique_ptr<gsl_multimin_fdfminimizer, FdfMinDeleter> minimizer(
        gsl_multimin_fdfminimizer_alloc(gsl_multimin_fdfminimizer_vector_bfgs2, n));
    if (!minimizer) throw std::runtime_error("gsl_multimin_fdfminimizer_alloc failed");
    FormCallback callback{&form, nullptr};
    gsl_multimin_function_fdf gsl_f{&unwrap_lambda_multidim, &unwrap_lambda_gradient,
                                    &unwrap_lambda_func_and_gradient, n, &callback};
    VectorPtr start = to_gsl(y0);
    const int set_status =
        gsl_multimin_fdfminimizer_set(minimizer.get(), &gsl_f, start.get(), c.bfgs_step, c.bfgs_line_tol);
    callback.rethrow_if_failed();
    if (set_status != GSL_SUCCESS)
        throw std::runtime_error(std::string("gsl_multimin_fminimizer_set: ") + gsl_strerror(set_status));

    // Gives the first step a value to be compared with. The call does not pass through GSL, so an
    // exception from it goes straight to the caller.
    double f_prev = form(y0);
    int status = GSL_CONTINUE;
    std::size_t iterations = 0;
    while (true) {
        ++iterations;
        const int step = gsl_multimin_fdfminimizer_iterate(minimizer.get());
        callback.rethrow_if_failed();
        // This includes the case where the line search can no longer improve the point, which may
        // happen close to a minimum; it is returned as GSL's status, not as success.
        if (step != GSL_SUCCESS) {
            status = step;
            break;
        }
        const int gradient_test = gsl_multimin_test_gradient(gsl_multimin_fdfminimizer_gradient(minimizer.get()),
                                                             c.bfgs_grad_tol);
        const double f = gsl_multimin_fdfminimizer_minimum(minimizer.get());
        // The bound is relative for large values and absolute near zero: f_prev = 99 allows a
        // change of 1e-6, f_prev = 0 one of 1e-8. A NaN fails the comparison and so cannot count
        // as convergence.
        if (gradient_test == GSL_SUCCESS && std::fabs(f - f_prev) < 1e-8 * (std::fabs(f_prev) + 1.0)) {
            status = GSL_SUCCESS;
            break;
        }
        if (iterations >= c.bfgs_max_iter) {
            // A passed gradient test with a value still moving is not
            // convergence: report the iteration limit.
            status = gradient_test == GSL_SUCCESS ? GSL_CONTINUE : gradient_test;
            break;
        }
        f_prev = f;
    }
    report("BFGS", iterations, status);
    return {status, to_std(gsl_multimin_fdfminimizer_x(minimizer.get())),
            gsl_multimin_fdfminimizer_minimum(minimizer.get())};
}

MinimizationResult minimize_NM(std::function<double(std::vector<double>)> f, const std::vector<double>& x0,
                               const std::vector<double>& s, const MinimizationContext& c) {
    // x0 is the origin of the scaled coordinates, so the run starts from zeros and nm_step is
    // measured in units of s_i.
    const ScaledForm form(f, x0, s);
    return to_caller_coordinates(form, minimize_NM(form, std::vector<double>(x0.size(), 0.0), c));
}

MinimizationResult minimize_BFGS(std::function<double(std::vector<double>)> f, const std::vector<double>& x0,
                                 const std::vector<double>& s, const MinimizationContext& c) {
    const ScaledForm form(f, x0, s);
    return to_caller_coordinates(form, minimize_BFGS(form, std::vector<double>(x0.size(), 0.0), c));
}

MinimizationResult minimize_combined(std::function<double(std::vector<double>)> f, const std::vector<double>& x0,
                                     const std::vector<double>& s, const MinimizationContext& c) {
    const ScaledForm form(f, x0, s);
    MinimizationResult simplex = minimize_NM(form, std::vector<double>(x0.size(), 0.0), c);
    // Without convergence the simplex's own point and status are returned and BFGS does not run.
    if (simplex.status != GSL_SUCCESS) return to_caller_coordinates(form, std::move(simplex));
    // simplex.x is still in scaled coordinates, as this overload of minimize_BFGS expects;
    // unscaling happens once, on the final point.
    return to_caller_coordinates(form, minimize_BFGS(form, simplex.x, c));
}
