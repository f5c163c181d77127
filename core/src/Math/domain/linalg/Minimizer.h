#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "Math/domain/linalg/ScaledForm.h"

// Settings of the simplex and BFGS minimisers; callers set every field.
struct MinimizationContext {
    std::size_t nm_max_iter;
    std::size_t bfgs_max_iter;
    double nm_size_tol;    // simplex characteristic size at convergence
    double bfgs_grad_tol;  // bound on the gradient's Euclidean norm
    double nm_step;        // initial simplex step in every coordinate
    double bfgs_line_tol;  // accuracy of the line minimisations
    double bfgs_step;      // size of the first trial step
};

// Settings of minimize_scalar: x_guess lies strictly inside the bracket with
// a value below those at both ends.
struct ScalarMinimizationContext {
    double x_lower;
    double x_upper;
    double x_guess;
    double abs_tol;
    std::size_t max_iter;
};

// status is a GSL status: 0 success, -2 (GSL_CONTINUE) iteration limit
// reached, another value a failed step.
struct MinimizationResult {
    int status;
    std::vector<double> x;
    double f_min;
};

struct ScalarMinimizationResult {
    int status;
    double x_lower;
    double x_minimum;
};

// An exception thrown by an objective ends these routines with that
// exception, after GSL's objects have been freed.
ScalarMinimizationResult minimize_scalar(std::function<double(double)> f, const ScalarMinimizationContext& c);

MinimizationResult minimize_NM(ScaledForm form, const std::vector<double>& y0, const MinimizationContext& c);
MinimizationResult minimize_NM(std::function<double(std::vector<double>)> f, const std::vector<double>& x0,
                               const std::vector<double>& s, const MinimizationContext& c);
MinimizationResult minimize_BFGS(ScaledForm form, const std::vector<double>& y0, const MinimizationContext& c);
MinimizationResult minimize_BFGS(std::function<double(std::vector<double>)> f, const std::vector<double>& x0,
                                 const std::vector<double>& s, const MinimizationContext& c);
// Simplex first; when it converges, BFGS polishes from its point.
MinimizationResult minimize_combined(std::function<double(std::vector<double>)> f, const std::vector<double>& x0,
                                     const std::vector<double>& s, const MinimizationContext& c);
